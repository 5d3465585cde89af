#pragma once

// The action fixture with the core module's classes registered, an engine of
// real playback controls that note the automation calls the actions make
// (and whether the playlist's bracket was open at that moment), a music
// database that hands out hour playlists, and a folder for files and
// playlist documents.

#include <cstdint>
#include <limits>
#include <map>
#include <thread>

#include "action_fixture.h"
#include "audio/silence_source.h"
#include "audio/sound/wave_writer.h"
#include "core/base/date_time_format.h"
#include "core/base/xml_document.h"
#include "core/config/config_object.h"
#include "core/contracts/database_contracts.h"
#include "core/instance/audio_device_list.h"
#include "core/instance/database_list.h"
#include "playlist/items/command_playlist_item.h"
#include "playlist/playlist.h"
#include "playout/core_module.h"
#include "support/fake_database.h"
#include "support/stub_audio.h"

namespace korvandi::test {

// A playback control that notes IsPlaying, GetNextIndex and the automation
// calls, each with " locked" when its bracket was open; it can pretend to
// play and to have no next index.
class TNotingPlaybackControl final : public TPlaybackControl {
public:
    static const TClassInfo ClassInfo;
    using TPlaybackControl::TPlaybackControl;
    static TRef<TNotingPlaybackControl> Create(const TRef<IInstanceData>& iInstance, int iIndex) {
        TRef<TNotingPlaybackControl> result = CreateObject<TNotingPlaybackControl>(iInstance);
        result->Setup(iIndex);
        return result;
    }
    bool IsPlaying() override {
        Note("IsPlaying");
        return fPretendPlaying || TPlaybackControl::IsPlaying();
    }
    int GetNextIndex() override {
        Note("GetNextIndex");
        const int pretended = fNextIndex.load();
        return pretended != kRealNextIndex ? pretended : TPlaybackControl::GetNextIndex();
    }
    void AutomationPlay() override {
        Note("AutomationPlay");
        TPlaybackControl::AutomationPlay();
    }
    void AutomationNext() override {
        Note("AutomationNext");
        TPlaybackControl::AutomationNext();
    }
    std::vector<std::string> Calls() {
        std::lock_guard lock(fCallsLock);
        return fCalls;
    }
    // Only the calls of the test's thread, and none of the recalculation
    // that follows a change.
    void Note(const std::string& iCall) {
        if (std::this_thread::get_id() != fTestThread || fRecalculating.load() == fTestThread) return;
        std::lock_guard lock(fCallsLock);
        fCalls.push_back(iCall + (LockedHere() ? " locked" : ""));
    }
    // Whether the calling thread has the playlist's bracket open.
    bool LockedHere() { return fBracketThread.load() == std::this_thread::get_id(); }
    // The titles of the items, joined by ",".
    std::string Titles() {
        std::string result;
        for (int i = 0; i < GetCount(); ++i)
            result += (i ? "," : "") + GetItem(i)->GetTitle();
        return result;
    }

    std::atomic<bool> fPretendPlaying{false};
    static constexpr int kRealNextIndex = std::numeric_limits<int>::min();
    std::atomic<int> fNextIndex{kRealNextIndex};

protected:
    void DoBeginUpdate() override {
        TPlaybackControl::DoBeginUpdate();
        fBracketThread = std::this_thread::get_id();
    }
    void DoEndUpdate() override {
        fBracketThread = std::thread::id();
        TPlaybackControl::DoEndUpdate();
    }
    void IncUpdateState() override {
        // Under the write lock, so one thread at a time.
        const bool outer = fRecalculating.load() != std::this_thread::get_id();
        if (outer) fRecalculating = std::this_thread::get_id();
        TPlaybackControl::IncUpdateState();
        if (outer) fRecalculating = std::thread::id();
    }

private:
    const std::thread::id fTestThread = std::this_thread::get_id();
    std::atomic<std::thread::id> fBracketThread;
    std::atomic<std::thread::id> fRecalculating;
    std::mutex fCallsLock;
    std::vector<std::string> fCalls;
};
inline const TClassInfo TNotingPlaybackControl::ClassInfo =
    TClassInfo::Of<TNotingPlaybackControl>("TNotingPlaybackControl").Queue(TQueueKind::qkThread);

class TNotingEngine final : public TPlaylistsEngine<TNotingPlaybackControl> {
public:
    static const TClassInfo ClassInfo;
    using TPlaylistsEngine::TPlaylistsEngine;
};
inline const TClassInfo TNotingEngine::ClassInfo = TClassInfo::Of<TNotingEngine>("TNotingEngine");

// The instance's only output: it plays every local file as a second of
// silence (the length of the files the tests write), so the playlists'
// players can load and start the items the actions add.
class TSilentFileDevice final : public TStubAudioDevice {
public:
    static const TClassInfo ClassInfo;
    using TStubAudioDevice::TStubAudioDevice;
    TRef<IAudioSource> BuildFileSource(const TRef<IPlaylistItem>& iItem, const std::string&) override {
        return TSilenceAudioSource::Create(GetInstance(), iItem, 1);
    }
};
inline const TClassInfo TSilentFileDevice::ClassInfo = TClassInfo::Of<TSilentFileDevice>("TSilentFileDevice");

// Hour playlists by "yyyy-mm-dd hh:nn:ss/category", as dummy items titled
// with the texts given; an hour not listed gives an empty list. Every request
// is noted. It knows no files, but notes (through fOnLookup) when a file item
// asks it.
class THourDatabase final : public TFakeDatabaseBase {
public:
    static const TClassInfo ClassInfo;
    explicit THourDatabase(const TCreateArgs& iArgs) : TFakeDatabaseBase(iArgs) {}
    std::string GetUniqueID() override { return fID; }
    TDatabaseCapabilities GetCapabilities() override { return {dcReverseLookup}; }
    TRef<IPlaylistItem> ReverseLookup(const std::string&) override {
        if (fOnLookup) fOnLookup();
        return nullptr;
    }
    TRef<IPlaylistItem> CreatePlaylistItem(const std::string& iID) override {
        throw Exception("No item " + iID);
    }
    TRef<IPlaylist> GetPlaylist(TDateTime iSlot, int iCategory) override {
        const std::string key = DateTimeToISOStr(iSlot) + "/" + std::to_string(iCategory);
        fAsked.Add(key);
        if (fFail) throw Exception("Database is not connected");
        TRef<IPlaylist> list = GetInstance()->GetFactory()->CreatePlaylist();
        for (const std::string& title : fHours[key]) {
            TRef<TDummyPlaylistItem> item = CreateObject<TDummyPlaylistItem>(GetInstance());
            item->SetTitle(title);
            list->Add(TRef<IPlaylistItem>(item));
        }
        return list;
    }

    std::string fID = "music";
    std::map<std::string, std::vector<std::string>> fHours;
    std::function<void()> fOnLookup;
    std::atomic<bool> fFail{false};
    TRecorder<> fAsked;
};
inline const TClassInfo THourDatabase::ClassInfo = TClassInfo::Of<THourDatabase>("THourDatabase");

// A second of 16-bit mono silence as a WAVE file.
inline void WriteWave(const std::string& iPath) {
    constexpr int kRate = 8000;
    TWaveWriter writer(iPath, {kRate, 1}, TWaveSampleFormat::Int16);
    const std::vector<float> silence(kRate);
    writer.Write(silence.data(), kRate);
    writer.Close();
}

// The instance's own core module has registered the built-in actions.
class BuiltInActionFixture : public ActionFixture {
protected:
    ~BuiltInActionFixture() override {
        if (fDatabase) fInstance->GetDatabases()->Clear();
        fDatabase.Reset();
        if (fNoting) {
            fInstance->GetClients()->Remove(static_cast<IEngine*>(fNoting.Get()));
            for (auto& control : fNoting->fControls)
                control->Clear();
        }
        fNoting.Reset();
    }

    // An engine of iCount noting playback controls, found by the instance.
    void AttachNotingEngine(int iCount) {
        fInstance->GetAudioDevices()->Add(
            TRef<IInterface>(static_cast<IAudioDevice*>(CreateObject<TSilentFileDevice>(fInstance).Get())));
        fNoting = CreateObject<TNotingEngine>(fInstance);
        for (int i = 0; i < iCount; ++i)
            fNoting->fControls.push_back(TNotingPlaybackControl::Create(fInstance, i));
        fInstance->GetClients()->Add(static_cast<IEngine*>(fNoting.Get()));
    }
    TNotingPlaybackControl& Control(int iIndex = 0) { return *fNoting->fControls.at(iIndex); }
    // Played items stay in the list instead of being cleaned up.
    void KeepHistory(int iIndex = 0) {
        TNotingPlaybackControl& control = Control(iIndex);
        control.SetOptions(control.GetOptions() - TPlaybackControlOptions{plcoCleanUpHistory});
    }
    // The players are loaded by hand: the playlist fills none itself in assist.
    void ManualPlayers(int iIndex = 0) {
        TNotingPlaybackControl& control = Control(iIndex);
        for (int i = 0; i < control.GetPlayerCount(); ++i) {
            TRef<IPlaylistPlayerControl> player = control.GetPlayer(i);
            player->SetOptions(player->GetOptions() - TPlayerControlOptions{poAutoLoad});
        }
    }

    THourDatabase& AddHourDatabase() {
        fDatabase = CreateObject<THourDatabase>(fInstance);
        fInstance->GetDatabases()->Add(TRef<IInterface>(static_cast<IDatabase*>(fDatabase.Get())));
        return *fDatabase;
    }

    // A list read from an "ActionList" document.
    TRef<IActionList> ReadList(const std::string& iXML) {
        TRef<IActionList> list = fInstance->GetFactory()->CreateActionList();
        list->LoadFromXML(LoadXMLFromString(iXML)->GetDocumentElement());
        return list;
    }
    // Runs the document's list with playlist 0 and offset 0.
    void Run(const std::string& iXML) { ReadList("<ActionList>" + iXML + "</ActionList>")->Execute(0, 0); }
    TRef<IAction> NewAction(const std::string& iClassID) {
        for (const TRef<IFactoryClass>& candidate : fInstance->GetFactory()->GetClasses(IAction::IID))
            if (candidate->GetClassID() == iClassID)
                return Supports<IAction>(candidate->CreateInstance(fInstance));
        return nullptr;
    }
    // The texts of the action failures logged once what the actions set off is done.
    std::vector<std::string> Failures() {
        RunUntilIdle();
        std::vector<std::string> result;
        for (const std::string& line : fLog.Items())
            if (line.starts_with("Error executing action")) result.push_back(line);
        return result;
    }

    TTempFolder fFiles;
    TRef<TNotingEngine> fNoting;
    TRef<THourDatabase> fDatabase;
};

} // namespace korvandi::test
