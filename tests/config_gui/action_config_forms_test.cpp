/*
 * Checks the action configuration dialogs against real action objects. A test creates an action
 * and passes it to Dialog(), which finds the matching form, builds it and loads it. It then reads
 * the widgets, changes them, and calls Apply() or clicks OK before it looks at the action's
 * getters again. Values that a widget cannot show, such as a playlist beyond the list or a missing
 * database, are expected to survive that round trip. Databases and scripted prompt answers have to
 * be in place before the dialog or the Browse click that uses them.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTimeEdit>

#include "config_gui/action_list_editor.h"
#include "config_gui/database_action_config_form.h"
#include "support/scripted_prompts.h"
#include "support/widget_check.h"
#include "action_dialogs_fixture.h"

namespace korvandi::test {
namespace {

using ActionConfigFormsTest = ActionDialogsFixture;

// Gives the tab texts from left to right, so comparing the result with a vector checks the order
// of the pages as well as their names.
std::vector<std::string> PageCaptions(TBaseActionConfigForm& iDialog) {
    std::vector<std::string> captions;
    for (int i = 0; i < iDialog.Pages()->count(); ++i)
        captions.push_back(iDialog.Pages()->tabText(i).toStdString());
    return captions;
}

TEST_F(ActionConfigFormsTest, EachActionClassOpensTheDialogWithTheHighestScoreAndItsPages) {
    struct TCase {
        const TClassInfo* action;
        const char* dialog;
        std::vector<std::string> pages;
    };
    // Several classes share a form: the emergency list opens the same dialog as the plain list,
    // and the dummy and automation classes get TBaseActionConfigForm with the Options page alone.
    const std::vector<TCase> cases = {
        {&TComPortAction::ClassInfo, "TComPortActionConfigForm", {"Action", "Options"}},
        {&TExecuteCommandAction::ClassInfo, "TExecuteCommandActionConfigForm", {"Action", "Options"}},
        {&TActionListAction::ClassInfo, "TActionListActionConfigForm", {"Action List", "Options"}},
        {&TEmergencyActionListAction::ClassInfo, "TActionListActionConfigForm", {"Action List", "Options"}},
        {&TDummyAction::ClassInfo, "TBaseActionConfigForm", {"Options"}},
        {&TPlayFileAction::ClassInfo, "TBaseFileActionConfigForm", {"Action", "Options"}},
        {&TInsertFileAction::ClassInfo, "TBaseFileActionConfigForm", {"Action", "Options"}},
        {&TLoadPlaylistAction::ClassInfo, "TBaseFileActionConfigForm", {"Action", "Options"}},
        {&TAppendPlaylistAction::ClassInfo, "TBaseFileActionConfigForm", {"Action", "Options"}},
        {&TPlayNetworkFileAction::ClassInfo, "TURLActionConfigForm", {"General", "Options"}},
        {&TInsertNetworkFileAction::ClassInfo, "TURLActionConfigForm", {"General", "Options"}},
        {&TPlayStreamAction::ClassInfo, "TStreamActionConfigForm", {"General", "Options"}},
        {&TInsertStreamAction::ClassInfo, "TStreamActionConfigForm", {"General", "Options"}},
        {&TAutomationNextAction::ClassInfo, "TBaseActionConfigForm", {"Options"}},
        {&TAutomationOnAction::ClassInfo, "TBaseActionConfigForm", {"Options"}},
        {&TDatabaseLoadPlaylistAction::ClassInfo, "TDatabasePlaylistActionConfigForm", {"Database", "Options"}},
        {&TDatabaseAppendPlaylistAction::ClassInfo, "TDatabasePlaylistActionConfigForm", {"Database", "Options"}},
    };
    // An ASSERT that fails in this loop leaves the whole test, so later rows are then not tried; a
    // failed EXPECT lets the loop go on.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.action->GetClassName());
        // The class is known only at run time here, so the object comes from its TClassInfo and
        // not from the typed NewAction().
        TRef<IInterface> action = c.action->Create(Instance());
        TRef<IConfigFormAdapter> adapter = FindConfigForm(Instance(), action);
        ASSERT_TRUE(adapter);
        EXPECT_EQ(adapter->GetClassID(), c.dialog);
        auto dialog = Dialog(action);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(PageCaptions(*dialog), c.pages);
        EXPECT_EQ(dialog->Pages()->currentIndex(), 0);
    }
    // Something that is no action has no dialog here.
    EXPECT_FALSE(FindConfigForm(Instance(), Instance()));
}

TEST_F(ActionConfigFormsTest, TheOptionsPageLoadsAndSavesTheCommonValues) {
    auto action = NewAction<TAutomationNextAction>();
    action->SetTitle("Next one");
    action->SetUseVariables(true);
    // The sign and the amount go to separate widgets: -90 is shown as 0:01:30 with the Backward
    // button checked.
    action->SetTimeOffset(-90);
    // Playlists count from 0 while row 0 of the combo is the default playlist, so playlist 1 sits
    // in row 2 under the text "Playlist 2". The two playlists of TTwoPlaylists plus the default
    // make the three rows.
    action->SetPlaylist(1);
    auto dialog = Dialog(action);
    EXPECT_EQ(dialog->windowTitle(), "Configure Action - Fade to next item");
    EXPECT_EQ(dialog->TitleEdit()->text(), "Next one");
    EXPECT_TRUE(dialog->UseVariablesCheck()->isChecked());
    EXPECT_EQ(dialog->TimeOffsetEdit()->time(), QTime(0, 1, 30));
    EXPECT_TRUE(dialog->BackwardRadio()->isChecked());
    ASSERT_EQ(dialog->PlaylistCombo()->count(), 3);
    EXPECT_EQ(dialog->PlaylistCombo()->itemText(0), "Default playlist");
    EXPECT_EQ(dialog->PlaylistCombo()->itemText(2), "Playlist 2");
    EXPECT_EQ(dialog->PlaylistCombo()->currentIndex(), 2);

    dialog->TitleEdit()->clear();
    dialog->UseVariablesCheck()->setChecked(false);
    // The last second of a day: 23 * 3600 + 59 * 60 + 59 = 86399. With Forward checked the offset
    // is saved as a positive number.
    dialog->TimeOffsetEdit()->setTime(QTime(23, 59, 59));
    dialog->ForwardRadio()->setChecked(true);
    // Row 0 is stored as -1, the same shift by one as in loading.
    dialog->PlaylistCombo()->setCurrentIndex(0);
    dialog->Apply();
    EXPECT_EQ(action->GetTitle(), "");
    EXPECT_FALSE(action->GetUseVariables());
    EXPECT_EQ(action->GetTimeOffset(), 86399);
    EXPECT_EQ(action->GetPlaylist(), -1);
}

TEST_F(ActionConfigFormsTest, APlaylistOrPortThatIsNotListedIsKept) {
    // Playlist 5 of an instance with two, a hand-edited -7: none selected,
    // and saving other values leaves them.
    for (int32_t playlist : {4, -7}) {
        // Neither value has a row: 4 would need row 5 and -7 row -6, but the rows end at 2.
        // Apply() has to leave the playlist alone when nothing is selected, because turning the
        // index -1 into a playlist by the usual shift would store -2.
        auto action = NewAction<TComPortAction>();
        action->SetPlaylist(playlist);
        action->SetPort("COM2");
        auto dialog = Dialog<TComPortActionConfigForm>(action);
        EXPECT_EQ(dialog->PlaylistCombo()->currentIndex(), -1);
        EXPECT_EQ(dialog->PortCombo()->currentText(), "COM2");
        // A changed title proves that Apply() did write the action, so the unchanged playlist is
        // not just the result of nothing having been saved.
        dialog->TitleEdit()->setText("kept");
        dialog->Apply();
        EXPECT_EQ(action->GetPlaylist(), playlist);
        EXPECT_EQ(action->GetTitle(), "kept");
    }
    // A computer without serial ports keeps the action's port.
    fInstance->ports->names.clear();
    // GetPortList() copies the names at each call, so the emptied vector takes effect for the
    // dialog made below.
    auto action = NewAction<TComPortAction>();
    action->SetPort("COM4");
    auto dialog = Dialog<TComPortActionConfigForm>(action);
    EXPECT_EQ(dialog->PortCombo()->count(), 0);
    // With no row to choose from, the combo has no port to offer, and Apply() must not replace
    // "COM4" with an empty name.
    dialog->Apply();
    EXPECT_EQ(action->GetPort(), "COM4");
}

TEST_F(ActionConfigFormsTest, AComPortNotOnTheComputerShowsTheFirstPortAndOKSavesIt) {
    auto action = NewAction<TComPortAction>();
    action->SetPort("COM9");
    action->SetData("$0D0A");
    auto dialog = Dialog<TComPortActionConfigForm>(action);
    EXPECT_EQ(dialog->DataCaptionLabel()->text(), "Data:");
    EXPECT_EQ(dialog->DataEdit()->text(), "$0D0A");
    // The ports are COM1 to COM3, so COM9 has no row. Unlike the playlist combo, which then
    // selects nothing, this one falls back to its first row, and that is what OK stores.
    EXPECT_EQ(dialog->PortCombo()->currentText(), "COM1");
    dialog->DataEdit()->setText("ON");
    // Clicking OK covers more than Apply(): the values are written and the dialog also ends with
    // the result Accepted.
    dialog->OkButton()->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(action->GetPort(), "COM1");
    EXPECT_EQ(action->GetData(), "ON");
}

TEST_F(ActionConfigFormsTest, AStreamDurationShowsAsHoursMinutesSecondsAndReadsBack) {
    // One round trip: shown is the text after loading, entered is what the test types (nullptr
    // leaves the field as loaded), and saved is the duration in seconds after the first Apply().
    struct TCase {
        TTimeValue duration;
        bool unlimited;
        const char* shown;
        const char* entered;
        TTimeValue saved;
    };
    // A duration of 0 means unlimited and shows an empty field. Two parts are read as minutes and
    // seconds, so "1:30" is 90 and not an hour and a half; three parts start with hours, so
    // "2:00:00" is 7200. In the other direction 3661 = 3600 + 60 + 1 gives "01:01:01", and 90000 =
    // 25 * 3600 gives "25:00:00".
    const std::vector<TCase> cases = {
        {0, true, "", "1:30", 90},
        {90, false, "00:01:30", nullptr, 90},
        // Past a day: the hours go on, and OK keeps the value.
        {90000, false, "25:00:00", nullptr, 90000},
        {3661, false, "01:01:01", "2:00:00", 7200},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.duration);
        auto action = NewAction<TPlayStreamAction>();
        action->SetURL("http://radio.example/live");
        action->SetItemTitle("Live");
        action->SetDuration(c.duration);
        auto dialog = Dialog<TStreamActionConfigForm>(action);
        EXPECT_EQ(dialog->URLEdit()->text(), "http://radio.example/live");
        EXPECT_EQ(dialog->StreamTitleEdit()->text(), "Live");
        EXPECT_EQ(dialog->UnlimitedRadio()->isChecked(), c.unlimited);
        EXPECT_EQ(dialog->DurationEdit()->isEnabled(), !c.unlimited);
        EXPECT_EQ(dialog->DurationEdit()->text(), c.shown);
        if (c.entered) {
            // The unlimited case starts with a disabled field, so the radio button has to be
            // clicked before a text is entered. In the 3661 case it is already checked and the
            // click changes nothing.
            dialog->DurationRadio()->click();
            EXPECT_TRUE(dialog->DurationEdit()->isEnabled());
            dialog->DurationEdit()->setText(c.entered);
        }
        dialog->Apply();
        EXPECT_EQ(action->GetDuration(), c.saved);
        // The same dialog is applied a second time: going back to unlimited stores 0, whatever
        // duration was saved a moment ago.
        dialog->UnlimitedRadio()->click();
        EXPECT_FALSE(dialog->DurationEdit()->isEnabled());
        dialog->Apply();
        EXPECT_EQ(action->GetDuration(), 0);
    }
}

TEST_F(ActionConfigFormsTest, TheCommandAndFileDialogsEditTheText) {
    auto command = NewAction<TExecuteCommandAction>();
    // This command is not among the two that the instance lists, so the combo has to show it as
    // free text without adding a row.
    command->SetData("PLAYLIST 1 STOP");
    auto commandDialog = Dialog<TExecuteCommandActionConfigForm>(command);
    EXPECT_EQ(commandDialog->CommandCombo()->count(), 2);
    EXPECT_EQ(commandDialog->CommandCombo()->itemText(1), "PLAYLIST %d NEXT");
    EXPECT_EQ(commandDialog->CommandCombo()->currentText(), "PLAYLIST 1 STOP");
    commandDialog->CommandCombo()->setCurrentIndex(0);
    commandDialog->Apply();
    EXPECT_EQ(command->GetData(), "AUTOMATION ON");

    // Has to exist before BrowseClick() runs, since it supplies the answers to the file prompts
    // and records the requests.
    TScriptedPrompts prompts;
    auto file = NewAction<TInsertFileAction>();
    file->SetData("/music/old.mp3");
    auto fileDialog = Dialog<TBaseFileActionConfigForm>(file);
    EXPECT_EQ(fileDialog->DataCaptionLabel()->text(), "Filename:");
    // Two answers for two clicks: the empty list stands for a cancelled prompt, after which the
    // old file name stays, and the second one picks a file.
    prompts.OpenAnswers = {{}, {"/music/new.mp3"}};
    fileDialog->BrowseClick();
    EXPECT_EQ(fileDialog->DataEdit()->text(), "/music/old.mp3");
    fileDialog->BrowseClick();
    ASSERT_EQ(prompts.FileRequests.size(), 2u);
    EXPECT_EQ(prompts.FileRequests[0].FileName, "/music/old.mp3");
    EXPECT_EQ(prompts.FileRequests[0].Filter, file->GetFileFilter());
    // Browsing puts the chosen name into the edit; the action is read only after Apply() has
    // carried it over.
    fileDialog->Apply();
    EXPECT_EQ(file->GetData(), "/music/new.mp3");
}

TEST_F(ActionConfigFormsTest, TheDatabaseDialogChoosesConnectionAndCategoryAndKeepsAnUnknownOne) {
    // Both connections must be there before the dialog is made. The order of these calls gives the
    // combo rows, {A} in row 0 and {B} in row 1, and the number of categories decides whether the
    // category group shows.
    AddDatabase("{A}", {"Master Playlist"});
    AddDatabase("{B}", {"Day", "Night"});
    auto action = NewAction<TDatabaseInsertPlaylistAction>();
    action->SetDatabaseID("{B}");
    action->SetCategory(1);
    action->SetPlaylistOptions({paoFixedTime, paoErrorIfEmpty});
    auto dialog = Dialog<TDatabasePlaylistActionConfigForm>(action);
    ASSERT_EQ(dialog->DatabaseCombo()->count(), 2);
    // The caption comes from TCategoryDatabase, which puts "Music " in front of the id.
    EXPECT_EQ(dialog->DatabaseCombo()->itemText(1), "Music {B}");
    EXPECT_EQ(dialog->DatabaseCombo()->currentIndex(), 1);
    EXPECT_FALSE(dialog->CategoryGroup()->isHidden());
    EXPECT_EQ(dialog->CategoryCombo()->currentText(), "Night");
    ASSERT_EQ(dialog->OptionsList()->count(), 5);
    EXPECT_EQ(dialog->OptionsList()->item(0)->text(),
              "Load the playlist for the next hour (instead of the current hour)");
    // One character per option row, so a single comparison covers all five. Rows 1 and 4 stand for
    // paoFixedTime and paoErrorIfEmpty, hence ".x..x".
    std::string checks;
    for (int i = 0; i < 5; ++i)
        checks += dialog->OptionsList()->item(i)->checkState() == Qt::Checked ? "x" : ".";
    EXPECT_EQ(checks, ".x..x");

    // Another connection refills the categories; one category hides the group.
    dialog->DatabaseCombo()->setCurrentIndex(0);
    // Qt sends activated only for a choice made by the user, not for setCurrentIndex(), so the
    // test emits the signal itself to trigger the refill.
    emit dialog->DatabaseCombo()->activated(0);
    EXPECT_TRUE(dialog->CategoryGroup()->isHidden());
    EXPECT_EQ(dialog->CategoryCombo()->currentText(), "Master Playlist");
    // Row 0 is paoNextPlaylist. Checking it and clearing row 4 turns {paoFixedTime,
    // paoErrorIfEmpty} into {paoNextPlaylist, paoFixedTime}; row 1 is not touched.
    dialog->OptionsList()->item(0)->setCheckState(Qt::Checked);
    dialog->OptionsList()->item(4)->setCheckState(Qt::Unchecked);
    dialog->Apply();
    EXPECT_EQ(action->GetDatabaseID(), "{A}");
    // The stored category was 1, which {A} with its single category does not have, so the refill
    // has to bring the index back to 0.
    EXPECT_EQ(action->GetCategory(), 0);
    EXPECT_EQ(action->GetPlaylistOptions(), TPlaylistActionOptions({paoNextPlaylist, paoFixedTime}));

    // A connection this instance does not have stays named.
    action->SetDatabaseID("{gone}");
    // Without the connection there are no categories to select 3 from. Apply() must therefore skip
    // the category together with the id, or it would be lost.
    action->SetCategory(3);
    auto unknown = Dialog<TDatabasePlaylistActionConfigForm>(action);
    EXPECT_EQ(unknown->DatabaseCombo()->currentIndex(), -1);
    unknown->Apply();
    EXPECT_EQ(action->GetDatabaseID(), "{gone}");
    EXPECT_EQ(action->GetCategory(), 3);
}

TEST_F(ActionConfigFormsTest, AContainersListChangesOnlyOnOK) {
    auto container = NewAction<TActionListAction>();
    auto inner = NewAction<TPlayFileAction>();
    inner->SetData("/a.mp3");
    container->GetActionList()->Add(AsItem(inner));
    // The XML of the whole list serves as a snapshot, so a change to a title, to the order or to
    // the number of actions would show in the comparison after Cancel.
    const std::string before = container->GetActionList()->GetXMLUTF8(ofFlat, true);

    // Runs once on the cancelled dialog and once on the confirmed one. The count of 1 at its start
    // also shows, the second time, that nothing leaked from the cancelled dialog. A failed ASSERT
    // in here leaves only the lambda, not the test.
    auto edit = [&](TActionListActionConfigForm& iDialog) {
        TRef<IActionList> working = iDialog.WorkingList();
        ASSERT_EQ(working->GetCount(), 1);
        // A copy, not the container's own action.
        EXPECT_NE(working->GetItem(0).Get(), static_cast<IAction*>(inner.Get()));
        working->GetItem(0)->SetTitle("Renamed");
        working->Add(AsItem(NewAction<TAutomationStopAction>()));
    };
    auto cancelled = Dialog<TActionListActionConfigForm>(container);
    edit(*cancelled);
    cancelled->CancelButton()->click();
    EXPECT_EQ(container->GetActionList()->GetXMLUTF8(ofFlat, true), before);
    EXPECT_EQ(inner->GetTitle(), "");

    auto confirmed = Dialog<TActionListActionConfigForm>(container);
    edit(*confirmed);
    confirmed->OkButton()->click();
    TRef<IActionList> list = container->GetActionList();
    ASSERT_EQ(list->GetCount(), 2);
    EXPECT_EQ(list->GetItem(0)->GetTitle(), "Renamed");
    EXPECT_TRUE(Supports<IAction>(list->GetListItem(1)));
    EXPECT_EQ(list->GetItem(1)->GetCaption(), "Stop automation playback");
}

TEST_F(ActionConfigFormsTest, EveryDialogLaysOutWithoutClippingOrOverlap) {
    // Two categories keep the category group visible, so its widgets take part in the layout
    // check; with one category the group would be hidden.
    AddDatabase("{A}", {"Day", "Night"});
    // One class for each different form in the table of the first test, so every one of those
    // forms is laid out once.
    for (const TClassInfo* info :
         {&TAutomationNextAction::ClassInfo, &TComPortAction::ClassInfo, &TExecuteCommandAction::ClassInfo,
          &TPlayFileAction::ClassInfo, &TPlayNetworkFileAction::ClassInfo, &TPlayStreamAction::ClassInfo,
          &TActionListAction::ClassInfo, &TDatabaseLoadPlaylistAction::ClassInfo}) {
        SCOPED_TRACE(info->GetClassName());
        TRef<IInterface> action = info->Create(Instance());
        auto dialog = Dialog(action);
        ASSERT_TRUE(dialog);
        dialog->show();
        // A tab page is shown only while it is current, so each one is selected and the event loop
        // run until idle before its geometry is checked.
        for (int page = 0; page < dialog->Pages()->count(); ++page) {
            dialog->Pages()->setCurrentIndex(page);
            RunGuiUntilIdle();
            EXPECT_EQ(LayoutProblems(*dialog), std::vector<std::string>{});
            SaveScreenshot(*dialog, "action_dialog_" + info->GetClassName() + "_" + std::to_string(page));
        }
    }
}

} // namespace
} // namespace korvandi::test
