#pragma once

// The engine on the playout test set-up: a data folder, a configuration, a
// client list through which the instance finds the engine, the event
// scheduler module when a test wants default event lists, and the system
// log's entries as "S: ", "I: ", "W: " or "E: " followed by the text.

#include "cart_fixture.h"
#include "core/base/system_log.h"
#include "core/object/base_message.h"
#include "core/object/client_list.h"
#include "core/object/module.h"
#include "playlist/playlist.h"
#include "playout/playback_engine.h"

namespace korvandi::test {

class EngineTest : public CartTest {
protected:
    EngineTest() {
        fInstance->fConfig = MakeRef<TIniFileConfiguration>(fConfigFolder.Path());
        fInstance->fRootFolder = fData.Path();
        fInstance->fClients = MakeRef<TClientList>();
        SetSystemLogProc([this](TLogCategory iCategory, const std::string& iText) {
            static const char* const kPrefixes[] = {"I: ", "E: ", "W: ", "S: ", "P: ", "D: ", "?: "};
            fLogLines.Add(kPrefixes[iCategory] + iText);
        });
    }
    ~EngineTest() override {
        if (fEngine) {
            fEngine->RemoveObserver(fLog.Handle());
            fEngine->Finalize();
            fEngine.Reset();
        }
        RunUntilIdle();
        SetSystemLogProc(nullptr);
        fInstance->fClients.Reset();
        fInstance->fModules.Reset();
        // Flushed while its folder is still there.
        fInstance->fConfig.Reset();
    }

    IConfiguration& Config() { return *fInstance->fConfig; }
    // Playback controls get their default event lists.
    void WithEventScheduler() {
        fInstance->fModules = MakeRef<TModuleList>();
        fInstance->fModules->Add(CreateObject<TEventsModule>(Instance()));
    }
    // The players of iPlaylists playlists of iPlayers are loaded by hand:
    // none fills itself. Written before the engine is made.
    void ManualPlayers(int iPlaylists = 1, int iPlayers = 2) {
        for (int list = 0; list < iPlaylists; ++list)
            for (int player = 0; player < iPlayers; ++player)
                Config().WriteOnOff(ccMain, "Player" + std::to_string(list) + "_" + std::to_string(player),
                                    "AutoLoad", false);
    }
    TPlaybackEngine& Engine() {
        fEngine = TPlaybackEngine::Create(Instance());
        fEngine->AddObserver(fLog.Handle());
        fEngine->Initialize();
        return *fEngine;
    }
    void FinalizeEngine() {
        fEngine->RemoveObserver(fLog.Handle());
        fEngine->Finalize();
        fEngine.Reset();
        RunUntilIdle();
    }
    TRef<IPlaybackControl> Control(int iIndex = 0) { return fEngine->GetPlaybackControl(iIndex); }
    TRef<TToneItem> Named(const std::string& iTitle, TTimeValue iFile = 2) {
        TRef<TToneItem> item = Tone(iFile);
        item->SetTitle(iTitle);
        return item;
    }
    std::vector<std::string> Titles(IPlaylist& iList) {
        std::vector<std::string> titles;
        for (int i = 0; i < iList.GetCount(); ++i)
            titles.push_back(iList.GetItem(i)->GetTitle());
        return titles;
    }
    TRef<IEventListItem> Event(const std::string& iDescription) {
        TRef<IEventListItem> event = fInstance->GetFactory()->CreateEventListItem();
        event->SetDescription(iDescription);
        return event;
    }
    std::vector<std::string> EventNames(IEventList& iList) {
        std::vector<std::string> names;
        for (int i = 0; i < iList.GetCount(); ++i)
            names.push_back(iList.GetItem(i)->GetDescription());
        return names;
    }
    std::string Path(const std::string& iName) const { return fData.Path() + iName; }
    static std::string Read(const std::string& iPath) { return ReadWholeFile(iPath); }
    std::vector<std::string> Log() { return fLogLines.Items(); }
    // The log lines that start with iPrefix.
    std::vector<std::string> Log(const std::string& iPrefix) {
        std::vector<std::string> lines;
        for (const std::string& line : fLogLines.Items())
            if (line.rfind(iPrefix, 0) == 0) lines.push_back(line);
        return lines;
    }

    TTempFolder fData;
    TTempFolder fConfigFolder;
    TRef<TPlaybackEngine> fEngine;
    TRecorder<> fLogLines;
};

} // namespace korvandi::test
