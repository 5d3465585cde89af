/*
 * Checks how the browser tree reads its nodes, lists their items and changes the library when
 * items or folders are dropped, moved, deleted, renamed or configured. The fixture's constructor
 * inserts a small library through fSQL, and googletest builds a new fixture object for each test,
 * so the expected values start from those rows. The code under test works through fDB. Its changes
 * are then read back with plain SQL through fSQL or with the node-reading functions themselves.
 * The parameterised tests run once per back end, while the drop permission rules need no database
 * and run once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/contracts/progress_indicator.h"
#include "database/music_db_fixture.h"
#include "dbadmin/db_browser_nodes.h"
#include "dbadmin/db_folder_config.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

using Ids = std::vector<int>;

// Counts the steps a drop reports.
class TStepCounter final : public TInterfacedObject, public IProgressIndicator {
public:
    void StartProgress() override { ++Starts; }
    void StopProgress() override { ++Stops; }
    // Keeps the last value only. As Max starts at -1, a drop that never sets a maximum can be told
    // from one that sets it to 0.
    void SetMax(int iValue) override { Max = iValue; }
    void StepIt() override { ++Steps; }
    void SetTitle(const std::string&) override {}
    void SetCurrentItem(const std::string&) override {}
    // Should a drop ask what to do about a failing item, the answer is to abort, so no failure is
    // skipped or retried on the way.
    TSkipRetryAbort SkipRetryAbort(const std::string&) override { return TSkipRetryAbort::srtAbort; }
    bool WasCanceled() override { return false; }
    // Steps reported to a sub-indicator go to a dummy and are not added to Steps, so the counts
    // cover only what is reported here directly.
    TRef<IProgressIndicator> CreateSubIndicator() override { return TDummyProgressIndicator::Create(); }
    int Starts = 0, Stops = 0, Max = -1, Steps = 0;
};

// A small library on both back ends:
//   folders  Rock (101) > Hard (104) > Deep (106), Rock > Soft (105),
//            "Folder 10" (102), "folder 2" (103)
//   items    1 One (Abba, music) in Rock; 2 Two (Beatles, jingle) in Rock and Hard;
//            3 Three (no type) in Hard; 4 Four (Artist 10, music) in Soft;
//            5 Five (Artist 9, no type) in no folder
//   attributes Mood=Happy (1, 4), Mood=Sad (2), Disc=10 (3), Disc=9 (5)
//   storages "Music 10" (1: items 1, 4), "Music 9" (2), Jingles (3: item 2)
class BrowserNodesTest : public MusicDBFixture, public testing::WithParamInterface<std::string> {
protected:
    // Connects to the back end named by the test parameter, then fills the tables. On sqlite,
    // fDatabase and fDB are both replaced by the configured object and must stay the same
    // database, while fSQL is left as it was. The switched-on transactions matter to the test that
    // expects a failed drop to be rolled back.
    BrowserNodesTest() {
        ConnectedOn(GetParam());
        if (GetParam() == "sqlite") {
            // As the program makes it: from its configuration, which also
            // switches its transactions on.
            fDatabase->SaveConfig("database", "Database0");
            TRef<TKorvandiDBLite> configured = CreateObject<TKorvandiDBLite>(fInstance);
            configured->LoadConfig("database", "Database0");
            configured->SetActiveSync();
            fDatabase = configured;
            fDB = configured;
        }
        // The names are picked so that plain text order gives a wrong result: character by
        // character "Folder 10" sorts before "Folder 2", since '1' comes before '2', and natural
        // order turns that round. "Artist 9" and "Artist 10", "Music 9" and "Music 10", and the
        // Disc values 9 and 10 serve the same purpose.
        Run("INSERT INTO folders (idx, parent, name) VALUES (101, NULL, 'Rock'), (102, NULL, 'Folder 10'), "
            "(103, NULL, 'folder 2'), (104, 101, 'Hard'), (105, 101, 'Soft'), (106, 104, 'Deep')");
        Run("INSERT INTO items (idx, title, artists, type, duration, color, xmltype) VALUES "
            "(1, 'One', 'Abba', 'Music', 180, '#FF0000', 'Dummy'), "
            "(2, 'Two', 'Beatles', 'Jingle', 10, NULL, 'Dummy'), (3, 'Three', '', NULL, 20, NULL, 'Dummy'), "
            "(4, 'Four', 'Artist 10', 'Music', 200, NULL, 'Dummy'), "
            "(5, 'Five', 'Artist 9', NULL, 210, NULL, 'Dummy')");
        // Item 2 sits in two folders, so a move that leaves one folder can be told from a move
        // that leaves them all. Item 5 has no row here, which is what makes it unsorted.
        Run("INSERT INTO item_folders (item, folder) VALUES "
            "(1, 101), (2, 101), (2, 104), (3, 104), (4, 105)");
        // Item 3 has an empty artists text and gets no row here, so no blank name is expected
        // among the artist nodes.
        Run("INSERT INTO item_artists (item, pos, artist) VALUES (1, 0, 'Abba'), (2, 0, 'Beatles'), "
            "(4, 0, 'Artist 10'), (5, 0, 'Artist 9')");
        Run("INSERT INTO item_attributes (item, name, value) VALUES (1, 'Mood', 'Happy'), "
            "(4, 'Mood', 'Happy'), (2, 'Mood', 'Sad'), (3, 'Disc', '10'), (5, 'Disc', '9')");
        Run("INSERT INTO storages (idx, name, defaultLocation) VALUES (1, 'Music 10', '/m10/'), "
            "(2, 'Music 9', '/m9/'), (3, 'Jingles', '/j/')");
        Run("INSERT INTO item_filenames (item, storage, filename) VALUES (1, 1, 'a.mp3'), (2, 3, 'b.mp3'), "
            "(4, 1, 'c.mp3')");
    }
    void Run(const std::string& iSQL) { fSQL->CreateStatement()->Execute(iSQL); }
    std::string Query(const std::string& iSQL) {
        TRef<ISQLResultSet> rows = fSQL->CreateStatement()->ExecuteQuery(iSQL);
        if (!rows->Next()) return "<none>";
        return rows->IsNull(1) ? "<null>" : rows->GetString(1);
    }
    // The folders of an item, "101,103" ("" for none).
    std::string FoldersOf(int iItem) {
        // The order is fixed because callers compare the joined text: item 2 must give "101,104"
        // on either back end.
        TRef<ISQLResultSet> rows = fSQL->CreateStatement()->ExecuteQuery(
            "SELECT folder FROM item_folders WHERE item=" + std::to_string(iItem) + " ORDER BY folder");
        std::string result;
        while (rows->Next())
            result += (result.empty() ? "" : ",") + rows->GetString(1);
        return result;
    }
    std::string TypeOf(int iItem) {
        return Query("SELECT type FROM items WHERE idx=" + std::to_string(iItem));
    }

    // Keeps the order of the nodes, so comparing the result also checks how they were sorted.
    static std::vector<std::string> Texts(const std::vector<TDBBrowserNodeData>& iNodes) {
        std::vector<std::string> texts;
        for (const auto& node : iNodes)
            texts.push_back(node.Text);
        return texts;
    }
    // The ids the item query lists, in ascending order.
    static Ids Listed(const TDBNodeQuery& iQuery) {
        // Sorting takes the query's own row order out of the comparison. Duplicates are kept, so
        // an item listed twice, such as {1, 2, 2}, would not equal the expected {1, 2}.
        Ids ids;
        for (TRef<ISQLResultSet> rows = iQuery.Query->ExecuteQuery(); rows->Next();)
            ids.push_back(rows->GetInt(1));
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // The ids the membership check answers with a row.
    static Ids Belonging(const TDBNodeQuery& iQuery, const Ids& iCandidates) {
        // Runs the one prepared check again and again with the item id bound as parameter 1. The
        // result follows the order of the candidates, so they must be passed in ascending order to
        // be comparable with Listed. The query must have a check, because it is used here without
        // a test for null.
        Ids ids;
        for (int id : iCandidates) {
            iQuery.Check->SetInt(1, id);
            if (iQuery.Check->ExecuteQuery()->Next()) ids.push_back(id);
        }
        return ids;
    }
    // iParent is the text of the parent node. It matters for an attribute value, whose own text is
    // only the value: "Happy" needs "Mood" with it to say which attribute is meant.
    TDBNodeQuery QueryOf(const TDBBrowserNodeData& iNode, const std::string& iParent = {}) {
        return PrepareBrowserItemQuery(*fDB, iNode, iParent, Now());
    }

    // Leaves the text empty, so tests using it show that a folder is found by its id alone. Kind
    // likewise fills only what the caller gives and leaves the id at 0 and the text empty.
    static TDBBrowserNodeData Folder(int iID) { return {bnFolder, iID, "", false}; }
    static TDBBrowserNodeData Kind(int iKind, int iID = 0, const std::string& iText = {}) {
        return {iKind, iID, iText, false};
    }
};

// Walks down from the root node and compares whole nodes where kind, id and expand flag matter,
// and only texts where the order is the point. The expected lists are in display order and are
// deliberately not sorted before comparing.
TEST_P(BrowserNodesTest, EachNodeKindReadsItsChildrenInNaturalOrder) {
    const std::vector<TDBBrowserNodeData> top = ReadBrowserChildren(*fDB, BrowserRootNode(*fDB));
    std::vector<int> kinds;
    for (const auto& node : top) {
        kinds.push_back(node.Kind);
        EXPECT_TRUE(node.HasChildren) << node.Text;
    }
    EXPECT_EQ(kinds,
              (std::vector<int>{bnFolderRoot, bnArtistRoot, bnTypeRoot, bnAttributeRoot, bnStorageRoot}));
    EXPECT_EQ(Texts(top),
              (std::vector<std::string>{"Folders", "Artists", "Types", "Attributes", "Storages"}));

    // Top-level folders in natural order whatever the letter case, "Unsorted" last;
    // only folders with sub-folders get an expand button.
    EXPECT_EQ(ReadBrowserChildren(*fDB, Kind(bnFolderRoot)),
              (std::vector<TDBBrowserNodeData>{{bnFolder, 103, "folder 2", false},
                                               {bnFolder, 102, "Folder 10", false},
                                               {bnFolder, 101, "Rock", true},
                                               {bnUnsorted, 0, "Unsorted", false}}));
    EXPECT_EQ(
        ReadBrowserChildren(*fDB, Folder(101)),
        (std::vector<TDBBrowserNodeData>{{bnFolder, 104, "Hard", true}, {bnFolder, 105, "Soft", false}}));
    EXPECT_TRUE(ReadBrowserChildren(*fDB, Folder(106)).empty());

    EXPECT_EQ(Texts(ReadBrowserChildren(*fDB, Kind(bnArtistRoot))),
              (std::vector<std::string>{"Abba", "Artist 9", "Artist 10", "Beatles"}));
    EXPECT_EQ(Texts(ReadBrowserChildren(*fDB, Kind(bnAttributeRoot))),
              (std::vector<std::string>{"Disc", "Mood"}));
    // The attribute node is found by its text, with id 0. Its values are ordered as numbers would
    // be, 9 before 10, although they are stored as text.
    const std::vector<TDBBrowserNodeData> disc = ReadBrowserChildren(*fDB, Kind(bnAttribute, 0, "Disc"));
    EXPECT_EQ(disc, (std::vector<TDBBrowserNodeData>{{bnAttributeValue, 0, "9", false},
                                                     {bnAttributeValue, 0, "10", false}}));
    EXPECT_EQ(ReadBrowserChildren(*fDB, Kind(bnStorageRoot)),
              (std::vector<TDBBrowserNodeData>{{bnStorage, 3, "Jingles", false},
                                               {bnStorage, 2, "Music 9", false},
                                               {bnStorage, 1, "Music 10", false}}));

    const std::vector<TDBBrowserNodeData> types = ReadBrowserChildren(*fDB, Kind(bnTypeRoot));
    // One "(not set)" node plus the types 1 to 28 make 29. This has to be an ASSERT, as the loop
    // below reads up to index 28 and would run past the end of a shorter list.
    ASSERT_EQ(types.size(), 29u);
    EXPECT_EQ(types[0], (TDBBrowserNodeData{bnTypeNotSet, 0, "(not set)", false}));
    // The position in the list, the node's id and the value of the type are the same number, so a
    // type added to or removed from the enumeration changes both this bound and the size above.
    for (int i = 1; i < 29; ++i) {
        EXPECT_EQ(types[i].Kind, bnType);
        EXPECT_EQ(types[i].ID, i);
        EXPECT_EQ(types[i].Text, PlaylistItemTypeToDisplayName(static_cast<TPlaylistItemType>(i)));
    }
    // Leaves have no children to read.
    for (int leaf : {bnUnsorted, bnArtist, bnAttributeValue, bnStorage, bnTypeNotSet, bnType})
        EXPECT_TRUE(ReadBrowserChildren(*fDB, Kind(leaf, 1, "Abba")).empty()) << leaf;
}

TEST_P(BrowserNodesTest, EachNodeKindListsItsItemsAndChecksMembership) {
    const Ids all = {1, 2, 3, 4, 5};
    struct TCase {
        TDBBrowserNodeData Node;
        std::string Parent;
        Ids Listed;
    };
    // Folder 101 expects items 1 and 2 but not 3, which is only in its sub-folder 104: a folder
    // lists its direct members. An attribute node takes items with any value of that name, so Mood
    // gives 1, 2 and 4, while its value Happy gives 1 and 4. Folder 106 has a query that finds
    // nothing, unlike the root nodes further down, which have no query at all.
    const std::vector<TCase> cases = {
        {Kind(bnUnsorted), "", {5}},
        {Folder(101), "", {1, 2}},
        {Folder(104), "", {2, 3}},
        {Folder(106), "", {}},
        {Kind(bnAttribute, 0, "Mood"), "", {1, 2, 4}},
        {Kind(bnAttributeValue, 0, "Happy"), "Mood", {1, 4}},
        {Kind(bnAttributeValue, 0, "9"), "Disc", {5}},
        {Kind(bnArtist, 0, "Beatles"), "", {2}},
        {Kind(bnTypeNotSet), "", {3, 5}},
        {Kind(bnType, pitMusic), "", {1, 4}},
        {Kind(bnType, pitJingle), "", {2}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Node.Kind) + " " + c.Node.Text + std::to_string(c.Node.ID));
        const TDBNodeQuery query = QueryOf(c.Node, c.Parent);
        // Stops the test before Listed and Belonging use either statement, since both do so
        // without a check for null.
        ASSERT_TRUE(query.Query && query.Check);
        EXPECT_EQ(Listed(query), c.Listed);
        // The check answers exactly for the items the query lists.
        EXPECT_EQ(Belonging(query, all), c.Listed);
    }

    // A storage lists its items and has no check.
    const TDBNodeQuery storage = QueryOf({bnStorage, 1, "Music 10", false});
    ASSERT_TRUE(storage.Query);
    // Callers have to test Check separately from Query: having a list does not imply that
    // membership can be asked for.
    EXPECT_FALSE(storage.Check);
    EXPECT_EQ(Listed(storage), (Ids{1, 4}));

    // Nodes without items give no query: the list is emptied.
    for (int kind :
         {bnNone, bnDatabase, bnFolderRoot, bnArtistRoot, bnTypeRoot, bnAttributeRoot, bnStorageRoot}) {
        const TDBNodeQuery none = QueryOf(Kind(kind));
        EXPECT_FALSE(none.Query) << kind;
        EXPECT_FALSE(none.Check) << kind;
    }
}

TEST_P(BrowserNodesTest, ItemRowsCarryTheirColumnsAndTheStationsScheduleAroundNow) {
    Run("INSERT INTO stations (idx, name) VALUES (2, 'Second')");
    // QueryOf takes its own, slightly later Now(). That does no harm because the nearest slot is
    // 0.5 away, so none changes sides between the two readings.
    const TDateTime now = Now();
    TRef<ISQLPreparedStatement> insert = fSQL->PrepareStatement(
        "INSERT INTO playlist (station, category, slot, pos, item) VALUES (?, 0, ?, ?, 1)");
    const auto schedule = [&](int iStation, TDateTime iSlot, int iPos) {
        insert->SetInt(1, iStation);
        insert->SetTimestamp(2, iSlot);
        insert->SetInt(3, iPos);
        insert->ExecuteUpdate();
    };
    schedule(1, now - 2, 0);
    schedule(1, now - 1, 0);
    schedule(1, now + 1, 0);
    schedule(1, now + 3, 0);
    // Another station's schedule does not count.
    schedule(2, now - 0.5, 0);
    schedule(2, now + 0.5, 0);

    TRef<ISQLResultSet> rows = QueryOf(Folder(101)).Query->ExecuteQuery();
    bool seen = false;
    while (rows->Next()) {
        // Folder 101 also lists item 2, which was never scheduled, so both of its schedule columns
        // must be NULL and its row must still be there to be listed.
        if (rows->GetInt(1) != 1) {
            EXPECT_TRUE(rows->IsNull(8));
            EXPECT_TRUE(rows->IsNull(9));
            continue;
        }
        seen = true;
        EXPECT_EQ(rows->GetString(3), "One");
        EXPECT_EQ(rows->GetString(4), "Abba");
        EXPECT_EQ(rows->GetString(5), "Music");
        EXPECT_EQ(rows->GetInt(6), 180);
        EXPECT_EQ(rows->GetString(7), "#FF0000");
        // Compared with a tolerance because a time stored in the database and read back need not
        // keep every digit of the floating-point value.
        EXPECT_NEAR(rows->GetTimestamp(8), now - 1, 1e-6);
        EXPECT_NEAR(rows->GetTimestamp(9), now + 1, 1e-6);
    }
    // Without this the test would pass on an empty result, as the loop would then check nothing.
    EXPECT_TRUE(seen);
}

// A drop as a table: where the browser stands, where the rows go, Ctrl, and
// what the database holds afterwards.
TEST_P(BrowserNodesTest, DropRulesFileTheItemsAsTheTargetSays) {
    // After runs parallel to Items: After[i] belongs to Items[i], so both lists need the same
    // length. RemoveRows is the expected return value of DropItemsOn, which is true when the
    // dropped items no longer belong to the node the browser stands on.
    struct TCase {
        const char* Name;
        TDBBrowserNodeData Focused;
        TDBBrowserNodeData Target;
        bool Copy;
        Ids Items;
        // Per item: its folders, or its type when the target is a type node.
        std::vector<std::string> After;
        bool RemoveRows;
    };
    const TDBBrowserNodeData unsorted = Kind(bnUnsorted), notSet = Kind(bnTypeNotSet);
    const TDBBrowserNodeData beatles = Kind(bnArtist, 0, "Beatles"), music = Kind(bnType, pitMusic);
    const TDBBrowserNodeData jingle = Kind(bnType, pitJingle);
    // The focused node decides what a move takes away. Item 2 starts in 101 and 104: moved from
    // folder 101 to 103 it leaves only 101 and ends in "103,104", but moved from an artist node it
    // leaves both and ends in "103". Unsorted follows the same rule, giving "104" or "". With Ctrl
    // nothing is taken away, so a drop onto Unsorted changes nothing, and joining a folder twice
    // still leaves one membership.
    const std::vector<TCase> cases = {
        {"from Unsorted into a folder", unsorted, Folder(103), false, {5}, {"103"}, true},
        {"Ctrl from a folder copies",
         Folder(101),
         Folder(103),
         true,
         {1, 2},
         {"101,103", "101,103,104"},
         false},
        {"from a folder moves out of it", Folder(101), Folder(103), false, {1, 2}, {"103", "103,104"}, true},
        {"from an artist leaves every folder", beatles, Folder(103), false, {2}, {"103"}, false},
        {"into a folder it is in already", beatles, Folder(101), true, {1}, {"101"}, false},
        {"from a folder onto Unsorted", Folder(101), unsorted, false, {1, 2}, {"", "104"}, true},
        {"from an artist onto Unsorted", beatles, unsorted, false, {2}, {""}, false},
        {"from Unsorted onto Unsorted with Ctrl", Folder(104), unsorted, true, {3}, {"104"}, false},
        {"type cleared from a type view", music, notSet, false, {1}, {"<null>"}, true},
        {"type cleared from a folder view", Folder(101), notSet, false, {1}, {"<null>"}, false},
        {"type set from (not set)", notSet, jingle, false, {3, 5}, {"Jingle", "Jingle"}, true},
        {"type set from another type", music, jingle, false, {4}, {"Jingle"}, true},
        {"type set from an artist view", beatles, music, false, {2}, {"Music"}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from the library as the fixture made it.
        Run("DELETE FROM item_folders");
        Run("INSERT INTO item_folders (item, folder) VALUES "
            "(1, 101), (2, 101), (2, 104), (3, 104), (4, 105)");
        // The types have to be reset as well as the folders, since the later cases overwrite them:
        // item 1 is cleared twice, and the second time has to start from Music again.
        Run("UPDATE items SET type=NULL WHERE idx IN (3, 5)");
        Run("UPDATE items SET type='Music' WHERE idx IN (1, 4)");
        Run("UPDATE items SET type='Jingle' WHERE idx=2");
        // A new counter for each case, so that the totals below belong to a single drop.
        TRef<TStepCounter> progress = MakeRef<TStepCounter>();
        // The target comes before the focused node in this call, the reverse of their order in
        // TCase. Both have the same type, so the compiler would not notice a swap.
        EXPECT_EQ(DropItemsOn(*fDB, c.Items, c.Target, c.Focused, c.Copy, *progress), c.RemoveRows);
        const bool typeTarget = c.Target.Kind == bnType || c.Target.Kind == bnTypeNotSet;
        for (size_t i = 0; i < c.Items.size(); ++i)
            EXPECT_EQ(typeTarget ? TypeOf(c.Items[i]) : FoldersOf(c.Items[i]), c.After[i])
                << "item " << c.Items[i];
        // The maximum and the steps follow the number of items dropped and not the number changed:
        // Ctrl onto Unsorted alters nothing and still reports one step for its one item.
        EXPECT_EQ(progress->Max, static_cast<int>(c.Items.size()));
        EXPECT_EQ(progress->Steps, static_cast<int>(c.Items.size()));
        EXPECT_EQ(progress->Starts, 1);
        EXPECT_EQ(progress->Stops, 1);
    }
}

TEST_P(BrowserNodesTest, ADropOnAnyOtherNodeOrAFailedDropChangesNothing) {
    TRef<TStepCounter> progress = MakeRef<TStepCounter>();
    for (int kind :
         {bnDatabase, bnFolderRoot, bnArtistRoot, bnArtist, bnAttribute, bnAttributeValue, bnStorage}) {
        try {
            // The call must throw. If it returns, the next line records a failure and the loop
            // goes on with the remaining kinds.
            DropItemsOn(*fDB, {1}, Kind(kind, 1, "Mood"), Kind(bnUnsorted), false, *progress);
            ADD_FAILURE() << "dropped on kind " << kind;
        } catch (const EMessage& e) {
            EXPECT_STREQ(e.what(), "Invalid node type");
        }
    }
    EXPECT_EQ(FoldersOf(1), "101");

    // The second item cannot join the folder: the first one's move is rolled back too.
    if (GetParam() == "sqlite")
        Run("CREATE TRIGGER refuse BEFORE INSERT ON item_folders WHEN NEW.item=3 BEGIN SELECT RAISE(ABORT, "
            "'refused'); END");
    else
        Run("CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN IF NEW.item=3 THEN RAISE EXCEPTION "
            "'refused'; "
            "END IF; RETURN NEW; END $$ LANGUAGE plpgsql; CREATE TRIGGER refuse BEFORE INSERT ON "
            "item_folders FOR "
            "EACH ROW EXECUTE FUNCTION refuse()");
    // The order of the items matters: 2 is filed first and succeeds, then the trigger refuses 3.
    // In SQLite, RAISE(ABORT) undoes only the failing statement and keeps earlier changes of the
    // transaction, so item 2 gets its folders back only if the drop itself rolls back. Otherwise
    // it would read "103" below instead of "101,104".
    EXPECT_ANY_THROW(DropItemsOn(*fDB, {2, 3}, Folder(103), Kind(bnArtist, 0, "Beatles"), false, *progress));
    EXPECT_EQ(FoldersOf(2), "101,104");
    EXPECT_EQ(FoldersOf(3), "104");
    // The connection goes on working.
    EXPECT_TRUE(DropItemsOn(*fDB, {5}, Folder(102), Kind(bnUnsorted), false, *progress));
    EXPECT_EQ(FoldersOf(5), "102");
}

// For each kind, every level from ulReadOnly to ulAdmin is tried, which relies on the levels being
// consecutive and ascending. With ulAdmin + 1 as the lowest, level >= Lowest is false throughout,
// so nobody may drop there. The last argument says that the target is the focused node, and then
// even an administrator is refused.
TEST(BrowserDropRules, ItemRowsNeedTheLevelOfTheirTargetAndAnotherNodeThanTheFocusedOne) {
    struct TCase {
        int Kind;
        TDBUserLevel Lowest; // the lowest level that may drop; ulAdmin + 1: nobody
    };
    const TCase cases[] = {{bnUnsorted, ulFolderManager},
                           {bnFolder, ulFolderManager},
                           {bnTypeNotSet, ulManager},
                           {bnType, ulManager},
                           {bnDatabase, TDBUserLevel(ulAdmin + 1)},
                           {bnFolderRoot, TDBUserLevel(ulAdmin + 1)},
                           {bnArtist, TDBUserLevel(ulAdmin + 1)},
                           {bnAttributeValue, TDBUserLevel(ulAdmin + 1)},
                           {bnStorage, TDBUserLevel(ulAdmin + 1)}};
    for (const TCase& c : cases)
        for (int level = ulReadOnly; level <= ulAdmin; ++level) {
            const TDBBrowserNodeData target{c.Kind, 1, "x", false};
            EXPECT_EQ(CanDropItemsOn(TDBUserLevel(level), target, false), level >= c.Lowest)
                << "kind " << c.Kind << " level " << level;
            EXPECT_FALSE(CanDropItemsOn(TDBUserLevel(level), target, true)) << "kind " << c.Kind;
        }
}

// A folder may not go below itself, because its chain of parents would then never reach the top.
// The cases ask CanDropFolderOn, which only answers. MoveBrowserFolder is then tried directly, to
// show that it refuses such a move by itself and does not depend on the caller having asked.
TEST_P(BrowserNodesTest, FoldersMoveAnywhereButIntoThemselvesOrWhereTheyAre) {
    struct TCase {
        int Folder;
        TDBBrowserNodeData Target;
        bool Allowed;
    };
    const TCase cases[] = {
        {104, Folder(101), false},        // its current parent
        {104, Folder(104), false},        // itself
        {101, Folder(104), false},        // its own sub-folder
        {101, Folder(106), false},        // deeper inside its own sub-tree
        {101, Kind(bnFolderRoot), false}, // already at the top
        {104, Kind(bnFolderRoot), true},  //
        {104, Folder(103), true},         //
        {106, Folder(105), true},         //
        {106, Folder(101), true},         // its grandparent
        {104, Kind(bnUnsorted), false},   //
        {104, Kind(bnArtistRoot), false}, //
        {999, Folder(101), false},        // a folder that no longer exists
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CanDropFolderOn(*fDB, c.Folder, c.Target), c.Allowed)
            << c.Folder << " onto " << c.Target.ID;

    // The parents of 106 are 104 and then 101, so this move would close a circle. The query after
    // it makes sure that the refusal came before anything was written.
    EXPECT_THROW(MoveBrowserFolder(*fDB, 101, 106), EMessage);
    EXPECT_EQ(Query("SELECT parent FROM folders WHERE idx=101"), "<null>");

    // Parent 0 stands for the top level. It is stored as NULL, and ReadFolderParent turns it back
    // into 0.
    MoveBrowserFolder(*fDB, 104, 0);
    EXPECT_EQ(Query("SELECT parent FROM folders WHERE idx=104"), "<null>");
    EXPECT_EQ(ReadFolderParent(*fDB, 104), 0);
    // The same move that was refused above is now allowed, because 104 has left 101 and the chain
    // from 106 ends at 104. Afterwards 105 lies in 101, 101 in 106 and 106 in 104, so 105 is
    // within 104 across three steps.
    MoveBrowserFolder(*fDB, 101, 106);
    EXPECT_EQ(ReadFolderParent(*fDB, 101), 106);
    EXPECT_TRUE(IsFolderWithin(*fDB, 105, 104));
    EXPECT_EQ(Texts(ReadBrowserChildren(*fDB, Kind(bnFolderRoot))),
              (std::vector<std::string>{"folder 2", "Folder 10", "Hard", "Unsorted"}));
}

// A refused deletion must leave the folder, its items and its settings alone, while a successful
// one takes the folder's settings and memberships with it but never the items.
TEST_P(BrowserNodesTest, AFolderWithSubFoldersIsNotDeletedAndOneWithoutLeavesItsItems) {
    Run("INSERT INTO folder_config (folder, station, name, value) VALUES (105, 1, 'Opener', '7'), "
        "(101, 1, 'Opener', '8')");
    // Whatever a tree has loaded, the database's sub-folders count.
    EXPECT_EQ(CountSubFolders(*fDB, 101), 2);
    try {
        DeleteBrowserFolder(*fDB, 101);
        ADD_FAILURE() << "deleted a folder with sub-folders";
    } catch (const EMessage& e) {
        EXPECT_STREQ(e.what(), "The folder \"Rock\" still holds 2 sub-folder(s). Move or delete them first.");
    }
    EXPECT_EQ(Query("SELECT COUNT(*) FROM folders"), "6");
    EXPECT_EQ(FoldersOf(1), "101");
    EXPECT_EQ(Query("SELECT value FROM folder_config WHERE folder=101"), "8");
    EXPECT_THROW(DeleteBrowserFolder(*fDB, 104), EMessage);

    DeleteBrowserFolder(*fDB, 105);
    EXPECT_EQ(Query("SELECT COUNT(*) FROM folders WHERE idx=105"), "0");
    EXPECT_EQ(Query("SELECT COUNT(*) FROM folder_config WHERE folder=105"), "0");
    EXPECT_EQ(Query("SELECT title FROM items WHERE idx=4"), "Four");
    // Item 4 was only in folder 105, so it turns up in Unsorted next to item 5.
    EXPECT_EQ(Listed(QueryOf(Kind(bnUnsorted))), (Ids{4, 5}));

    // Once its last sub-folder is gone a folder can go, and an item in another folder stays there.
    DeleteBrowserFolder(*fDB, 106);
    // Works only after 106 is gone, and 101 in turn only after 104 and 105: a branch has to be
    // deleted from the bottom up.
    DeleteBrowserFolder(*fDB, 104);
    EXPECT_EQ(FoldersOf(2), "101");
    EXPECT_EQ(FoldersOf(3), "");
    EXPECT_EQ(CountSubFolders(*fDB, 101), 0);
    DeleteBrowserFolder(*fDB, 101);
    EXPECT_EQ(Listed(QueryOf(Kind(bnUnsorted))), (Ids{1, 2, 3, 4, 5}));
}

TEST_P(BrowserNodesTest, RenamingAndCreatingFolders) {
    RenameBrowserFolder(*fDB, 102, "Folder 1");
    EXPECT_EQ(Query("SELECT name FROM folders WHERE idx=102"), "Folder 1");
    // The same name twice makes two folders.
    const int first = fDB->CreateFolder(101, "New Folder");
    const int second = fDB->CreateFolder(101, "New Folder");
    EXPECT_NE(first, second);
    EXPECT_EQ(Texts(ReadBrowserChildren(*fDB, Folder(101))),
              (std::vector<std::string>{"Hard", "New Folder", "New Folder", "Soft"}));
}

TEST_P(BrowserNodesTest, FolderPropertiesKeepOtherSettingsAndStations) {
    Run("INSERT INTO stations (idx, name) VALUES (2, 'Second')");
    Run("INSERT INTO folder_config (folder, station, name, value) VALUES (101, 1, 'Opener', '11'), "
        "(101, 1, 'Closer', '12'), (101, 1, 'Extra', 'x'), (101, 2, 'Opener', '21'), (102, 1, 'Opener', "
        "'31')");
    // Only the rows of station 1 are loaded, so Opener is "11" and not the "21" of station 2.
    // Names other than Opener and Closer are collected in Others, so that saving can keep them.
    TDBFolderConfig config = LoadFolderConfig(*fDB, 101);
    EXPECT_EQ(config.Opener, "11");
    EXPECT_EQ(config.Closer, "12");
    ASSERT_EQ(config.Others.size(), 1u);
    EXPECT_EQ(config.Others[0], (std::pair<std::string, std::string>("Extra", "x")));

    // An emptied setting must have its row deleted, not stored as an empty text, which is why the
    // check below counts rows.
    config.Opener.clear();
    config.Closer = "13";
    SaveFolderConfig(*fDB, 101, config);
    EXPECT_EQ(Query("SELECT COUNT(*) FROM folder_config WHERE folder=101 AND station=1 AND name='Opener'"),
              "0");
    EXPECT_EQ(Query("SELECT value FROM folder_config WHERE folder=101 AND station=1 AND name='Closer'"),
              "13");
    EXPECT_EQ(Query("SELECT value FROM folder_config WHERE folder=101 AND station=1 AND name='Extra'"), "x");
    EXPECT_EQ(Query("SELECT value FROM folder_config WHERE folder=101 AND station=2"), "21");
    EXPECT_EQ(Query("SELECT value FROM folder_config WHERE folder=102"), "31");
    EXPECT_EQ(LoadFolderConfig(*fDB, 102).Opener, "31");
}

// These strings are passed to ConnectedOn and compared with "sqlite" in the constructor and in the
// trigger test, so they must match there exactly. Any other name takes the PostgreSQL branch of
// the trigger test.
INSTANTIATE_TEST_SUITE_P(Backends, BrowserNodesTest, testing::Values("sqlite", "postgresql"));

} // namespace
