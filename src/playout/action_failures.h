#pragma once

// A window that runs an action list at a person's request learns what failed:
// while a TActionFailureWatch lives on a thread, every action list that runs
// on that thread hands it the lines it writes to the system log for its
// failed actions ("Error executing action %s: %s"), nested lists included.
// The list still logs them and goes on as always.

#include <string>
#include <vector>

namespace korvandi {

class TActionFailureWatch {
public:
    TActionFailureWatch();
    ~TActionFailureWatch();
    TActionFailureWatch(const TActionFailureWatch&) = delete;
    TActionFailureWatch& operator=(const TActionFailureWatch&) = delete;

    // The failures seen so far, in order.
    const std::vector<std::string>& Failures() const { return fFailures; }

    // Called by the action lists: hands iText to the thread's innermost watch, if any.
    static void Report(const std::string& iText);

private:
    TActionFailureWatch* fOuter;
    std::vector<std::string> fFailures;
};

} // namespace korvandi
