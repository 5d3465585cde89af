#pragma once

// The on-air playlist view on the real engine: an instance without sound
// (every player's device plays a file as silence of its item's length), two
// regions beside the common one, the virtual clock, and the system log's
// entries kept as "E: " / "W: " ... lines.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QObject>

#include "core/base/strings_adapter.h"
#include "gui/drag_data.h"
#include "core/base/system_log.h"
#include "core/config/remote_controller.h"
#include "platform/clock.h"
#include "playlist/items/file_playlist_item.h"
#include "playout/gui/playback_tree_view.h"
#include "playout/playback_engine.h"
#include "support/gui_idle.h"
#include "support/headless_engine.h"
#include "support/test_recorder.h"
#include "support/window_system.h"

namespace korvandi::test {

class TViewInstance final : public TNullInstanceData {
public:
    TViewInstance() {
        RegisterPlaylistItemClasses(fFactory);
        RegisterFilePlaylistItemClass(fFactory);
        RegisterCueDataItemClasses(fFactory);
        fRegions->Add("Common");
        fRegions->Add("North");
        fRegions->Add("South");
    }
    IMessageDispatcher* GetMessageDispatcher() override { return &fDispatcher; }
    IFactory* GetFactory() override { return &fFactory; }
    TRef<IConfiguration> GetConfig() override { return fConfig; }
    TRef<IAudioDeviceConfig> GetDeviceConfig() override { return fDevices; }
    TRef<IModuleList> GetModules() override { return fModules; }
    TRef<IStrings> GetRegions() override { return fRegions; }
    std::string GetRootFolder() override { return fFolder.Path(); }
    TRef<IRemoteController> GetRemoteController() override { return fRemote; }
    TKorvandiFeatures GetFeatures() override { return fFeatures; }
    TRef<IEngine> GetEngine() override { return TRef<IEngine>(fFoundEngine); }
    TDateTime GetTimeCorrection() override { return fTimeCorrection; }
    void SetTimeCorrection(TDateTime iValue) override { fTimeCorrection = iValue; }
    TDateTime FakeNow() override { return Now() + fTimeCorrection; }
    TGlobalOptions GetOptions() override { return fGlobalOptions; }
    void SetOptions(TGlobalOptions iValue) override { fGlobalOptions = iValue; }
    TRef<IEngineInfo> GetEngineInfo() override { return fEngineInfo; }

    TTempFolder fFolder;
    TMessageDispatcher fDispatcher;
    TFactory fFactory{this};
    TRef<IConfiguration> fConfig = MakeRef<TIniFileConfiguration>(fFolder.Path());
    TRef<IAudioDeviceConfig> fDevices = MakeRef<TOneDeviceConfig<THeadlessDevice>>(this);
    TRef<IModuleList> fModules = MakeRef<TModuleList>();
    TRef<TStringsAdapter> fRegions = TStringsAdapter::CreateEmpty();
    // None unless a test sets one before making the view.
    TRef<IRemoteController> fRemote;
    TKorvandiFeatures fFeatures;
    // The engine the instance answers with; none unless a test sets it.
    IEngine* fFoundEngine = nullptr;
    TDateTime fTimeCorrection = 0;
    TGlobalOptions fGlobalOptions;
    // None unless a test sets one (the cart windows read the number of carts from it).
    TRef<IEngineInfo> fEngineInfo;
};

// A drag of the program's own: a source handing over a playlist and telling
// how deep inside a given list the dragged rows lie.
class TTestDragSource final : public QObject, public TSemiInterfacedObject, public IDragDataProvider {
public:
    TTestDragSource(TRef<IPlaylist> iPlaylist, int iLevel)
        : fPlaylist(std::move(iPlaylist)), fLevel(iLevel) {}
    bool SupportsDragData(const TGUID& iGUID) override { return iGUID == IPlaylist::IID; }
    TRef<IInterface> GetDragData(const TGUID&) override { return fPlaylist; }
    int GetDragSourceLevel(const TRef<IInterface>&) override { return fLevel; }

private:
    TRef<IPlaylist> fPlaylist;
    int fLevel;
};

class PlaybackViewTest : public testing::Test {
protected:
    PlaybackViewTest() {
        SetSystemLogProc([this](TLogCategory iCategory, const std::string& iText) {
            static const char* const kPrefixes[] = {"I: ", "E: ", "W: ", "S: ", "P: ", "D: ", "?: "};
            fLog.Add(kPrefixes[iCategory] + iText);
        });
        fInstance = MakeRef<TViewInstance>();
    }
    ~PlaybackViewTest() override {
        fView.reset();
        if (fEngine) {
            fEngine->Finalize();
            fEngine.Reset();
        }
        fControl.Reset();
        RunGuiUntilIdle();
        SetSystemLogProc(nullptr);
    }

    IConfiguration& Config() { return *fInstance->fConfig; }
    IPlaybackControl& Control() { return *fControl; }
    void MakeEngine() {
        fEngine = TPlaybackEngine::Create(fInstance);
        fEngine->Initialize();
        fControl = fEngine->GetPlaybackControl(0);
    }
    TPlaybackTreeView& MakeView() {
        if (!fEngine) MakeEngine();
        fView = std::make_unique<TPlaybackTreeView>(nullptr, fControl, fInstance);
        fView->resize(900, 700);
        return *fView;
    }
    // A shown view of a playlist of the items, automation playing the first.
    TPlaybackTreeView& ShowPlaying(const std::vector<TRef<IFilePlaylistItem>>& iItems) {
        MakeEngine();
        {
            TUpdateBracket bracket(Control());
            for (const TRef<IFilePlaylistItem>& item : iItems)
                Control().Add(item);
        }
        TPlaybackTreeView& view = MakeView();
        EXPECT_TRUE(ShowExposed(view));
        Control().SetAutomation(true);
        Control().AutomationPlay();
        return view;
    }
    TRef<IFilePlaylistItem> File(const std::string& iTitle, TTimeValue iSeconds,
                                 const std::string& iArtist = "") {
        TRef<IFilePlaylistItem> item =
            fInstance->GetFactory()->CreateFilePlaylistItem("/music/" + iTitle + ".mp3", {});
        item->SetTitle(iTitle);
        if (!iArtist.empty()) item->GetArtists()->Add(iArtist);
        item->SetDuration(iSeconds);
        return item;
    }
    void Idle() {
        RunGuiUntilIdle();
        if (fView) fView->TimerTick();
        RunGuiUntilIdle();
    }
    void Step(uint64_t iMilliseconds) {
        fClock.Step(iMilliseconds);
        Idle();
    }
    TListTreeNode* Root() { return fView->Model().Root(); }
    // One line per row, children indented by two blanks: the kind's letter
    // (I item, U underrun, R region), the title column's first line, and "hidden".
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        std::function<void(TListTreeNode*, int)> walk = [&](TListTreeNode* iParent, int iDepth) {
            for (const auto& child : iParent->Children) {
                const char kind = child->Kind == kListNodeKind           ? 'I'
                                  : child->Kind == kPlaybackUnderrunKind ? 'U'
                                                                         : 'R';
                std::string line =
                    std::string(iDepth * 2, ' ') + kind + " " +
                    fView->GetNodeText(child.get(), pcTitle).section(QLatin1Char('\n'), 0, 0).toStdString();
                if (fView->isRowHidden(child->Row, fView->Model().IndexOf(iParent))) line += " hidden";
                rows.push_back(line);
                walk(child.get(), iDepth + 1);
            }
        };
        walk(Root(), 0);
        return rows;
    }
    std::string Cell(int iRow, int iColumn) {
        return fView->GetNodeText(Root()->Children.at(iRow).get(), iColumn).toStdString();
    }

    TVirtualClock fClock;
    TScopedClock fScopedClock{fClock};
    TRecorder<> fLog;
    TRef<TViewInstance> fInstance;
    TRef<TPlaybackEngine> fEngine;
    TRef<IPlaybackControl> fControl;
    std::unique_ptr<TPlaybackTreeView> fView;
};

} // namespace korvandi::test
