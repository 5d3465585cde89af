#pragma once

// A playback control that tells when its message thread has reached a mark,
// so a test knows every message posted to it before then was handled.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "core/base_message.h"
#include "core/message_dispatcher.h"
#include "playout/playback_control.h"

namespace korvandi::test {

inline constexpr const char* kMsgTestSync = "TEST_SYNC";

class TMarkedPlaybackControl : public TPlaybackControl {
public:
    using TPlaybackControl::TPlaybackControl;
    // Waits until every message posted to the playlist before now was handled.
    bool Sync(IMessageDispatcher& iDispatcher) {
        std::unique_lock lock(fMutex);
        const int want = ++fPosted;
        iDispatcher.PostMessage(GetMessageHandle(), TBaseMessage::Create(kMsgTestSync, 0));
        return fHandled.wait_for(lock, std::chrono::seconds(10), [&] { return fSeen >= want; });
    }
    // Messages other than the marks handled so far.
    std::atomic<uint64_t> fHandledOther{0};
    // Whether a player is loading: on a build thread of its own, which does
    // not sleep on the clock, so a settle barrier does not see it.
    bool Loading() {
        for (int i = 0; i < GetPlayerCount(); ++i)
            if (GetPlayer(i)->GetState() == psLoading) return true;
        return false;
    }

protected:
    template <class T> static TRef<T> CreateMarked(const TRef<IInstanceData>& iInstance, int iIndex) {
        TRef<T> result = CreateObject<T>(iInstance);
        result->Setup(iIndex);
        return result;
    }
    void HandleMessage(const TRef<IBaseMessage>& iMessage) override {
        if (iMessage->GetMessageType() == kMsgTestSync) {
            std::lock_guard lock(fMutex);
            ++fSeen;
            fHandled.notify_all();
            return;
        }
        ++fHandledOther;
        TPlaybackControl::HandleMessage(iMessage);
    }

private:
    std::mutex fMutex;
    std::condition_variable fHandled;
    int fPosted = 0;
    int fSeen = 0;
};

} // namespace korvandi::test
