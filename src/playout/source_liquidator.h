#pragma once

// TSourceLiquidator: keeps the source controls that a playback control let go
// of while they still sound, until each reports "SOURCECONTROL_EOF"; then it
// drops them, and with the last reference goes the audio source. Owned by its
// playback control for the control's whole life.

#include <memory>
#include <mutex>
#include <vector>

#include "core/base/interface.h"
#include "core/object/instance_data.h"

namespace korvandi {

class IBaseMessage;
class IPlayerControl;
class ISourceControl;
class TDefaultMessageQueue;

class TSourceLiquidator {
public:
    explicit TSourceLiquidator(TRef<IInstanceData> iInstance);
    ~TSourceLiquidator();
    TSourceLiquidator(const TSourceLiquidator&) = delete;
    TSourceLiquidator& operator=(const TSourceLiquidator&) = delete;

    // Keeps the source control while it plays; one that does not play is not kept.
    void Add(const TRef<ISourceControl>& iSourceControl);
    // Add of the player's on-air source control; the caller then unloads or reloads the player.
    void AddFromPlayer(const TRef<IPlayerControl>& iPlayer);
    void FadeOutAll();
    // Drops every kept source control without waiting for its end.
    void Clear();
    int Count();

private:
    void HandleMessage(const TRef<IBaseMessage>& iMessage);
    // Takes the list out under the lock so a source control is released
    // outside it (its destruction may wait for the dispatch thread).
    std::vector<TRef<ISourceControl>> Snapshot();

    TRef<IInstanceData> fInstance;
    std::unique_ptr<TDefaultMessageQueue> fQueue;
    // Guards fKept; every walk over the list holds it, so the dispatch thread
    // cannot remove an entry from under an iteration.
    std::mutex fLock;
    std::vector<TRef<ISourceControl>> fKept;
};

} // namespace korvandi
