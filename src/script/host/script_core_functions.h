#pragma once

// The C++ side of the global functions every script has (the core script
// plug-in declares them): tools for text, time values, files and programs,
// and the lookup of the scripting module the script function RunScript uses.

#include <string>
#include <vector>

#include "core/base/interface.h"
#include "core/base/time_value.h"
#include "core/contracts/scripting_contracts.h"
#include "core/object/instance_data.h"

namespace korvandi {

inline constexpr const char* kScriptModuleNotFound = "Module not found";
inline constexpr const char* kScriptNoEngine = "No engine attached to instance.";

// The module of the instance that offers IScriptingModule; raises "Module not found".
TRef<IScriptingModule> FindScriptingModule(IInstanceData& iInstance);

// Upper-case hexadecimal text of the 64-bit value (negative values in two's
// complement), padded with zeros to at least iDigits characters.
std::string IntToHexText(int64_t iValue, int iDigits);

// The full names of the files that match the pattern's name part (wildcards
// "*" and "?") in the pattern's folder, and with iRecursive in every folder
// below it: all matches of a folder before those of its subfolders, breadth
// first. Folders are never matched; hidden files are. A folder that cannot
// be read adds nothing.
std::vector<std::string> FindMatchingFiles(const std::string& iPattern, bool iRecursive);

// The time value (seconds) in the core's time format letters. With
// iTruncate, leading zeros go: up to the first "!" of the format every
// leading "0", ":" and "." while the text is longer than the part after the
// mark; without a mark a "0" before another digit.
std::string FormatScriptTimeValue(const std::string& iFormat, bool iTruncate, TTimeValue iValue);

// The week of the date by ISO 8601.
int ScriptISOWeek(double iDateTime);

// The file's last modification time as local date and time; false when
// there is no such file.
bool ScriptFileAge(const std::string& iFilename, double& oDateTime);

// Starts a program or opens a document, without a shell: a name that the
// search path or the file system finds as an executable file starts through
// posix_spawnp with iParameters split by the core's command-line splitter;
// anything else (documents, URLs, missing files) goes to xdg-open. Whether
// the program then starts is not reported. iHidden: the program's output
// goes to /dev/null.
void ShellExecuteProgram(const std::string& iProgram, const std::string& iParameters, bool iHidden);

// The argument vector ShellExecuteProgram starts: the program and its
// parameters, or "xdg-open" and the document.
std::vector<std::string> ShellExecuteCommand(const std::string& iProgram, const std::string& iParameters);

} // namespace korvandi
