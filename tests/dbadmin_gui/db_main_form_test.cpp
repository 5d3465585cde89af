// The database program's main window over a real SQLite library: the frame
// (caption, station menu, preferences, status bar), the item list fed by the
// search, and the playlist tab's slots, categories, changes and saving.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "core/base/date_time_format.h"
#include "core/object/factory.h"
#include "db_program_fixture.h"
#include "dbadmin/gui/base_db_main_form.h"
#include "dbadmin/gui/db_item_tree_view.h"
#include "dbadmin/gui/db_main_form_variants.h"
#include "dbadmin/gui/db_main_window_class.h"
#include "dbadmin/gui/db_text_playlist_tree_view.h"
#include "playlist/items/command_playlist_item.h"
#include "support/widget_check.h"

namespace korvandi::test {
namespace {

// Drives the main window as a user would and compares what it shows with what the database and the
// configuration hold. Open() builds a library from this SQL, connects, stores a playlist for 13:00
// and creates the window, in that order, so the window finds the hour already filled. The tests
// then act through commands, tabs and key presses, let the event loop settle with
// RunGuiUntilIdle(), and read the results back through the small helpers. CloseForm() takes the
// window down before the database it works on.
constexpr const char* kMainFormLibrary =
    "INSERT INTO playlist_categories (idx, name, groupname, target_duration) VALUES (1, 'News', 'Talk', 600);"
    "INSERT INTO items (idx, externalid, title, artists, type, duration, color, xmltype) VALUES "
    "(1, 'E1', 'Song 10', 'Band', 'Music', 185, '#FFCC00', 'Dummy'),"
    "(2, NULL, 'Song 2', 'Artist', 'Jingle', 12, NULL, 'Dummy'),"
    "(3, 'E3', 'Other', 'Various', 'Music', 61, NULL, 'Dummy');";

class DBMainFormTest : public DBProgramFixture {
protected:
    // Closes the window here because the base fixture, which owns the instance the window uses, is
    // destroyed after this destructor.
    ~DBMainFormTest() override { CloseForm(); }

    // The returned reference is valid until CloseForm(). SQL passed in replaces the default
    // library, so a test that needs both appends its own statements to kMainFormLibrary.
    TBaseDBMainForm& Open(const std::string& iSQL = kMainFormLibrary) {
        ConfigureLite(0, MusicFile("music.db", iSQL), "Music");
        fDB = ConnectForDBProgram(Instance());
        // EXPECT and not ASSERT, since the ASSERT macros work only in functions that return void.
        EXPECT_NE(fDB, nullptr);
        // 13:00 today holds two items of the master category.
        StoreHour(*fInstance->GetFactory(), 46370 + 13.0 / 24, 0, {"First", "Second"});
        fForm.reset(CreateDBMainForm(fDB, InstanceRef()));
        fForm->show();
        RunGuiUntilIdle();
        return *fForm;
    }
    // Writes straight to the database, past the window. Called while the window is open, it acts
    // like another workstation: the window keeps the playlist it has loaded until it loads the
    // slot again.
    void StoreHour(IFactory& iFactory, TDateTime iSlot, int iCategory,
                   const std::vector<std::string>& iTitles) {
        TRef<IPlaylist> list = iFactory.CreatePlaylist();
        for (const std::string& title : iTitles) {
            TRef<TDummyPlaylistItem> item = CreateObject<TDummyPlaylistItem>(InstanceRef());
            item->SetTitle(title);
            // The cast first selects the IPlaylistItem side of the object, and the interface
            // reference is then made from that.
            list->Add(TRef<IInterface>(static_cast<IPlaylistItem*>(item.Get())));
        }
        fDB->SavePlaylist(iSlot, iCategory, list);
    }
    void CloseForm() {
        // Makes a second call harmless: a test may close the window itself and the destructor
        // still calls this again.
        if (!fForm) return;
        fForm->close();
        fForm.reset();
        // Lets events left over from closing run while the database is still connected; only then
        // is it deactivated and released.
        RunGuiUntilIdle();
        if (fDB) fDB->SetActive(false);
        fDB.Reset();
    }
    // Reads the playlist held by the window, so unsaved changes are included. What is stored has
    // to be read through fDB instead.
    std::vector<std::string> Titles(int iCategory) {
        std::vector<std::string> titles;
        const TRef<TDatabasePlaylist> list = fForm->Playlist().GetCategoryPlaylist(iCategory);
        for (int i = 0; i < list->GetCount(); ++i)
            titles.push_back(list->GetItem(i)->GetTitle());
        return titles;
    }
    // In this format "nn" stands for minutes, because "mm" is the month. The invariant settings
    // keep the text independent of the machine's locale.
    std::string Slot() {
        return FormatDateTime("yyyy-mm-dd hh:nn", fForm->Playlist().GetCurrentSlot(), InvariantFormatSettings());
    }
    // Walks the model's rows in order, so the result shows the current sorting as well as the
    // search result.
    std::vector<std::string> ListedTitles() {
        std::vector<std::string> titles;
        TDBItemTreeView& list = fForm->Library().ItemList();
        for (int row = 0; row < list.Model().rowCount(); ++row)
            titles.push_back(list.Model().index(row, icTitle).data().toString().toStdString());
        return titles;
    }

    TRef<IKorvandiDB> fDB;
    std::unique_ptr<TBaseDBMainForm> fForm;
};

TEST_F(DBMainFormTest, OpensOnTheCurrentHourWithItsFrame) {
    TBaseDBMainForm& form = Open();
    // The connection is a local SQLite file, and for that CreateDBMainForm has to pick the lite
    // variant.
    EXPECT_NE(dynamic_cast<TLiteDBMainForm*>(&form), nullptr);
    EXPECT_EQ(form.windowTitle().toStdString(), "KorvandiDB - Music");
    // One station: no station menu.
    EXPECT_FALSE(form.StationMenuAction()->isVisible());
    EXPECT_EQ(form.Tabs().count(), 2);
    // The library SQL adds one category; the second tab is the master category, which has index 0.
    EXPECT_EQ(form.Tabs().currentIndex(), 0);
    // The master category and "News": one tab each.
    EXPECT_EQ(form.Playlist().GetCategoryCount(), 2);
    EXPECT_EQ(form.Playlist().CategoryTabs().count(), 2);
    EXPECT_EQ(form.Playlist().CategoryTabs().tabText(1).toStdString(), "News");
    EXPECT_EQ(Slot(), "2026-12-14 13:00");
    EXPECT_EQ(Titles(0), (std::vector<std::string>{"First", "Second"}));
    EXPECT_FALSE(form.Playlist().IsPlaylistModified());
    // Waiting for hard fixed times is on by default, first-column colours too.
    EXPECT_EQ(form.GetFixedTimeWait(), kWaitForHardFixedTime);
    EXPECT_EQ(form.Playlist().GetCategoryPlaylist(1)->GetFixedTimeWait(), kWaitForHardFixedTime);
    EXPECT_EQ(form.Library().ItemList().GetColorMode(), sicFirstColumn);
    // No search has run yet, so the list is empty although the library holds three items.
    EXPECT_EQ(form.StatusLabel().text().toStdString(), "0 items");
    // Lite user: playlist editable.
    EXPECT_FALSE(form.Playlist().PlaylistView().GetReadOnly());
    EXPECT_EQ(form.FindCommand("actAbout")->text().toStdString(), "About...");
    EXPECT_NE(form.FindCommand("actManageTemplates"), nullptr);
    EXPECT_NE(form.FindCommand("actTemplateAssignments"), nullptr);
    EXPECT_NE(form.FindCommand("actConfiguration"), nullptr);
    // Nothing pre-listened: the bar rests.
    EXPECT_FALSE(form.PrelistenBar().IsPlaying());
    EXPECT_EQ(form.findChild<QLabel*>("lblPFLTime")->text().toStdString(), "---");
    EXPECT_FALSE(form.findChild<QWidget*>("btnPFLStop")->isEnabled());
    EXPECT_FALSE(form.findChild<QWidget*>("tbPFLPosition")->isEnabled());
}

TEST_F(DBMainFormTest, TheSearchBoxFillsTheItemListSortedNaturallyByTitle) {
    TBaseDBMainForm& form = Open();
    // "song" matches "Song 10" and "Song 2" but not "Other", whatever the case of the letters.
    form.Library().SearchBox().setText("song");
    QTest::keyClick(&form.Library().SearchBox(), Qt::Key_Return);
    RunGuiUntilIdle();
    // Natural order compares the digits as numbers, 2 before 10; a plain text comparison would put
    // "Song 10" first.
    EXPECT_EQ(ListedTitles(), (std::vector<std::string>{"Song 2", "Song 10"}));
    EXPECT_EQ(form.StatusLabel().text().toStdString(), "2 items");
    // A click on the title header reverses, one on the duration sorts by it.
    TDBItemTreeView& list = form.Library().ItemList();
    // Emitting the header's signal stands in for a mouse click, so the test does not depend on
    // where the column is drawn.
    emit list.header()->sectionClicked(icTitle);
    EXPECT_EQ(ListedTitles(), (std::vector<std::string>{"Song 10", "Song 2"}));
    emit list.header()->sectionClicked(icDuration);
    // Sorted by duration, the jingle of 12 seconds comes before the song of 185.
    EXPECT_EQ(ListedTitles(), (std::vector<std::string>{"Song 2", "Song 10"}));
    // Selecting shows the selected count and duration.
    list.selectionModel()->select(list.Model().index(0, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Select without Clear adds this row to the first, so both are selected.
    list.selectionModel()->select(list.Model().index(1, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    RunGuiUntilIdle();
    // 185 + 12 = 197 seconds, which is 3 minutes and 17 seconds.
    EXPECT_EQ(form.StatusLabel().text().toStdString(), "2 items selected, 00:03:17");
    // The IDs follow the order of the rows, not of the database: "Song 2" has idx 2 and stands
    // first.
    EXPECT_EQ(list.GetSelectedIDs(), (std::vector<int>{2, 1}));
    const TRef<IPlaylist> dragged = Supports<IPlaylist>(list.GetDragData(IPlaylist::IID));
    ASSERT_NE(dragged, nullptr);
    ASSERT_EQ(dragged->GetCount(), 2);
    EXPECT_EQ(dragged->GetItem(1)->GetTitle(), "Song 10");
    // The list can hand over its selection as a playlist; asking for an interface it does not
    // offer raises an error instead of returning null.
    EXPECT_THROW(list.GetDragData(IDatabase::IID), EMessage);
    // An empty search text changes nothing.
    form.Library().Search("");
    EXPECT_EQ(list.Model().rowCount(), 2);
}

TEST_F(DBMainFormTest, SlotsMoveAcrossMidnightAndChangesAreAskedAboutAndSavedOnlyWhereMade) {
    TBaseDBMainForm& form = Open();
    TScriptedPrompts prompts;
    // Day number 46370 is 2026-12-14, and the fraction is the time of day, so 13.0 / 24 adds 13
    // hours.
    const TDateTime today = 46370;
    ASSERT_TRUE(form.Playlist().GoToSlot(false, today));
    EXPECT_EQ(Slot(), "2026-12-14 00:00");
    form.Playlist().GoToPrevious();
    EXPECT_EQ(Slot(), "2026-12-13 23:00");
    form.Playlist().GoToNext();
    // Compared without a tolerance: 1/24 has no exact binary form, so a slot reached by plain
    // adding could miss the whole number 46370 by a rounding error.
    EXPECT_EQ(form.Playlist().GetCurrentSlot(), today) << "exactly on the day boundary";
    form.Playlist().GoToSlot(false, today + 13.0 / 24);
    RunGuiUntilIdle();
    EXPECT_FALSE(form.Playlist().IsPlaylistModified());

    // A change to the news playlist; Cancel keeps the slot and the change.
    TRef<TDummyPlaylistItem> item = CreateObject<TDummyPlaylistItem>(InstanceRef());
    item->SetTitle("Headlines");
    form.Playlist().GetCategoryPlaylist(1)->Add(TRef<IInterface>(static_cast<IPlaylistItem*>(item.Get())));
    RunGuiUntilIdle();
    EXPECT_TRUE(form.Playlist().IsPlaylistModified());
    EXPECT_TRUE(form.FindCommand("actSave")->isEnabled());
    // Answers are indexes into the buttons Yes, No, Cancel, so 2 is Cancel; further down, 0 is
    // Yes.
    prompts.MessageAnswers = {2};
    form.Playlist().GoToNext();
    EXPECT_EQ(Slot(), "2026-12-14 13:00");
    EXPECT_EQ(Titles(1), std::vector<std::string>{"Headlines"});
    ASSERT_EQ(prompts.Messages.size(), 1u);
    EXPECT_EQ(prompts.Messages[0].Text, "Playlist has been modified. Save it?");
    EXPECT_EQ(prompts.Messages[0].Buttons, (std::vector<std::string>{"Yes", "No", "Cancel"}));

    // Meanwhile the master hour is stored anew elsewhere: saving the news
    // category leaves it as it is.
    StoreHour(*fInstance->GetFactory(), today + 13.0 / 24, 0, {"Generated"});
    prompts.MessageAnswers = {0};
    form.Playlist().GoToNext();
    EXPECT_EQ(Slot(), "2026-12-14 14:00");
    // Leaving the slot and coming back loads it anew, so the titles below come from the database
    // and not from the window's earlier copy.
    form.Playlist().GoToPrevious();
    RunGuiUntilIdle();
    EXPECT_EQ(Titles(0), std::vector<std::string>{"Generated"});
    EXPECT_EQ(Titles(1), std::vector<std::string>{"Headlines"});
    EXPECT_FALSE(form.Playlist().IsPlaylistModified());
    EXPECT_FALSE(form.FindCommand("actSave")->isEnabled());

    // Clear empties the shown category until it is saved.
    form.Playlist().SelectCategory(1);
    form.Playlist().ClearPlaylist();
    RunGuiUntilIdle();
    EXPECT_EQ(Titles(1), std::vector<std::string>{});
    EXPECT_TRUE(form.Playlist().IsPlaylistModified());
    form.Playlist().SavePlaylists();
    EXPECT_FALSE(form.Playlist().IsPlaylistModified());
    // Asks the database itself, which shows that saving an emptied category stores the empty
    // playlist and removes "Headlines".
    EXPECT_EQ(fDB->GetPlaylistEx(today + 13.0 / 24, 1, 1)->GetCount(), 0);
}

TEST_F(DBMainFormTest, TwoStationsShowTheStationMenuAndSwitchTheShownPlaylists) {
    // The added station gets number 2, next to the "Default" station the library already has.
    TBaseDBMainForm& form = Open(std::string(kMainFormLibrary) + "INSERT INTO stations (name) VALUES ('Second');");
    EXPECT_EQ(form.windowTitle().toStdString(), "KorvandiDB - Music - Default");
    EXPECT_TRUE(form.StationMenuAction()->isVisible());
    const QList<QAction*> stations = form.StationMenu()->actions();
    ASSERT_EQ(stations.size(), 2);
    EXPECT_TRUE(stations[0]->isChecked());
    stations[1]->trigger();
    RunGuiUntilIdle();
    EXPECT_EQ(fDB->GetStation(), 2u);
    EXPECT_EQ(form.windowTitle().toStdString(), "KorvandiDB - Music - Second");
    EXPECT_TRUE(stations[1]->isChecked());
    EXPECT_FALSE(stations[0]->isChecked());
    // Open() stored its hour for the first station, so the same slot is empty here.
    EXPECT_EQ(Titles(0), std::vector<std::string>{});
}

TEST_F(DBMainFormTest, PreferencesAreKeptPerConnectionAndTheWindowLooksRight) {
    {
        TBaseDBMainForm& form = Open();
        form.SetItemColorMode(sicRow);
        form.SetFixedTimeWait(kWaitForSoftFixedTime);
        // The setting has to reach playlists that are already loaded, not just those loaded later.
        EXPECT_EQ(form.Playlist().GetCategoryPlaylist(0)->GetFixedTimeWait(), kWaitForSoftFixedTime);
        form.Tabs().setCurrentIndex(1);
        form.Library().SearchBox().setText("o");
        QTest::keyClick(&form.Library().SearchBox(), Qt::Key_Return);
        form.resize(1100, 720);
        RunGuiUntilIdle();
        EXPECT_EQ(LayoutProblems(form), std::vector<std::string>{});
        EXPECT_TRUE(form.Playlist().CategoryTabs().isVisible());
        // The sizes streamed here are printed only if the check fails.
        EXPECT_GT(form.Playlist().CategoryTabs().height(), 10)
            << form.Playlist().CategoryTabs().sizeHint().height() << " "
            << form.Playlist().CategoryTabs().minimumSizeHint().height() << " " << form.Playlist().CategoryTabs().count() << " "
            << form.Playlist().CategoryTabs().geometry().y();
        SaveScreenshot(form, "db_main_form_playlist");
        form.Tabs().setCurrentIndex(0);
        RunGuiUntilIdle();
        SaveScreenshot(form, "db_main_form_library");
        // Copied before CloseForm(), which destroys the window and leaves the reference dangling.
        const std::string section = form.GetPreferencesSection();
        CloseForm();
        // Read after the window has closed, so the values checked are those it leaves behind for
        // the next start.
        IConfiguration& config = *fInstance->GetConfig();
        EXPECT_EQ(section, "DBMain KorvandiDB:" + std::string(kProgramDatabaseID));
        EXPECT_EQ(config.ReadString("preferences", section, "ShowItemColors", ""), "Row");
        // One setting is kept as two switches: waiting for soft fixed times turns "hard" off and
        // "soft" on.
        EXPECT_EQ(config.ReadString("preferences", section, "FixedTimeHardWait", ""), "off");
        EXPECT_EQ(config.ReadString("preferences", section, "FixedTimeSoftWait", ""), "on");
        EXPECT_NE(config.ReadString("preferences", section, "LibraryColumnWidths", ""), "");
        EXPECT_NE(config.ReadString("position", "DBMain", "Width", ""), "");
    }
    // CloseForm() released the database, so a new connection is made. The configuration is
    // unchanged, and the new window has to find its settings under the same section.
    fDB = ConnectForDBProgram(Instance());
    fForm.reset(CreateDBMainForm(fDB, InstanceRef()));
    EXPECT_EQ(fForm->Library().ItemList().GetColorMode(), sicRow);
    EXPECT_EQ(fForm->GetFixedTimeWait(), kWaitForSoftFixedTime);
}

} // namespace
} // namespace korvandi::test
