// The standard functions of the dialect that scripts expect.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "core/base/text.h"
#include "script/script_engine.h"
#include "script/script_nodes.h"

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

void AddStandardLibrary(TScriptEngine& ioEngine)
{
    auto add = [&](const char* iDeclaration, TNativeFunction iCall) { ioEngine.AddFunction(iDeclaration, std::move(iCall)); };
    add("function Format(const Fmt: string; const Args: array of const): string",
        [](TNativeArgs& a) { a.ResultStr(FormatText(a.Str(0), a.ConstArray(1))); });
    add("function IntToStr(Value: Int64): string", [](TNativeArgs& a) { a.ResultStr(std::to_string(a.Int(0))); });
    add("function StrToInt(const S: string): Int64", [](TNativeArgs& a) {
        int64_t value;
        if (!ParseInteger(a.Str(0), value) || value < INT32_MIN || value > INT32_MAX)
            ConvertError("\"" + a.Str(0) + "\" is an invalid integer");
        a.ResultInt(value);
    });
    add("function StrToIntDef(const S: string; Default: Int64): Int64", [](TNativeArgs& a) {
        int64_t value;
        a.ResultInt(ParseInteger(a.Str(0), value) && value >= INT32_MIN && value <= INT32_MAX ? value : a.Int(1));
    });
    add("function FloatToStr(Value: Double): string", [](TNativeArgs& a) { a.ResultStr(FloatText(a.Float(0))); });
    add("function StrToFloat(const S: string): Double", [](TNativeArgs& a) {
        const std::string& text = a.Str(0);
        char* end = nullptr;
        double value = std::strtod(text.c_str(), &end);
        if (text.empty() || end != text.c_str() + text.size())
            ConvertError("\"" + text + "\" is an invalid float");
        a.ResultFloat(value);
    });
    add("function IntToHex(Value: Int64; Digits: Integer): string", [](TNativeArgs& a) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%0*llX", int(std::clamp<int64_t>(a.Int(1), 0, 16)), static_cast<unsigned long long>(a.Int(0)));
        a.ResultStr(buffer);
    });
    add("function Copy(const S: string; Index, Count: Int64): string", [](TNativeArgs& a) {
        const std::string& s = a.Str(0);
        int64_t index = std::max<int64_t>(a.Int(1), 1);
        int64_t count = a.Int(2);
        if (index > int64_t(s.size()) || count <= 0)
            return a.ResultStr({});
        a.ResultStr(s.substr(size_t(index - 1), size_t(std::min<int64_t>(count, int64_t(s.size()) - index + 1))));
    });
    add("function Pos(const SubStr, S: string): Integer", [](TNativeArgs& a) {
        size_t at = a.Str(1).find(a.Str(0));
        a.ResultInt(a.Str(0).empty() || at == std::string::npos ? 0 : int64_t(at) + 1);
    });
    add("procedure Delete(var S: string; Index, Count: Int64)", [](TNativeArgs& a) {
        std::string s = a.Str(0);
        int64_t index = a.Int(1), count = a.Int(2);
        if (index < 1 || index > int64_t(s.size()) || count <= 0)
            return;
        s.erase(size_t(index - 1), size_t(std::min<int64_t>(count, int64_t(s.size()) - index + 1)));
        a.SetStr(0, std::move(s));
    });
    add("procedure Insert(const Source: string; var S: string; Index: Int64)", [](TNativeArgs& a) {
        std::string s = a.Str(1);
        int64_t index = std::clamp<int64_t>(a.Int(2), 1, int64_t(s.size()) + 1);
        s.insert(size_t(index - 1), a.Str(0));
        a.SetStr(1, std::move(s));
    });
    add("function UpperCase(const S: string): string", [](TNativeArgs& a) {
        std::string s = a.Str(0);
        for (char& c : s)
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
        a.ResultStr(std::move(s));
    });
    add("function LowerCase(const S: string): string", [](TNativeArgs& a) { a.ResultStr(AsciiLower(a.Str(0))); });
    add("function Trim(const S: string): string", [](TNativeArgs& a) {
        const std::string& s = a.Str(0);
        size_t start = 0, end = s.size();
        while (start < end && uint8_t(s[start]) <= ' ')
            ++start;
        while (end > start && uint8_t(s[end - 1]) <= ' ')
            --end;
        a.ResultStr(s.substr(start, end - start));
    });
    add("function StringOfChar(C: Char; Count: Int64): string", [](TNativeArgs& a) {
        a.ResultStr(std::string(size_t(std::clamp<int64_t>(a.Int(1), 0, int64_t(1) << 30)), char(a.Int(0))));
    });
    add("function Trunc(X: Double): Int64", [](TNativeArgs& a) {
        double x = a.Float(0);
        if (!(x > -9.3e18 && x < 9.3e18))
            ThrowScript(StandardClasses().EInvalidOp, "Invalid floating point operation");
        a.ResultInt(int64_t(x));
    });
    add("function Round(X: Double): Int64", [](TNativeArgs& a) {
        double x = a.Float(0);
        if (!(x > -9.3e18 && x < 9.3e18))
            ThrowScript(StandardClasses().EInvalidOp, "Invalid floating point operation");
        a.ResultInt(int64_t(std::nearbyint(x))); // halves to even, as the dialect rounds
    });
    add("function Sqrt(X: Double): Double", [](TNativeArgs& a) { a.ResultFloat(std::sqrt(a.Float(0))); });
    add("function Frac(X: Double): Double", [](TNativeArgs& a) { a.ResultFloat(a.Float(0) - std::trunc(a.Float(0))); });
    add("function Int(X: Double): Double", [](TNativeArgs& a) { a.ResultFloat(std::trunc(a.Float(0))); });
    add("function TrimLeft(const S: string): string", [](TNativeArgs& a) {
        const std::string& s = a.Str(0);
        size_t start = 0;
        while (start < s.size() && uint8_t(s[start]) <= ' ')
            ++start;
        a.ResultStr(s.substr(start));
    });
    add("function TrimRight(const S: string): string", [](TNativeArgs& a) {
        const std::string& s = a.Str(0);
        size_t end = s.size();
        while (end > 0 && uint8_t(s[end - 1]) <= ' ')
            --end;
        a.ResultStr(s.substr(0, end));
    });
    // Comparisons: below, at or above zero; the Text forms ignore the case of ASCII letters.
    add("function CompareStr(const S1, S2: string): Integer", [](TNativeArgs& a) { a.ResultInt(a.Str(0).compare(a.Str(1))); });
    add("function CompareText(const S1, S2: string): Integer",
        [](TNativeArgs& a) { a.ResultInt(AsciiLower(a.Str(0)).compare(AsciiLower(a.Str(1)))); });
    add("function SameText(const S1, S2: string): Boolean",
        [](TNativeArgs& a) { a.ResultBool(AsciiLower(a.Str(0)) == AsciiLower(a.Str(1))); });
    add("function QuotedStr(const S: string): string", [](TNativeArgs& a) {
        std::string text = "'";
        for (char c : a.Str(0))
            text += c == '\'' ? std::string("''") : std::string(1, c);
        a.ResultStr(text + "'");
    });
    add("function StrToInt64(const S: string): Int64", [](TNativeArgs& a) {
        int64_t value;
        if (!ParseInteger(a.Str(0), value))
            ConvertError("\"" + a.Str(0) + "\" is an invalid integer");
        a.ResultInt(value);
    });
    add("function StrToInt64Def(const S: string; Default: Int64): Int64", [](TNativeArgs& a) {
        int64_t value;
        a.ResultInt(ParseInteger(a.Str(0), value) ? value : a.Int(1));
    });
    add("function StrToFloatDef(const S: string; Default: Double): Double", [](TNativeArgs& a) {
        const std::string& text = a.Str(0);
        char* end = nullptr;
        double value = std::strtod(text.c_str(), &end);
        a.ResultFloat(text.empty() || end != text.c_str() + text.size() ? a.Float(1) : value);
    });

    // Maths. Results outside the domain are NaN or infinite, as the floating point unit gives them.
    using TUnary = double (*)(double);
    static const std::pair<const char*, TUnary> kUnary[] = {
        {"function Exp(X: Double): Double", [](double x) { return std::exp(x); }},
        {"function Ln(X: Double): Double", [](double x) { return std::log(x); }},
        {"function Log10(X: Double): Double", [](double x) { return std::log10(x); }},
        {"function Log2(X: Double): Double", [](double x) { return std::log2(x); }},
        {"function Sin(X: Double): Double", [](double x) { return std::sin(x); }},
        {"function Cos(X: Double): Double", [](double x) { return std::cos(x); }},
        {"function Tan(X: Double): Double", [](double x) { return std::tan(x); }},
        {"function ArcTan(X: Double): Double", [](double x) { return std::atan(x); }},
    };
    for (const auto& [declaration, function] : kUnary)
        add(declaration, [function = function](TNativeArgs& a) { a.ResultFloat(function(a.Float(0))); });
    add("function Pi: Double", [](TNativeArgs& a) { a.ResultFloat(3.14159265358979323846); });
    add("function Power(Base, Exponent: Double): Double", [](TNativeArgs& a) { a.ResultFloat(std::pow(a.Float(0), a.Float(1))); });
    add("function IntPower(Base: Double; Exponent: Integer): Double",
        [](TNativeArgs& a) { a.ResultFloat(std::pow(a.Float(0), double(a.Int(1)))); });
    add("function Hypot(X, Y: Double): Double", [](TNativeArgs& a) { a.ResultFloat(std::hypot(a.Float(0), a.Float(1))); });
    // Ceil and Floor raise like Trunc for values no integer holds.
    for (bool ceil : {true, false})
        add(ceil ? "function Ceil(X: Double): Integer" : "function Floor(X: Double): Integer", [ceil](TNativeArgs& a) {
            double x = ceil ? std::ceil(a.Float(0)) : std::floor(a.Float(0));
            if (!(x >= -2147483648.0 && x <= 2147483647.0))
                ThrowScript(StandardClasses().EInvalidOp, "Invalid floating point operation");
            a.ResultInt(int64_t(x));
        });
    add("function BoolToStr(B: Boolean; UseBoolStrs: Boolean): string",
        [](TNativeArgs& a) { a.ResultStr(a.Bool(1) ? (a.Bool(0) ? "True" : "False") : (a.Bool(0) ? "-1" : "0")); });
    AddVariantLibrary(ioEngine);
}

} // namespace korvandi
