#pragma once

// The program's command line: the process's arguments and the two options
// the start-up reads. The splitter (quoting and backslash rules of the C
// run-time) is the core's, core/base/command_line_split.h.

#include <string>
#include <string_view>
#include <vector>

#include "core/base/command_line_split.h"

namespace korvandi {

inline constexpr const char* kRootFolderOption = "-rootfolder";
inline constexpr const char* kModeOption = "-mode";

// Stores the process's arguments (argv is already split here). Called once by
// main() before anything reads them.
void SetCommandLineArguments(int iArgc, const char* const* iArgv);
// The number of arguments after the program name.
int GetParamCount();
// Argument n (1-based) after the program name, "" when there are fewer; for
// n <= 0 the full file name of the running executable.
std::string GetParamStr(int n);

struct TCommandLineOptions {
    std::string DataFolder; // full path, "" when not given
    std::string Mode;       // "" when not given
};

// Reads "-rootfolder" and "-mode" from the arguments after the program name.
// Every position is examined, values included; a later occurrence wins and a
// switch in the last position is ignored.
TCommandLineOptions ParseCommandLine(const std::vector<std::string>& iParams);
// The same over the process's arguments.
TCommandLineOptions ParseCommandLine();

} // namespace korvandi
