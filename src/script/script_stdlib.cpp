// The standard functions of the dialect that scripts expect.

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cwctype>
#include <locale.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "core/base/text.h"
#include "script/script_runtime.h"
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

// Count copies of C; none for a count below one. A count the script's
// memory cannot take is its "Out of memory", raised before it is taken.
std::string Replicated(char C, int64_t Count)
{
    if (Count <= 0)
        return {};
    CheckScriptMemory(size_t(Count));
    if (uint64_t(Count) > std::string().max_size())
        ScriptOutOfMemory();
    return std::string(size_t(Count), C);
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

// A double as the dialect's decimal value: its first 15 significant digits
// (the digits FloatToStr shows), trailing zeros removed. Its value is
// 0.Digits times ten to the power Exponent; zero has no digits.
struct TDecimal {
    bool Negative = false;
    std::string Digits;
    int Exponent = 0;
};

TDecimal DecimalOf(double iValue)
{
    TDecimal decimal;
    decimal.Negative = std::signbit(iValue);
    if (iValue == 0)
        return decimal;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.14e", std::fabs(iValue)); // d.dddddddddddddde[+-]xx
    decimal.Digits = std::string(1, buffer[0]) + std::string(buffer + 2, 14);
    decimal.Exponent = std::atoi(buffer + 17) + 1;
    while (!decimal.Digits.empty() && decimal.Digits.back() == '0')
        decimal.Digits.pop_back();
    return decimal;
}

// Keeps the first iKeep digits, rounding half away from zero on the decimal digits.
void RoundDecimal(TDecimal& ioDecimal, int iKeep)
{
    if (iKeep >= int(ioDecimal.Digits.size()))
        return;
    if (iKeep < 0) {
        ioDecimal.Digits.clear();
        return;
    }
    bool up = ioDecimal.Digits[size_t(iKeep)] >= '5';
    ioDecimal.Digits.resize(size_t(iKeep));
    if (up) {
        int i = iKeep - 1;
        for (; i >= 0 && ioDecimal.Digits[size_t(i)] == '9'; --i)
            ioDecimal.Digits[size_t(i)] = '0';
        if (i >= 0) {
            ++ioDecimal.Digits[size_t(i)];
        } else {
            ioDecimal.Digits.insert(0, "1");
            ++ioDecimal.Exponent;
        }
    }
    while (!ioDecimal.Digits.empty() && ioDecimal.Digits.back() == '0')
        ioDecimal.Digits.pop_back();
}

// Fixed notation with iPrecision digits after the point, rounded on the
// decimal value; a value that rounds to zero has no minus sign.
std::string FixedText(double iValue, int iPrecision)
{
    TDecimal decimal = DecimalOf(iValue);
    RoundDecimal(decimal, decimal.Exponent + iPrecision);
    std::string text;
    if (decimal.Negative && !decimal.Digits.empty())
        text += '-';
    if (decimal.Exponent <= 0 || decimal.Digits.empty()) {
        text += '0';
    } else {
        for (int i = 0; i < decimal.Exponent; ++i)
            text += i < int(decimal.Digits.size()) ? decimal.Digits[size_t(i)] : '0';
    }
    if (iPrecision > 0) {
        text += '.';
        for (int i = 0; i < iPrecision; ++i) {
            int index = decimal.Exponent + i;
            text += decimal.Digits.empty() || index < 0 || index >= int(decimal.Digits.size()) ? '0' : decimal.Digits[size_t(index)];
        }
    }
    return text;
}

std::string ExponentText(int iExponent, size_t iLeast, bool iPlus)
{
    std::string digits = std::to_string(std::abs(iExponent));
    while (digits.size() < iLeast)
        digits.insert(0, "0");
    return std::string("E") + (iExponent < 0 ? "-" : iPlus ? "+" : "") + digits;
}

// "-1.23E-004": the precision counts the significant digits (15 when absent), the exponent has at least three.
std::string ScientificText(double iValue, int iPrecision)
{
    int significant = std::clamp(iPrecision <= 0 ? 15 : iPrecision, 1, 18);
    TDecimal decimal = DecimalOf(iValue);
    RoundDecimal(decimal, significant);
    std::string text = decimal.Negative && !decimal.Digits.empty() ? "-" : "";
    for (int i = 0; i < significant; ++i) {
        text += i < int(decimal.Digits.size()) ? decimal.Digits[size_t(i)] : '0';
        if (i == 0 && significant > 1)
            text += '.';
    }
    return text + ExponentText(decimal.Digits.empty() ? 0 : decimal.Exponent - 1, 3, true);
}

// "%g": the shortest text with the precision's significant digits (15 when
// absent), fixed while the digits before the point are no more than that and
// the value is at least 0.00001, scientific ("1.5E20", "1E-6") otherwise.
std::string GeneralText(double iValue, int iPrecision)
{
    int significant = std::clamp(iPrecision <= 0 ? 15 : iPrecision, 1, 18);
    TDecimal decimal = DecimalOf(iValue);
    RoundDecimal(decimal, significant);
    if (decimal.Digits.empty())
        return "0";
    std::string text = decimal.Negative ? "-" : "";
    const std::string& digits = decimal.Digits;
    if (decimal.Exponent <= significant && decimal.Exponent >= -4) {
        if (decimal.Exponent <= 0) {
            text += "0." + std::string(size_t(-decimal.Exponent), '0') + digits;
        } else {
            text += digits.substr(0, std::min(digits.size(), size_t(decimal.Exponent)));
            if (digits.size() < size_t(decimal.Exponent))
                text += std::string(size_t(decimal.Exponent) - digits.size(), '0');
            else if (digits.size() > size_t(decimal.Exponent))
                text += "." + digits.substr(size_t(decimal.Exponent));
        }
        return text;
    }
    text += digits.substr(0, 1);
    if (digits.size() > 1)
        text += "." + digits.substr(1);
    return text + ExponentText(decimal.Exponent - 1, 1, false);
}

// "1,234,567.89": fixed with the precision (2 when absent) and thousands separators.
std::string NumberText(double iValue, int iPrecision)
{
    std::string text = FixedText(iValue, iPrecision < 0 ? 2 : iPrecision);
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
        // u and x show the bits of the value's own width: 32 bits for Integer, 64 for Int64.
        unsigned long long value = iValue.Wide ? static_cast<unsigned long long>(iValue.I) : uint32_t(iValue.I);
        // The precision is the least number of digits; a minus sign comes before them.
        int digits = std::max(iSpec.Precision, 1);
        if (iType == 'd' && iValue.I < 0)
            std::snprintf(buffer, sizeof buffer, "-%0*llu", digits, 0 - static_cast<unsigned long long>(iValue.I));
        else if (iType == 'd')
            std::snprintf(buffer, sizeof buffer, "%0*lld", digits, static_cast<long long>(iValue.I));
        else
            std::snprintf(buffer, sizeof buffer, iType == 'x' ? "%0*llX" : "%0*llu", digits, value);
        return Pad(buffer, iSpec);
    }
    case 'f':
    case 'e':
    case 'g':
    case 'n':
        if (iValue.Kind != TConstArg::Float)
            FormatError(iFormat);
        if (std::isnan(iValue.D) || std::isinf(iValue.D))
            return Pad(FloatText(iValue.D), iSpec);
        if (iType == 'e')
            return Pad(ScientificText(iValue.D, iSpec.Precision), iSpec);
        if (iType == 'g')
            return Pad(GeneralText(iValue.D, iSpec.Precision), iSpec);
        if (iType == 'n')
            return Pad(NumberText(iValue.D, iSpec.Precision), iSpec);
        return Pad(FixedText(iValue.D, iSpec.Precision < 0 ? 2 : iSpec.Precision), iSpec);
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
// precision as digits or "*" (taken from the arguments), types d u x e f g n s,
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
    // The digits the value needs, padded with zeros to at least Digits.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%llX", static_cast<unsigned long long>(Value));
    std::string digits = buffer;
    return Replicated('0', int64_t(Digits) - int64_t(digits.size())) + digits;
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
    CheckScriptMemory(S.size() + Source.size());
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
    return Replicated(C, Count);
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

// Maths. A result outside the domain raises as the dialect's floating point
// unit does: EInvalidOp for a value that has no result (Sqrt(-1), Ln(-1),
// Sin(Inf)), EZeroDivide for a pole (Ln(0), Power(0, -1)), EOverflow for a
// result too large for a Double. A NaN given passes through.
namespace {

[[noreturn]] void InvalidOperation()
{
    ThrowScript(StandardClasses().EInvalidOp, "Invalid floating point operation");
}

// Checks the result of a function of finite (or NaN) arguments.
double Checked(double iResult, std::initializer_list<double> iArgs, bool iPole = false)
{
    for (double arg : iArgs)
        if (std::isnan(arg))
            return iResult;
    if (std::isnan(iResult))
        InvalidOperation();
    if (std::isinf(iResult)) {
        for (double arg : iArgs)
            if (std::isinf(arg))
                return iResult;
        if (iPole)
            ThrowScript(StandardClasses().EZeroDivide, "Floating point division by zero");
        ThrowScript(StandardClasses().EOverflow, "Floating point overflow");
    }
    return iResult;
}

double Logarithm(double X, double (*iLog)(double))
{
    if (X < 0)
        InvalidOperation();
    if (X == 0)
        ThrowScript(StandardClasses().EZeroDivide, "Floating point division by zero");
    return iLog(X);
}

double Trigonometric(double X, double (*iFunction)(double))
{
    if (std::isinf(X))
        InvalidOperation();
    return iFunction(X);
}

} // namespace

double TStandardLibrary::Int(double X) { return std::trunc(X); }
double TStandardLibrary::Frac(double X)
{
    if (std::isinf(X))
        InvalidOperation();
    return X - std::trunc(X);
}
double TStandardLibrary::Sqrt(double X)
{
    if (X < 0)
        InvalidOperation();
    return std::sqrt(X);
}
double TStandardLibrary::Exp(double X) { return Checked(std::exp(X), {X}); }
double TStandardLibrary::Ln(double X) { return Logarithm(X, [](double x) { return std::log(x); }); }
double TStandardLibrary::Log10(double X) { return Logarithm(X, [](double x) { return std::log10(x); }); }
double TStandardLibrary::Log2(double X) { return Logarithm(X, [](double x) { return std::log2(x); }); }
double TStandardLibrary::Sin(double X) { return Trigonometric(X, [](double x) { return std::sin(x); }); }
double TStandardLibrary::Cos(double X) { return Trigonometric(X, [](double x) { return std::cos(x); }); }
double TStandardLibrary::Tan(double X) { return Trigonometric(X, [](double x) { return std::tan(x); }); }
double TStandardLibrary::ArcTan(double X) { return std::atan(X); }
double TStandardLibrary::Pi() { return 3.14159265358979323846; }
double TStandardLibrary::Power(double Base, double Exponent) { return Checked(std::pow(Base, Exponent), {Base, Exponent}, Base == 0); }
double TStandardLibrary::IntPower(double Base, int Exponent) { return Checked(std::pow(Base, double(Exponent)), {Base}, Base == 0); }
double TStandardLibrary::Hypot(double X, double Y) { return Checked(std::hypot(X, Y), {X, Y}); }

// The routines of the pack's own standard set.

std::string TStandardLibrary::PadL(const std::string& S, int64_t I)
{
    return Replicated(' ', I - int64_t(S.size())) + S;
}

std::string TStandardLibrary::PadR(const std::string& S, int64_t I)
{
    return S + Replicated(' ', I - int64_t(S.size()));
}

std::string TStandardLibrary::PadZ(const std::string& S, int64_t I)
{
    return Replicated('0', I - int64_t(S.size())) + S;
}

std::string TStandardLibrary::Replicate(char C, int64_t I)
{
    return Replicated(C, I);
}

namespace {

// The 1-based index of a character of S, or the script's ERangeError.
size_t StringIndex(const std::string& S, int64_t I)
{
    if (I < 1 || uint64_t(I) > S.size())
        ThrowScript(StandardClasses().ERangeError, "Out of string range");
    return size_t(I - 1);
}

size_t WideIndex(const std::u16string& S, int64_t I)
{
    if (I < 1 || uint64_t(I) > S.size())
        ThrowScript(StandardClasses().ERangeError, "Out of string range");
    return size_t(I - 1);
}

// Case mapping of letters beyond ASCII, by the C library's Unicode tables
// (the C.UTF-8 locale); without that locale only ASCII letters change.
// Text that is not UTF-8 changes in its ASCII letters only.
std::string MappedCase(const std::string& iText, bool iUpper)
{
    static const locale_t kLocale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    std::u16string wide = UTF8ToUTF16(iText);
    if (!kLocale || UTF16ToUTF8(wide) != iText)
        return iUpper ? TStandardLibrary::UpperCase(iText) : AsciiLower(iText);
    for (char16_t& c : wide)
        if (c < 0xD800 || c > 0xDFFF) {
            wint_t mapped = iUpper ? towupper_l(wint_t(c), kLocale) : towlower_l(wint_t(c), kLocale);
            // A letter whose other case lies outside the basic plane keeps its case.
            if (mapped <= 0xFFFF && (mapped < 0xD800 || mapped > 0xDFFF))
                c = char16_t(mapped);
        }
    return UTF16ToUTF8(wide);
}

} // namespace

char TStandardLibrary::StrGet(std::string& S, int64_t I) { return S[StringIndex(S, I)]; }
char TStandardLibrary::StrGet2(const std::string& S, int64_t I) { return S[StringIndex(S, I)]; }
void TStandardLibrary::StrSet(char C, int64_t I, std::string& S) { S[StringIndex(S, I)] = C; }
char16_t TStandardLibrary::WStrGet(std::u16string& S, int64_t I) { return S[WideIndex(S, I)]; }
void TStandardLibrary::WStrSet(char16_t C, int64_t I, std::u16string& S) { S[WideIndex(S, I)] = C; }

std::string TStandardLibrary::AnsiUpperCase(const std::string& S) { return MappedCase(S, true); }
std::string TStandardLibrary::AnsiLowerCase(const std::string& S) { return MappedCase(S, false); }
std::string TStandardLibrary::UIntToStr(int64_t Value) { return std::to_string(uint32_t(Value)); }
std::string TStandardLibrary::Int64ToStr(int64_t Value) { return std::to_string(Value); }
std::string TStandardLibrary::UInt64ToStr(int64_t Value) { return std::to_string(uint64_t(Value)); }

std::string TStandardLibrary::ExceptionToString(TIFException Er, const std::string& Param)
{
    switch (Er) {
    case ErNoError: return "No Error";
    case erCannotImport: return "Cannot Import " + Param;
    case erInvalidType: return "Invalid Type";
    case ErInternalError: return "Internal error";
    case erInvalidHeader: return "Invalid Header";
    case erInvalidOpcode: return "Invalid Opcode";
    case erInvalidOpcodeParameter: return "Invalid Opcode Parameter";
    case erNoMainProc: return "no Main Proc";
    case erOutOfGlobalVarsRange: return "Out of Global Vars range";
    case erOutOfProcRange: return "Out of Proc Range";
    case ErOutOfRange: return "Out Of Range";
    case erOutOfStackRange: return "Out Of Stack Range";
    case ErTypeMismatch: return "Type Mismatch";
    case erUnexpectedEof: return "Unexpected End Of File";
    case erVersionError: return "Version error";
    case ErDivideByZero: return "divide by Zero";
    case ErMathError: return "Math error";
    case erCouldNotCallProc: return Param.empty() ? "Could not call proc" : "Could not call proc (" + Param + ")";
    case erOutofRecordRange: return "Out of Record Fields Range";
    case erOutOfMemory: return "Out Of Memory";
    case erException: return "Exception: " + Param;
    case erNullPointerException: return "Null Pointer Exception";
    case erNullVariantError: return "Null variant error";
    case erInterfaceNotSupported: return "Interface not supported";
    case erCustomError: return Param;
    }
    return "Unknown error";
}

void TStandardLibrary::RaiseException(TIFException Ex, const std::string& Param)
{
    auto* exception = new TExceptionObject(&StandardClasses().Exception, ExceptionToString(Ex, Param));
    exception->Type = int(Ex);
    exception->Param = Param;
    throw TScriptThrow{TObjectRef(exception), {}, false};
}

TIFException ExceptionTypeOf(const TExceptionObject& iException)
{
    if (iException.Type >= 0)
        return TIFException(iException.Type);
    const TStandardClasses& classes = StandardClasses();
    const TScriptClass* c = iException.Class;
    if (c->InheritsFrom(&classes.EDivByZero) || c->InheritsFrom(&classes.EZeroDivide))
        return ErDivideByZero;
    if (c->InheritsFrom(&classes.EInvalidOp) || c->InheritsFrom(&classes.EOverflow))
        return ErMathError;
    if (c->InheritsFrom(&classes.ERangeError))
        return ErOutOfRange;
    if (c->InheritsFrom(&classes.EOutOfMemory))
        return erOutOfMemory;
    if (c->InheritsFrom(&classes.EInvalidCast) || c->InheritsFrom(&classes.EVariantError))
        return ErTypeMismatch;
    if (c->InheritsFrom(&classes.EIntfCastError))
        return erInterfaceNotSupported;
    return erException;
}

std::string ExceptionParamOf(const TExceptionObject& iException)
{
    return iException.Type >= 0 ? iException.Param : iException.Message;
}

} // namespace korvandi
