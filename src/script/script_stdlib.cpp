// The standard functions of the dialect that scripts expect.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

// One "%[-][width][.precision]type" of Format with its value.
std::string FormatOne(const std::string& iFormat, const std::string& iSpec, char iType, const TConstArg& iValue)
{
    char buffer[512];
    std::string spec = "%" + iSpec;
    switch (iType) {
    case 'd':
    case 'u':
    case 'x':
        if (iValue.Kind != TConstArg::Integer)
            FormatError(iFormat);
        if (iType == 'x')
            std::snprintf(buffer, sizeof buffer, (spec + "llX").c_str(), static_cast<unsigned long long>(iValue.I));
        else if (iType == 'u')
            std::snprintf(buffer, sizeof buffer, (spec + "llu").c_str(), static_cast<unsigned long long>(uint32_t(iValue.I)));
        else
            std::snprintf(buffer, sizeof buffer, (spec + "lld").c_str(), static_cast<long long>(iValue.I));
        return buffer;
    case 'f':
        if (iValue.Kind != TConstArg::Float)
            FormatError(iFormat);
        std::snprintf(buffer, sizeof buffer, (spec + (iSpec.find('.') == std::string::npos ? ".2" : "") + "f").c_str(), iValue.D);
        return buffer;
    case 's': {
        if (iValue.Kind != TConstArg::String && iValue.Kind != TConstArg::Char)
            FormatError(iFormat);
        std::string text = iValue.S;
        size_t dot = iSpec.find('.');
        if (dot != std::string::npos)
            text = text.substr(0, size_t(std::max(0, std::atoi(iSpec.c_str() + dot + 1))));
        int width = std::atoi(iSpec.c_str() + (iSpec.empty() || iSpec[0] != '-' ? 0 : 1));
        if (int(text.size()) < width)
            text = iSpec[0] == '-' ? text + std::string(size_t(width) - text.size(), ' ') : std::string(size_t(width) - text.size(), ' ') + text;
        return text;
    }
    default:
        FormatError(iFormat);
    }
}

// Format: %d %u %x %f %s with "-", width and precision (each up to 999), and %%.
std::string FormatText(const std::string& iFormat, const std::vector<TConstArg>& iValues)
{
    std::string out;
    size_t next = 0;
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
        size_t start = ++i;
        while (i < iFormat.size() && (std::isdigit(uint8_t(iFormat[i])) || iFormat[i] == '-' || iFormat[i] == '.'))
            ++i;
        std::string spec = iFormat.substr(start, i - start);
        size_t dot = spec.find('.');
        bool tooWide = std::abs(std::atoi(spec.c_str())) > 999 || (dot != std::string::npos && std::atoi(spec.c_str() + dot + 1) > 999);
        if (i >= iFormat.size() || next >= iValues.size() || spec.size() > 8 || tooWide)
            FormatError(iFormat);
        out += FormatOne(iFormat, spec, char(std::tolower(iFormat[i])), iValues[next++]);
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
    add("function LowerCase(const S: string): string", [](TNativeArgs& a) {
        std::string s = a.Str(0);
        for (char& c : s)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        a.ResultStr(std::move(s));
    });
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
    AddVariantLibrary(ioEngine);
}

} // namespace korvandi
