#pragma once

// A real playback control on the test devices under the virtual clock, and a
// record of what its players started and stopped, and when. Each 5 ms step
// ends at an idle point: the sources, the dispatch thread, the playlist's
// own threads (message, update and prebuffer thread) and the players' build
// threads have done their work.

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "audio/item_source_maker.h"
#include "core/base/system_log.h"
#include "core/object/factory.h"
#include "playlist/items/command_playlist_item.h"
#include "playlist/playlist.h"
#include "playlist/recycle_bin_playlist.h"
#include "playout/playback_control.h"
#include "playout_fixture.h"
#include "support/marked_playback_control.h"

namespace korvandi::test {

// A marked playback control whose next recalculation can be made to fail.
class TSyncedPlaybackControl final : public TMarkedPlaybackControl {
public:
    static const TClassInfo ClassInfo;
    using TMarkedPlaybackControl::TMarkedPlaybackControl;
    static TRef<TSyncedPlaybackControl> Create(const TRef<IInstanceData>& iInstance, int iIndex) {
        return CreateMarked<TSyncedPlaybackControl>(iInstance, iIndex);
    }

    ~TSyncedPlaybackControl() override { ++sDestroyed; }
    static inline std::atomic<int> sDestroyed{0};
    // The next recalculation fails.
    std::atomic<bool> fFailNext{false};
    // So many jumps fail before one goes through: the last of them with
    // something that is no exception.
    std::atomic<int> fFailJumps{0};

    void JumpToItem(const TRef<IPlaylistItem>& iItem, bool iSoft) override {
        if (const int left = fFailJumps.load(); left > 0) {
            fFailJumps = left - 1;
            if (left == 1) throw 1;
            throw Exception("Jump failed");
        }
        TPlaybackControl::JumpToItem(iItem, iSoft);
    }

protected:
    void Recalculate() override {
        if (fFailNext.exchange(false)) throw Exception("Recalculation failed");
        TPlaybackControl::Recalculate();
    }
};
inline const TClassInfo TSyncedPlaybackControl::ClassInfo =
    TClassInfo::Of<TSyncedPlaybackControl>("TSyncedPlaybackControl").Queue(TQueueKind::qkThread);

// System log lines that start with a prefix.
class TLogRecorder {
public:
    TLogRecorder() {
        SetSystemLogProc([this](TLogCategory, const std::string& iText) {
            std::lock_guard lock(fMutex);
            fLines.push_back(iText);
        });
    }
    ~TLogRecorder() { SetSystemLogProc(nullptr); }
    std::vector<std::string> Lines(const std::string& iPrefix) {
        std::lock_guard lock(fMutex);
        std::vector<std::string> result;
        for (const std::string& line : fLines)
            if (line.rfind(iPrefix, 0) == 0) result.push_back(line);
        return result;
    }

private:
    std::mutex fMutex;
    std::vector<std::string> fLines;
};

class PlaybackTest : public PlayoutTest {
protected:
    // iAudioEngine: the engine's own sources (the endless silence automation
    // waits behind) are there.
    explicit PlaybackTest(bool iAudioEngine = true) {
        if (iAudioEngine) RegisterItemSourceMaker(*fInstance->GetFactory());
        fT0 = fInstance->FakeNow();
    }
    ~PlaybackTest() override {
        ReleaseControl();
        fInstance->fRecycleBin.Reset();
    }
    // Lets go of the playback control and of what it logged.
    void ReleaseControl() {
        if (fControl) {
            for (int i = 0; i < fControl->GetPlayerCount(); ++i)
                fControl->GetPlayer(i)->RemoveObserver(fLog.Handle());
            fControl->RemoveObserver(fLog.Handle());
            fControl.Reset();
        }
        RunUntilIdle();
        fLog.Clear();
    }

    // A playback control with iPlayers players (default options) and the
    // playlist options given.
    TSyncedPlaybackControl& Make(int iPlayers = 2,
                                 TPlaybackControlOptions iOptions = kDefaultPlaybackControlOptions) {
        fControl = TSyncedPlaybackControl::Create(Instance(), 0);
        fControl->SetOptions(iOptions);
        fControl->SetPlayerCount(iPlayers);
        for (int i = 0; i < iPlayers; ++i)
            fControl->GetPlayer(i)->AddObserver(fLog.Handle());
        fControl->AddObserver(fLog.Handle());
        return *fControl;
    }
    IPlaylistPlayerControl& Player(int iIndex) { return *fControl->GetPlayer(iIndex); }
    void SetPlayerOptions(int iIndex, TPlayerControlOptions iAdd, TPlayerControlOptions iRemove = {}) {
        IPlaylistPlayerControl& player = Player(iIndex);
        player.SetOptions((player.GetOptions() | iAdd) - iRemove);
    }

    // A tone named iTitle of iFile seconds, with cue points in seconds.
    TRef<TToneItem> Item(const std::string& iTitle, TTimeValue iFile,
                         std::initializer_list<std::pair<TCuePositionType, TTimeValue>> iCues = {}) {
        TRef<TToneItem> item = Tone(iFile, iCues);
        item->SetTitle(iTitle);
        return item;
    }
    // An item with a fixed start iSeconds after the test began.
    TRef<TToneItem> Fixed(const std::string& iTitle, TTimeValue iFile, double iSeconds,
                          TTiming iTiming = timHard) {
        TRef<TToneItem> item = Item(iTitle, iFile);
        item->SetTiming(iTiming);
        const TDateTime at = fT0 + iSeconds / 86400;
        item->SetFixTime(at - std::floor(at));
        return item;
    }
    template <class T> TRef<T> New() { return CreateObject<T>(Instance()); }
    TRef<IPlaylistItem> Break() {
        TRef<IPlaylistItem> item = New<TBreakPlaylistItem>();
        item->SetTitle("Break");
        return item;
    }
    TRef<IPlaylistItem> Command(const std::string& iCommand) {
        TRef<TCommandPlaylistItem> item = New<TCommandPlaylistItem>();
        item->SetTitle("Command");
        item->SetCommand(iCommand);
        return item;
    }

    // Moves the clock iMilliseconds forward in the sources' 5 ms steps, at
    // idle points only.
    void Step(uint64_t iMilliseconds) { Run(iMilliseconds); }
    // Milliseconds since the test began.
    long Ms(TDateTime iTime) { return std::lround((iTime - fT0) * 86400000); }
    std::string Title(const TVariant& iItem) {
        TRef<IPlaylistItem> item = Supports<IPlaylistItem>(iItem.AsInterface());
        return item ? item->GetTitle() : "?";
    }
    // "title/player@ms" for every start, in order.
    std::vector<std::string> Starts() {
        std::vector<std::string> result;
        for (const TRef<IBaseMessage>& m : fLog.Of(kMsgPlayerControlStart))
            result.push_back(Title(m->GetData(3)) + "/" + std::to_string(m->GetData(2).AsInteger()) + "@" +
                             std::to_string(Ms(m->GetCreated())));
        return result;
    }
    // When the item stopped sounding in its player ("title@ms"), in order.
    std::vector<std::string> Stops() {
        std::vector<std::string> result;
        for (const TRef<IBaseMessage>& m : fLog.Of(kMsgPlayerControlStop))
            result.push_back(Title(m->GetData(4)) + "@" + std::to_string(Ms(m->GetCreated())));
        return result;
    }
    std::vector<std::string> Titles() {
        std::vector<std::string> result;
        for (int i = 0; i < fControl->GetCount(); ++i)
            result.push_back(fControl->GetItem(i)->GetTitle());
        return result;
    }
    // "N" waiting, "P" started, "H" played, per item.
    std::string States() {
        std::string result;
        for (int i = 0; i < fControl->GetCount(); ++i)
            result += "NPH"[fControl->GetMetadata(i)->GetState()];
        return result;
    }
    std::string PlayerTitle(int iIndex) {
        TRef<IPlaylistItem> item = Player(iIndex).GetItem();
        return item ? item->GetTitle() : "";
    }
    TDateTime fT0 = 0;
    TRef<TSyncedPlaybackControl> fControl;
};

} // namespace korvandi::test
