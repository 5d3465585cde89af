/*
 * Passes log messages to one replaceable writer, or to standard error while none is set. gMutex
 * guards only the pointer gProc: SystemLog copies it under the lock and calls the writer after
 * releasing it. The setters all end in ExchangeSystemLogProc.
 */
#include "core/base/system_log.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>

#include "core/base/text.h"

namespace korvandi {

namespace {

std::mutex gMutex;
std::shared_ptr<const TSystemLogProc> gProc;

// One line each, with no control character reaching the terminal.
void WriteToStandardError(TLogCategory iCategory, const std::string& iText) {
    // Messages of other categories are dropped here.
    if (iCategory == lcError)
        std::fprintf(stderr, "Error: %s\n", EscapeControlCharacters(iText).c_str());
    else if (iCategory == lcWarning)
        std::fprintf(stderr, "Warning: %s\n", EscapeControlCharacters(iText).c_str());
}

} // namespace

void SystemLog(TLogCategory iCategory, const std::string& iText) {
    std::shared_ptr<const TSystemLogProc> proc;
    {
        std::lock_guard lock(gMutex);
        // This copy keeps the writer alive during the call, even if another thread replaces it
        // meanwhile.
        proc = gProc;
    }
    // Called outside the lock, so the writer may log in turn.
    if (proc)
        (*proc)(iCategory, iText);
    else
        WriteToStandardError(iCategory, iText);
}

void SetSystemLogProc(TSystemLogProc iProc) {
    ExchangeSystemLogProc(std::move(iProc));
}

TSystemLogProc ExchangeSystemLogProc(TSystemLogProc iProc) {
    // An empty function becomes a null pointer, which brings back standard error.
    auto proc = iProc ? std::make_shared<const TSystemLogProc>(std::move(iProc)) : nullptr;
    std::shared_ptr<const TSystemLogProc> previous;
    {
        std::lock_guard lock(gMutex);
        previous = std::exchange(gProc, std::move(proc));
    }
    return previous ? *previous : TSystemLogProc();
}

void SetSystemLogErrorProc(TSystemLogErrorProc iProc) {
    if (!iProc) return SetSystemLogProc(nullptr);
    SetSystemLogProc([proc = std::move(iProc)](TLogCategory iCategory, const std::string& iText) {
        // Warnings are dropped too, since an installed writer replaces standard error completely.
        if (iCategory == lcError) proc(iText);
    });
}

} // namespace korvandi
