/*
 * Decodes, encodes, folds and escapes UTF-8 text held as plain bytes. ValidSequenceLength is the
 * one judge of what counts as well formed: the validity check and the decoder both rest on it, and
 * the conversions, comparisons and hash step through text with that decoder. A malformed byte
 * therefore counts as one U+FFFD wherever text is decoded. Comparing, hashing and lower-casing
 * share FoldCase, which is what keeps equal texts on equal hashes. The functions keep no state
 * between calls.
 */
#include "core/base/text.h"

#include <array>

namespace korvandi {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Length of a well-formed sequence starting at iPos, or 0 when malformed.
size_t ValidSequenceLength(std::string_view iText, size_t iPos) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(iText[i]); };
    const unsigned char c = byte(iPos);
    if (c < 0x80) return 1;
    size_t length;
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    // Lead bytes C0 and C1 are left out because they could only encode values below 0x80 in two
    // bytes; 80 to BF are continuation bytes and cannot start a sequence.
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0) low = 0xA0;  // overlong
        if (c == 0xED) high = 0x9F; // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) low = 0x90;  // overlong
        if (c == 0xF4) high = 0x8F; // above U+10FFFF
    } else {
        return 0;
    }
    // Must come before the reads below: a sequence cut off by the end of the text counts as
    // malformed instead of being read past its end.
    if (iPos + length > iText.size()) return 0;
    if (byte(iPos + 1) < low || byte(iPos + 1) > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if ((byte(iPos + i) & 0xC0) != 0x80) return 0;
    return length;
}

// Windows-1252 bytes 0x80-0x9F; the five unassigned bytes keep their C1 code.
constexpr std::array<char16_t, 32> kCP1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

unsigned char AsciiLower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

} // namespace

// An empty text is valid.
bool IsValidUTF8(std::string_view iText) {
    size_t pos = 0;
    while (pos < iText.size()) {
        const size_t length = ValidSequenceLength(iText, pos);
        if (length == 0) return false;
        pos += length;
    }
    return true;
}

// The caller must make sure ioPos is below the text's size, since the lead byte is read without a
// check. When a sequence breaks off, only its first byte is consumed, so a valid character right
// after it is still found.
char32_t NextCodePoint(std::string_view iText, size_t& ioPos) {
    const size_t length = ValidSequenceLength(iText, ioPos);
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(iText[ioPos + i]); };
    char32_t result;
    switch (length) {
    case 1:
        result = byte(0);
        break;
    case 2:
        result = (char32_t(byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
        break;
    case 3:
        result = (char32_t(byte(0) & 0x0F) << 12) | (char32_t(byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
        break;
    case 4:
        result = (char32_t(byte(0) & 0x07) << 18) | (char32_t(byte(1) & 0x3F) << 12) |
                 (char32_t(byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
        break;
    default:
        ++ioPos;
        return kReplacement;
    }
    ioPos += length;
    return result;
}

// Surrogates and values above U+10FFFF have no UTF-8 form, so U+FFFD is written for them and the
// output stays well formed.
void AppendUTF8(std::string& ioText, char32_t iCodePoint) {
    if (iCodePoint > 0x10FFFF || (iCodePoint >= 0xD800 && iCodePoint <= 0xDFFF)) iCodePoint = kReplacement;
    if (iCodePoint < 0x80) {
        ioText += static_cast<char>(iCodePoint);
    } else if (iCodePoint < 0x800) {
        ioText += static_cast<char>(0xC0 | (iCodePoint >> 6));
        ioText += static_cast<char>(0x80 | (iCodePoint & 0x3F));
    } else if (iCodePoint < 0x10000) {
        // For example U+20AC gives E2 82 AC: the top 4 bits are 2, the middle six 02 and the low
        // six 2C.
        ioText += static_cast<char>(0xE0 | (iCodePoint >> 12));
        ioText += static_cast<char>(0x80 | ((iCodePoint >> 6) & 0x3F));
        ioText += static_cast<char>(0x80 | (iCodePoint & 0x3F));
    } else {
        ioText += static_cast<char>(0xF0 | (iCodePoint >> 18));
        ioText += static_cast<char>(0x80 | ((iCodePoint >> 12) & 0x3F));
        ioText += static_cast<char>(0x80 | ((iCodePoint >> 6) & 0x3F));
        ioText += static_cast<char>(0x80 | (iCodePoint & 0x3F));
    }
}

size_t UTF8Length(std::string_view iText) {
    size_t count = 0;
    for (size_t pos = 0; pos < iText.size(); ++count)
        NextCodePoint(iText, pos);
    return count;
}

std::string Windows1252ToUTF8(std::string_view iText) {
    std::string result;
    // Only a first guess that suits mostly ASCII text; the string grows when more bytes expand to
    // two or three.
    result.reserve(iText.size() + iText.size() / 4);
    for (char ch : iText) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x80)
            result += ch;
        else if (c < 0xA0)
            AppendUTF8(result, kCP1252High[c - 0x80]);
        else
            AppendUTF8(result, c);
    }
    return result;
}

// The signature goes first, so that it doesn't end up as three stray characters when the rest
// turns out to be Windows-1252. One malformed sequence is enough to have the whole content read as
// Windows-1252.
std::string TextFileBytesToUTF8(std::string_view iBytes) {
    if (iBytes.starts_with("\xEF\xBB\xBF")) iBytes.remove_prefix(3);
    if (IsValidUTF8(iBytes)) return std::string(iBytes);
    return Windows1252ToUTF8(iBytes);
}

std::u16string UTF8ToUTF16(std::string_view iText) {
    std::u16string result;
    // Enough for any input: no sequence yields more UTF-16 units than it has bytes, four bytes
    // giving two units at most.
    result.reserve(iText.size());
    for (size_t pos = 0; pos < iText.size();) {
        const char32_t cp = NextCodePoint(iText, pos);
        if (cp >= 0x10000) {
            // Example: U+1F600 less 0x10000 is 0xF600; its upper bits 0x3D give D83D and its low
            // ten bits 0x200 give DE00.
            result += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            result += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            result += static_cast<char16_t>(cp);
        }
    }
    return result;
}

std::string UTF16ToUTF8(std::u16string_view iText) {
    std::string result;
    result.reserve(iText.size());
    for (size_t i = 0; i < iText.size(); ++i) {
        char32_t cp = iText[i];
        // A high surrogate is joined only with a low one directly after it; the bounds test comes
        // first so that a high surrogate ending the text is not read past.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < iText.size() && iText[i + 1] >= 0xDC00 &&
            iText[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (iText[i + 1] - 0xDC00);
            ++i;
        }
        AppendUTF8(result, cp); // a lone surrogate becomes U+FFFD
    }
    return result;
}

// Maps one code point to exactly one, without regard to locale. Letters outside the ranges below,
// such as accented Greek capitals, come back unchanged and so match only themselves.
char32_t FoldCase(char32_t c) {
    if (c < 0x80) return AsciiLower(static_cast<unsigned char>(c));
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32; // Latin-1 letters
    if (c >= 0x100 && c <= 0x17F) {                         // Latin Extended-A
        if (c == 0x130) return 'i';
        if (c == 0x178) return 0xFF;
        // In these two runs the capitals have odd codes, so 0x139 becomes 0x13A; in the rest of
        // the block they are even, so 0x100 becomes 0x101.
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
        if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
        return (c & 1) ? c : c + 1;
    }
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32; // Greek
    if (c >= 0x410 && c <= 0x42F) return c + 32;               // Cyrillic
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}

// The result can differ in byte length from the input: U+0130 shrinks from two bytes to "i", and a
// malformed byte grows to the three of U+FFFD.
std::string LowerCase(std::string_view iText) {
    std::string result;
    result.reserve(iText.size());
    size_t pos = 0;
    while (pos < iText.size())
        AppendUTF8(result, FoldCase(NextCodePoint(iText, pos)));
    return result;
}

// Orders by folded code point, not by any language's alphabet; when one text is the beginning of
// the other, the shorter comes first.
int CompareTextIgnoreCase(std::string_view iA, std::string_view iB) {
    size_t a = 0, b = 0;
    while (a < iA.size() && b < iB.size()) {
        const unsigned char ca = iA[a], cb = iB[b];
        char32_t fa, fb;
        if (ca < 0x80 && cb < 0x80) { // the common case: plain ASCII
            fa = AsciiLower(ca);
            fb = AsciiLower(cb);
            ++a;
            ++b;
        } else {
            fa = FoldCase(NextCodePoint(iA, a));
            fb = FoldCase(NextCodePoint(iB, b));
        }
        if (fa != fb) return fa < fb ? -1 : 1;
    }
    if (a < iA.size()) return 1;
    if (b < iB.size()) return -1;
    return 0;
}

// Differing sizes don't settle the answer, because U+0130 in two bytes equals "i" in one; such
// texts go to the full comparison.
bool SameText(std::string_view iA, std::string_view iB) {
    if (iA.size() == iB.size()) {
        // Fast path: byte-wise ASCII folding decides unless a non-ASCII byte appears.
        size_t i = 0;
        for (; i < iA.size(); ++i) {
            const unsigned char ca = iA[i], cb = iB[i];
            // All bytes before this one were ASCII in both texts, so a mismatch found earlier was
            // a true one. From here on characters may differ in length, and the full comparison
            // starts over.
            if ((ca | cb) >= 0x80) break;
            if (AsciiLower(ca) != AsciiLower(cb)) return false;
        }
        if (i == iA.size()) return true;
    }
    return CompareTextIgnoreCase(iA, iB) == 0;
}

// An empty prefix matches any text. The matched part of iText may have another byte length than
// iPrefix, so iPrefix.size() is not a reliable place to cut.
bool StartsTextIgnoreCase(std::string_view iText, std::string_view iPrefix) {
    size_t t = 0, p = 0;
    while (p < iPrefix.size()) {
        if (t >= iText.size()) return false;
        if (FoldCase(NextCodePoint(iText, t)) != FoldCase(NextCodePoint(iPrefix, p))) return false;
    }
    return true;
}

size_t HashTextIgnoreCase(std::string_view iText) {
    // FNV-1a over the folded code points.
    uint64_t hash = 14695981039346656037ull;
    for (size_t pos = 0; pos < iText.size();) {
        const unsigned char c = iText[pos];
        char32_t folded;
        // A shortcut that must give the same value as FoldCase for ASCII, or texts that SameText
        // calls equal would land in different buckets.
        if (c < 0x80) {
            folded = AsciiLower(c);
            ++pos;
        } else {
            folded = FoldCase(NextCodePoint(iText, pos));
        }
        hash = (hash ^ folded) * 1099511628211ull;
    }
    return static_cast<size_t>(hash);
}

// Returns a view into the caller's characters, which must outlive it. The casts matter where char
// is signed: bytes from 0x80 up would be negative and be trimmed as if they were control
// characters.
std::string_view TrimControl(std::string_view iText) {
    size_t begin = 0, end = iText.size();
    while (begin < end && static_cast<unsigned char>(iText[begin]) <= 32)
        ++begin;
    while (end > begin && static_cast<unsigned char>(iText[end - 1]) <= 32)
        --end;
    return iText.substr(begin, end - begin);
}

// Since backslashes are not doubled, a line feed and a literal backslash followed by "n" look the
// same in the result; it is for reading, not for converting back.
std::string EscapeControlCharacters(std::string_view iText) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string result;
    result.reserve(iText.size());
    for (size_t pos = 0; pos < iText.size();) {
        const auto c = static_cast<unsigned char>(iText[pos]);
        const size_t length = ValidSequenceLength(iText, pos);
        if (length == 0 || c < 0x20 || c == 0x7F) {
            if (c == '\r')
                result += "\\r";
            else if (c == '\n')
                result += "\\n";
            else if (c == '\t')
                result += "\\t";
            else
                result.append("\\x").append(1, kHex[c >> 4]).append(1, kHex[c & 15]);
            // One byte only, even in a broken sequence, so each following byte is judged anew.
            ++pos;
            continue;
        }
        size_t next = pos;
        const char32_t code = NextCodePoint(iText, next);
        if ((code >= 0x80 && code <= 0x9F) || code == 0x2028 || code == 0x2029) {
            result += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4)
                result += kHex[(code >> shift) & 15];
        } else {
            result.append(iText.substr(pos, length));
        }
        pos = next;
    }
    return result;
}

} // namespace korvandi
