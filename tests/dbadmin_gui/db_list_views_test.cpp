// The database program's list views over a real SQLite library: the item
// list's refresh and item updates, its colours, the storage list and the
// drop-down fillers.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>

#include "core/base/strings_adapter.h"
#include "core/object/factory.h"
#include "db_program_fixture.h"
#include "dbadmin/db_browser_nodes.h"
#include "dbadmin/gui/db_combo_fillers.h"
#include "dbadmin/gui/db_item_tree_view.h"
#include "dbadmin/gui/db_main_window_class.h"
#include "dbadmin/gui/db_storage_tree_view.h"
#include "gui/date_edits.h"
#include "gui/list_tree_view.h"
#include "support/widget_check.h"

namespace korvandi::test {
namespace {

// The tests lean on the differences between these rows. Items 1 and 3 are in folder 1 while item 2
// is in none, just item 1 has a colour, and the storage ids run against the natural order of their
// names ("Music 9" has id 2). A changed row can break expected values in several tests below.
constexpr const char* kItems =
    "INSERT INTO folders (idx, parent, name) VALUES (1, NULL, 'Rock');"
    "INSERT INTO items (idx, externalid, title, artists, type, duration, color, xmltype) VALUES "
    "(1, 'E1', 'Alpha', 'Band', 'Music', 185, '#FF0000', 'Dummy'),"
    "(2, NULL, 'Beta', 'Artist', 'Jingle', 12, NULL, 'Dummy'),"
    "(3, 'E3', 'Gamma', 'Various', 'Music', 61, NULL, 'Dummy');"
    "INSERT INTO item_folders (item, folder) VALUES (1, 1), (3, 1);"
    "INSERT INTO storages (idx, name, description, defaultLocation) VALUES "
    "(1, 'Music 10', 'Songs', '/music/'), (2, 'Music 9', 'Jingles', '/jingles/');"
    "INSERT INTO item_filenames (item, storage, filename) VALUES (1, 1, 'a.mp3'), (2, 1, 'b.mp3'), (3, 2, "
    "'c.mp3');";

class DBListViewsTest : public DBProgramFixture {
protected:
    DBListViewsTest() {
        // The library has to be created and configured before the connect on the next line, which
        // opens what was set up here.
        ConfigureLite(0, MusicFile("music.db", kItems), "Music");
        fDB = ConnectForDBProgram(Instance());
    }
    ~DBListViewsTest() override {
        // Connecting may have left no database, hence the check. The list views are locals of the
        // test bodies, so they are already gone when the connection is closed here.
        if (fDB) fDB->SetActive(false);
    }
    // The statement is prepared inside a read section but handed out after it ends, so callers get
    // a statement that has not been run yet.
    TRef<ISQLPreparedStatement> Prepare(const std::string& iSQL) {
        fDB->BeginRead();
        TRef<ISQLPreparedStatement> statement = fDB->GetConnection()->PrepareStatement(iSQL);
        fDB->EndRead();
        return statement;
    }
    // The item query of a folder, as the browser runs it.
    TRef<ISQLPreparedStatement> FolderQuery() {
        // There is no ORDER BY: the order the tests expect has to come from the list itself. The
        // two trailing NULLs keep the column count and positions the same as in the other item
        // query of this file.
        return Prepare(
            "SELECT i.idx, i.externalid, i.title, i.artists, i.type, i.duration, i.color, NULL, NULL "
            "FROM items i JOIN item_folders f ON f.item=i.idx WHERE f.folder=1");
    }
    // Reads through the model by display row, so a comparison with the result checks the sort
    // order as well as the contents.
    static std::vector<std::string> Titles(TDBItemTreeView& iList) {
        std::vector<std::string> titles;
        for (int row = 0; row < iList.Model().rowCount(); ++row)
            titles.push_back(iList.Model().index(row, icTitle).data().toString().toStdString());
        return titles;
    }
    // Sets the current index and replaces the selection with the whole row in one call, so focus
    // and selection start out on the same item.
    void Select(TDBItemTreeView& iList, int iRow) {
        iList.selectionModel()->setCurrentIndex(
            iList.Model().index(iRow, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    TRef<IKorvandiDB> fDB;
};

TEST_F(DBListViewsTest, ARefreshKeepsTheSelectedAndFocusedItemWhereverItMoved) {
    TDBItemTreeView list(nullptr, fDB, InstanceRef());
    int changes = 0;
    // Installed before the first query so that loading it counts as a change too; the refresh must
    // then add exactly one more.
    list.SetOnChange([&changes] { ++changes; });
    list.SetQuery(FolderQuery());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Titles(list), (std::vector<std::string>{"Alpha", "Gamma"}));
    Select(list, 1);
    // Another item joins the folder and sorts before the selected one.
    TRef<ISQLConnection> sql = SQLConnect("zdbc:sqlite-3:" + fData.Path() + "music.db");
    // Written through a separate connection, past the list and its database object, so Refresh has
    // to fetch the new row from the file.
    sql->CreateStatement()->Execute("INSERT INTO item_folders (item, folder) VALUES (2, 1)");
    list.Refresh();
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(Titles(list), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    // Gamma (id 3) was selected at row 1 and now stands at row 2. A list that remembered the row
    // number instead of the id would report Beta, id 2.
    EXPECT_EQ(list.GetSelectedIDs(), std::vector<int>{3});
    EXPECT_EQ(list.GetRowID(list.FocusedDisplayRow()), 3);
}

// The browser's folders, the item list's titles and the program's other
// list views put the same names in one order: digit runs by value, letters
// compared upper-cased, so "_" and "[" come after the letters.
TEST_F(DBListViewsTest, TheTreeTheItemListAndTheListViewsShareOneOrder) {
    // "disc 2" precedes "Disc 10" because 2 is less than 10 and case is ignored. "x01" and "x1"
    // have equal digit values, so all three orderings must break that tie the same way.
    const std::vector<std::string> expected{"Ads",    "disc 2", "Disc 10",  "News",     "x01",
                                            "x1",     "Zebra",  "[Archive]", "_Jingles", "Ärzte"};
    std::vector<std::string> names = expected;
    // Stored back to front, so that neither insertion order nor ascending ids can give the
    // expected result by accident: "Ärzte" gets id 200 and "Ads" id 209.
    std::reverse(names.begin(), names.end());
    TRef<ISQLConnection> sql = SQLConnect("zdbc:sqlite-3:" + fData.Path() + "music.db");
    for (size_t i = 0; i < names.size(); ++i) {
        // Ids from 200 up stay clear of the seeded rows and let the item query below pick out just
        // these items.
        const int id = 200 + static_cast<int>(i);
        TRef<ISQLPreparedStatement> folder =
            sql->PrepareStatement("INSERT INTO folders (idx, parent, name) VALUES (?, NULL, ?)");
        folder->SetInt(1, id);
        folder->SetString(2, names[i]);
        folder->ExecuteUpdate();
        TRef<ISQLPreparedStatement> item = sql->PrepareStatement(
            "INSERT INTO items (idx, title, artists, type, duration, xmltype) VALUES (?, ?, '', 'Music', 1, 'Dummy')");
        item->SetInt(1, id);
        item->SetString(2, names[i]);
        item->ExecuteUpdate();
    }

    std::vector<std::string> tree;
    // The seeded folder "Rock" is left out because it is not among the expected names.
    for (const TDBBrowserNodeData& node : ReadBrowserChildren(*fDB, {bnFolderRoot, 0, "Folders", true}))
        if (node.Kind == bnFolder && node.Text != "Rock") tree.push_back(node.Text);
    EXPECT_EQ(tree, expected);

    TDBItemTreeView list(nullptr, fDB, InstanceRef());
    list.SetQuery(Prepare("SELECT i.idx, i.externalid, i.title, i.artists, i.type, i.duration, i.color, NULL, NULL "
                          "FROM items i WHERE i.idx >= 200"));
    EXPECT_EQ(Titles(list), expected);

    std::vector<std::string> views = names;
    // The sort is stable and its input is reversed, so names that compare equal would keep the
    // wrong order. "x1" stands before "x01" in the input, and the check passes only if the
    // comparison tells them apart.
    std::stable_sort(views.begin(), views.end(), [](const std::string& iA, const std::string& iB) {
        return NaturalCompareText(QString::fromStdString(iA), QString::fromStdString(iB), false) < 0;
    });
    EXPECT_EQ(views, expected);
}

TEST_F(DBListViewsTest, AnEditedItemUpdatesItsRowOrLeavesTheNodeItNoLongerBelongsTo) {
    TDBItemTreeView list(nullptr, fDB, InstanceRef());
    // The question mark takes the item's id; a returned row means the item still belongs to the
    // folder. UpdateItem depends on this to choose between changing a row and removing it.
    list.SetMembershipCheck(Prepare("SELECT item FROM item_folders WHERE folder=1 AND item=?"));
    list.SetQuery(FolderQuery());
    TRef<IPlaylistItem> alpha = fDB->CreatePlaylistItem("1");
    alpha->SetTitle("Zulu");
    alpha->SetColored(false);
    list.UpdateItem(alpha);
    EXPECT_EQ(Titles(list), (std::vector<std::string>{"Gamma", "Zulu"}));
    // CellBackground takes a cache row, not a display row, hence the translation. Item 1 is seeded
    // with a colour, so an invalid background shows that SetColored(false) reached the list.
    EXPECT_FALSE(list.CellBackground(list.Model().CacheRow(1), 0).isValid());
    // Out of the folder: the row goes.
    TRef<ISQLConnection> sql = SQLConnect("zdbc:sqlite-3:" + fData.Path() + "music.db");
    sql->CreateStatement()->Execute("DELETE FROM item_folders WHERE item=3");
    list.UpdateItem(fDB->CreatePlaylistItem("3"));
    EXPECT_EQ(Titles(list), std::vector<std::string>{"Zulu"});
    // Sorting again keeps it out.
    list.SetSort(icTitle, false);
    EXPECT_EQ(Titles(list), std::vector<std::string>{"Zulu"});
    // A new item joins the list, focused and selected.
    TRef<IPlaylistItem> beta = fDB->CreatePlaylistItem("2");
    // Item 2 has no entry in folder 1, yet it is expected to appear: adding does not turn an item
    // away as updating does.
    list.AddItem(beta);
    // This matches the descending title sort set above; ascending order would put Beta first.
    EXPECT_EQ(Titles(list), (std::vector<std::string>{"Zulu", "Beta"}));
    EXPECT_EQ(list.GetSelectedIDs(), std::vector<int>{2});
    // An item whose database id is no number changes nothing.
    TRef<IPlaylistItem> foreign = fDB->CreatePlaylistItem("1");
    // The object is made from item 1, which is on show as Zulu, so a list that still matched it
    // could alter or drop that row.
    foreign->SetDatabaseID("x1");
    list.UpdateItem(foreign);
    EXPECT_EQ(Titles(list), (std::vector<std::string>{"Zulu", "Beta"}));
}

TEST_F(DBListViewsTest, ItemColoursFollowTheColourMode) {
    TDBItemTreeView list(nullptr, fDB, InstanceRef());
    list.SetQuery(FolderQuery());
    const int alpha = list.Model().CacheRow(0), gamma = list.Model().CacheRow(1);
    const struct {
        TShowItemColors Mode;
        // Whether the coloured item has a background in column 0 and in the artist column, in that
        // order.
        bool First, Other;
    } cases[] = {{sicRow, true, true}, {sicFirstColumn, true, false}, {sicOff, false, false}};
    for (const auto& c : cases) {
        list.SetColorMode(c.Mode);
        EXPECT_EQ(list.CellBackground(alpha, 0).isValid(), c.First) << c.Mode;
        EXPECT_EQ(list.CellBackground(alpha, icArtist).isValid(), c.Other) << c.Mode;
        EXPECT_FALSE(list.CellBackground(gamma, 0).isValid()) << "no colour, no background";
    }
    // The loop ends with colours off, so the mode is switched back before the actual colour is
    // read.
    list.SetColorMode(sicRow);
    EXPECT_EQ(list.CellBackground(alpha, icTitle).value<QColor>(), QColor(255, 0, 0));
}

TEST_F(DBListViewsTest, TheStorageListCountsItsFilesAndSortsNaturally) {
    TDBStorageTreeView storages(nullptr, fDB, InstanceRef());
    // An assertion that ends the test, since the checks below read both rows.
    ASSERT_EQ(storages.Model().rowCount(), 2);
    const auto row = [&storages](int iRow) {
        std::vector<std::string> cells;
        for (int column = 0; column < scCount; ++column)
            cells.push_back(storages.Model().index(iRow, column).data().toString().toStdString());
        return cells;
    };
    // Plain text order would put "Music 10" first, as "1" sorts before "9". The last column counts
    // files: c.mp3 alone here, a.mp3 and b.mp3 in the other storage.
    EXPECT_EQ(row(0), (std::vector<std::string>{"Music 9", "Jingles", "/jingles/", "1"}));
    EXPECT_EQ(row(1), (std::vector<std::string>{"Music 10", "Songs", "/music/", "2"}));
    EXPECT_EQ(storages.GetRowID(0), 2);
    // Passing false sorts descending, so the storage with two files moves to the top.
    storages.SetSort(scItems, false);
    EXPECT_EQ(storages.GetRowID(0), 1);
    storages.resize(560, 200);
    storages.show();
    SaveScreenshot(storages, "db_storage_list");
}

TEST(DBComboFillers, FoldersIndentAndTheIndexIsHeldWithinTheEntries) {
    TStringList folders;
    TRef<IStrings> list = TStringsAdapter::Create(folders);
    // The number before "=" becomes the entry's data and the rest its text; the object value gives
    // the depth of the indent.
    list->AddObject("4=Rock", 0);
    list->AddObject("7=Classic", 1);
    list->AddObject("0=Unsorted", 0);
    QComboBox box;
    // The last argument is a folder id, not a position: 7 is found at index 1.
    FillFolderComboBox(*list, box, 7);
    ASSERT_EQ(box.count(), 3);
    EXPECT_EQ(box.currentIndex(), 1);
    EXPECT_EQ(box.itemData(1).toInt(), 7);
    EXPECT_TRUE(box.itemText(1).endsWith("Classic"));
    // Swaps the 4 letters of "Rock" for the 7 of "Classic" to get the length at equal indent. If
    // "Rock" has no indent that is 7, so the deeper entry must be longer than 7.
    EXPECT_GT(box.itemText(1).size(), box.itemText(0).size() - 4 + 7);
    QComboBox none;
    // An id that is not in the list leaves nothing selected rather than falling back to the first
    // entry.
    FillFolderComboBox(*list, none, 99);
    EXPECT_EQ(none.currentIndex(), -1);

    TStringList three;
    TRef<IStrings> plain = TStringsAdapter::Create(three);
    plain->Add("a");
    plain->Add("b");
    plain->Add("c");
    // Here the argument is a position, held within 0 to 2: 10 becomes 2 and -3 becomes 0.
    const struct { int Index, Selected; } cases[] = {{10, 2}, {-3, 0}, {1, 1}};
    for (const auto& c : cases) {
        QComboBox box2;
        FillComboBox(*plain, box2, c.Index);
        EXPECT_EQ(box2.currentIndex(), c.Selected) << c.Index;
    }
    TStringList empty;
    QComboBox box3;
    // With no entries there is nothing to hold the index to, so the box keeps Qt's -1 for no
    // current entry.
    FillComboBox(*TStringsAdapter::Create(empty), box3, 10);
    EXPECT_EQ(box3.currentIndex(), -1);
}

// A date picker shows the same text as the program's own date formatting,
// whatever the conventions: separators, field order, names and quoted text.
TEST(DBDatePickers, ShowTheTextOfTheProgramsDateFormatting) {
    struct TCase {
        const char* Short;
        const char* Long;
        const char* Separator;
    };
    const TCase cases[] = {
        {"mm/dd/yy", "dddd, mmmm d, yyyy", "/"},
        {"dd/mm/yyyy", "dddd, d mmmm yyyy", "."},
        {"yyyy/mm/dd", "yyyy'年'mmmm d'日' dddd", "-"},
        {"d/m/yy", "ddd d mmm yyyy", "/"},
    };
    // One date has two-digit day and month, the other single digits, so a pattern that pads and
    // one that does not give different texts.
    const TDateTime monday = *TryEncodeDateTime(2026, 12, 14);
    const TDateTime january = *TryEncodeDateTime(2027, 1, 5);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Long);
        TFormatSettings settings;
        settings.ShortDateFormat = c.Short;
        settings.LongDateFormat = c.Long;
        settings.DateSeparator = c.Separator;
        // Five letters stand for the short date format of the settings, six for the long one.
        for (const char* pattern : {"ddddd", "dddddd"}) {
            QDateEdit edit;
            // The edit takes month and weekday names from its locale; fixing it keeps the result
            // independent of the machine's language.
            edit.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
            edit.setDisplayFormat(QtDateTimeFormat(pattern, settings));
            for (const TDateTime day : {monday, january}) {
                const TDateTimeParts parts = DecodeDateTime(day);
                edit.setDate(QDate(parts.Year, parts.Month, parts.Day));
                EXPECT_EQ(edit.text().toStdString(), FormatDateTime(pattern, day, settings)) << pattern;
            }
        }
    }
}

// A locale's conventions, taken over into the pattern language, write its
// dates and times as Qt writes them with that locale's own formats.
TEST(DBDatePickers, ALocalesConventionsWriteItsDatesAsQtDoes) {
    const QDate days[] = {QDate(2026, 12, 14), QDate(2027, 1, 5)};
    // Midnight and an afternoon hour tell 12-hour from 24-hour clocks, and the 5 and 9 show
    // whether minutes and seconds are padded.
    const QTime times[] = {QTime(0, 0, 0), QTime(17, 5, 9)};
    for (const char* name : {"en_US", "de_DE", "fr_FR", "en_GB", "ja_JP"}) {
        SCOPED_TRACE(name);
        const QLocale locale(QString::fromLatin1(name));
        const TFormatSettings settings = FormatSettingsOf(locale);
        QString longTime = locale.timeFormat(QLocale::LongFormat);
        // Qt's long time format can end in a time zone, which the "tt" pattern is not expected to
        // write, so it is taken out before comparing.
        longTime.remove(QStringLiteral(" t"));
        for (const QDate& day : days) {
            const TDateTime value = *TryEncodeDateTime(day.year(), day.month(), day.day());
            EXPECT_EQ(FormatDateTime("ddddd", value, settings), locale.toString(day, QLocale::ShortFormat).toStdString());
            EXPECT_EQ(FormatDateTime("dddddd", value, settings), locale.toString(day, QLocale::LongFormat).toStdString());
        }
        for (const QTime& time : times) {
            // The patterns below write the time alone, so the day is just a carrier and does not
            // show in the text.
            const TDateTime value = *TryEncodeDateTime(1899, 12, 30, time.hour(), time.minute(), time.second());
            EXPECT_EQ(FormatDateTime("tt", value, settings), locale.toString(time, longTime).toStdString());
            EXPECT_EQ(FormatDateTime("t", value, settings), locale.toString(time, QLocale::ShortFormat).toStdString());
        }
    }
}

} // namespace
} // namespace korvandi::test
