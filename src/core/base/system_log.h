#pragma once

// Where entries that no caller sees are written: the system log. The logger
// installs itself as the writer; until then errors and warnings go to
// standard error and the other categories are dropped, so a terminal only
// shows what needs attention.

#include <functional>
#include <string>

#include "core/base/enums_system.h"

namespace korvandi {

using TSystemLogProc = std::function<void(TLogCategory iCategory, const std::string& iText)>;
using TSystemLogErrorProc = std::function<void(const std::string& iText)>;

// Writes an entry to the system log; callable from any thread.
void SystemLog(TLogCategory iCategory, const std::string& iText);
inline void SystemLogError(const std::string& iText) {
    SystemLog(lcError, iText);
}
// Installs the system log's writer; an empty procedure restores the default.
void SetSystemLogProc(TSystemLogProc iProc);
// The same, answering the writer it replaces (empty for the default), so a
// writer that goes can put back the one it found.
TSystemLogProc ExchangeSystemLogProc(TSystemLogProc iProc);
// Installs a writer of error entries only; the other entries are dropped meanwhile.
void SetSystemLogErrorProc(TSystemLogErrorProc iProc);

} // namespace korvandi
