/*
 * Tests build actions with Action(), run them in a list and compare fRuns with what they expect to
 * have run, while failures arrive as text in fLog. The log comes through a message queue, so tests
 * run until idle before they read it. No engine is offered until AttachEngine() is called, which
 * lets a test see actions fail for want of one. The global gActionRuns and the queue's callback
 * both point into the fixture, so the destructor has to undo them before the members go.
 */
#pragma once

// A real instance over a temporary data folder with the playout lists and the
// test actions registered, a small fake engine offered through the client
// list, the virtual clock, and the system log's texts recorded in the order written.

#include <filesystem>

#include <gtest/gtest.h>

#include "core/config/configuration.h"
#include "core/instance/korvandi_instance.h"
#include "core/instance/logger.h"
#include "core/object/client_list.h"
#include "core/object/message_dispatcher.h"
#include "playout/cart_wall_control.h"
#include "playout/playback_control.h"
#include "support/idle.h"
#include "support/temp_folder.h"
#include "support/test_action.h"
#include "support/test_recorder.h"

namespace korvandi::test {

// An engine whose playlists the test supplies; the rest of the engine is not
// needed by actions.
template <class TControl> class TPlaylistsEngine : public TUpdateObject, public virtual IEngine {
public:
    explicit TPlaylistsEngine(const TCreateArgs& iArgs) : TUpdateObject(iArgs) {}
    int GetPlaybackControlCount() override { return static_cast<int>(fControls.size()); }
    // at() makes an index outside the list throw std::out_of_range instead of reading past the
    // end.
    TRef<IPlaybackControl> GetPlaybackControl(int iIndex) override { return fControls.at(iIndex); }
    TRef<ICartWallControl> GetCartwallControl() override { return nullptr; }
    std::vector<TRef<IPlayerControl>> GetActivePlayers() override { return {}; }
    std::string GetDesktopFilename() override { return {}; }
    bool GetModified() override { return false; }
    void SetModified(bool) override {}
    void LoadDesktop(const std::string&) override {}
    void SaveDesktop() override {}
    void SaveDesktopAs(const std::string&) override {}
    void NewDesktop() override {}
    TRef<IXMLElement> SaveAsXML(const TRef<IXMLDocument>&, bool) override { return nullptr; }
    void LoadFromXML(const TRef<IXMLNode>&) override {}
    void Initialize() override {}
    void Finalize() override {}
    void AddDesktopPlugin(const TRef<IEngineDesktopPlugin>&) override {}
    void RemoveDesktopPlugin(const TRef<IEngineDesktopPlugin>&) override {}

    // The position in this vector is the playlist number: with three entries, 0 to 2 are valid and
    // 3 is past the end.
    std::vector<TRef<TControl>> fControls;
};

class TFakeEngine final : public TPlaylistsEngine<IPlaybackControl> {
public:
    static const TClassInfo ClassInfo;
    using TPlaylistsEngine::TPlaylistsEngine;
    void AddPlaybackControls(int iCount) {
        for (int i = 0; i < iCount; ++i)
            fControls.push_back(CreateObject<TPlaybackControl>(GetInstance()));
    }
};
// Inline, so that several test files can include this header without defining the symbol twice.
inline const TClassInfo TFakeEngine::ClassInfo = TClassInfo::Of<TFakeEngine>("TFakeEngine");

class ActionFixture : public testing::Test {
protected:
    ActionFixture() {
        std::filesystem::create_directory(fData.Path() + kConfigFolderName);
        fInstance = TKorvandiInstance::Create(fData.Path());
        RegisterTestActions(*fInstance->GetFactory());
        // The callback captures this and writes to fLog, so the queue must be deleted before the
        // fixture's members are destroyed.
        fLogQueue = fInstance->GetMessageDispatcher()->CreateQueue(
            [this](const TRef<IBaseMessage>& iMessage) {
                if (iMessage->GetMessageType() == kMsgLoggerSystemLog)
                    fLog.Add(iMessage->GetData(1).AsString());
            },
            true);
        fInstance->GetLogger()->AddObserver(fLogQueue);
        // A test may point this at a recorder of its own, but has to set it back before that
        // recorder goes out of scope.
        gActionRuns = &fRuns;
    }
    // The queue goes first, as its callback uses the fixture. The engine leaves the client list
    // before its reference is dropped, and the instance is finalized before it is released. All
    // this happens in the body because fRuns and fLog, declared after fInstance, are destroyed
    // before it.
    ~ActionFixture() override {
        fInstance->GetMessageDispatcher()->DeleteQueue(fLogQueue);
        if (fEngine) fInstance->GetClients()->Remove(static_cast<IEngine*>(fEngine.Get()));
        fEngine.Reset();
        fInstance->Finalize();
        TInstanceData::Release(std::move(fInstance));
        gActionRuns = nullptr;
    }

    // An engine with iCount playlists, found by the instance.
    void AttachEngine(int iCount) {
        fEngine = CreateObject<TFakeEngine>(fInstance);
        fEngine->AddPlaybackControls(iCount);
        fInstance->GetClients()->Add(static_cast<IEngine*>(fEngine.Get()));
    }
    TRef<TTestAction> Action(const std::string& iText, bool iEmergency = false) {
        TRef<TTestAction> action = iEmergency
                                       ? TRef<TTestAction>(CreateObject<TTestEmergencyAction>(fInstance))
                                       : CreateObject<TTestAction>(fInstance);
        action->SetText(iText);
        return action;
    }

    // Installed before the instance: its threads wait on it until they end.
    TVirtualClock fClock{1000, 46368.375}; // 2026-12-12 09:00
    TScopedClock fScopedClock{fClock};
    // Declared before fInstance and so destroyed after it: the folder is still there while the
    // instance shuts down.
    TTempFolder fData;
    TRef<TKorvandiInstance> fInstance;
    TRef<TFakeEngine> fEngine;
    TRecorder<> fLog;
    TRecorder<> fRuns;
    TMessageHandle fLogQueue = 0;
};

} // namespace korvandi::test
