#include "app/command_line.h"

#include "platform/platform.h"

namespace korvandi {

namespace {

std::vector<std::string> gParams; // the arguments after the program name

} // namespace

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

bool HelpRequested(const std::vector<std::string>& iParams) {
    for (size_t i = 0; i < iParams.size(); ++i) {
        const std::string& param = iParams[i];
        if (param == kHelpOption || param == kShortHelpOption) return true;
        // The value of an option is no option itself.
        if (param == kRootFolderOption || param == kModeOption || param == kDocumentOption) ++i;
    }
    return false;
}

bool HelpRequested() {
    return HelpRequested(gParams);
}

} // namespace korvandi
