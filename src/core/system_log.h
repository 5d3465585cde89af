#pragma once

// Where failures that no caller can see are reported: the system log. Until
// the logger installs itself, errors go to standard error.

#include <functional>
#include <string>

namespace korvandi {

using TSystemLogErrorProc = std::function<void(const std::string& iText)>;

// Writes an error entry to the system log; callable from any thread.
void SystemLogError(const std::string& iText);
// Installs the system log's writer; an empty procedure restores standard error.
void SetSystemLogErrorProc(TSystemLogErrorProc iProc);

} // namespace korvandi
