#include "core/base/value_conversions.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <fmt/printf.h>

#include "core/base/guid.h"
#include "core/base/text.h"
#include "core/base/time_value.h"

namespace korvandi {

namespace {

constexpr char kHexDigitsUpper[] = "0123456789ABCDEF";
constexpr char kHexDigitsLower[] = "0123456789abcdef";

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The integer rules shared by the 32- and 64-bit readers; iBits is 32 or 64.
bool ParseInteger(std::string_view iText, int iBits, int64_t& oValue) {
    size_t i = 0;
    while (i < iText.size() && iText[i] == ' ')
        ++i;
    bool negative = false;
    if (i < iText.size() && (iText[i] == '-' || iText[i] == '+')) negative = iText[i++] == '-';
    bool hex = false;
    if (i < iText.size() && iText[i] == '$') {
        hex = true;
        ++i;
    } else if (i + 1 < iText.size() && iText[i] == '0' && (iText[i + 1] == 'x' || iText[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (i >= iText.size()) return false;
    const uint64_t unsignedMax = iBits == 64 ? std::numeric_limits<uint64_t>::max() : 0xFFFFFFFFull;
    uint64_t magnitude = 0;
    for (; i < iText.size(); ++i) {
        const int digit =
            hex ? HexValue(iText[i]) : (iText[i] >= '0' && iText[i] <= '9' ? iText[i] - '0' : -1);
        if (digit < 0) return false;
        const unsigned base = hex ? 16 : 10;
        if (magnitude > (unsignedMax - digit) / base) return false;
        magnitude = magnitude * base + digit;
    }
    if (hex) {
        // Hexadecimal covers the whole bit pattern, as colours and masks are written.
        const int64_t value =
            iBits == 64 ? static_cast<int64_t>(magnitude)
                        : static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(magnitude)));
        oValue = negative ? static_cast<int64_t>(0 - static_cast<uint64_t>(value)) : value;
        if (iBits == 32) oValue = static_cast<int32_t>(oValue);
        return true;
    }
    const uint64_t limit = iBits == 64 ? uint64_t(std::numeric_limits<int64_t>::max()) : uint64_t(INT32_MAX);
    if (magnitude > limit + (negative ? 1 : 0)) return false;
    oValue = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

// Common Windows defaults, used until the GUI installs a resolver (0xRRGGBB).
constexpr uint32_t kDefaultSystemColors[31] = {
    0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
    0x000000, 0x000000, 0xB4B4B4, 0xF4F7FC, 0xABABAB, 0x0078D7, 0xFFFFFF, 0xF0F0F0,
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
    0xFFFFE1, 0x000000, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x3399FF, 0xF0F0F0};

TColor DefaultSystemColor(int iIndex) {
    if (iIndex < 0 || iIndex > 30) return 0;
    const uint32_t rgb = kDefaultSystemColors[iIndex];
    return static_cast<TColor>(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
}

std::atomic<TSystemColorResolver> gSystemColorResolver{nullptr};

[[noreturn]] void InvalidByteSet() {
    throw EConvertError(std::string(kInvalidByteSetFormat));
}

// Digits only; the value saturates above 255 so huge texts cannot overflow.
bool ParseSmallNumber(std::string_view iText, int& oValue) {
    if (iText.empty()) return false;
    oValue = 0;
    for (char c : iText) {
        if (c < '0' || c > '9') return false;
        oValue = std::min(oValue * 10 + (c - '0'), 1000);
    }
    return true;
}

} // namespace

std::string BoolToOnOff(bool iValue) {
    return std::string(iValue ? kOn : kOff);
}

bool OnOffToBool(std::string_view iText, bool iDefault) {
    if (iText == kOn) return true;
    if (iText == kOff) return false;
    return iDefault;
}

bool TryStrToInt(std::string_view iText, int32_t& oValue) {
    int64_t value;
    if (!ParseInteger(iText, 32, value)) return false;
    oValue = static_cast<int32_t>(value);
    return true;
}

bool TryStrToInt64(std::string_view iText, int64_t& oValue) {
    return ParseInteger(iText, 64, oValue);
}

int32_t StrToIntSafe(std::string_view iText, int32_t iDefault) {
    int32_t value;
    return TryStrToInt(iText, value) ? value : iDefault;
}

int32_t StrToInt(std::string_view iText) {
    int32_t value;
    if (!TryStrToInt(iText, value)) throw EConvertError(fmt::sprintf(kInvalidIntegerText, iText));
    return value;
}

int64_t StrToInt64Safe(std::string_view iText) {
    int64_t value;
    return TryStrToInt64(iText, value) ? value : 0;
}

namespace {

[[noreturn]] void RaiseInvalidFloat(std::string_view iText) {
    throw EConvertError(fmt::format("'{}' is not a valid floating point value", iText));
}

} // namespace

double StrToFloatAnySeparator(std::string_view iText) {
    const std::string_view trimmed = TrimControl(iText);
    std::string text(trimmed);
    for (char& c : text)
        if (c == ',') c = '.';
    // from_chars takes no "+" but does take "inf" and "nan": neither is a number typed here.
    size_t start = (!text.empty() && text[0] == '+') ? 1 : 0;
    bool valid = start < text.size() && text.find_first_not_of("0123456789.eE+-") == std::string::npos &&
                 text[start] != '+' && !(start == 1 && text[start] == '-');
    double value = 0;
    if (valid) {
        const auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), value);
        valid = error == std::errc() && end == text.data() + text.size();
    }
    if (!valid) RaiseInvalidFloat(iText);
    return value;
}

float StrToSingleAnySeparator(std::string_view iText) {
    const auto value = static_cast<float>(StrToFloatAnySeparator(iText));
    // Beyond the single range the value would be infinite, which no reader takes back.
    if (!std::isfinite(value)) RaiseInvalidFloat(iText);
    return value;
}

double StrToFloatSafe(std::string_view iText, double iDefault) {
    try {
        return StrToFloatAnySeparator(iText);
    } catch (const EConvertError&) {
        return iDefault;
    }
}

std::string IntToStrZeroPad(int iWidth, int64_t iValue) {
    std::string digits = std::to_string(iValue);
    const bool negative = iValue < 0;
    if (static_cast<int>(digits.size()) >= iWidth) return digits;
    digits.insert(negative ? 1 : 0, iWidth - digits.size(), '0');
    return digits;
}

std::string StrToHexDump(std::string_view iText) {
    std::string result;
    result.reserve(iText.size() * 3);
    for (size_t i = 0; i < iText.size(); ++i) {
        const unsigned char c = iText[i];
        if (i > 0) result += ' ';
        result += kHexDigitsUpper[c >> 4];
        result += kHexDigitsUpper[c & 15];
    }
    return result;
}

std::string PercentEncode(std::string_view iText) {
    constexpr std::string_view kUnsafe = " #%&*+/<>[]";
    std::string result;
    result.reserve(iText.size());
    for (char ch : iText) {
        const unsigned char c = ch;
        if (c < 33 || c > 126 || kUnsafe.find(ch) != std::string_view::npos) {
            result += '%';
            result += kHexDigitsUpper[c >> 4];
            result += kHexDigitsUpper[c & 15];
        } else {
            result += ch;
        }
    }
    return result;
}

std::string EncodeBase64(std::string_view iBytes) {
    std::string result(4 * ((iBytes.size() + 2) / 3), '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(result.data()),
                                        reinterpret_cast<const unsigned char*>(iBytes.data()),
                                        static_cast<int>(iBytes.size()));
    result.resize(written);
    return result;
}

std::string DecodeBase64(std::string_view iText) {
    std::string result;
    result.reserve(iText.size() * 3 / 4);
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : iText) {
        int value;
        if (c >= 'A' && c <= 'Z')
            value = c - 'A';
        else if (c >= 'a' && c <= 'z')
            value = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            value = c - '0' + 52;
        else if (c == '+')
            value = 62;
        else if (c == '/')
            value = 63;
        else if (c == '=')
            break;
        else
            continue; // outside the alphabet: skipped
        buffer = (buffer << 6) | static_cast<uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            result += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return result;
}

std::string EncodeBase64Value(std::string_view iText) {
    // One line always: a line break would cut the value when an INI file is read back.
    return std::string(kBase64Prefix) + EncodeBase64(iText);
}

std::string DecodeBase64Value(std::string_view iText) {
    if (!iText.starts_with(kBase64Prefix)) return std::string(iText);
    return DecodeBase64(iText.substr(kBase64Prefix.size()));
}

TColor StrToColorSafe(std::string_view iText, TColor iDefault) {
    if (iText.starts_with('#')) {
        int rgb[3];
        for (int k = 0; k < 3; ++k) {
            const size_t at = 1 + 2 * k;
            const int high = at + 1 < iText.size() ? HexValue(iText[at]) : -1;
            const int low = at + 1 < iText.size() ? HexValue(iText[at + 1]) : -1;
            if (high < 0 || low < 0) throw EConvertError(fmt::format("'{}' is not a valid colour", iText));
            rgb[k] = high * 16 + low;
        }
        return static_cast<TColor>(rgb[0] | (rgb[1] << 8) | (rgb[2] << 16));
    }
    // A colour is 24 bits of RGB, or negative for a system colour; the bits
    // above RGB are neither drawn nor written, so they are not read either.
    int32_t value;
    if (!TryStrToInt(iText, value)) return iDefault;
    return value >= 0 ? value & 0xFFFFFF : value;
}

void SetSystemColorResolver(TSystemColorResolver iResolver) {
    gSystemColorResolver.store(iResolver, std::memory_order_release);
}

TColor ColorToRGB(TColor iColor) {
    if (iColor >= 0) return iColor & 0xFFFFFF;
    const int index = iColor & 0xFF;
    const TSystemColorResolver resolver = gSystemColorResolver.load(std::memory_order_acquire);
    return (resolver ? resolver(index) : DefaultSystemColor(index)) & 0xFFFFFF;
}

std::string ColorToHTMLStr(TColor iColor) {
    const uint32_t rgb = static_cast<uint32_t>(ColorToRGB(iColor));
    return fmt::format("#{:02X}{:02X}{:02X}", rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

void StrToByteSet(std::string_view iText, TByteSet& oSet) {
    oSet.reset();
    std::string text;
    for (char c : iText)
        if (c != ' ') text += c;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t comma = std::min(text.find(',', pos), text.size());
        const std::string_view piece = std::string_view(text).substr(pos, comma - pos);
        pos = comma + 1; // a final empty piece after a trailing comma ends the list
        int number;
        if (ParseSmallNumber(piece, number)) {
            if (number > 255) throw ERangeError(kRangeCheckError);
            oSet.set(number);
            continue;
        }
        const size_t dash = piece.find('-');
        int first, last;
        if (dash == std::string_view::npos || !ParseSmallNumber(piece.substr(0, dash), first) ||
            !ParseSmallNumber(piece.substr(dash + 1), last) || first >= last || last > 255)
            InvalidByteSet();
        for (int n = first; n <= last; ++n)
            oSet.set(n);
    }
}

TByteSet StrToByteSet(std::string_view iText) {
    TByteSet result;
    StrToByteSet(iText, result);
    return result;
}

std::string ByteSetToStr(const TByteSet& iSet) {
    std::string result;
    for (int n = 0; n < 256; ++n) {
        if (!iSet.test(n)) continue;
        int last = n;
        while (last < 255 && iSet.test(last + 1))
            ++last;
        if (!result.empty()) result += ", ";
        result += std::to_string(n);
        if (last > n) {
            result += '-';
            result += std::to_string(last);
        }
        n = last;
    }
    return result;
}

float DBToLinear(float iDB) {
    if (iDB <= MIN_DB) return 0.0f;
    return std::pow(10.0f, iDB / 20.0f);
}

float LinearToDB(float iGain) {
    if (iGain == 0.0f) return MIN_DB;
    return 20.0f * std::log10(iGain);
}

std::string WeekHoursToStr(const TWeekHours& iHours) {
    std::string result;
    result.reserve(168);
    for (const auto& day : iHours)
        for (bool hour : day)
            result += hour ? '1' : '0';
    return result;
}

TWeekHours StrToWeekHours(std::string_view iText, bool iDefault) {
    TWeekHours result;
    for (auto& day : result)
        day.fill(iDefault);
    size_t pos = 0;
    for (int index = 0; index < 168 && pos < iText.size(); ++index)
        result[index / 24][index % 24] = NextCodePoint(iText, pos) == U'1';
    return result;
}

std::string MD5OfString(std::string_view iText) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(iText.data(), iText.size(), digest, &length, EVP_md5(), nullptr);
    std::string result;
    for (unsigned int i = 0; i < length; ++i) {
        result += kHexDigitsLower[digest[i] >> 4];
        result += kHexDigitsLower[digest[i] & 15];
    }
    return result;
}

std::string MD5OfStringUpper(std::string_view iText) {
    std::string digest = MD5OfString(iText);
    // Hexadecimal digits only: upper-casing the letters a-f is enough.
    for (char& c : digest)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return digest;
}

std::string FloatToStr(double iValue, char iDecimalSeparator) {
    // to_chars, unlike printf, does not follow the process locale.
    char buffer[48];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, iValue, std::chars_format::general, 15).ptr;
    std::string text(buffer, end);
    if (!std::isfinite(iValue)) return iValue != iValue ? "NAN" : iValue > 0 ? "INF" : "-INF";
    if (const size_t point = text.find('.'); point != std::string::npos) text[point] = iDecimalSeparator;
    const size_t e = text.find('e');
    if (e == std::string::npos) return text;
    std::string mantissa = text.substr(0, e);
    std::string exponent = text.substr(e + 1);
    const bool negative = exponent[0] == '-';
    exponent.erase(0, exponent[0] == '-' || exponent[0] == '+' ? 1 : 0);
    exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
    return mantissa + "E" + (negative ? "-" : "") + exponent;
}

int GetURLKind(std::string_view iText) {
    for (std::string_view prefix : {"http:", "https:", "ftp:"})
        if (StartsTextIgnoreCase(iText, prefix)) return 1;
    if (StartsTextIgnoreCase(iText, "dbserver:")) return 2;
    return 0;
}

std::string HideURLCredentials(std::string_view iText) {
    std::string result;
    size_t done = 0;
    for (size_t scheme = iText.find("://"); scheme != std::string_view::npos;
         scheme = iText.find("://", done)) {
        const size_t start = scheme + 3;
        // The authority ends at the path, query or fragment, or where the URL ends in a text.
        const size_t end = std::min(iText.find_first_of("/?# \t\r\n", start), iText.size());
        const size_t at = iText.substr(start, end - start).rfind('@');
        result.append(iText.substr(done, start - done));
        done = at == std::string_view::npos ? start : start + at + 1;
    }
    return result.append(iText.substr(done));
}

std::string CreateGUIDString() {
    TGUID guid;
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof(bytes)) != 1) throw Exception("Cannot create a GUID: no random data");
    guid.D1 = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
    guid.D2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
    guid.D3 = static_cast<uint16_t>((((bytes[6] << 8) | bytes[7]) & 0x0FFF) | 0x4000); // version 4
    guid.D4[0] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);                       // RFC 4122 variant
    for (int i = 1; i < 8; ++i)
        guid.D4[i] = bytes[8 + i];
    return GUIDToString(guid);
}

bool SameGUID(const TGUID& iA, const TGUID& iB) {
    return iA == iB;
}

std::string ObjectIDToStr(TObjectID iID) {
    return fmt::format("{:016X}", static_cast<uint64_t>(iID));
}

std::string MakeDataFolderPath(std::string_view iDataFolder, std::string_view iPath) {
    if (iDataFolder.empty() || !iPath.starts_with(iDataFolder)) return std::string(iPath);
    return std::string(kDataFolderMacro).append(iPath.substr(iDataFolder.size()));
}

std::string ExpandDataFolderPath(std::string_view iDataFolder, std::string_view iPath) {
    if (iPath.starts_with(kDataFolderMacro))
        return std::string(iDataFolder).append(iPath.substr(kDataFolderMacro.size()));
    if (!iPath.starts_with(kDataFolderMacroBackslash)) return std::string(iPath);
    // Stored on a system whose separator is the backslash: so is every one after it.
    std::string rest(iPath.substr(kDataFolderMacroBackslash.size()));
    std::replace(rest.begin(), rest.end(), '\\', '/');
    return std::string(iDataFolder).append(rest);
}

std::string ExtractFileNameNoExt(std::string_view iPath) {
    const size_t slash = iPath.rfind('/');
    std::string_view name = slash == std::string_view::npos ? iPath : iPath.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) name = name.substr(0, dot);
    return std::string(name);
}

std::string FormatVersionString(int iMajor, int iMinor, int iRelease, int iBuild, bool iWithBuild,
                                bool iWithRelease) {
    std::string result = fmt::format("{}.{}", iMajor, iMinor);
    if (iWithRelease) {
        result += fmt::format(".{}", iRelease);
        if (iWithBuild) result += fmt::format(" Build {}", iBuild);
    }
    return result;
}

} // namespace korvandi
