#pragma once

// Captures the system log's error entries for the life of a test.

#include <mutex>
#include <string>

#include "core/base/system_log.h"
#include "test_recorder.h"

namespace korvandi::test {

class TLogCapture {
public:
    TLogCapture() {
        SetSystemLogErrorProc([this](const std::string& text) { fEntries.Add(text); });
    }
    ~TLogCapture() { SetSystemLogErrorProc(nullptr); }
    TRecorder<> fEntries;
};

// Every entry of the system log as text, a line each, for the life of a
// test; the writer it replaced comes back at its end.
class TSystemLogText {
public:
    TSystemLogText() {
        fPrevious = ExchangeSystemLogProc([this](TLogCategory, const std::string& iText) {
            std::lock_guard lock(fMutex);
            fText += iText + "\n";
        });
    }
    ~TSystemLogText() { SetSystemLogProc(fPrevious); }
    TSystemLogText(const TSystemLogText&) = delete;
    TSystemLogText& operator=(const TSystemLogText&) = delete;
    std::string Text() {
        std::lock_guard lock(fMutex);
        return fText;
    }

private:
    TSystemLogProc fPrevious;
    std::mutex fMutex;
    std::string fText;
};

} // namespace korvandi::test
