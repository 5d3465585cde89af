// The standard functions of the dialect that scripts expect.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "core/base/text.h"
#include "script/script_stdlib.h"

namespace korvandi {

namespace {

// The shortest text of a double with 15 significant digits, the dialect's FloatToStr.
std::string FloatText(double iValue)
{
    if (std::isnan(iValue))
        return "Nan";
    if (std::isinf(iValue))
        return iValue > 0 ? "+Inf" : "-Inf";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", iValue);
    std::string text = buffer;
    size_t e = text.find('e');
    if (e == std::string::npos)
        return text;
    // 1e+20 -> 1E20, 1e-05 -> 1E-5
    std::string mantissa = text.substr(0, e);
    int exponent = std::stoi(text.substr(e + 1));
    return mantissa + "E" + (exponent < 0 ? "-" : "") + std::to_string(std::abs(exponent));
}

// The dialect's LowerCase: ASCII letters only, every other byte kept.
std::string AsciiLower(std::string iText)
{
    for (char& c : iText)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return iText;
}

[[noreturn]] void ConvertError(const std::string& iText)
{
    ThrowScript(StandardClasses().EConvertError, iText);
}

bool ParseInteger(const std::string& iText, int64_t& oValue)
{
    std::string text = iText;
    size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos)
        return false;
    text = text.substr(start);
    bool negative = false;
    size_t i = 0;
    if (text[i] == '-' || text[i] == '+')
        negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    }
    if (i >= text.size())
        return false;
    uint64_t value = 0;
    for (; i < text.size(); ++i) {
        int digit = std::isdigit(uint8_t(text[i])) ? text[i] - '0' : base == 16 && std::isxdigit(uint8_t(text[i])) ? std::tolower(text[i]) - 'a' + 10 : -1;
        if (digit < 0)
            return false;
        if (value > (uint64_t(INT64_MAX) + (negative ? 1 : 0) - uint64_t(digit)) / uint64_t(base))
            return false;
        value = value * uint64_t(base) + uint64_t(digit);
    }
    oValue = negative ? int64_t(0 - value) : int64_t(value);
    return true;
}

[[noreturn]] void FormatError(const std::string& iFormat)
{
    ConvertError("Invalid argument index in format \"" + iFormat + "\"");
}

// A conversion of Format: "-" for left alignment, the width and the precision (-1 when absent).
struct TFormatSpec {
    bool Left = false;
    int Width = 0;
    int Precision = -1;
};

std::string Pad(std::string iText, const TFormatSpec& iSpec)
{
    if (int(iText.size()) >= iSpec.Width)
        return iText;
    std::string fill(size_t(iSpec.Width) - iText.size(), ' ');
    return iSpec.Left ? iText + fill : fill + iText;
}

// "-1.23E-004": the precision counts the significant digits (15 when absent), the exponent has at least three.
std::string ScientificText(double iValue, int iPrecision)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*E", std::clamp(iPrecision < 0 ? 15 : iPrecision, 1, 18) - 1, iValue);
    std::string text = buffer;
    size_t e = text.find('E');
    if (e == std::string::npos)
        return text; // inf, nan
    std::string digits = text.substr(e + 2);
    while (digits.size() < 3)
        digits.insert(0, "0");
    return text.substr(0, e + 2) + digits;
}

// "1,234,567.89": fixed with the precision (2 when absent) and thousands separators.
std::string NumberText(double iValue, int iPrecision)
{
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", iPrecision < 0 ? 2 : iPrecision, iValue);
    std::string text = buffer;
    size_t start = text[0] == '-' ? 1 : 0;
    size_t point = text.find('.');
    size_t end = point == std::string::npos ? text.size() : point;
    for (size_t i = end; i > start + 3; i -= 3)
        text.insert(i - 3, ",");
    return text;
}

// One conversion of Format with its value.
std::string FormatOne(const std::string& iFormat, const TFormatSpec& iSpec, char iType, const TConstArg& iValue)
{
    char buffer[1100];
    switch (iType) {
    case 'd':
    case 'u':
    case 'x': {
        if (iValue.Kind != TConstArg::Integer)
            FormatError(iFormat);
        const char* pattern = iType == 'x' ? "%0*llX" : iType == 'u' ? "%0*llu" : "%0*lld";
        unsigned long long value = iType == 'u' ? uint32_t(iValue.I) : static_cast<unsigned long long>(iValue.I);
        // The precision is the least number of digits; a minus sign comes before them.
        int digits = std::max(iSpec.Precision, 1);
        if (iType == 'd' && iValue.I < 0) {
            std::snprintf(buffer, sizeof buffer, "-%0*llu", digits, 0 - static_cast<unsigned long long>(iValue.I));
        } else {
            std::snprintf(buffer, sizeof buffer, pattern, digits, value);
        }
        return Pad(buffer, iSpec);
    }
    case 'f':
    case 'e':
    case 'n':
        if (iValue.Kind != TConstArg::Float)
            FormatError(iFormat);
        if (iType == 'e')
            return Pad(ScientificText(iValue.D, iSpec.Precision), iSpec);
        if (iType == 'n')
            return Pad(NumberText(iValue.D, iSpec.Precision), iSpec);
        std::snprintf(buffer, sizeof buffer, "%.*f", iSpec.Precision < 0 ? 2 : iSpec.Precision, iValue.D);
        return Pad(buffer, iSpec);
    case 's': {
        if (iValue.Kind != TConstArg::String && iValue.Kind != TConstArg::Char)
            FormatError(iFormat);
        std::string text = iValue.S;
        if (iSpec.Precision >= 0 && size_t(iSpec.Precision) < text.size())
            text.resize(size_t(iSpec.Precision));
        return Pad(std::move(text), iSpec);
    }
    default:
        FormatError(iFormat);
    }
}

// Format: "%" [index ":"] ["-"] [width] ["." precision] type, with width and
// precision as digits or "*" (taken from the arguments), types d u x e f n s,
// and "%%". An index chooses the argument; the next one without index
// follows it. Widths and precisions above 999 are errors.
std::string FormatText(const std::string& iFormat, const std::vector<TConstArg>& iValues)
{
    std::string out;
    size_t next = 0;
    // Digits or "*": the number, or nothing when neither is there.
    auto number = [&](size_t& i) -> std::optional<int> {
        if (i < iFormat.size() && iFormat[i] == '*') {
            ++i;
            if (next >= iValues.size() || iValues[next].Kind != TConstArg::Integer)
                FormatError(iFormat);
            int64_t value = iValues[next++].I;
            if (value > 999 || value < -999)
                FormatError(iFormat);
            return int(value);
        }
        int value = 0;
        size_t start = i;
        for (; i < iFormat.size() && std::isdigit(uint8_t(iFormat[i])); ++i) {
            value = value * 10 + (iFormat[i] - '0');
            if (value > 999)
                FormatError(iFormat);
        }
        if (i == start)
            return std::nullopt;
        return value;
    };
    for (size_t i = 0; i < iFormat.size(); ++i) {
        if (iFormat[i] != '%') {
            out += iFormat[i];
            continue;
        }
        if (i + 1 < iFormat.size() && iFormat[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        ++i;
        TFormatSpec spec;
        std::optional<int> first = number(i);
        if (i < iFormat.size() && iFormat[i] == ':') {
            if (!first || *first < 0)
                FormatError(iFormat);
            next = size_t(*first);
            ++i;
            first.reset();
        }
        if (!first) {
            if (i < iFormat.size() && iFormat[i] == '-') {
                spec.Left = true;
                ++i;
            }
            first = number(i);
        }
        // A negative width from "*" aligns left too.
        spec.Left = spec.Left || first.value_or(0) < 0;
        spec.Width = std::abs(first.value_or(0));
        if (i < iFormat.size() && iFormat[i] == '.') {
            ++i;
            spec.Precision = std::max(number(i).value_or(0), 0);
        }
        if (i >= iFormat.size() || next >= iValues.size())
            FormatError(iFormat);
        out += FormatOne(iFormat, spec, char(std::tolower(uint8_t(iFormat[i]))), iValues[next++]);
    }
    return out;
}

} // namespace

std::string TStandardLibrary::Format(const std::string& Fmt, const std::vector<TConstArg>& Args)
{
    return FormatText(Fmt, Args);
}

std::string TStandardLibrary::IntToStr(int64_t Value)
{
    return std::to_string(Value);
}

namespace {

// The text's whole number when it is one that fits iBits bits (32 or 64).
std::optional<int64_t> IntegerOf(const std::string& iText, int iBits)
{
    int64_t value;
    if (!ParseInteger(iText, value) || (iBits == 32 && (value < INT32_MIN || value > INT32_MAX)))
        return std::nullopt;
    return value;
}

std::optional<double> FloatOf(const std::string& iText)
{
    char* end = nullptr;
    double value = std::strtod(iText.c_str(), &end);
    if (iText.empty() || end != iText.c_str() + iText.size())
        return std::nullopt;
    return value;
}

// The parsed value, or the script's EConvertError naming the text and what it is not.
template <class T>
T ParsedOrRaise(std::optional<T> iValue, const std::string& iText, const char* iWhat)
{
    if (!iValue)
        ConvertError("\"" + iText + "\" is an invalid " + iWhat);
    return *iValue;
}

} // namespace

int64_t TStandardLibrary::StrToInt(const std::string& S) { return ParsedOrRaise(IntegerOf(S, 32), S, "integer"); }
int64_t TStandardLibrary::StrToIntDef(const std::string& S, int64_t Default) { return IntegerOf(S, 32).value_or(Default); }
int64_t TStandardLibrary::StrToInt64(const std::string& S) { return ParsedOrRaise(IntegerOf(S, 64), S, "integer"); }
int64_t TStandardLibrary::StrToInt64Def(const std::string& S, int64_t Default) { return IntegerOf(S, 64).value_or(Default); }
double TStandardLibrary::StrToFloat(const std::string& S) { return ParsedOrRaise(FloatOf(S), S, "float"); }
double TStandardLibrary::StrToFloatDef(const std::string& S, double Default) { return FloatOf(S).value_or(Default); }

std::string TStandardLibrary::FloatToStr(double Value)
{
    return FloatText(Value);
}

std::string TStandardLibrary::IntToHex(int64_t Value, int Digits)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%0*llX", std::clamp(Digits, 0, 16), static_cast<unsigned long long>(Value));
    return buffer;
}

std::string TStandardLibrary::BoolToStr(bool B, bool UseBoolStrs)
{
    return UseBoolStrs ? (B ? "True" : "False") : (B ? "-1" : "0");
}

std::string TStandardLibrary::Copy(const std::string& S, int64_t Index, int64_t Count)
{
    Index = std::max<int64_t>(Index, 1);
    if (Index > int64_t(S.size()) || Count <= 0)
        return {};
    return S.substr(size_t(Index - 1), size_t(std::min<int64_t>(Count, int64_t(S.size()) - Index + 1)));
}

int TStandardLibrary::Pos(const std::string& SubStr, const std::string& S)
{
    size_t at = S.find(SubStr);
    return SubStr.empty() || at == std::string::npos ? 0 : int(at) + 1;
}

void TStandardLibrary::Delete(std::string& S, int64_t Index, int64_t Count)
{
    if (Index < 1 || Index > int64_t(S.size()) || Count <= 0)
        return;
    S.erase(size_t(Index - 1), size_t(std::min<int64_t>(Count, int64_t(S.size()) - Index + 1)));
}

void TStandardLibrary::Insert(const std::string& Source, std::string& S, int64_t Index)
{
    Index = std::clamp<int64_t>(Index, 1, int64_t(S.size()) + 1);
    S.insert(size_t(Index - 1), Source);
}

std::string TStandardLibrary::UpperCase(const std::string& S)
{
    std::string text = S;
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

std::string TStandardLibrary::LowerCase(const std::string& S)
{
    return AsciiLower(S);
}

std::string TStandardLibrary::Trim(const std::string& S)
{
    return TrimLeft(TrimRight(S));
}

std::string TStandardLibrary::TrimLeft(const std::string& S)
{
    size_t start = 0;
    while (start < S.size() && uint8_t(S[start]) <= ' ')
        ++start;
    return S.substr(start);
}

std::string TStandardLibrary::TrimRight(const std::string& S)
{
    size_t end = S.size();
    while (end > 0 && uint8_t(S[end - 1]) <= ' ')
        --end;
    return S.substr(0, end);
}

std::string TStandardLibrary::StringOfChar(char C, int64_t Count)
{
    return std::string(size_t(std::clamp<int64_t>(Count, 0, int64_t(1) << 30)), C);
}

// Comparisons: below, at or above zero; the Text forms ignore the case of ASCII letters.
int TStandardLibrary::CompareStr(const std::string& S1, const std::string& S2)
{
    return S1.compare(S2);
}

int TStandardLibrary::CompareText(const std::string& S1, const std::string& S2)
{
    return AsciiLower(S1).compare(AsciiLower(S2));
}

bool TStandardLibrary::SameText(const std::string& S1, const std::string& S2)
{
    return AsciiLower(S1) == AsciiLower(S2);
}

std::string TStandardLibrary::QuotedStr(const std::string& S)
{
    std::string text = "'";
    for (char c : S)
        text += c == '\'' ? std::string("''") : std::string(1, c);
    return text + "'";
}

namespace {

// A whole number from iLow up to below iEnd, or the script's EInvalidOp.
int64_t Whole(double iValue, double iLow, double iEnd)
{
    if (!(iValue >= iLow && iValue < iEnd))
        ThrowScript(StandardClasses().EInvalidOp, "Invalid floating point operation");
    return int64_t(iValue);
}

} // namespace

int64_t TStandardLibrary::Trunc(double X)
{
    return Whole(std::trunc(X), -0x1p63, 0x1p63);
}

int64_t TStandardLibrary::Round(double X)
{
    return Whole(std::nearbyint(X), -0x1p63, 0x1p63); // halves to even, as the dialect rounds
}

// Ceil and Floor raise like Trunc for values no Integer holds.
int TStandardLibrary::Ceil(double X)
{
    return int(Whole(std::ceil(X), -0x1p31, 0x1p31));
}

int TStandardLibrary::Floor(double X)
{
    return int(Whole(std::floor(X), -0x1p31, 0x1p31));
}

// Maths. Results outside the domain are NaN or infinite, as the floating point unit gives them.
double TStandardLibrary::Int(double X) { return std::trunc(X); }
double TStandardLibrary::Frac(double X) { return X - std::trunc(X); }
double TStandardLibrary::Sqrt(double X) { return std::sqrt(X); }
double TStandardLibrary::Exp(double X) { return std::exp(X); }
double TStandardLibrary::Ln(double X) { return std::log(X); }
double TStandardLibrary::Log10(double X) { return std::log10(X); }
double TStandardLibrary::Log2(double X) { return std::log2(X); }
double TStandardLibrary::Sin(double X) { return std::sin(X); }
double TStandardLibrary::Cos(double X) { return std::cos(X); }
double TStandardLibrary::Tan(double X) { return std::tan(X); }
double TStandardLibrary::ArcTan(double X) { return std::atan(X); }
double TStandardLibrary::Pi() { return 3.14159265358979323846; }
double TStandardLibrary::Power(double Base, double Exponent) { return std::pow(Base, Exponent); }
double TStandardLibrary::IntPower(double Base, int Exponent) { return std::pow(Base, double(Exponent)); }
double TStandardLibrary::Hypot(double X, double Y) { return std::hypot(X, Y); }

} // namespace korvandi
