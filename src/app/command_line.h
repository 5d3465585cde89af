#pragma once

// The program's command line: the splitter that follows the C run-time's
// quoting and backslash rules, the process's arguments, and the two options
// the start-up reads.

#include <string>
#include <string_view>
#include <vector>

namespace korvandi {

inline constexpr const char* kRootFolderOption = "-rootfolder";
inline constexpr const char* kModeOption = "-mode";

// Advances iCursor past the next argument of a command-line text and, when
// oParam is given, stores the argument there. Returns false when no argument
// is left; the cursor is then at the end of the text. A NUL character ends the
// text, as it would a C string.
bool GetNextParam(std::string_view& ioCursor, std::string* oParam = nullptr);
// Every argument of a command-line text.
std::vector<std::string> SplitCommandLine(std::string_view iText);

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
