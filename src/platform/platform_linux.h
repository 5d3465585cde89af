#pragma once

// The pieces of the Linux platform layer that are pure or injectable, so tests
// can reach them without touching the machine's shell, host name or mounts.

#include <cstdint>
#include <string>
#include <vector>

namespace korvandi::linux_detail {

// True for the statfs type numbers of network file systems.
bool IsNetworkFileSystemType(uint32_t iMagic);

// A host name shaped as a NetBIOS-style computer name: the part before the
// first '.', at most 15 characters.
std::string ShapeComputerName(const std::string& iHostName);

// The argument vector that opens iFile with iProgram: the file, then the
// parameters split on blanks (none when iParams is empty).
std::vector<std::string> ShellOpenCommand(const std::string& iProgram, const std::string& iFile,
                                          const std::string& iParams);

// Starts iArgv[0] (searched on PATH) detached from this process, without a
// shell, and returns without waiting for it; no zombie is left behind.
// iHidden sends its standard output and error to /dev/null. Returns whether
// the detached launch could be set up (not whether the program ran).
bool RunDetached(const std::vector<std::string>& iArgv, bool iHidden);

// The system's text for an errno value, in the user's language.
std::string SystemErrorText(int iError);

} // namespace korvandi::linux_detail
