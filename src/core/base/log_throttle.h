#pragma once

// TLogThrottle: one source's repeated entries of one kind (a console line
// that sends garbage, a buffer that keeps overflowing) reach the system log
// once per minute: the first is written, the rest of the minute counted, and
// the count is written with the next entry of the kind after the minute, or
// when the throttle goes. Thread-safe; its lock is a leaf.

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "core/base/enums_system.h"

namespace korvandi {

inline constexpr uint64_t kLogThrottleWindowMs = 60000;
// The entry, then how many more of its kind were not written.
inline constexpr const char* kLogThrottleCount = "%s (%d more in the last minute)";

class TLogThrottle {
public:
    TLogThrottle() = default;
    ~TLogThrottle() { Flush(); }
    TLogThrottle(const TLogThrottle&) = delete;
    TLogThrottle& operator=(const TLogThrottle&) = delete;

    // Writes iText unless an entry of iKind was written less than a window ago.
    void Log(TLogCategory iCategory, const std::string& iKind, const std::string& iText);
    // Writes the counts not written yet.
    void Flush();

private:
    struct TEntry {
        uint64_t WrittenAt = 0;
        int Suppressed = 0;
        TLogCategory Category = lcWarning;
        std::string Last;
    };
    std::mutex fLock;
    std::unordered_map<std::string, TEntry> fEntries;
};

} // namespace korvandi
