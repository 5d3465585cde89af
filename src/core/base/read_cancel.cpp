/*
 * Keeps a flag pointer per thread, which a scope sets and its end restores, so nested scopes must
 * close in reverse order on the thread that opened them.
 */
#include "core/base/read_cancel.h"

namespace korvandi {

namespace {
thread_local const std::atomic<bool>* tCancel = nullptr;
} // namespace

EReadCanceled::EReadCanceled() : std::runtime_error("The read was cancelled.") {}

TReadCancelScope::TReadCancelScope(const std::atomic<bool>& iFlag) : fOuter(tCancel) {
    tCancel = &iFlag;
}

TReadCancelScope::~TReadCancelScope() {
    tCancel = fOuter;
}

bool ReadCanceled() {
    return tCancel && tCancel->load(std::memory_order_acquire);
}

void CheckReadCanceled() {
    if (ReadCanceled()) throw EReadCanceled();
}

} // namespace korvandi
