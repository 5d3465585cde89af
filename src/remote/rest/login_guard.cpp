/*
 * Spaces out login attempts from an address by a delay that grows with its failures. TakeTurn
 * books the time of an attempt, then Failed or Passed records how it ended. They share fEntries
 * under fLock, and an address without an entry goes at once.
 */
#include "remote/rest/login_guard.h"

#include <algorithm>

namespace korvandi {

TLoginGuard::TClock::duration TLoginGuard::DelayAfter(int iFailures) {
    if (iFailures < kRESTFreeLoginFailures) return TClock::duration::zero();
    // The count that reaches the free limit gives the first delay itself, three more give 8 times
    // it; the cap of 16 keeps the shift within int.
    const int doublings = std::min(iFailures - kRESTFreeLoginFailures, 16);
    return std::min<TClock::duration>(kRESTFirstLoginDelay * (1 << doublings), kRESTMaxLoginDelay);
}

std::optional<TLoginGuard::TClock::time_point> TLoginGuard::TakeTurn(const std::string& iAddress,
                                                                     TClock::time_point iNow) {
    std::lock_guard lock(fLock);
    const auto found = fEntries.find(iAddress);
    if (found == fEntries.end()) return iNow;
    TEntry& entry = found->second;
    if (iNow - entry.LastFailure >= kRESTLoginFailureMemory) {
        fEntries.erase(found);
        return iNow;
    }
    const TClock::duration delay = DelayAfter(entry.Failures);
    if (delay == TClock::duration::zero()) return iNow;
    const TClock::time_point turn = std::max(iNow, entry.NextTurn);
    // A refusal leaves NextTurn as it was, so refused calls do not lengthen the queue.
    if (turn - iNow > kRESTMaxLoginDelay) return std::nullopt;
    // Simultaneous calls line up: with a 2 s delay and a turn free at t, they get t, t + 2 s, t +
    // 4 s.
    entry.NextTurn = turn + delay;
    return turn;
}

int TLoginGuard::Failed(const std::string& iAddress, TClock::time_point iNow) {
    std::lock_guard lock(fLock);
    auto found = fEntries.find(iAddress);
    if (found == fEntries.end()) {
        if (fEntries.size() >= kRESTMaxGuardedAddresses) Forget(iNow);
        found = fEntries.emplace(iAddress, TEntry{0, iNow, iNow}).first;
    } else if (iNow - found->second.LastFailure >= kRESTLoginFailureMemory) {
        found->second = TEntry{0, iNow, iNow};
    }
    TEntry& entry = found->second;
    ++entry.Failures;
    entry.LastFailure = iNow;
    // The first turn after the free failures comes one delay after the last of them.
    if (entry.Failures == kRESTFreeLoginFailures) entry.NextTurn = iNow + DelayAfter(entry.Failures);
    return entry.Failures;
}

void TLoginGuard::Passed(const std::string& iAddress) {
    std::lock_guard lock(fLock);
    fEntries.erase(iAddress);
}

// Needs fLock held, as Failed does. Expired entries go first; if the map is still full, the one
// whose last failure is oldest gives way.
void TLoginGuard::Forget(TClock::time_point iNow) {
    std::erase_if(fEntries, [&](const auto& iEntry) {
        return iNow - iEntry.second.LastFailure >= kRESTLoginFailureMemory;
    });
    if (fEntries.size() < kRESTMaxGuardedAddresses) return;
    const auto quietest =
        std::min_element(fEntries.begin(), fEntries.end(), [](const auto& a, const auto& b) {
            return a.second.LastFailure < b.second.LastFailure;
        });
    fEntries.erase(quietest);
}

} // namespace korvandi
