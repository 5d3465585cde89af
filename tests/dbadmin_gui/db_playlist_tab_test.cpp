// The playlist tab's commands over a real SQLite library: slots across
// daylight-saving changes, the "Generate" menu and generating from a
// template, the mini scheduler opened from the tab, inserting, exporting,
// and the window's menus and dialog as a user sees them.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "core/base/date_time_format.h"
#include "core/base/xml_document.h"
#include "core/config/configuration.h"
#include "core/object/factory.h"
#include "database/korvandi_db.h"
#include "db_program_fixture.h"
#include "dbadmin/gui/base_db_main_form.h"
#include "dbadmin/gui/db_main_form_variants.h"
#include "dbadmin/gui/db_main_window_class.h"
#include "dbadmin/gui/db_item_tree_view.h"
#include "dbadmin/gui/db_scheduler_form.h"
#include "dbadmin/gui/db_text_playlist_tree_view.h"
#include "gui/item_dialogs.h"
#include "playlist/items/command_playlist_item.h"
#include "support/widget_check.h"

namespace korvandi::test {
namespace {

// Exercises the playlist tab's commands against a small library with two templates, "Hour", which
// can be filled, and "Broken", which refers to an empty folder. Open() saves items and templates
// before the window appears; Assign() then ties templates to weekday and hour by writing to the
// table directly. Message boxes are scripted, while modal dialogs are handled by a callback that
// OnModal() queues before the command that opens them. The mini scheduler works in the background,
// so its tests wait for the run and let the event loop settle before reading the dialog.
constexpr TDateTime kToday = 46370; // Monday, 2026-12-14

constexpr const char* kPlaylistTabLibrary =
    "INSERT INTO playlist_categories (idx, name, groupname, target_duration) VALUES (1, 'News', 'Talk', 600);"
    "INSERT INTO folders (idx, name) VALUES (1, 'Rotation'), (2, 'Empty');";

// Acts on the next modal dialog of class T as soon as its loop runs.
template <class T, class TAnswer> void OnModal(TAnswer iAnswer) {
    QTimer::singleShot(0, [iAnswer] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        // Fails inside the callback only, which then ends without answering. Tests therefore also
        // set a flag in their callback and check it afterwards.
        ASSERT_TRUE(dialog) << "no " << T::staticMetaObject.className();
        iAnswer(*dialog);
    });
}

// Sets TZ for the test's life.
class TScopedTimeZone {
public:
    explicit TScopedTimeZone(const char* iZone) {
        // The old value is copied because the text getenv() points to may change with the setenv()
        // below. An unset variable stays an empty optional, so the destructor can tell it from an
        // empty value.
        if (const char* old = std::getenv("TZ")) fOld = old;
        setenv("TZ", iZone, 1);
        // Makes the C library take over the new zone; changing the variable alone need not reach
        // its time functions.
        tzset();
    }
    ~TScopedTimeZone() {
        if (fOld)
            setenv("TZ", fOld->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> fOld;
};

class DBPlaylistTabTest : public DBProgramFixture {
protected:
    // The window must be gone before the base fixture releases the instance it uses, so it is
    // closed here.
    ~DBPlaylistTabTest() override { CloseForm(); }

    TBaseDBMainForm& Open() {
        ConfigureLite(0, MusicFile("music.db", kPlaylistTabLibrary), "Music");
        fDB = ConnectForDBProgram(Instance());
        EXPECT_NE(fDB, nullptr);
        // Four items with different artists give "Hour", which has two slots, something to choose
        // from.
        for (const char* title : {"A", "B", "C", "D"}) {
            TRef<IPlaylistItem> item = CreateObject<TDummyPlaylistItem>(InstanceRef());
            item->SetTitle(title);
            item->GetArtists()->Add(std::string("Artist ") + title);
            item->SetDuration(200);
            fDB->SavePlaylistItemEx(item, {soAddItem}, 1);
        }
        // Both slots draw on folder 1. "Broken" below asks for folder 2, which is left without
        // items, so generating from it fails at its first slot.
        fHour = Template(R"(<DBTemplateItem Folder="1"/><DBTemplateItem Folder="1"/>)", "Hour");
        fBroken = Template(R"(<DBTemplateItem Folder="2"/>)", "Broken");
        fForm.reset(CreateDBMainForm(fDB, InstanceRef()));
        fForm->show();
        RunGuiUntilIdle();
        return *fForm;
    }
    // Builds a template from its slot elements and returns the ID under which it was stored, which
    // Assign() and GenerateFromTemplate() take.
    int Template(const std::string& iSlots, const std::string& iName) {
        TRef<IDBTemplate> hour = fDB->CreateTemplate();
        hour->LoadFromXML(LoadXMLFromString("<DBTemplate>" + iSlots + "</DBTemplate>")->GetDocumentElement());
        // The XML holds slots only, so the name that menus and log lines show is set separately.
        hour->SetName(iName);
        return fDB->SaveTemplate(0, hour);
    }
    void SQL(const std::string& iSQL) {
        // The bracket lasts to the end of the method and so encloses the statement.
        TUpdateBracket bracket(*fDB);
        fDB->GetConnection()->CreateStatement()->Execute(iSQL);
    }
    // Weekday 1 is Monday, the day of kToday, and the station is fixed at 1. The row goes in
    // behind the window's back, so a menu shows it only after being rebuilt.
    void Assign(int iCategory, int iWeekday, int iHour, int iTemplate) {
        SQL("INSERT INTO template_assignment (station, category, weekday, hour, template) VALUES (1, " +
            std::to_string(iCategory) + ", " + std::to_string(iWeekday) + ", " + std::to_string(iHour) + ", " +
            std::to_string(iTemplate) + ")");
    }
    // Returns at once if no window is open. Otherwise the window goes first and its remaining
    // events run before the database is deactivated.
    void CloseForm() {
        if (!fForm) return;
        fForm->close();
        fForm.reset();
        RunGuiUntilIdle();
        if (fDB) fDB->SetActive(false);
        fDB.Reset();
    }
    std::string Slot() {
        return FormatDateTime("yyyy-mm-dd hh:nn", fForm->Playlist().GetCurrentSlot(), InvariantFormatSettings());
    }
    // Changes the loaded playlist of the category on show without saving it, so the tab counts as
    // modified afterwards.
    void AddToShown(const std::string& iTitle) {
        TRef<TDummyPlaylistItem> item = CreateObject<TDummyPlaylistItem>(InstanceRef());
        item->SetTitle(iTitle);
        fForm->Playlist().GetCategoryPlaylist(fForm->Playlist().GetCurrentCategory())
            ->Add(TRef<IInterface>(static_cast<IPlaylistItem*>(item.Get())));
        RunGuiUntilIdle();
    }
    // The Generate menu's entries after it was rebuilt: "*" before the bold
    // default, "-" for a disabled entry.
    std::vector<std::string> GenerateEntries() {
        fForm->Playlist().RebuildGenerateMenu();
        std::vector<std::string> entries;
        for (QAction* action : fForm->Playlist().GenerateMenu()->actions()) {
            // Separators are left out, so the expected lists below name entries only.
            if (action->isSeparator()) continue;
            std::string text = action->text().toStdString();
            if (action == fForm->Playlist().GenerateMenu()->defaultAction()) {
                EXPECT_TRUE(action->font().bold()) << text;
                text = "*" + text;
            } else {
                EXPECT_FALSE(action->font().bold()) << text;
            }
            // Added after the star, so a disabled default entry would read "-*".
            if (!action->isEnabled()) text = "-" + text;
            entries.push_back(text);
        }
        return entries;
    }

    TRef<IKorvandiDB> fDB;
    std::unique_ptr<TBaseDBMainForm> fForm;
    int fHour = 0;
    int fBroken = 0;
};

// At the default size and when the window is narrowed or widened: the title
// column takes what the other columns leave (never below 100 pixels), every
// other column keeps its width; the hour gets more height than the library on
// the playlist tab; the date picker reads like every other date of the program.
TEST_F(DBPlaylistTabTest, TheWindowSharesItsRoomFairlyAndShowsDatesOneWay) {
    TBaseDBMainForm& form = Open();
    // It opens maximized; the widths below are those of a window of its own size.
    form.showNormal();
    QHeaderView& header = *form.Library().ItemList().header();
    // Sums the current widths of the columns other than the title, so the room left for it can be
    // worked out afresh at each window size.
    const auto others = [&] {
        int width = 0;
        for (int i = 0; i < header.count(); ++i)
            if (i != icTitle) width += header.sectionSize(i);
        return width;
    };
    // Together 820 pixels. At a window width of 640 nothing is left for the title, so it gets its
    // minimum of 100 and the list has to scroll.
    const std::vector<int> kOtherWidths = {50, 60, 300, 100, 70, 120, 120};
    // Comes back to 1000 at the end to show that the widths recover after the window was too
    // narrow.
    for (const int windowWidth : {1000, 1400, 640, 1000}) {
        SCOPED_TRACE(windowWidth);
        form.resize(windowWidth, 700);
        RunGuiUntilIdle();
        std::vector<int> widths;
        for (int i = 0; i < header.count(); ++i)
            if (i != icTitle) widths.push_back(header.sectionSize(i));
        EXPECT_EQ(widths, kOtherWidths);
        const int free = form.Library().ItemList().viewport()->width() - others();
        EXPECT_EQ(header.sectionSize(icTitle), std::max(100, free));
        if (free >= 100) {
            // "Next Scheduled" ends at the right edge: nothing is off-screen.
            EXPECT_EQ(header.sectionViewportPosition(icNextScheduled) + header.sectionSize(icNextScheduled),
                      form.Library().ItemList().viewport()->width());
        }
    }
    SaveScreenshot(form, "db_main_form_library_default");

    form.Tabs().setCurrentIndex(1);
    // The row's height can be measured only once the playlist has a row.
    AddToShown("Row");
    RunGuiUntilIdle();
    const int rowHeight = form.Playlist().PlaylistView().sizeHintForRow(0);
    ASSERT_GT(rowHeight, 0);
    // Integer division, so a row that is cut off at the bottom does not count.
    const int hourRows = form.Playlist().PlaylistView().viewport()->height() / rowHeight;
    EXPECT_GE(hourRows, 14) << form.Playlist().PlaylistView().viewport()->height() << " / " << rowHeight;
    EXPECT_GT(form.Playlist().PlaylistView().height(), form.Library().ItemList().height());
    EXPECT_EQ(LayoutProblems(form), std::vector<std::string>{});
    SaveScreenshot(form, "db_main_form_playlist_default");
    // A height the user chose stays when the tabs change.
    auto* splitter = form.findChild<QSplitter*>("splPlaylist");
    ASSERT_TRUE(splitter);
    const int total = splitter->sizes()[0] + splitter->sizes()[1];
    splitter->setSizes({total - 250, 250});
    // Read back instead of using the requested numbers, because the splitter may adjust them to
    // the minimum sizes of its panes.
    const QList<int> chosen = splitter->sizes();
    form.Tabs().setCurrentIndex(0);
    RunGuiUntilIdle();
    form.Tabs().setCurrentIndex(1);
    RunGuiUntilIdle();
    EXPECT_EQ(splitter->sizes(), chosen);

    auto* date = form.findChild<QDateEdit*>("dtpDate");
    ASSERT_TRUE(date);
    // floor() drops the time of day, 46370.54 becoming 46370, so that just the date is formatted.
    EXPECT_EQ(date->text().toStdString(), FormatDateTime("dddddd", std::floor(form.Playlist().GetCurrentSlot())));
}

TEST_F(DBPlaylistTabTest, PreviousAndNextCrossMidnightExactlyAlsoOnDaylightSavingChanges) {
    // Set before the window opens, so that its date handling runs in a zone that changes its
    // clocks on the dates below.
    TScopedTimeZone zone("Europe/Berlin");
    TBaseDBMainForm& form = Open();
    TScriptedPrompts prompts;
    // Clocks go forward on 2027-03-28 and back on 2027-10-31.
    for (const auto& [year, month, day] : {std::tuple{2027, 3, 28}, std::tuple{2027, 10, 31}, std::tuple{2026, 12, 14}}) {
        const TDateTime midnight = *TryEncodeDateTime(year, month, day);
        ASSERT_TRUE(form.Playlist().GoToSlot(false, midnight));
        form.Playlist().GoToPrevious();
        // day - 1 stays within the month, since none of the three dates is the first.
        EXPECT_EQ(form.Playlist().GetCurrentSlot(), *TryEncodeDateTime(year, month, day - 1, 23));
        form.Playlist().GoToNext();
        EXPECT_EQ(form.Playlist().GetCurrentSlot(), midnight) << "exactly on the day boundary";
        // Through the night hour by hour, as many times as a day has hours.
        for (int hour = 0; hour < 24; ++hour) form.Playlist().GoToNext();
        EXPECT_EQ(form.Playlist().GetCurrentSlot(), midnight + 1);
        for (int hour = 0; hour < 24; ++hour) form.Playlist().GoToPrevious();
        EXPECT_EQ(form.Playlist().GetCurrentSlot(), midnight);
        EXPECT_EQ(form.findChild<QDateEdit*>("dtpDate")->date(), QDate(year, month, day));
        EXPECT_EQ(form.findChild<QComboBox*>("cbHour")->currentIndex(), 0);
    }
    // On this morning the clocks jump from 02:00 to 03:00, so 02:00 does not exist as local time
    // but still has a playlist slot.
    form.Playlist().GoToSlot(false, *TryEncodeDateTime(2027, 3, 28, 1));
    form.Playlist().GoToNext();
    EXPECT_EQ(Slot(), "2027-03-28 02:00") << "the nominal hour the clocks skip is a slot too";
    // Nothing was changed while moving about, so no question about saving may have come up.
    EXPECT_TRUE(prompts.Messages.empty());
}

TEST_F(DBPlaylistTabTest, TheGenerateMenuListsTheTemplatesAndMarksTheAssignedOne) {
    TBaseDBMainForm& form = Open();
    // Monday 13:00 of the master category has "Hour"; the news category "Broken".
    Assign(0, 1, 13, fHour);
    // A different template for the same hour in the other category shows that the mark depends on
    // the category as well as on the time.
    Assign(1, 1, 13, fBroken);
    EXPECT_EQ(Slot(), "2026-12-14 13:00");
    EXPECT_EQ(GenerateEntries(), (std::vector<std::string>{"Mini Scheduler", "Broken", "*Hour"}));
    // Rebuilt each time: the entries do not pile up.
    EXPECT_EQ(GenerateEntries(), (std::vector<std::string>{"Mini Scheduler", "Broken", "*Hour"}));
    form.Playlist().SelectCategory(1);
    EXPECT_EQ(GenerateEntries(), (std::vector<std::string>{"Mini Scheduler", "*Broken", "Hour"}));
    form.Playlist().SelectCategory(0);
    // 14:00 has no assignment, so no entry is marked.
    form.Playlist().GoToNext();
    EXPECT_EQ(GenerateEntries(), (std::vector<std::string>{"Mini Scheduler", "Broken", "Hour"}));
    // Assignments go before the templates they refer to, so none is left pointing at a missing
    // one.
    SQL("DELETE FROM template_assignment");
    SQL("DELETE FROM templates");
    EXPECT_EQ(GenerateEntries(), (std::vector<std::string>{"Mini Scheduler", "-No templates available"}));
}

TEST_F(DBPlaylistTabTest, GeneratingFillsTheShownCategoryUnsavedAfterAskingAboutChanges) {
    TBaseDBMainForm& form = Open();
    TScriptedPrompts prompts;
    form.Playlist().SelectCategory(1);
    AddToShown("Mine");
    // Cancel on the question keeps the change and generates nothing.
    prompts.MessageAnswers = {2};
    form.Playlist().GenerateFromTemplate(fHour);
    ASSERT_EQ(form.Playlist().GetCategoryPlaylist(1)->GetCount(), 1);
    EXPECT_EQ(prompts.Messages.back().Text, "Playlist has been modified. Save it?");
    // No: the change goes, the hour is generated and not yet saved.
    prompts.MessageAnswers = {1};
    form.Playlist().GenerateFromTemplate(fHour);
    RunGuiUntilIdle();
    const TRef<TDatabasePlaylist> playlist = form.Playlist().GetCategoryPlaylist(1);
    EXPECT_EQ(playlist->GetCount(), 2);
    EXPECT_EQ(playlist->GetBaseTime(), kToday + 13 / 24.0);
    EXPECT_TRUE(form.Playlist().IsPlaylistModified());
    // Read from the database, which still has nothing for this hour: generating fills the loaded
    // playlist and leaves saving to the user.
    EXPECT_EQ(fDB->GetPlaylistEx(kToday + 13 / 24.0, 1, 1)->GetCount(), 0);
    // A template the generator cannot fill: its message, the playlist stays.
    prompts.MessageAnswers = {1, 0};
    form.Playlist().GenerateFromTemplate(fBroken);
    EXPECT_EQ(prompts.Messages.back().Text,
              "Cannot find an item for template \"Broken\", slot \"1\": The referenced folder is empty.");
    EXPECT_EQ(playlist->GetCount(), 2);
}

TEST_F(DBPlaylistTabTest, TheMiniSchedulerRunsFromTheTabAndTheTabReloadsAfterwards) {
    TBaseDBMainForm& form = Open();
    TScriptedPrompts prompts;
    // Only 13:00 to 15:00 of this Monday have templates; the third is the one that will stop the
    // second run.
    Assign(0, 1, 13, fHour);
    Assign(0, 1, 14, fHour);
    Assign(0, 1, 15, fBroken);
    ASSERT_TRUE(form.FindCommand("actGenerate")->isEnabled());

    // A change to the shown hour, asked about first.
    AddToShown("Mine");
    // No: "Mine" is dropped, so what the tab shows later can come only from the run.
    prompts.MessageAnswers = {1};

    // A finished run over 13 to 14.
    bool ran = false;
    OnModal<TDBSchedulerForm>([&](TDBSchedulerForm& dialog) {
        ran = true;
        EXPECT_EQ(dialog.windowTitle().toStdString(), "Mini Scheduler");
        EXPECT_TRUE(dialog.CategoryBox()->isVisible());
        EXPECT_EQ(dialog.CategoryBox()->currentIndex(), 0);
        EXPECT_TRUE(dialog.CheckedHours().all()) << "the default is every hour";
        EXPECT_EQ(dialog.FirstDay(), kToday);
        // The first day drags the last along, and back.
        dialog.Tomorrow();
        EXPECT_EQ(dialog.LastDay(), kToday + 1);
        dialog.SetLastDay(kToday);
        EXPECT_EQ(dialog.FirstDay(), kToday);
        dialog.NextMonday();
        EXPECT_EQ(dialog.FirstDay(), kToday + 7) << "a Monday's next Monday is a week ahead";
        dialog.OneWeek();
        // The last day is included: a week from kToday + 7 ends six days later, at kToday + 13.
        EXPECT_EQ(dialog.LastDay(), kToday + 13);
        // Sets the range back to a single day, so that the run below covers just this Monday.
        dialog.Today();
        dialog.OneDay();
        EXPECT_EQ(dialog.LastDay(), kToday);
        THourSet hours;
        hours.set(13).set(14);
        dialog.SetCheckedHours(hours);
        dialog.GoClick();
        EXPECT_EQ(dialog.GoButton()->text().toStdString(), "Cancel");
        EXPECT_FALSE(dialog.CloseButton()->isEnabled());
        EXPECT_FALSE(dialog.DayAndHourPanel()->isEnabled());
        // Waits for the run to end; the events still pending after it are then handled before the
        // log and buttons are read.
        dialog.WaitForRun();
        RunGuiUntilIdle();
        EXPECT_FALSE(dialog.IsRunning());
        EXPECT_EQ(dialog.LogLines(), (std::vector<std::string>{
                                         "Processing " + FormatDateTime("ddddd t", kToday + 13 / 24.0) +
                                             " with template \"Hour\"",
                                         "Processing " + FormatDateTime("ddddd t", kToday + 14 / 24.0) +
                                             " with template \"Hour\"",
                                         "Finished."}));
        // The bar counts the hours of the day and not just the two that were checked: one day
        // makes 24.
        EXPECT_EQ(dialog.Progress()->value(), 24);
        EXPECT_EQ(dialog.Progress()->maximum(), 24);
        EXPECT_EQ(dialog.GoButton()->text().toStdString(), "Go!");
        EXPECT_TRUE(dialog.CloseButton()->isEnabled());
        EXPECT_EQ(dialog.PreviewPlaylist()->GetCount(), 0);
        EXPECT_EQ(LayoutProblems(dialog), std::vector<std::string>{});
        SaveScreenshot(dialog, "db_scheduler_form");
        dialog.CloseButton()->click();
    });
    // The face of "Generate" opens it.
    form.FindCommand("actGenerate")->trigger();
    EXPECT_TRUE(ran);
    RunGuiUntilIdle();
    // The tab shows what the run stored.
    EXPECT_EQ(form.Playlist().GetCategoryPlaylist(0)->GetCount(), 2);
    EXPECT_FALSE(form.Playlist().IsPlaylistModified());
    // The checked hours are stored per database and written as a range, so 13 and 14 become
    // "13-14".
    EXPECT_EQ(fInstance->GetConfig()->ReadString("preferences", "DBScheduler " + fDB->GetUniqueID(), "Hours", ""),
              "13-14");

    // A run the generator stops at 15:00: its message is shown, 16:00 is not reached.
    ran = false;
    OnModal<TDBSchedulerForm>([&](TDBSchedulerForm& dialog) {
        ran = true;
        // One bit per hour: bits 13 and 14 are set, which are the hours the first run left behind.
        EXPECT_EQ(dialog.CheckedHours().to_ulong(), (1ul << 13) | (1ul << 14)) << "as left last time";
        THourSet hours;
        hours.set(15).set(16);
        dialog.SetCheckedHours(hours);
        prompts.MessageAnswers = {0};
        dialog.GoClick();
        dialog.WaitForRun();
        RunGuiUntilIdle();
        EXPECT_EQ(dialog.LogLines(), (std::vector<std::string>{
                                         "Processing " + FormatDateTime("ddddd t", kToday + 15 / 24.0) +
                                             " with template \"Broken\"",
                                         "Cannot find an item for template \"Broken\", slot \"1\": The referenced "
                                         "folder is empty.",
                                         "Canceled."}));
        // A stopped run leaves the bar at 0, unlike the finished run above, which left it at 24.
        EXPECT_EQ(dialog.Progress()->value(), 0);
        dialog.CloseButton()->click();
    });
    form.Playlist().RunMiniScheduler();
    EXPECT_TRUE(ran);
    // Checked with ASSERT because back() on an empty list is undefined.
    ASSERT_FALSE(prompts.Messages.empty());
    EXPECT_EQ(prompts.Messages.back().Text,
              "Cannot find an item for template \"Broken\", slot \"1\": The referenced folder is empty.");

    // No hour checked: nothing runs.
    OnModal<TDBSchedulerForm>([&](TDBSchedulerForm& dialog) {
        dialog.SetCheckedHours(THourSet());
        prompts.MessageAnswers = {0};
        dialog.GoClick();
        EXPECT_FALSE(dialog.IsRunning());
        EXPECT_EQ(prompts.Messages.back().Text, "Please select at least one hour.");
        // The refusal leaves the dialog open, so it still has to be closed for RunMiniScheduler()
        // to return.
        dialog.CloseButton()->click();
    });
    form.Playlist().RunMiniScheduler();
}

TEST_F(DBPlaylistTabTest, TheMiniSchedulerStaysOpenWhileItRunsAndItsCancelStopsAfterTheSlot) {
    TBaseDBMainForm& form = Open();
    TScriptedPrompts prompts;
    Assign(0, 1, 0, fHour);
    Assign(0, 1, 1, fHour);
    bool ran = false;
    OnModal<TDBSchedulerForm>([&](TDBSchedulerForm& dialog) {
        ran = true;
        THourSet hours;
        hours.set(0).set(1);
        dialog.SetCheckedHours(hours);
        // Held on the database's lock, the run cannot finish its first slot.
        fDB->BeginUpdate();
        dialog.GoClick();
        dialog.close();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // sendEvent() delivers the key press before it returns, so the dialog's state can be
        // checked immediately.
        QCoreApplication::sendEvent(&dialog, &escape);
        EXPECT_TRUE(dialog.isVisible()) << "neither the close box nor Escape ends a run";
        EXPECT_TRUE(dialog.IsRunning());
        // During a run the same button means Cancel, so this second click asks the run to stop.
        dialog.GoClick();
        // Must come before WaitForRun(): the run waits for this lock, and waiting for the run
        // while holding it would never end.
        fDB->EndUpdate();
        dialog.WaitForRun();
        RunGuiUntilIdle();
        EXPECT_FALSE(dialog.IsRunning());
        // The slot already begun, 00:00, is logged; the one at 01:00 is not started although it
        // was checked and has a template.
        EXPECT_EQ(dialog.LogLines(), (std::vector<std::string>{"Processing " + FormatDateTime("ddddd t", kToday) +
                                                                   " with template \"Hour\"",
                                                               "Canceled."}));
        EXPECT_EQ(dialog.GoButton()->text().toStdString(), "Go!");
        dialog.CloseButton()->click();
    });
    form.Playlist().RunMiniScheduler();
    EXPECT_TRUE(ran);
}

TEST_F(DBPlaylistTabTest, InsertPutsTheEditedItemAtTheInsertPositionOnlyOnOK) {
    TBaseDBMainForm& form = Open();
    // Also guards the calls to first() below, which need a non-empty list.
    ASSERT_FALSE(form.Playlist().InsertMenu()->actions().isEmpty()) << "the insertable item classes";
    bool accept = false;
    TItemDialogHooks hooks;
    // Takes the place of the item's dialog. The title is set even when false, meaning Cancel, is
    // returned, so a cancelled item that was inserted anyway would show up.
    hooks.Execute = [&](QWidget*, const TRef<IInstanceData>&, const TRef<IPlaylistItem>& iItem) {
        iItem->SetTitle("Inserted");
        return accept;
    };
    TItemDialogHooks previous = InstallItemDialogs(hooks);
    form.Playlist().InsertMenu()->actions().first()->trigger();
    EXPECT_EQ(form.Playlist().GetCategoryPlaylist(0)->GetCount(), 0) << "Cancel inserts nothing";
    accept = true;
    form.Playlist().InsertMenu()->actions().first()->trigger();
    RunGuiUntilIdle();
    // The hook refers to locals of this test, so the earlier hooks go back before it ends. No
    // ASSERT stands between installing and restoring that could skip this line.
    InstallItemDialogs(std::move(previous));
    ASSERT_EQ(form.Playlist().GetCategoryPlaylist(0)->GetCount(), 1);
    EXPECT_EQ(form.Playlist().GetCategoryPlaylist(0)->GetItem(0)->GetTitle(), "Inserted");
    EXPECT_TRUE(form.Playlist().IsPlaylistModified());
}

TEST_F(DBPlaylistTabTest, ExportProposesTheSlotAsFileNameAndTheMenusLookRight) {
    TBaseDBMainForm& form = Open();
    TScriptedPrompts prompts;
    AddToShown("Exported");
    prompts.SaveAnswers = {fData.Path() + "hour.kvp"};
    form.FindCommand("actExport")->trigger();
    ASSERT_EQ(prompts.FileRequests.size(), 1u);
    EXPECT_EQ(prompts.FileRequests[0].Title, "Save playlist");
    // Only the last part of the path is compared; the proposed name is made of the slot's date and
    // hour.
    EXPECT_EQ(std::filesystem::path(prompts.FileRequests[0].FileName).filename().string(), "2026-12-14-13");
    EXPECT_TRUE(std::filesystem::exists(fData.Path() + "hour.kvp"));

    // Imported into the next hour's news, it takes that hour as its base time.
    form.Playlist().SelectCategory(1);
    // No: "Exported" is not saved, so from here on it exists only in the exported file.
    prompts.MessageAnswers = {1};
    form.Playlist().GoToNext();
    // Between two commands the window is back in its event loop: the loaded
    // playlists' update states have answered before the import changes one.
    RunGuiUntilIdle();
    prompts.OpenAnswers = {{fData.Path() + "hour.kvp"}};
    form.Playlist().ImportSinglePlaylist();
    RunGuiUntilIdle();
    ASSERT_EQ(form.Playlist().GetCategoryPlaylist(1)->GetCount(), 1);
    EXPECT_EQ(form.Playlist().GetCategoryPlaylist(1)->GetItem(0)->GetTitle(), "Exported");
    EXPECT_EQ(Slot(), "2026-12-14 14:00");
    // The file was exported from the 13:00 slot, so keeping its old base time would show up as a
    // difference of one hour.
    EXPECT_EQ(form.Playlist().GetCategoryPlaylist(1)->GetBaseTime(), form.Playlist().GetCurrentSlot());
    EXPECT_TRUE(form.Playlist().IsPlaylistModified());
    EXPECT_EQ(prompts.FileRequests.back().Title, "Import Playlist");
    // The imported item counts as a change too; No drops it on the way back to 13:00.
    prompts.MessageAnswers = {1};
    form.Playlist().GoToPrevious();
    form.Playlist().SelectCategory(0);

    // The import menu: its three entries, a divider and the group "Talk".
    std::vector<std::string> imports;
    for (QAction* action : form.Playlist().ImportMenu()->actions())
        imports.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    // "Talk" is the group name of the "News" category in the library, so the import menu takes
    // such entries from the database.
    EXPECT_EQ(imports, (std::vector<std::string>{"Single Playlist...", "Multiple Playlists...",
                                                 "Playlist Contents...", "-", "Talk"}));
    std::vector<std::string> exports;
    for (QAction* action : form.Playlist().ExportMenu()->actions()) exports.push_back(action->text().toStdString());
    EXPECT_EQ(exports, (std::vector<std::string>{"This Playlist...", "Multiple Playlists..."}));

    form.Tabs().setCurrentIndex(1);
    form.resize(1100, 720);
    RunGuiUntilIdle();
    EXPECT_EQ(LayoutProblems(form), std::vector<std::string>{});
    SaveScreenshot(form, "db_playlist_tab");
    // Gives the shown hour an assigned template, so the picture of the Generate menu includes a
    // marked entry.
    Assign(0, 1, 13, fHour);
    for (QMenu* menu : {form.Playlist().GenerateMenu(), form.Playlist().ImportMenu(), form.Playlist().InsertMenu()}) {
        // popup() returns at once, where exec() would block until the menu closes, so the picture
        // can be taken while it is open.
        menu->popup(form.mapToGlobal(QPoint(300, 80)));
        RunGuiUntilIdle();
        // The object name keeps the three pictures in separate files.
        SaveScreenshot(*menu, "db_playlist_tab_" + menu->objectName().toStdString());
        menu->hide();
    }
}

} // namespace
} // namespace korvandi::test
