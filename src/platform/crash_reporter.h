#pragma once

// The crash reporter: when the process dies of a fatal signal, a report
// (signal, thread, backtrace) is appended to the bug report file before the
// process ends as it would have without it.

#include <cstdint>
#include <string>

namespace korvandi {

// Catches SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT. The handler runs on an
// alternate stack of the calling thread (the main thread), so a stack overflow
// there is reported too. Installing twice does nothing.
void InstallCrashReporter();

// The file reports are appended to; until one is set they go to standard error.
void SetBugReportFile(const std::string& iPath);
std::string GetBugReportFile();

// Appends a report of the calling thread's present state (thread and
// backtrace) with the reason to the bug report file; the process goes on.
void SaveBugReport(const std::string& iReason);

// How long the main thread may stay unresponsive before it counts as frozen,
// in milliseconds; 0 turns freeze detection off.
void SetFreezeTimeout(uint64_t iMilliseconds);
uint64_t GetFreezeTimeout();

} // namespace korvandi
