/*
 * Checks the settings dialogs of the SAS remotes and of the actions that address them. The fixture
 * puts a remote controller into the fake instance and registers the forms; tests add remotes to
 * that controller, and the action dialogs build their lists of remotes and sources from it. The
 * engine info sets how many playlist and player tabs appear. A dialog works on its own copy of the
 * values, so the remote or action is compared before and after Apply, and each page is also shown
 * once to check its layout.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>

#include "config_gui/action_config_forms.h"
#include "core/base/strings_adapter.h"
#include "core/config/remote_controller.h"
#include "core/object/factory.h"
#include "gui/combo_box_edit_link.h"
#include "gui/window_helpers.h"
#include "remote/gui/sas_dialogs.h"
#include "remote/remote_library.h"
#include "remote/serial_remote.h"
#include "support/fake_instance.h"
#include "support/gui_idle.h"
#include "support/idle.h"
#include "support/widget_check.h"

namespace korvandi::test {
namespace {

// Two playlists of three players each.
class TTwoPlaylists final : public TInterfacedObject, public IEngineInfo {
public:
    int GetPlaybackControlCount() override { return 2; }
    int GetPlayerCount(int) override { return 3; }
    int GetCartPlayerCount() override { return 0; }
    void SetCartPlayerCount(int) override {}
};

class TSASDialogInstance final : public TNullInstanceData {
public:
    IMessageDispatcher* GetMessageDispatcher() override { return fInner->GetMessageDispatcher(); }
    IFactory* GetFactory() override { return fInner->GetFactory(); }
    TRef<IEngineInfo> GetEngineInfo() override { return fInfo; }
    TRef<IRemoteController> GetRemoteController() override { return fRemote; }
    TRef<IStrings> GetCommandList() override {
        TRef<TStringsAdapter> list = TStringsAdapter::CreateEmpty();
        list->Add("PLAYER 1-1 START");
        list->Add("AUTOMATION ON");
        return list;
    }
    TRef<TFakeInstance> fInner = TFakeInstance::Create();
    TRef<IEngineInfo> fInfo = MakeRef<TTwoPlaylists>();
    TRef<IRemoteController> fRemote;
};

class SASDialogsTest : public testing::Test {
protected:
    // The controller is created from the instance and then stored in it, so GetRemoteController
    // returns null until this line has run. The forms are registered in the same instance's
    // factory, which is where FindConfigForm gets its candidates.
    SASDialogsTest() {
        RegisterInterfaces(RemoteInterfaces());
        fInstance->fRemote = CreateObject<TRemoteController>(Instance());
        IFactory& factory = *fInstance->GetFactory();
        RegisterActionConfigForms(factory);
        RegisterSASDialogs(factory);
    }
    ~SASDialogsTest() override {
        // The remotes and then the controller are let go while the instance and its dispatcher
        // still exist. The idle run afterwards handles what their release and the closed dialogs
        // have left pending.
        fInstance->fRemote->Clear();
        fInstance->fRemote.Reset();
        RunGuiUntilIdle();
    }
    TRef<IInstanceData> Instance() { return TRef<IInstanceData>(fInstance); }
    template <class T> TRef<T> AddRemote() {
        TRef<T> remote = CreateObject<T>(Instance());
        fInstance->fRemote->Add(TRef<IInterface>(static_cast<IRemote*>(remote.Get())));
        return remote;
    }
    template <class TForm> TFormPtr<TForm> Dialog(const TRef<IInterface>& iObject) {
        // Ownership passes from the base pointer to the typed one through release(). The cast is
        // unchecked and holds because TForm's own Class created the form.
        TFormPtr<TBaseConfigForm> form(TForm::Class.CreateConfigForm(nullptr, Instance(), iObject, nullptr));
        return TFormPtr<TForm>(static_cast<TForm*>(form.release()));
    }
    // Every page shown in turn: no layout problem, and a picture of each.
    template <class TForm> void CheckPages(TForm& iForm, QTabWidget& iPages, const std::string& iName) {
        iForm.show();
        for (int i = 0; i < iPages.count(); ++i) {
            iPages.setCurrentIndex(i);
            // Changing the page posts layout and paint work, which has to finish before the
            // geometry is measured and the picture taken.
            RunGuiUntilIdle();
            EXPECT_EQ(LayoutProblems(iForm), std::vector<std::string>{}) << iName << " page " << i;
            SaveScreenshot(iForm, iName + "_" + std::to_string(i));
        }
    }

    TRef<TSASDialogInstance> fInstance = MakeRef<TSASDialogInstance>();
};

TEST_F(SASDialogsTest, TheRemoteDialogEditsACopyOfPlayersGPICommandsAndOtherSources) {
    TRef<TIPSASRemote> remote = AddRemote<TIPSASRemote>();
    remote->SetHost("console");
    // Playlists and players count from 0 in the remote, so (1, 2) is the tab pair "Playlist 2" and
    // "Player 3". GPI numbers count from 1, so number 64 is in row 63 of the tree, where column 1
    // holds the on command and column 2 the off command.
    remote->SetPlayerSourceName(1, 2, "MIC1");
    remote->SetPlayerGPI(1, 2, 3);
    remote->SetPlayerOptions(1, 2, {spoUsePause});
    remote->SetGPIOffCommand(64, "AUTOMATION ON");
    auto dialog = Dialog<TIPSASRemoteConfigForm>(TRef<IInterface>(static_cast<IRemote*>(remote.Get())));
    EXPECT_EQ(dialog->windowTitle(), "SAS Configuration");
    ASSERT_EQ(dialog->PlaylistTabs()->count(), 2);
    EXPECT_EQ(dialog->PlaylistTabs()->tabText(1), "Playlist 2");
    ASSERT_EQ(dialog->PlayerTabs()->count(), 3);
    EXPECT_EQ(dialog->PlayerTabs()->tabText(2), "Player 3");
    ASSERT_EQ(dialog->GPITree()->topLevelItemCount(), 64);
    EXPECT_EQ(dialog->GPITree()->topLevelItem(63)->text(0), "64");
    EXPECT_EQ(dialog->GPITree()->topLevelItem(63)->text(2), "AUTOMATION ON");
    EXPECT_EQ(dialog->HostEdit()->text(), "console");
    // No port was set above, so 18512 is the value a new remote starts with.
    EXPECT_EQ(dialog->PortEdit()->text(), "18512");

    dialog->PlaylistTabs()->setCurrentIndex(1);
    dialog->PlayerTabs()->setCurrentIndex(2);
    EXPECT_EQ(dialog->SourceNameEdit()->text(), "MIC1");
    EXPECT_EQ(dialog->GPISpin()->value(), 3);
    EXPECT_EQ(dialog->OptionList()->item(0)->text(), "Automatic PFL switch");
    EXPECT_EQ(dialog->OptionList()->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(dialog->OptionList()->item(1)->checkState(), Qt::Checked);
    // Changes go to the copy: a typed GPI number is kept without an arrow click.
    dialog->SourceNameEdit()->setText("CD1");
    dialog->GPISpin()->findChild<QLineEdit*>()->setText("12");
    dialog->OptionList()->item(0)->setCheckState(Qt::Checked);
    // Row 4 is GPI 5, and column 1 is its on command.
    dialog->GPITree()->topLevelItem(4)->setText(1, "PLAYER 1-1 START");
    dialog->OtherSourcesEdit()->setPlainText("PHONE\nCODEC");
    dialog->PortEdit()->setText("console port");
    EXPECT_EQ(remote->GetPlayerSourceName(1, 2), "MIC1");
    CheckPages(*dialog, *dialog->Pages(), "sas_remote_dialog");

    // The player tab has not been left since the edits, so saving cannot depend on a tab change to
    // collect them. Checking item 0 adds spoPFL to the option already set, each line of the other
    // sources becomes one entry, and the port text, being no number, leaves 18512 in place.
    dialog->Apply();
    EXPECT_EQ(remote->GetPlayerSourceName(1, 2), "CD1");
    EXPECT_EQ(remote->GetPlayerGPI(1, 2), 12);
    EXPECT_EQ(remote->GetPlayerOptions(1, 2), (TSASPlayerOptions{spoPFL, spoUsePause}));
    EXPECT_EQ(remote->GetGPIOnCommand(5), "PLAYER 1-1 START");
    EXPECT_EQ(remote->GetGPIOffCommand(64), "AUTOMATION ON");
    EXPECT_EQ(remote->GetOtherSources()->GetCommaText(), "PHONE,CODEC");
    EXPECT_EQ(remote->GetPort(), 18512);
}

TEST_F(SASDialogsTest, TheSerialDialogOffersTheCommandListInTheGPIGrid) {
    TRef<TSerialSASRemote> remote = AddRemote<TSerialSASRemote>();
    const TRef<IInterface> object(static_cast<IRemote*>(remote.Get()));
    TRef<IConfigFormAdapter> adapter = FindConfigForm(Instance(), object);
    ASSERT_TRUE(adapter);
    EXPECT_EQ(adapter->GetClassID(), "TSerialSASRemoteConfigForm");
    auto dialog = Dialog<TSerialSASRemoteConfigForm>(object);
    dialog->show();
    dialog->Pages()->setCurrentIndex(2);
    QTreeWidget& tree = *dialog->GPITree();
    // Column 0 shows the GPI number and must not open an editor, so no combo box may exist yet.
    // Column 2 is a command and gets one, filled with the two entries of the instance's command
    // list. The editor is a child inside the tree, which is why findChild can reach it.
    tree.editItem(tree.topLevelItem(0), 0);
    EXPECT_EQ(tree.findChild<TEditLinkComboBox*>(), nullptr);
    tree.editItem(tree.topLevelItem(0), 2);
    RunGuiUntilIdle();
    TEditLinkComboBox* editor = tree.findChild<TEditLinkComboBox*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->count(), 2);
    EXPECT_EQ(editor->itemText(1), "AUTOMATION ON");
    CheckPages(*dialog, *dialog->Pages(), "sas_serial_dialog");
}

TEST_F(SASDialogsTest, EachActionOpensTheDialogWithTheHighestScore) {
    struct TCase {
        TRef<IInterface> Action;
        const char* Form;
    };
    // Several forms can suit one action, and the lookup takes the best match. Setting a fader
    // level has a form of its own, while the other three actions fall back to a shared base form.
    // Each action is created in a temporary that ends with this initializer; the reference in the
    // case keeps it alive.
    const TCase cases[] = {
        {TRef<IInterface>(static_cast<IAction*>(CreateObject<TSASSetFaderLevelAction>(Instance()).Get())),
         "TSASSetFaderLevelActionConfigForm"},
        {TRef<IInterface>(static_cast<IAction*>(CreateObject<TSASSetFaderInputGainAction>(Instance()).Get())),
         "TBaseSASSourceLevelActionConfigForm"},
        {TRef<IInterface>(static_cast<IAction*>(CreateObject<TSASSetPFLOnAction>(Instance()).Get())),
         "TBaseSASSourceActionConfigForm"},
        {TRef<IInterface>(static_cast<IAction*>(CreateObject<TSASSetGPIOffAction>(Instance()).Get())),
         "TBaseSASSetGPIActionConfigForm"},
    };
    for (const TCase& c : cases) {
        TRef<IConfigFormAdapter> adapter = FindConfigForm(Instance(), c.Action);
        ASSERT_TRUE(adapter);
        EXPECT_EQ(adapter->GetClassID(), c.Form);
    }
}

TEST_F(SASDialogsTest, WithoutASASRemoteOnlyTheDefaultIsOfferedAndASourceIsNeeded) {
    TRef<TSASSetPFLOnAction> action = CreateObject<TSASSetPFLOnAction>(Instance());
    auto dialog = Dialog<TBaseSASSourceActionConfigForm>(TRef<IInterface>(static_cast<IAction*>(action.Get())));
    // With no remote in the controller there are no sources to list, but the default entry
    // remains. The source box is editable, so a typed name is enough to enable OK.
    ASSERT_EQ(dialog->RemoteCombo()->count(), 1);
    EXPECT_EQ(dialog->RemoteCombo()->itemText(0), "Default remote");
    EXPECT_EQ(dialog->SourceCombo()->count(), 0);
    EXPECT_FALSE(dialog->OkButton()->isEnabled());
    dialog->SourceCombo()->setEditText("MIC1");
    EXPECT_TRUE(dialog->OkButton()->isEnabled());
}

TEST_F(SASDialogsTest, TheActionDialogsListTheSASRemotesAndStoreTheirValues) {
    TRef<TIPSASRemote> first = AddRemote<TIPSASRemote>();
    AddRemote<TSerialRemote>();
    TRef<TSerialSASRemote> second = AddRemote<TSerialSASRemote>();
    first->SetPlayerSourceName(0, 0, "MIC1");
    TRef<IStrings> others = TStringsAdapter::CreateEmpty();
    others->Add("PHONE");
    first->SetOtherSources(others.Get());
    TRef<TSASSetFaderLevelAction> action = CreateObject<TSASSetFaderLevelAction>(Instance());
    // ID 3 is the third remote added. The plain serial remote in the middle is not offered, so
    // three remotes give two rows and ID 3 selects row 1.
    action->SetRemoteID(3);
    action->SetSourceName("MIC1");
    action->SetLevel(-6);
    // 40000 is above 32767, the limit of a signed 16-bit number, so this also shows that long fade
    // times are not cut short on the way through the dialog.
    action->SetFadeTime(40000);
    auto dialog = Dialog<TSASSetFaderLevelActionConfigForm>(TRef<IInterface>(static_cast<IAction*>(action.Get())));
    ASSERT_EQ(dialog->RemoteCombo()->count(), 2);
    EXPECT_EQ(dialog->RemoteCombo()->itemText(1), "Remote 2");
    EXPECT_EQ(dialog->RemoteCombo()->currentIndex(), 1);
    // The selected remote has no source names of its own; the action's source is shown all the
    // same.
    EXPECT_EQ(dialog->SourceCombo()->currentText(), "MIC1");
    EXPECT_EQ(dialog->LevelSpin()->value(), -6);
    EXPECT_EQ(dialog->FadeTimeSpin()->value(), 40000);
    // The first remote's sources once it is chosen.
    dialog->RemoteCombo()->setCurrentIndex(0);
    // One of the first remote's six players has a name and the unnamed ones are skipped, so the
    // list is that name followed by the single other source.
    ASSERT_EQ(dialog->SourceCombo()->count(), 2);
    EXPECT_EQ(dialog->SourceCombo()->itemText(0), "MIC1");
    EXPECT_EQ(dialog->SourceCombo()->itemText(1), "PHONE");
    CheckPages(*dialog, *dialog->Pages(), "sas_fader_level_dialog");
    dialog->LevelSpin()->setValue(3);
    dialog->Apply();
    // Row 0 is stored as ID 0, although the first remote's sources are listed for it.
    EXPECT_EQ(action->GetRemoteID(), 0);
    EXPECT_EQ(action->GetLevel(), 3);
    EXPECT_EQ(action->GetFadeTime(), 40000);

    TRef<TSASSetGPIOnAction> gpi = CreateObject<TSASSetGPIOnAction>(Instance());
    // The spin box ends at 64, the number of GPI rows in the remote's dialog, so 200 is shown as
    // 64.
    gpi->SetNumber(200);
    auto gpiDialog = Dialog<TBaseSASSetGPIActionConfigForm>(TRef<IInterface>(static_cast<IAction*>(gpi.Get())));
    EXPECT_EQ(gpiDialog->GPISpin()->value(), 64);
    CheckPages(*gpiDialog, *gpiDialog->Pages(), "sas_gpi_dialog");
    second.Reset();
}

} // namespace
} // namespace korvandi::test
