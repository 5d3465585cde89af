#pragma once

// The base of on-air playlists. Beside each item it keeps a metadata object
// that can hold a ready-built on-air source control, and a prebuffer thread
// builds those for the next few unplayed items ahead of their turn, so that
// loading a player at the moment it is needed costs nothing. The operations
// of automation are declared here and provided by the playback control.

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/base/enums_player.h"
#include "core/base/simple_thread.h"
#include "playlist/playlist.h"
#include "playout/recalculation_deferral.h"
#include "playout/source_control.h"

namespace korvandi {

inline constexpr const char* kErrorPrebufferingItem = "Error prebuffering item \"%s\": %s";
inline constexpr const char* kErrorLoadingItem = "Error loading item \"%s\": %s";
inline constexpr const char* kUnknownError = "Unknown error";

class IActivePlaylistItemMetadata : public virtual IPlaylistItemMetadata {
public:
    static constexpr TGUID IID = GUID("{8EC38D89-C0BF-4A3D-BD90-FD2DA394667E}");
    // The item's prebuffered on-air source control, or none.
    virtual TRef<ISourceControl> GetSourceControl() = 0;
    virtual void SetSourceControl(const TRef<ISourceControl>& iValue) = 0;
};

class IActivePlaylist : public virtual IPlaylist {
public:
    static constexpr TGUID IID = GUID("{FC4D1F31-82FF-4C43-8618-853C06B6886E}");
    // Player -1 and position -1 for an item no player holds; the position is
    // -1 too when the player's source cannot be positioned.
    virtual void GetItemPlaybackState(int iIndex, TPlaybackState& oState, int& oPlayerIndex,
                                      TTimeValue& oPosition) = 0;
    // True in automation, false in assist.
    virtual bool GetAutomation() = 0;
    virtual void SetAutomation(bool iValue) = 0;
    virtual bool GetAutomationPlaying() = 0;
    virtual void AutomationPlay() = 0;
    virtual void AutomationStop() = 0;
    virtual void AutomationNext() = 0;
    virtual void AutomationForceNext() = 0;
    virtual TRef<ISourceControl> GetSourceControl(int iIndex) = 0;
    virtual TRef<IActivePlaylistItemMetadata> GetActivePlaylistItemMetadata(int iIndex) = 0;
};

class TBasePlaybackControlItemMetadata : public TPlaylistItemMetadata,
                                         public virtual IActivePlaylistItemMetadata {
public:
    static const TClassInfo ClassInfo;
    explicit TBasePlaybackControlItemMetadata(const TCreateArgs& iArgs) : TPlaylistItemMetadata(iArgs) {}

    TRef<ISourceControl> GetSourceControl() override { return GetLocked(fSourceControl); }
    void SetSourceControl(const TRef<ISourceControl>& iValue) override {
        SetChanged(fSourceControl, iValue, cdMDGeneral);
    }

private:
    TRef<ISourceControl> fSourceControl;
};

class TBasePlaybackControl : public TPlaylist, public virtual IActivePlaylist {
public:
    TRef<ISourceControl> GetSourceControl(int iIndex) override;
    TRef<IActivePlaylistItemMetadata> GetActivePlaylistItemMetadata(int iIndex) override;

    // How many unplayed items ahead are kept prebuffered.
    static constexpr int kPrebufferCount = 5;
    // The pause of an idle prebuffer scan; a change of the list cuts it short.
    static constexpr uint64_t kPrebufferIdleMs = 100;
    // The pause once a complete scan found the list as it left it: only a
    // change (which wakes the thread) gives it anything to do.
    static constexpr uint64_t kPrebufferQuietMs = 10000;

protected:
    explicit TBasePlaybackControl(const TCreateArgs& iArgs);

    // A new on-air source control for the item, built outside every lock
    // (it opens the item's file). Runs on the prebuffer thread.
    virtual TRef<ISourceControl> CreateSourceControl(const TRef<IPlaylistItem>& iItem) = 0;

    // The metadata of the item at iIndex, no lock taken.
    TRef<IActivePlaylistItemMetadata> GetActiveMetadata(int iIndex);
    bool BeingDestroyed() const { return fBeingDestroyed.load(std::memory_order_acquire); }
    // Lets the prebuffer thread look again at once.
    void WakePrebuffer();
    // The item at iIndex sits in a player in iState (iError: the player's
    // text of its failure). A load that failed marks the item as the
    // prebuffer scan's failure does (MarkLoadFailure), one that worked clears
    // the mark. Inside the list's bracket.
    void FollowPlayerLoad(int iIndex, TPlayerState iState, const std::string& iError);

    TRef<IInterface> CreateMetadata(const TRef<IInterface>& iItem) override;
    // The prebuffer thread starts once the object is complete: it calls
    // into the derived class.
    void AfterConstruction() override;
    // Stops the prebuffer thread; derived classes call this before tearing
    // down what the thread uses.
    void BeforeDestruction() override;
    void IncUpdateState() override;
    void StopPrebuffering();
    // Ends one of the object's threads and lets go of it under the lock, since
    // brackets closing on other threads wake it through that pointer.
    void StopThread(std::unique_ptr<TSimpleThread>& ioThread);

    // What the derived class puts off of its recalculation; the prebuffer
    // thread hands a built source over inside a scope of it.
    TRecalculationDeferral fDeferral;

private:
    // Marks the item as one whose file failed to load (the row's error
    // badge) and writes iLine to the system log, which the status bar shows,
    // unless a failure of the item is marked already: the prebuffer scan and
    // a player that load the same item tell of its failure once. Inside the
    // list's bracket.
    static void MarkLoadFailure(IPlaylistItemMetadata& ioMetadata, const std::string& iLine);
    void PrebufferLoop();
    // One scan and, when something is due, one build; false when idle.
    bool PrebufferStep();
    // Whether the last complete scan saw the list as it is now.
    bool PrebufferQuiet();

    std::atomic<bool> fBeingDestroyed{false};
    std::unique_ptr<TSimpleThread> fPrebufferThread;
    // Announced changes of the list; under the lock.
    uint64_t fChangeCount = 0;
    // The prebuffer thread's scan (its own): the index a pass goes on at after
    // a build that failed, the sources it found ready above it, the change
    // count the pass began with, and that of the last complete pass. A pass
    // that would start while nothing changed since the last one is not made.
    int fScanFrom = 0;
    int fScanReady = 0;
    uint64_t fScanBegunAt = 0;
    uint64_t fScannedAt = UINT64_MAX;
};

} // namespace korvandi
