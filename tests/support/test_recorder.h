#pragma once

// Collects what receivers were given, from any thread. A test reads it once
// the system is idle (support/idle.h); only what a real peer (a sound server,
// a device) sets off is waited for, with a real-time limit.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace korvandi::test {

template <class T = std::string> class TRecorder {
public:
    void Add(T iValue) {
        std::lock_guard lock(fMutex);
        fItems.push_back(std::move(iValue));
        fChanged.notify_all();
    }
    // The limit only ends a run whose peer never answers: a sanitizer build
    // on a loaded machine takes well over ten seconds for a server's first
    // answer.
    bool WaitForCount(size_t iCount, std::chrono::milliseconds iLimit = std::chrono::seconds(60)) {
        return WaitUntil([&] { return fItems.size() >= iCount; }, iLimit);
    }
    // Until iItem was added (at any place), with the same limit.
    bool WaitForItem(const T& iItem, std::chrono::milliseconds iLimit = std::chrono::seconds(60)) {
        return WaitUntil([&] { return std::find(fItems.begin(), fItems.end(), iItem) != fItems.end(); }, iLimit);
    }
    std::vector<T> Items() {
        std::lock_guard lock(fMutex);
        return fItems;
    }
    size_t Count() {
        std::lock_guard lock(fMutex);
        return fItems.size();
    }

private:
    template <class TDone> bool WaitUntil(TDone iDone, std::chrono::milliseconds iLimit) {
        std::unique_lock lock(fMutex);
        return fChanged.wait_for(lock, iLimit, iDone);
    }

    std::mutex fMutex;
    std::condition_variable fChanged;
    std::vector<T> fItems;
};

} // namespace korvandi::test
