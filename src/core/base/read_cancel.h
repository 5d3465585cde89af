#pragma once

// A long read that a stop may cancel: the thread that reads a playlist file
// (and makes the items of its rows) opens a scope on a flag for the read's
// length, and the readers call CheckReadCanceled between rows, which raises
// EReadCanceled once the flag is set. Outside a scope nothing is ever
// cancelled, so the same readers serve every other caller unchanged.

#include <atomic>
#include <stdexcept>

namespace korvandi {

class EReadCanceled : public std::runtime_error {
public:
    EReadCanceled();
};

class TReadCancelScope {
public:
    explicit TReadCancelScope(const std::atomic<bool>& iFlag);
    ~TReadCancelScope();
    TReadCancelScope(const TReadCancelScope&) = delete;
    TReadCancelScope& operator=(const TReadCancelScope&) = delete;

private:
    const std::atomic<bool>* fOuter;
};

// Whether the read of this thread was cancelled.
bool ReadCanceled();
// Raises EReadCanceled when it was.
void CheckReadCanceled();

} // namespace korvandi
