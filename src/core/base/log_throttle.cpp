/*
 * Collapses repeated log entries by kind. The map entry of a kind holds when it was last written
 * and how many came since; Log either counts or writes, and Flush writes the counts still open.
 */
#include "core/base/log_throttle.h"

#include <fmt/printf.h>

#include <utility>
#include <vector>

#include "core/base/system_log.h"
#include "platform/clock.h"

namespace korvandi {

void TLogThrottle::Log(TLogCategory iCategory, const std::string& iKind, const std::string& iText) {
    std::string line;
    {
        std::lock_guard lock(fLock);
        const uint64_t now = TickCount();
        const auto [found, added] = fEntries.try_emplace(iKind);
        TEntry& entry = found->second;
        // A kind's first entry is written whatever the clock says, hence the test of added. After
        // a write at 1000, an entry at 60999 is counted and one at 61000 is written.
        if (!added && now - entry.WrittenAt < kLogThrottleWindowMs) {
            ++entry.Suppressed;
            entry.Category = iCategory;
            entry.Last = iText;
            return;
        }
        line = entry.Suppressed > 0 ? fmt::sprintf(kLogThrottleCount, iText, entry.Suppressed) : iText;
        entry = {now, 0, iCategory, {}};
    }
    // Written outside the lock: the log's writer takes locks of its own.
    SystemLog(iCategory, line);
}

void TLogThrottle::Flush() {
    std::vector<std::pair<TLogCategory, std::string>> lines;
    {
        std::lock_guard lock(fLock);
        for (auto& [kind, entry] : fEntries)
            if (entry.Suppressed > 0) {
                lines.emplace_back(entry.Category,
                                   fmt::sprintf(kLogThrottleCount, entry.Last, entry.Suppressed));
                // WrittenAt stays, so the running window goes on after a flush.
                entry.Suppressed = 0;
            }
    }
    for (const auto& [category, line] : lines)
        SystemLog(category, line);
}

} // namespace korvandi
