#include "core/base/message_box.h"

#include <cstdio>
#include <mutex>

namespace korvandi {

namespace {

std::mutex gLock;
TMessageBoxHandler gHandler;

} // namespace

void ShowMessageBox(const std::string& iText) {
    TMessageBoxHandler handler;
    {
        std::lock_guard lock(gLock);
        handler = gHandler;
    }
    // Called outside the lock: a handler may run a modal loop that shows more messages.
    if (handler) {
        handler(iText);
    } else {
        std::fprintf(stderr, "%s\n", iText.c_str());
        std::fflush(stderr);
    }
}

void SetMessageBoxHandler(TMessageBoxHandler iHandler) {
    std::lock_guard lock(gLock);
    gHandler = std::move(iHandler);
}

} // namespace korvandi
