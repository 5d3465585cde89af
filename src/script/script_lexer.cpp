/*
 * Cuts the script text into tokens on demand, one per call of Next. Next first skips blanks and
 * plain comments, then chooses a reader by the first character left. The readers share fPos, fRow
 * and fLineStart: where a newline may be consumed they move through Advance, which keeps row and
 * column right, and elsewhere they step fPos directly. Errors leave as TScriptSyntaxError with the
 * position where the token or comment began, not where the scan stopped.
 */
#include "script/script_lexer.h"

#include <cmath>
#include <cstdlib>

#include "core/base/text.h"

namespace korvandi {

namespace {

// Bytes from 0x80 up fall outside these ranges, so a UTF-8 letter beyond ASCII cannot be part of
// an identifier.
bool IsIdentStart(char iChar)
{
    return (iChar >= 'a' && iChar <= 'z') || (iChar >= 'A' && iChar <= 'Z') || iChar == '_';
}

bool IsDigit(char iChar) { return iChar >= '0' && iChar <= '9'; }

int HexDigit(char iChar)
{
    if (IsDigit(iChar))
        return iChar - '0';
    if (iChar >= 'a' && iChar <= 'f')
        return iChar - 'a' + 10;
    if (iChar >= 'A' && iChar <= 'F')
        return iChar - 'A' + 10;
    return -1;
}

// Folds A to Z alone, independent of the locale; other bytes pass unchanged.
std::string AsciiLower(std::string_view iText)
{
    std::string lower(iText);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return lower;
}

} // namespace

void TLexer::Fail(const TScriptPos& iPos, const std::string& iText) const
{
    throw TScriptSyntaxError{iPos, iText};
}

// Stops at the end of the text. fLineStart is the offset just after the last newline passed: for
// the text a, newline, b, advancing by 2 from the start gives fPos 2, fRow 2 and fLineStart 2,
// hence column 1 for b.
void TLexer::Advance(size_t iCount)
{
    for (size_t end = std::min(fText.size(), fPos + iCount); fPos < end; ++fPos) {
        if (fText[fPos] == '\n') {
            ++fRow;
            fLineStart = fPos + 1;
        }
    }
}

void TLexer::SkipBlanksAndComments()
{
    while (fPos < fText.size()) {
        char c = fText[fPos];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f') {
            Advance(1);
        } else if (c == '/' && fPos + 1 < fText.size() && fText[fPos + 1] == '/') {
            size_t end = fText.find('\n', fPos);
            Advance((end == std::string_view::npos ? fText.size() : end) - fPos);
        } else if ((c == '{' && !(fPos + 1 < fText.size() && fText[fPos + 1] == '$')) ||
                   (c == '(' && fPos + 1 < fText.size() && fText[fPos + 1] == '*' &&
                    !(fPos + 2 < fText.size() && fText[fPos + 2] == '$'))) {
            std::string_view close = c == '{' ? "}" : "*)";
            TScriptPos start = Here();
            // The search starts behind the whole opener, so in "(*)" the star is not taken for
            // part of a closer. The first closer found ends the comment, so comments of one kind
            // do not nest.
            size_t end = fText.find(close, fPos + (c == '{' ? 1 : 2));
            if (end == std::string_view::npos)
                Fail(start, "Unterminated comment");
            Advance(end + close.size() - fPos);
        } else {
            // A directive opener also ends the skipping: "{$" and "(*$" are left for Next, which
            // can therefore take a remaining "{" or "(*" for a directive.
            return;
        }
    }
}

TToken TLexer::Next()
{
    SkipBlanksAndComments();
    TToken token;
    token.Pos = Here();
    if (fPos >= fText.size())
        return token;
    char c = fText[fPos];
    if (c == '{')
        return ReadDirective(fPos + 2, "}");
    if (c == '(' && fPos + 2 < fText.size() && fText[fPos + 1] == '*')
        return ReadDirective(fPos + 3, "*)");
    if (IsIdentStart(c)) {
        size_t start = fPos;
        while (fPos < fText.size() && (IsIdentStart(fText[fPos]) || IsDigit(fText[fPos])))
            ++fPos;
        token.Kind = TTokenKind::Ident;
        token.Text = std::string(fText.substr(start, fPos - start));
        token.Lower = AsciiLower(token.Text);
        return token;
    }
    if (IsDigit(c) || c == '$')
        return ReadNumber();
    if (c == '\'' || c == '#')
        return ReadString();
    static constexpr std::string_view kTwoCharSymbols[] = {":=", "<=", ">=", "<>", "..", "+=", "-=", "*=", "/="};
    token.Kind = TTokenKind::Symbol;
    // Pairs come before single characters, or ":=" would split into ":" and "=". At the last
    // character substr yields one character, which matches no pair.
    for (std::string_view symbol : kTwoCharSymbols) {
        if (fText.substr(fPos, 2) == symbol) {
            token.Text = token.Lower = std::string(symbol);
            Advance(2);
            return token;
        }
    }
    static constexpr std::string_view kOneCharSymbols = "()[],;:.+-*/=<>@^";
    // A byte outside printable ASCII is shown by number: 0xC3 is reported as '#195'.
    if (kOneCharSymbols.find(c) == std::string_view::npos)
        Fail(token.Pos, std::string("Unexpected character '") + (c >= 32 && c < 127 ? std::string(1, c) : "#" + std::to_string(uint8_t(c))) + "'");
    token.Text = token.Lower = std::string(1, c);
    Advance(1);
    return token;
}

TToken TLexer::ReadDirective(size_t iBodyStart, std::string_view iClose)
{
    TToken token;
    token.Pos = Here();
    token.Kind = TTokenKind::Directive;
    size_t end = fText.find(iClose, iBodyStart);
    if (end == std::string_view::npos)
        Fail(token.Pos, "Unterminated directive");
    token.Text = std::string(fText.substr(iBodyStart, end - iBodyStart));
    Advance(end + iClose.size() - fPos);
    return token;
}

TToken TLexer::ReadNumber()
{
    TToken token;
    token.Pos = Here();
    size_t start = fPos;
    if (fText[fPos] == '$') {
        ++fPos;
        uint64_t value = 0;
        size_t digits = 0;
        for (; fPos < fText.size() && HexDigit(fText[fPos]) >= 0; ++fPos, ++digits) {
            // A value with one of its top four bits set has no room for another digit. Leading
            // zeros cost nothing, and sixteen significant digits fill the 64 bits, so
            // $FFFFFFFFFFFFFFFF comes out as -1.
            if (value >> 60)
                Fail(token.Pos, "Integer constant too large");
            value = value * 16 + uint64_t(HexDigit(fText[fPos]));
        }
        if (digits == 0)
            Fail(token.Pos, "Hexadecimal digits expected");
        token.Kind = TTokenKind::Integer;
        token.IntValue = int64_t(value);
        token.Text = std::string(fText.substr(start, fPos - start));
        return token;
    }
    while (fPos < fText.size() && IsDigit(fText[fPos]))
        ++fPos;
    bool isFloat = false;
    // The dot counts when a digit follows it, so the range 1..5 reads as 1, ".." and 5.
    if (fPos + 1 < fText.size() && fText[fPos] == '.' && IsDigit(fText[fPos + 1])) {
        isFloat = true;
        for (++fPos; fPos < fText.size() && IsDigit(fText[fPos]);)
            ++fPos;
    }
    if (fPos < fText.size() && (fText[fPos] == 'e' || fText[fPos] == 'E')) {
        size_t exponent = fPos + 1;
        if (exponent < fText.size() && (fText[exponent] == '+' || fText[exponent] == '-'))
            ++exponent;
        // fPos moves past the e only when digits follow; otherwise the letter is left for the next
        // token, as in 2else.
        if (exponent < fText.size() && IsDigit(fText[exponent])) {
            isFloat = true;
            for (fPos = exponent; fPos < fText.size() && IsDigit(fText[fPos]);)
                ++fPos;
        }
    }
    token.Text = std::string(fText.substr(start, fPos - start));
    if (isFloat) {
        token.Kind = TTokenKind::Float;
        token.FloatValue = std::strtod(token.Text.c_str(), nullptr);
        if (!std::isfinite(token.FloatValue))
            Fail(token.Pos, "Floating-point constant out of range");
        return token;
    }
    token.Kind = TTokenKind::Integer;
    uint64_t value = 0;
    for (char digit : token.Text) {
        // Tests before multiplying, so that value stays within INT64_MAX. With value
        // 922337203685477580 a digit 7 passes, since (INT64_MAX - 7) / 10 equals it, while for 8
        // the quotient is one less and the constant is refused.
        if (value > (uint64_t(INT64_MAX) - uint64_t(digit - '0')) / 10)
            Fail(token.Pos, "Integer constant too large");
        value = value * 10 + uint64_t(digit - '0');
    }
    token.IntValue = int64_t(value);
    return token;
}

TToken TLexer::ReadString()
{
    TToken token;
    token.Pos = Here();
    token.Kind = TTokenKind::String;
    // Parts join while they touch: 'A'#66'C' gives ABC. Any other character, a blank included,
    // ends the literal.
    while (fPos < fText.size()) {
        if (fText[fPos] == '\'') {
            for (++fPos;;) {
                if (fPos >= fText.size() || fText[fPos] == '\n')
                    Fail(token.Pos, "Unterminated string");
                if (fText[fPos] == '\'') {
                    if (fPos + 1 < fText.size() && fText[fPos + 1] == '\'') {
                        token.Text += '\'';
                        fPos += 2;
                        continue;
                    }
                    ++fPos;
                    break;
                }
                token.Text += fText[fPos++];
            }
        } else if (fText[fPos] == '#') {
            ++fPos;
            uint32_t code = 0;
            size_t digits = 0;
            bool hex = fPos < fText.size() && fText[fPos] == '$';
            if (hex)
                ++fPos;
            for (; fPos < fText.size() && (hex ? HexDigit(fText[fPos]) >= 0 : IsDigit(fText[fPos])); ++fPos, ++digits) {
                code = code * (hex ? 16 : 10) + uint32_t(hex ? HexDigit(fText[fPos]) : fText[fPos] - '0');
                // Checking after each digit also keeps code from wrapping: at most 0x10FFFF * 16 +
                // 15 is computed, well within 32 bits.
                if (code > 0x10FFFF)
                    Fail(token.Pos, "Character code out of range");
            }
            if (digits == 0)
                Fail(token.Pos, "Character code expected after '#'");
            // Codes below 256 are single bytes, as the dialect's byte strings hold them.
            if (code < 256)
                token.Text += char(code);
            else
                AppendUTF8(token.Text, char32_t(code));
        } else {
            break;
        }
    }
    return token;
}

} // namespace korvandi
