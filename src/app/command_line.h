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
// Both print the command line and end the program.
inline constexpr const char* kHelpOption = "--help";
// The on-air window's document (read there, named here for --help).
inline constexpr const char* kDocumentOption = "-o";
inline constexpr const char* kShortHelpOption = "-h";

// What --help prints; %s is the program's name.
inline constexpr const char* kUsageText =
    "Usage: %s [-mode MODE] [-rootfolder FOLDER] [-o DOCUMENT]\n"
    "\n"
    "Korvandi, broadcast automation for radio stations. One program serves every\n"
    "role of a station; -mode chooses the role:\n"
    "  playout    the on-air window with a fixed arrangement\n"
    "  layout     the on-air window with a free layout\n"
    "  designer   the on-air window with its layout editor\n"
    "  config     the configuration program\n"
    "  tag        the file tagging tool\n"
    "  db         the database management program\n"
    "  dbserver   the database server; without a display it runs headless\n"
    "             until SIGTERM or SIGINT\n"
    "Without -mode the on-air window runs, with the free layout once a layout has\n"
    "been saved. Every mode but dbserver needs a display (DISPLAY).\n"
    "\n"
    "Options:\n"
    "  -mode MODE         the role to run (above)\n"
    "  -rootfolder FOLDER the data folder, with the configuration in FOLDER/config;\n"
    "                     without it the program's folder when that holds a config\n"
    "                     folder, else %s\n"
    "  -o DOCUMENT        the desktop or desktop template the on-air window opens\n"
    "                     (else standard.kvt of the data folder)\n"
    "  -h, --help         this text\n";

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

// Whether --help or -h is among the arguments, other than as the value of
// another option.
bool HelpRequested(const std::vector<std::string>& iParams);
bool HelpRequested();

} // namespace korvandi
