#include "app/command_line.h"

#include "platform/platform.h"

namespace korvandi {

namespace {

std::vector<std::string> gParams; // the arguments after the program name

bool IsBlankOrControl(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

} // namespace

bool GetNextParam(std::string_view& ioCursor, std::string* oParam) {
    const std::string_view text = ioCursor.substr(0, ioCursor.find('\0'));
    size_t i = 0;
    while (i < text.size() && IsBlankOrControl(text[i]))
        ++i;
    if (i == text.size()) {
        ioCursor.remove_prefix(i);
        return false;
    }
    std::string param;
    bool inQuotes = false;
    while (i < text.size()) {
        const char c = text[i];
        if (!inQuotes && IsBlankOrControl(c)) break; // the separator is not consumed
        if (c == '\\') {
            size_t count = 0;
            while (i < text.size() && text[i] == '\\')
                ++count, ++i;
            if (i < text.size() && text[i] == '"') {
                // Backslashes escape each other; an odd one out escapes the quote.
                // After an even run the quote is read next as a quote.
                param.append(count / 2, '\\');
                if (count % 2 != 0) {
                    param += '"';
                    ++i;
                }
            } else {
                param.append(count, '\\');
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
            ++i;
        } else {
            param += c;
            ++i;
        }
    }
    ioCursor.remove_prefix(i);
    if (oParam) *oParam = std::move(param);
    return true;
}

std::vector<std::string> SplitCommandLine(std::string_view iText) {
    std::vector<std::string> result;
    std::string param;
    while (GetNextParam(iText, &param))
        result.push_back(std::move(param));
    return result;
}

void SetCommandLineArguments(int iArgc, const char* const* iArgv) {
    gParams.assign(iArgv + (iArgc > 0 ? 1 : 0), iArgv + (iArgc > 0 ? iArgc : 0));
}

int GetParamCount() {
    return static_cast<int>(gParams.size());
}

std::string GetParamStr(int n) {
    if (n <= 0) return GetProgramFileName();
    if (n > GetParamCount()) return {};
    return gParams[n - 1];
}

TCommandLineOptions ParseCommandLine(const std::vector<std::string>& iParams) {
    TCommandLineOptions options;
    for (size_t i = 0; i + 1 < iParams.size(); ++i) {
        const std::string& value = iParams[i + 1];
        if (iParams[i] == kRootFolderOption)
            // An empty value cannot be made a full path: the folder counts as not given.
            options.DataFolder = value.empty() ? std::string() : ExpandFileName(value);
        else if (iParams[i] == kModeOption)
            options.Mode = value;
    }
    return options;
}

TCommandLineOptions ParseCommandLine() {
    return ParseCommandLine(gParams);
}

} // namespace korvandi
