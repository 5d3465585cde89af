#include "core/system_log.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace korvandi {

namespace {

std::mutex gMutex;
std::shared_ptr<const TSystemLogErrorProc> gProc;

} // namespace

void SystemLogError(const std::string& iText) {
    std::shared_ptr<const TSystemLogErrorProc> proc;
    {
        std::lock_guard lock(gMutex);
        proc = gProc;
    }
    // Called outside the lock, so the writer may log in turn.
    if (proc)
        (*proc)(iText);
    else
        std::fprintf(stderr, "Error: %s\n", iText.c_str());
}

void SetSystemLogErrorProc(TSystemLogErrorProc iProc) {
    auto proc = iProc ? std::make_shared<const TSystemLogErrorProc>(std::move(iProc)) : nullptr;
    std::lock_guard lock(gMutex);
    gProc = std::move(proc);
}

} // namespace korvandi
