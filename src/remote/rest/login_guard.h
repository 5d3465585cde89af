#pragma once

// TLoginGuard: slows down password guessing per client address. An address
// may fail a few logins freely; after that each request with credentials from
// it waits for its turn, the turns spaced by a delay that doubles with every
// further failure up to a ceiling, however many connections the address opens
// at once. A passed login clears the address, a quiet spell forgets it. Other
// addresses are never delayed by it, so the rightful user elsewhere gets in.
// Thread-safe; its lock is a leaf.

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace korvandi {

inline constexpr int kRESTFreeLoginFailures = 5;
inline constexpr std::chrono::seconds kRESTFirstLoginDelay{1};
inline constexpr std::chrono::seconds kRESTMaxLoginDelay{30};
// An address without a failure for this long starts afresh.
inline constexpr std::chrono::minutes kRESTLoginFailureMemory{15};
// Addresses held at most; a full table drops the one quiet for longest.
inline constexpr size_t kRESTMaxGuardedAddresses = 4096;

class TLoginGuard {
public:
    using TClock = std::chrono::steady_clock;

    // When a request with credentials from iAddress may be checked, and takes
    // that turn: iNow for an address that has not failed too often. Nothing
    // when its turn would come later than the longest delay from now: such a
    // request is refused unchecked and takes no turn.
    std::optional<TClock::time_point> TakeTurn(const std::string& iAddress, TClock::time_point iNow);
    // A login from iAddress failed; returns the failures in a row so far.
    int Failed(const std::string& iAddress, TClock::time_point iNow);
    void Passed(const std::string& iAddress);

    static TClock::duration DelayAfter(int iFailures);

private:
    struct TEntry {
        int Failures = 0;
        TClock::time_point LastFailure;
        TClock::time_point NextTurn;
    };
    void Forget(TClock::time_point iNow);

    std::mutex fLock;
    std::unordered_map<std::string, TEntry> fEntries;
};

} // namespace korvandi
