/*
 * Keeps the installed procedure and the last requested title under one mutex.
 */
#include "core/base/application_title.h"

#include <mutex>

namespace korvandi {

namespace {

std::mutex gLock;
TApplicationTitleProc gProc;
std::string gTitle;

} // namespace

void SetApplicationTitleProc(TApplicationTitleProc iProc) {
    std::lock_guard lock(gLock);
    gProc = std::move(iProc);
}

void RequestApplicationTitle(const std::string& iTitle) {
    TApplicationTitleProc proc;
    {
        std::lock_guard lock(gLock);
        gTitle = iTitle;
        proc = gProc;
    }
    // Runs on a copy outside the lock, so a procedure that calls back into these functions does
    // not deadlock.
    if (proc) proc(iTitle);
}

std::string RequestedApplicationTitle() {
    std::lock_guard lock(gLock);
    return gTitle;
}

} // namespace korvandi
