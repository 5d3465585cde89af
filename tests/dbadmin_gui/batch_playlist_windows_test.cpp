// The batch playlist windows on a real SQLite music database: the import's
// opening, generating and save loop with cancel, the export's checks, day
// buttons and files, and the contents import's file choice and preview.

#include <gtest/gtest.h>

#include <filesystem>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>

#include "core/base/date_time_format.h"
#include "core/base/errors.h"
#include "core/config/configuration.h"
#include "core/instance/database_list.h"
#include "core/object/factory.h"
#include "database/music_db_fixture.h"
#include "dbadmin/configured_music_db.h"
#include "dbadmin/gui/db_batch_playlist_export_form.h"
#include "dbadmin/gui/db_batch_playlist_import_form.h"
#include "dbadmin/gui/db_playlist_import_preview_form.h"
#include "dbadmin/gui/db_playlist_import_select_files_form.h"
#include "dbadmin/gui/dbadmin_windows.h"
#include "dbadmin/gui/db_text_playlist_tree_view.h"
#include "dbadmin/gui/select_items_form.h"
#include "playlist/items/command_playlist_item.h"
#include "support/gui_idle.h"
#include "support/scripted_prompts.h"
#include "support/widget_check.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// The encoder's result is dereferenced unchecked, so callers must pass a real calendar date and
// hour. Leaving out the hour gives midnight: At(2026, 12, 14) is the start of that day.
TDateTime At(int iYear, int iMonth, int iDay, int iHour = 0) {
    return *TryEncodeDateTime(iYear, iMonth, iDay, iHour);
}

// Must be called before the click that opens the dialog, since that click blocks until the dialog
// closes. The zero timer fires inside the dialog's own event loop, where iAnswer finds it active.
// iAnswer has to close the dialog, or the click never returns. It is captured by copy because the
// timer fires after this function has returned.
template <class T, class TAnswer> void OnModal(TAnswer iAnswer) {
    QTimer::singleShot(0, [iAnswer] {
        // The cast yields null both when no modal window is open and when it is one of another
        // type, so the one check covers both. A failed ASSERT leaves just this lambda, not the
        // test that queued it.
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog) << "no " << T::staticMetaObject.className();
        iAnswer(*dialog);
    });
}

// Each test starts with an active music database that the instance also lists, so a form can be
// given the database directly and the instance beside it. Tests change and inspect the database
// file through Run and Query, and steer message boxes, file choosers and progress through
// fPrompts.
class BatchPlaylistWindowsTest : public ConfiguredMusicDBFixture {
protected:
    BatchPlaylistWindowsTest() {
        ConnectConfigured();
        // The cast to IDatabase settles which base of the database object the IInterface reference
        // is taken from.
        fInstance->GetDatabases()->Add(TRef<IInterface>(static_cast<IDatabase*>(fDatabase.Get())));
        fDatabase->SetActiveSync();
    }
    // No event loop runs once a test body has ended, so widgets waiting on deleteLater would stay
    // alive. Sending the deferred deletes here destroys them while the fixture's members still
    // exist.
    ~BatchPlaylistWindowsTest() override {
        fInstance->GetDatabases()->Clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Works on the database file by its name and not through fDatabase, so rows can be set up or
    // read without relying on the methods under test.
    void Run(const std::string& iSQL) { RunSQLite(fDatabase->GetFilename(), iSQL); }
    std::string Query(const std::string& iSQL) { return QuerySQLite(fDatabase->GetFilename(), iSQL); }
    // Builds a temporary playlist with one dummy item per title. The titles are what the tests
    // later use to tell which playlist a view shows; the duration is the same for all items.
    TRef<IPlaylist> Playlist(const std::vector<std::string>& iTitles) {
        TRef<IPlaylist> playlist = fInstance->GetFactory()->CreateTemporaryPlaylist();
        for (const std::string& title : iTitles) {
            TRef<IPlaylistItem> item = CreateObject<TDummyPlaylistItem>(fInstance);
            item->SetTitle(title);
            item->SetDuration(180);
            playlist->Add(TRef<IInterface>(item));
        }
        return playlist;
    }
    std::string Preference(const std::string& iSection, const std::string& iKey) {
        return fInstance->GetConfig()->ReadString("preferences", iSection, iKey, "<none>");
    }
    // The window has to be shown and the event queue drained first, because Qt settles the layout
    // while handling events. The screenshot is taken before the check, so a picture exists even
    // when layout problems are reported.
    void Look(QWidget& iWindow, const std::string& iName) {
        iWindow.show();
        RunGuiUntilIdle();
        SaveScreenshot(iWindow, iName);
        EXPECT_EQ(LayoutProblems(iWindow), std::vector<std::string>()) << iName;
    }

    // Opens the form on the slot 2026-12-14 06:00, which the expected output hours count from. The
    // form has no parent, so the caller must take ownership, as the tests do with TFormPtr.
    TDBBatchPlaylistImportForm* NewImport(std::vector<TRef<IPlaylist>> iInputs, int iCategory = 0) {
        return new TDBBatchPlaylistImportForm(nullptr, iCategory, At(2026, 12, 14, 6), std::move(iInputs),
                                              TRef<IKorvandiDB>(fDatabase.Get()), fInstance);
    }

    // Answers are queued before the click that asks for them, and the questions asked are recorded
    // in Messages. A message answer is the index of the button pressed, 0 being the first.
    TScriptedPrompts fPrompts;
};

// The refusal is an EMessage thrown to the caller. The failure line after the call is reached just
// when nothing was thrown, and the last check proves that no dialog was left open on the way.
TEST_F(BatchPlaylistWindowsTest, ImportWithoutPlaylistsIsRefusedBeforeAnythingShows) {
    try {
        ExecuteBatchPlaylistImport(nullptr, TRef<IKorvandiDB>(fDatabase.Get()), fInstance, 0, At(2026, 12, 14, 6), {});
        ADD_FAILURE() << "an empty list was accepted";
    } catch (const EMessage& e) {
        EXPECT_STREQ(e.what(), "No playlists.");
    }
    EXPECT_FALSE(QApplication::activeModalWidget());
}

TEST_F(BatchPlaylistWindowsTest, ImportOpensOnTheSlotWithTheStoredRuleAndStepsThroughItsInputs) {
    // The stored rule must be in the configuration before the form is created, as the form shows
    // it from the start.
    fInstance->GetConfig()->WriteString("preferences", "PlaylistImport", "Split", "Title");
    fInstance->GetConfig()->WriteString("preferences", "PlaylistImport", "SplitText", "news");
    Run("INSERT INTO playlist_categories (idx, name, target_duration) VALUES (1, 'Ads', 600)");
    // Category index 7 is passed although the list ends at 1: the master playlist and the inserted
    // Ads. The form is expected to hold the index at 1 and not to select nothing.
    TFormPtr<TDBBatchPlaylistImportForm> form(NewImport({Playlist({"a", "News 1"}), Playlist({"b"})}, 7));
    EXPECT_EQ(form->windowTitle(), "Playlist Import");
    EXPECT_EQ(form->LoadedLabel()->text(), "2 playlists have been loaded");
    EXPECT_EQ(form->InputCombo()->count(), 2);
    EXPECT_EQ(form->InputCombo()->itemText(1), "Playlist 2");
    // The first input has two items and the second has one, so the item count alone shows which of
    // them is in the view.
    EXPECT_EQ(form->InputView()->GetList()->GetCount(), 2);
    EXPECT_FALSE(form->InputPreviousButton()->isEnabled());
    EXPECT_TRUE(form->InputNextButton()->isEnabled());
    form->InputNextButton()->click();
    EXPECT_EQ(form->InputView()->GetList()->GetCount(), 1);
    EXPECT_TRUE(form->InputPreviousButton()->isEnabled());
    EXPECT_FALSE(form->InputNextButton()->isEnabled());

    EXPECT_EQ(form->FirstDayEdit()->date(), QDate(2026, 12, 14));
    EXPECT_EQ(form->HourCombo()->count(), 24);
    EXPECT_EQ(form->HourCombo()->currentIndex(), 6);
    // Two categories: the choice shows, the passed index held within the list.
    EXPECT_TRUE(form->CategoryCombo()->isVisibleTo(form.get()));
    EXPECT_EQ(form->CategoryCombo()->currentIndex(), 1);
    EXPECT_EQ(form->SplitCombo()->currentText(), "Title");
    EXPECT_EQ(form->TextEdit()->text(), "news");
    // The form has not been shown yet, so isVisible would be false for all its children.
    // isVisibleTo tells whether the field would appear once the form does.
    EXPECT_TRUE(form->TextEdit()->isVisibleTo(form.get()));
    EXPECT_FALSE(form->DurationEdit()->isVisibleTo(form.get()));
    EXPECT_FALSE(form->OkButton()->isEnabled());
    // The enum value is used as the combo index, so the entries must stand in the order of
    // TSplitType. No duration was stored beforehand, hence the one hour expected below.
    form->SplitCombo()->setCurrentIndex(static_cast<int>(TSplitType::stDuration));
    EXPECT_TRUE(form->DurationEdit()->isVisibleTo(form.get()));
    EXPECT_EQ(form->DurationEdit()->time(), QTime(1, 0));
    EXPECT_FALSE(form->TextEdit()->isVisibleTo(form.get()));
    Look(*form, "batch_playlist_import");
}

TEST_F(BatchPlaylistWindowsTest, GenerateRefusesATitleRuleWithoutTextAndListsItsOutputs) {
    TFormPtr<TDBBatchPlaylistImportForm> form(NewImport({Playlist({"a"}), Playlist({"b"}), Playlist({"c"})}));
    // Without rows in playlist_categories there is nothing to choose between, so the category
    // choice is hidden.
    EXPECT_FALSE(form->CategoryCombo()->isVisibleTo(form.get()));
    form->SplitCombo()->setCurrentIndex(static_cast<int>(TSplitType::stExactTitle));
    form->TextEdit()->clear();
    // One answer for the one message expected. After the refusal there are still no outputs, and
    // OK stays disabled because there is nothing to save.
    fPrompts.MessageAnswers = {0};
    form->GenerateButton()->click();
    ASSERT_EQ(fPrompts.Messages.size(), 1u);
    EXPECT_EQ(fPrompts.Messages[0].Text, "Please enter some text to be used for splitting.");
    EXPECT_TRUE(form->Outputs().empty());
    EXPECT_FALSE(form->OkButton()->isEnabled());

    // With no splitting each input becomes one output, so three playlists go in and three come
    // out.
    form->SplitCombo()->setCurrentIndex(static_cast<int>(TSplitType::stNone));
    form->GenerateButton()->click();
    EXPECT_EQ(form->GeneratedLabel()->text(), "3 playlists have been generated");
    ASSERT_EQ(form->OutputCombo()->count(), 3);
    // Outputs are named after consecutive hours from the chosen slot: the third, index 2, starts
    // at 06:00 plus two hours, which is 08:00.
    EXPECT_EQ(form->OutputCombo()->itemText(2).toStdString(), FormatDateTime("dddddd t", At(2026, 12, 14, 8)));
    EXPECT_EQ(form->OutputCombo()->currentIndex(), 0);
    // A successful run turns to the second page, where the outputs are, and selects the first of
    // them.
    EXPECT_EQ(form->Pages()->currentIndex(), 1);
    EXPECT_EQ(form->OutputView()->GetList()->GetCount(), 1);
    EXPECT_FALSE(form->OutputPreviousButton()->isEnabled());
    form->OutputNextButton()->click();
    // Two steps lead from index 0 to index 2, the last of three, where the next button must be
    // disabled.
    form->OutputNextButton()->click();
    EXPECT_EQ(Supports<IPlaylist>(form->OutputView()->GetList())->GetItem(0)->GetTitle(), "c");
    EXPECT_FALSE(form->OutputNextButton()->isEnabled());
    EXPECT_TRUE(form->OkButton()->isEnabled());
    Look(*form, "batch_playlist_import_generated");
}

TEST_F(BatchPlaylistWindowsTest, CancellingTheSaveKeepsTheDialogOpenWithTheHoursSavedSoFar) {
    TFormPtr<TDBBatchPlaylistImportForm> form(NewImport({Playlist({"a"}), Playlist({"b"}), Playlist({"c"})}));
    form->SplitCombo()->setCurrentIndex(static_cast<int>(TSplitType::stNone));
    form->GenerateButton()->click();
    form->show();

    // The progress reports a cancel after one step, so of the three playlists just the first is
    // saved.
    fPrompts.CancelAfterSteps = 1;
    form->OkButton()->click();
    EXPECT_EQ(fPrompts.Progress->Title, "Saving playlists...");
    EXPECT_EQ(fPrompts.Progress->Max, 3);
    EXPECT_TRUE(form->isVisible());
    // DISTINCT counts hours and not rows, as a slot may hold several rows in the table.
    EXPECT_EQ(Query("SELECT COUNT(DISTINCT slot) FROM playlist"), "1");
    // The choices were remembered before saving.
    EXPECT_EQ(Preference("PlaylistImport", "Split"), "None");
    // The duration is stored even though the rule in force is None and does not use it.
    EXPECT_EQ(Preference("PlaylistImport", "SplitDuration"), "01:00:00");

    // A value of -1 lets the save run through. The second OK covers all three hours again, and the
    // hour saved before the cancel must not get in its way.
    fPrompts.CancelAfterSteps = -1;
    form->OkButton()->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Accepted);
    // Characters 12 to 16 of a slot such as "2026-12-14 06:00:00" are the hour and minute,
    // "06:00". The inner query removes duplicates and sorts, so the joined text has a fixed order.
    EXPECT_EQ(Query("SELECT group_concat(substr(slot, 12, 5), ',') FROM (SELECT DISTINCT slot FROM playlist ORDER BY slot)"),
              "06:00,07:00,08:00");
}

TEST_F(BatchPlaylistWindowsTest, TheProgramSavesAndExportsOnAWorkerBehindItsProgressWindow) {
    TFormPtr<TDBBatchPlaylistImportForm> form(NewImport({Playlist({"a"}), Playlist({"b"})}));
    form->SplitCombo()->setCurrentIndex(static_cast<int>(TSplitType::stNone));
    form->GenerateButton()->click();
    form->show();
    // The program's own prompts: the save runs on a worker thread.
    SetModalPrompts(nullptr);
    // The export below reads what this click saves, so the click must not return before the worker
    // has finished.
    form->OkButton()->click();
    TFormPtr<TDBBatchPlaylistExportForm> exportForm(new TDBBatchPlaylistExportForm(
        nullptr, 0, At(2026, 12, 14), TRef<IKorvandiDB>(fDatabase.Get()), fInstance));
    const std::string folder = fData.Path() + "out";
    std::filesystem::create_directory(folder);
    exportForm->OutputFolderEdit()->setText(QString::fromStdString(folder));
    // All hours start checked, so they are cleared first to leave hour 7 alone. That is the slot
    // of the second playlist: the import began at 06:00 and put "b" one hour later.
    exportForm->NoneButton()->click();
    exportForm->HourBox(7)->setChecked(true);
    exportForm->ExportButton()->click();
    // The scripted prompts are put back before anything is checked. An ASSERT placed between the
    // two SetModalPrompts calls could leave the test with the program's prompts still in force.
    SetModalPrompts(&fPrompts);

    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(Query("SELECT COUNT(DISTINCT slot) FROM playlist"), "2");
    EXPECT_EQ(exportForm->result(), QDialog::Accepted);
    EXPECT_TRUE(std::filesystem::exists(folder + "/2026-12-14-07" + exportForm->FileFormats()[0].Extension));
}

TEST_F(BatchPlaylistWindowsTest, ExportRefusesMissingChoicesInOrderThenWritesTheCheckedHours) {
    // Only 06:00 gets a playlist. Hour 7 stays empty, which later shows that a checked hour is
    // written even without one.
    fDatabase->SavePlaylist(At(2026, 12, 14, 6), 0, Playlist({"six"}));
    // The form takes the day from the time it is given but not the hour: 15:00 still leaves hours
    // 0 and 23 checked.
    TFormPtr<TDBBatchPlaylistExportForm> form(new TDBBatchPlaylistExportForm(
        nullptr, 0, At(2026, 12, 14, 15), TRef<IKorvandiDB>(fDatabase.Get()), fInstance));
    EXPECT_EQ(form->windowTitle(), "Export Playlists");
    EXPECT_EQ(form->FirstDayEdit()->date(), QDate(2026, 12, 14));
    EXPECT_EQ(form->LastDayEdit()->date(), QDate(2026, 12, 14));
    EXPECT_TRUE(form->HourBox(0)->isChecked() && form->HourBox(23)->isChecked());
    EXPECT_EQ(form->FilenameFormatEdit()->text(), "%Y-%M-%D-%h");
    // Matched by the start of its text, as the position in the list is not fixed here. findText
    // returns -1 when nothing matches, which the ASSERT stops before the index is used. The same
    // index is expected in the preferences at the end.
    const int kvp = form->FileFormatCombo()->findText("Korvandi single playlist", Qt::MatchStartsWith);
    ASSERT_GE(kvp, 0) << form->FileFormatCombo()->itemText(0).toStdString();
    form->FileFormatCombo()->setCurrentIndex(kvp);
    Look(*form, "batch_playlist_export");

    // Folder, filename format and hours are all missing now. Each of the following clicks comes
    // after one of them has been supplied, so the three messages reveal the order in which the
    // form checks them.
    form->FilenameFormatEdit()->clear();
    form->NoneButton()->click();
    fPrompts.MessageAnswers = {0, 0, 0};
    form->ExportButton()->click();
    const std::string folder = fData.Path() + "out";
    std::filesystem::create_directory(folder);
    form->OutputFolderEdit()->setText(QString::fromStdString(folder));
    form->ExportButton()->click();
    form->FilenameFormatEdit()->setText("%Y-%M-%D-%h");
    form->ExportButton()->click();
    ASSERT_EQ(fPrompts.Messages.size(), 3u);
    EXPECT_EQ(fPrompts.Messages[0].Text, "Please choose an output folder.");
    EXPECT_EQ(fPrompts.Messages[1].Text, "Please enter a filename format.");
    EXPECT_EQ(fPrompts.Messages[2].Text, "Please select at least one hour.");
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    // A refused export must not store its choices. The section name carries the database's unique
    // ID, so each database has its own export preferences.
    EXPECT_EQ(Preference("DBPlaylistExport " + fDatabase->GetUniqueID(), "OutputFolder"), "<none>");

    form->HourBox(6)->setChecked(true);
    form->HourBox(7)->setChecked(true);
    form->show();
    form->ExportButton()->click();
    EXPECT_EQ(fPrompts.Progress->Title, "Export Playlists");
    // The progress counts the 24 hours of the one-day range, not the two that are checked, while
    // Items lists just the files written.
    EXPECT_EQ(fPrompts.Progress->Max, 24);
    EXPECT_EQ(fPrompts.Progress->Items,
              (std::vector<std::string>{folder + "/2026-12-14-06.kvp", folder + "/2026-12-14-07.kvp"}));
    EXPECT_TRUE(std::filesystem::exists(folder + "/2026-12-14-06.kvp"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/2026-12-14-07.kvp"));
    EXPECT_EQ(form->result(), QDialog::Accepted);
    const std::string section = "DBPlaylistExport " + fDatabase->GetUniqueID();
    // Neighbouring hours are stored as a range: 6 and 7 become "6-7".
    EXPECT_EQ(Preference(section, "Hours"), "6-7");
    EXPECT_EQ(Preference(section, "OutputFolder"), folder);
    EXPECT_EQ(Preference(section, "FileFormat"), std::to_string(kvp));
}

TEST_F(BatchPlaylistWindowsTest, ExportDayButtonsMoveTheRangeAsTheMiniSchedulerDoes) {
    // The fixture's clock stands on Saturday 2026-12-12.
    TFormPtr<TDBBatchPlaylistExportForm> form(new TDBBatchPlaylistExportForm(
        nullptr, 0, At(2026, 12, 1, 15), TRef<IKorvandiDB>(fDatabase.Get()), fInstance));
    // The day buttons are reached by object name, which makes these names part of what the form
    // must keep. A wrong name gives null and a crash, not a failed check.
    auto click = [&](const char* iName) { form->findChild<QPushButton*>(iName)->click(); };
    // The range starts as 1 December alone. Today moves the first day to the 12th, past the last
    // day, so the last day has to follow.
    click("btToday");
    EXPECT_EQ(form->FirstDayEdit()->date(), QDate(2026, 12, 12));
    EXPECT_EQ(form->LastDayEdit()->date(), QDate(2026, 12, 12)); // moved along, not before the first
    // A week includes its first day: the 12th plus six days is the 18th.
    click("btOneWeek");
    EXPECT_EQ(form->LastDayEdit()->date(), QDate(2026, 12, 18));
    click("btTomorrow");
    EXPECT_EQ(form->FirstDayEdit()->date(), QDate(2026, 12, 13));
    EXPECT_EQ(form->LastDayEdit()->date(), QDate(2026, 12, 18)); // still after it: stays
    // Counted from the clock's Saturday the 12th, the next Monday is the 14th.
    click("btNextMonday");
    EXPECT_EQ(form->FirstDayEdit()->date(), QDate(2026, 12, 14));
    click("btOneDay");
    EXPECT_EQ(form->LastDayEdit()->date(), QDate(2026, 12, 14));
    // Moving the last day before the first moves nothing else; the export says so.
    form->LastDayEdit()->setDate(QDate(2026, 12, 10));
    EXPECT_EQ(form->FirstDayEdit()->date(), QDate(2026, 12, 14));
    // A missing folder is refused too, so it is filled in here. The filename format and the hours
    // keep their defaults, which leaves the reversed days as the reason for the message.
    form->OutputFolderEdit()->setText(QString::fromStdString(fData.Path()));
    fPrompts.MessageAnswers = {0};
    form->ExportButton()->click();
    ASSERT_EQ(fPrompts.Messages.size(), 1u);
    EXPECT_EQ(fPrompts.Messages[0].Text, kLastDayBeforeFirstText);
}

TEST_F(BatchPlaylistWindowsTest, ContentsImportChoosesFilesAndTheFilterBehindTheChosenLine) {
    TFormPtr<TDBPlaylistImportSelectFilesForm> form(new TDBPlaylistImportSelectFilesForm(nullptr, fInstance));
    EXPECT_EQ(form->windowTitle(), "Import Playlist Contents");
    EXPECT_FALSE(form->OkButton()->isEnabled());
    const std::string first = fData.File("a.csv"), second = fData.File("b.csv");
    // The outer list holds one answer per chooser call, and this single answer names two files.
    fPrompts.OpenAnswers = {{first, second}};
    fPrompts.FilterAnswers = {2};
    form->SelectButton()->click();
    ASSERT_EQ(fPrompts.FileRequests.size(), 1u);
    EXPECT_TRUE(fPrompts.FileRequests[0].MultiSelect);
    // One "description|pattern" line per file filter of each import filter.
    EXPECT_EQ(std::count(fPrompts.FileRequests[0].Filter.begin(), fPrompts.FileRequests[0].Filter.end(), '|'), 3);
    EXPECT_EQ(form->FileList()->count(), 2);
    EXPECT_FALSE(form->FileFormatLabel()->text().isEmpty());
    EXPECT_TRUE(form->OkButton()->isEnabled());
    EXPECT_EQ(form->Files()->GetItem(1), second);
    // An importer can be created only once a filter is known, so this checks that the line picked
    // in the chooser led to one.
    EXPECT_TRUE(form->CreateImporter());
    Look(*form, "playlist_import_select_files");
}

TEST_F(BatchPlaylistWindowsTest, PreviewShowsEachSlotOnceAndThePlaylistOfTheChosenSlotAndTab) {
    Run("INSERT INTO playlist_categories (idx, name, target_duration) VALUES (1, 'Ads', 600), (2, 'News', 600)");
    std::vector<TRef<IPlaylist>> imported;
    // Three playlists in two slots: 06:00 has tags 0 and 1, 07:00 has tag 1 alone. The slot list
    // must therefore show two rows, and one combination of slot and tag stays empty.
    for (auto [hour, tag, title] : std::vector<std::tuple<int, int, std::string>>{
             {6, 0, "six music"}, {6, 1, "six ads"}, {7, 1, "seven ads"}}) {
        TRef<IPlaylist> playlist = Playlist({title});
        playlist->SetBaseTime(At(2026, 12, 14, hour));
        playlist->SetTag(tag);
        imported.push_back(playlist);
    }
    TFormPtr<TDBPlaylistImportPreviewForm> form(
        new TDBPlaylistImportPreviewForm(nullptr, imported, TRef<IKorvandiDB>(fDatabase.Get()), fInstance));
    // Given out of order on purpose, to show that the tabs are sorted by category.
    form->SetSelectedCategories({2, 0});
    EXPECT_EQ(form->windowTitle(), "Import Playlist Contents - Preview");
    ASSERT_EQ(form->SlotList()->count(), 2);
    EXPECT_EQ(form->SlotList()->item(1)->text().toStdString(), FormatDateTime("ddddd t", At(2026, 12, 14, 7)));
    ASSERT_EQ(form->CategoryTabs()->count(), 2);
    EXPECT_EQ(form->CategoryTabs()->tabText(0), "Master Playlist"); // category order, not the order given
    EXPECT_EQ(form->CategoryTabs()->tabText(1), "News");
    EXPECT_EQ(form->ShownPlaylist()->GetItem(0)->GetTitle(), "six music");
    // The tag is matched with the position of the tab and not with the category number: the second
    // tab is News, category 2, yet it shows the playlist tagged 1.
    form->CategoryTabs()->setCurrentIndex(1);
    EXPECT_EQ(form->ShownPlaylist()->GetItem(0)->GetTitle(), "six ads");
    form->SlotList()->setCurrentRow(1);
    EXPECT_EQ(form->ShownPlaylist()->GetItem(0)->GetTitle(), "seven ads");
    // Nothing was imported for 07:00 with tag 0, so both the shown playlist and the view's list
    // must be null and not keep "seven ads".
    form->CategoryTabs()->setCurrentIndex(0);
    EXPECT_FALSE(form->ShownPlaylist());
    EXPECT_FALSE(form->View()->GetList());
    Look(*form, "playlist_import_preview");

    // Queued before the click below, which blocks while the selection dialog is open. The rows
    // follow the category numbers 0 to 2, so the selection {2, 0} appears as rows 0 and 2 checked.
    OnModal<TSelectItemsForm>([](TSelectItemsForm& iDialog) {
        EXPECT_EQ(iDialog.windowTitle(), "Select Items");
        ASSERT_EQ(iDialog.Count(), 3);
        EXPECT_TRUE(iDialog.Checked(0));
        EXPECT_FALSE(iDialog.Checked(1));
        EXPECT_TRUE(iDialog.Checked(2));
        iDialog.SetChecked(0, false);
        iDialog.SetChecked(1, true);
        iDialog.OkButton()->click();
    });
    form->SelectCategoriesButton()->click();
    // Unchecking row 0 and checking row 1 turns {0, 2} into {1, 2}, and the tabs are rebuilt to
    // match.
    EXPECT_EQ(form->SelectedCategories(), (std::vector<int>{1, 2}));
    ASSERT_EQ(form->CategoryTabs()->count(), 2);
    EXPECT_EQ(form->CategoryTabs()->tabText(0), "Ads");
}

} // namespace
