#pragma once

// Captures the system log's error entries for the life of a test.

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

} // namespace korvandi::test
