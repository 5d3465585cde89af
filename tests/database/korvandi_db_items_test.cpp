// Items in the music database on real SQLite files: every item kind saved
// and loaded back, the stored references of container content, file names
// relative to storages, deletion, reverse lookup and search, hour playlists
// across two storage layouts and the play history written from the logger.

#include <gtest/gtest.h>

#include "core/base/strings_adapter.h"
#include "core/base/value_conversions.h"
#include "core/instance/logger.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"
#include "database/base_database.h"
#include "database/sql_values.h"
#include "music_db_fixture.h"
#include "playlist/items/container_playlist_item.h"
#include "playlist/items/cue_data.h"
#include "playlist/items/file_playlist_item.h"
#include "playlist/playlist_item_metadata.h"
#include "support/noting_tree.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// On both back ends: a local file and a PostgreSQL database.
class KorvandiDBItemsTest : public MusicDBFixture, public testing::WithParamInterface<std::string> {
protected:
    // Connects and sets up the storages in the constructor, so every test body starts with a
    // usable database. The parameter names the back end.
    KorvandiDBItemsTest() {
        ConnectedOn(GetParam());
        // What the checks below read of the PostgreSQL tables in SQLite's words.
        if (GetParam() == "postgresql")
            Run("CREATE FUNCTION ifnull(anyelement, anyelement) RETURNS anyelement AS 'SELECT coalesce($1, $2)' "
                "LANGUAGE sql; "
                "CREATE FUNCTION ifnull(integer, text) RETURNS text AS 'SELECT coalesce($1::text, $2)' LANGUAGE sql; "
                "CREATE FUNCTION textcat_sep(text, text, text) RETURNS text AS "
                "'SELECT CASE WHEN $1 IS NULL THEN $2 ELSE $1 || $3 || $2 END' LANGUAGE sql; "
                "CREATE AGGREGATE group_concat(text, text) (SFUNC = textcat_sep, STYPE = text); "
                "CREATE FUNCTION intcat(text, integer) RETURNS text AS "
                "'SELECT CASE WHEN $1 IS NULL THEN $2::text ELSE $1 || '','' || $2 END' LANGUAGE sql; "
                "CREATE AGGREGATE group_concat(integer) (SFUNC = intcat, STYPE = text)");
        // One location is written without a final slash and one with it, so the tests cover both
        // forms: files below either are expected to resolve to a path with a single slash.
        Run("INSERT INTO storages (idx, name, defaultLocation) VALUES (1, 'Music', '/audio/music'), "
            "(2, 'Jingles', '/audio/jingles/')");
        // The rows above bypassed fDB, which works from the storages it has read before. The same
        // call is needed after each direct change of that table.
        fDB->UpdateStorages();
    }
    // Whether the test's checks may read the tables in SQLite's dialect (or
    // delete a storage its items still name, which PostgreSQL's keys refuse).
    bool SQLiteDialect() const { return GetParam() == "sqlite"; }
    // Executes SQL past the code under test, to prepare states or change rows as another program
    // might. The text may hold several statements, as the PostgreSQL functions above do.
    void Run(const std::string& iSQL) { fSQL->CreateStatement()->Execute(iSQL); }
    // The first column of the first row as text ("<none>" without a row, "<null>" for NULL).
    std::string Query(const std::string& iSQL) {
        TRef<ISQLResultSet> rows = fSQL->CreateStatement()->ExecuteQuery(iSQL);
        // The two markers keep apart a result without rows and a row whose column is NULL; both
        // would otherwise read like an empty text.
        if (!rows->Next()) return "<none>";
        return rows->IsNull(1) ? "<null>" : rows->GetString(1);
    }

    // Makes an item by its registered class name, so a test can go through all kinds without
    // knowing their C++ types. An unknown name is reported as a failure and gives null, which the
    // callers do not check for.
    TRef<IPlaylistItem> NewItem(const std::string& iClassID) {
        for (const TRef<IFactoryClass>& itemClass : fInstance->GetFactory()->GetClasses(IPlaylistItem::IID))
            if (itemClass->GetClassID() == iClassID)
                return Supports<IPlaylistItem>(itemClass->CreateInstance(fInstance));
        ADD_FAILURE() << "no item class " << iClassID;
        return nullptr;
    }
    // An item as it looks before the library knows it: file, title and 180 seconds, without a link
    // to a database. The 180 turns up again in the expected nodes of the browse tree.
    TRef<IPlaylistItem> FileItem(const std::string& iFilename, const std::string& iTitle) {
        TRef<IPlaylistItem> item = NewItem("File");
        Supports<IFilePlaylistItem>(item)->SetFilename(iFilename);
        item->SetTitle(iTitle);
        item->SetDuration(180);
        return item;
    }
    // Saved as a new row; its row number.
    int Add(const TRef<IPlaylistItem>& iItem, int iFolder = 0) {
        // soAddItem allows a new row for an item that has none yet; without it the save is
        // refused. The save also puts the new row number into the item, which the next line reads.
        fDB->SavePlaylistItemEx(iItem, {soAddItem}, iFolder);
        return std::stoi(iItem->GetDatabaseID());
    }
    // Gives a marker for an item without a file, so a wrong item kind shows in the comparison
    // instead of ending in a null access.
    std::string Filename(const TRef<IPlaylistItem>& iItem) {
        auto file = Supports<IFilePlaylistItem>(iItem);
        return file ? file->GetFilename() : "<no file>";
    }
    // The system log's lines from the iFirst-th on, once every message came.
    std::vector<std::string> LogFrom(size_t iFirst) {
        // Log lines arrive as messages, so they have to be delivered before the list is copied.
        RunUntilIdle();
        const std::vector<std::string> lines = fLog.Items();
        // The start is limited to the number of lines there are; a larger iFirst gives an empty
        // list and not an invalid range.
        return {lines.begin() + static_cast<ptrdiff_t>(std::min(iFirst, lines.size())), lines.end()};
    }
    // The titles in list order, to compare a whole playlist in one check.
    std::vector<std::string> Titles(const TRef<IPlaylist>& iList) {
        std::vector<std::string> titles;
        for (int i = 0; i < iList->GetCount(); ++i)
            titles.push_back(iList->GetItem(i)->GetTitle());
        return titles;
    }
};

// Every registered item kind with every field the database keeps, saved and
// read back: the item's whole document (but its database link) is the same.
TEST_P(KorvandiDBItemsTest, EveryItemKindComesBackAsItWasSaved) {
    // The kinds come from the factory, so a newly registered one is tested without a change here.
    std::vector<std::string> kinds;
    for (const TRef<IFactoryClass>& itemClass : fInstance->GetFactory()->GetClasses(IPlaylistItem::IID))
        kinds.push_back(itemClass->GetClassID());
    // Guards against a loop that passes because it had nothing to do.
    ASSERT_GE(kinds.size(), 8u);
    for (const std::string& kind : kinds) {
        SCOPED_TRACE(kind);
        TRef<IPlaylistItem> item = NewItem(kind);
        {
            // Holds the changes together and ends with the block, so the item is settled before it
            // is saved.
            TUpdateBracket bracket(*item);
            item->SetTitle("Title of " + kind);
            item->GetArtists()->Add("First Artist");
            item->GetArtists()->Add("Second Artist");
            // In the order they load: by name and value.
            item->GetAttributes()->Add("BPM=120");
            item->GetAttributes()->Add("Mood=calm");
            item->SetComment("A comment\nover two lines");
            item->SetItemType(pitJingle);
            item->SetColored(true);
            item->SetColor(0x336699);
            item->SetDuration(183.25);
            item->SetEndType("Fade");
            item->SetExternalID("EXT-" + kind);
            item->SetIconFilename("/icons/item.png");
            item->GetIconData()->SetBase64String("aWNvbg==");
            // Only kinds with a file take a name. It lies below storage 1, as a name outside the
            // storages could not be saved.
            if (auto file = Supports<IFilePlaylistItem>(item))
                file->SetFilename("/audio/music/rock/" + kind + ".mp3");
            if (item->IsPlayable()) {
                item->SetFadeDuration(2.5);
                item->SetAmplification(-3.5f);
            }
            // Cue points, pitch and tempo apply to cueable kinds alone; the other kinds are
            // compared without them.
            if (item->IsCueable()) {
                item->SetCuePosition(ptCueIn, 1.5);
                item->SetCuePosition(ptRamp1, 12.25);
                item->SetPitch(1.5f);
                item->SetTempo(-2.0f);
                // A cue point inside the item, with a title and position of its own, besides the
                // fixed markers set above.
                TRef<TTrackCueDataItem> track = CreateObject<TTrackCueDataItem>(fInstance);
                track->SetPosition(60.5);
                track->SetTitle("Second part");
                item->GetCueData()->Add(TRef<IInterface>(static_cast<ICueDataItem*>(track.Get())));
            }
        }
        const int row = Add(item);
        // A second object built from the tables. Comparing the saved object with itself would
        // prove nothing.
        TRef<IPlaylistItem> loaded = fDB->CreatePlaylistItem(std::to_string(row));
        EXPECT_EQ(loaded->GetXMLNodeName(), kind);
        EXPECT_EQ(loaded->GetDatabase(), fDB->GetUniqueID());
        EXPECT_EQ(loaded->GetDatabaseID(), std::to_string(row));
        // Compares the complete XML, so a field that is lost or changed on the way is noticed
        // without being named here. The link is left out because only the loaded item has one.
        EXPECT_EQ(loaded->GetFilteredXML({pidDatabaseLink}), item->GetFilteredXML({pidDatabaseLink}));
        // Loaded by its external id too.
        EXPECT_EQ(fDB->CreatePlaylistItemEx("EXT-" + kind, true)->GetDatabaseID(), std::to_string(row));
    }
    // The file of a file item is kept relative to its storage.
    EXPECT_EQ(Query("SELECT storage || ':' || filename FROM item_filenames JOIN items ON idx=item "
                    "WHERE xmltype='File'"),
              "1:rock/File.mp3");
}

// A saved item loaded, changed in every column of its row and saved again
// (the UPDATE): loaded once more, it is the changed item; a field set back
// to nothing becomes NULL again.
TEST_P(KorvandiDBItemsTest, ASecondSaveWritesEveryColumnOfTheRow) {
    if (!SQLiteDialect()) GTEST_SKIP() << "the checks read the tables in SQLite's dialect";
    // Starts with an external id, an icon file, icon data and an amplification, so the second save
    // has to replace or clear values and not just fill empty columns.
    TRef<IPlaylistItem> song = FileItem("/audio/music/song.mp3", "Song");
    song->SetExternalID("EXT-1");
    song->SetIconFilename("/icons/a.png");
    song->GetIconData()->SetBase64String("aWNvbg==");
    song->SetAmplification(-2.0f);
    const std::string id = std::to_string(Add(song));
    // Remembered before the edit and compared at the end.
    const std::string created = Query("SELECT created FROM items WHERE idx=" + id);

    // Only an item loaded from the database carries the link that lets SavePlaylistItem find its
    // row.
    TRef<IPlaylistItem> edited = fDB->CreatePlaylistItem(id);
    {
        TUpdateBracket bracket(*edited);
        edited->SetTitle("Changed");
        edited->GetArtists()->Add("New Artist");
        edited->SetComment("Now with a comment");
        edited->SetItemType(pitJingle);
        edited->SetColored(true);
        // Stored as "#332211": the lowest byte of the number, 33, is written first.
        edited->SetColor(0x112233);
        edited->SetDuration(200.5);
        edited->SetEndType("Fade");
        edited->SetExternalID("EXT-2");
        edited->SetIconFilename("/icons/b.png");
        edited->SetFadeDuration(1.5);
        // No amplification is stored as NULL, so this has to clear the -2 of the first save.
        edited->SetAmplification(0);
        edited->SetPitch(2.5f);
        edited->SetTempo(-1.5f);
        edited->SetCuePosition(ptCueIn, 3.25);
    }
    fDB->SavePlaylistItem(edited);

    TRef<IPlaylistItem> loaded = fDB->CreatePlaylistItem(id);
    // Checks through the loading code that all changes came back, while the query after it looks
    // at the columns themselves.
    EXPECT_EQ(loaded->GetFilteredXML({pidDatabaseLink}), edited->GetFilteredXML({pidDatabaseLink}));
    // In SQL, joining a text with NULL gives NULL, so the columns that may be NULL are wrapped;
    // otherwise one of them would blank the whole line.
    EXPECT_EQ(Query("SELECT title || '|' || artists || '|' || type || '|' || color || '|' || externalid || '|' || "
                    "COALESCE(iconfilename, 'null') || '|' || COALESCE(icondata, 'null') || '|' || "
                    "COALESCE(amplification, 'null') || '|' || pitch || '|' || tempo FROM items WHERE idx=" +
                    id),
              "Changed|New Artist|Jingle|#332211|EXT-2|/icons/b.png|aWNvbg==|null|2.5|-1.5");
    // The UPDATE leaves the row's creation time alone.
    EXPECT_EQ(Query("SELECT created FROM items WHERE idx=" + id), created);
}

// Optional parts leave no trace when they are missing: no rows in the side tables and NULL instead
// of empty text. The second half reads such a sparse row that the program did not write itself.
TEST_P(KorvandiDBItemsTest, AnItemWithoutArtistsAndFileHasOnlyItsOwnRow) {
    if (!SQLiteDialect()) GTEST_SKIP() << "the checks read the tables in SQLite's dialect";
    TRef<IPlaylistItem> dummy = NewItem("Dummy");
    dummy->SetTitle("Plain");
    // The unknown type is stored as NULL, and NULL is read back as the unknown type, as the last
    // check of this test shows.
    dummy->SetItemType(pitUnknown);
    const int row = Add(dummy);
    EXPECT_EQ(Query("SELECT COUNT(*) FROM item_artists"), "0");
    EXPECT_EQ(Query("SELECT COUNT(*) FROM item_filenames"), "0");
    EXPECT_EQ(Query("SELECT xmldata FROM items WHERE idx=" + std::to_string(row)), "<null>");
    EXPECT_EQ(Query("SELECT type FROM items"), "<null>");
    // 23 characters are a date and time with milliseconds, such as "2026-12-12 14:00:00.000".
    EXPECT_EQ(Query("SELECT length(created) FROM items"), "23");

    // A row written by hand with only its class: the item with those columns.
    Run("INSERT INTO items (idx, title, xmltype, totalduration) VALUES (50, 'Bare', 'File', 61.5)");
    // The columns the INSERT leaves out must not stop the load.
    TRef<IPlaylistItem> bare = fDB->CreatePlaylistItem("50");
    EXPECT_EQ(bare->GetXMLNodeName(), "File");
    EXPECT_EQ(bare->GetTitle(), "Bare");
    EXPECT_EQ(bare->GetDuration(), 61.5);
    EXPECT_EQ(bare->GetItemType(), pitUnknown);
}

// A file name is split into a storage number and the rest of the path, so the library works on
// computers that mount the storages elsewhere. A URL has no storage and is kept as it is.
TEST_P(KorvandiDBItemsTest, FilesAreStoredInTheirStorageURLsWhole) {
    const int url = Add(FileItem("https://stream.example/live.mp3", "Live"));
    EXPECT_EQ(Query("SELECT ifnull(storage, 'NULL') || ' ' || filename FROM item_filenames WHERE item=" +
                    std::to_string(url)),
              "NULL https://stream.example/live.mp3");
    // Comes back unchanged, without a storage location in front.
    EXPECT_EQ(Filename(fDB->CreatePlaylistItem(std::to_string(url))),
              "https://stream.example/live.mp3");

    // Outside every storage, or in another letter case: nothing is written.
    for (const char* outside : {"/elsewhere/a.mp3", "/Audio/music/a.mp3"}) {
        // Below no storage there is nothing the path could be relative to, so the save is refused.
        // "/Audio" shows that the comparison minds upper and lower case.
        try {
            Add(FileItem(outside, "Outside"));
            ADD_FAILURE() << "stored " << outside;
        } catch (const EStorageNotFound& e) {
            // The exception's text is the file name alone, so callers can build their own message
            // around it.
            EXPECT_STREQ(e.what(), outside);
        }
    }
    // The one row is the URL item: the two refused saves left nothing behind, not even a row
    // without a file.
    EXPECT_EQ(Query("SELECT COUNT(*) FROM items"), "1");

    // A moved storage gives the file its new place.
    const int jingle = Add(FileItem("/audio/jingles/id.wav", "Jingle"));
    Run("UPDATE storages SET defaultLocation='/mnt/jingles' WHERE idx=2");
    // Only the storage's location changed; the item's row still says storage 2 and "id.wav". With
    // the new location, written here without a final slash, that becomes "/mnt/jingles/id.wav".
    fDB->UpdateStorages();
    EXPECT_EQ(Filename(fDB->CreatePlaylistItem(std::to_string(jingle))), "/mnt/jingles/id.wav");
}

// A plain save may only update, so an item that does not come from this database is refused unless
// the caller asks for a new row. This prevents silent duplicates.
TEST_P(KorvandiDBItemsTest, SavingNeedsTheItemsOwnRowOrLeaveToAdd) {
    if (!SQLiteDialect()) GTEST_SKIP() << "the checks read the tables in SQLite's dialect";
    TRef<IPlaylistItem> item = FileItem("/audio/music/a.mp3", "A");
    EXPECT_THROW(fDB->SavePlaylistItem(item), EInvalidItem);
    const int row = Add(item);
    // The new row's number, but still no link to this database: saving again adds nothing.
    EXPECT_EQ(item->GetDatabase(), "");
    // The row number alone is not enough: the item must also name this database, and it gets that
    // link only by being loaded.
    EXPECT_THROW(fDB->SavePlaylistItem(item), EInvalidItem);
    TRef<IPlaylistItem> stored = fDB->CreatePlaylistItem(std::to_string(row));
    stored->SetTitle("A (edit)");
    fDB->SavePlaylistItem(stored);
    // One row with the edited title: the save changed the row and added none.
    EXPECT_EQ(Query("SELECT COUNT(*) || ' ' || title FROM items"), "1 A (edit)");
    // An address of this scheme is refused as a file name even with leave to add, with
    // EInvalidItem and not as a file outside the storages.
    TRef<IPlaylistItem> other = FileItem("dbserver://u:p@host:8080/x", "Remote");
    EXPECT_THROW(Add(other), EInvalidItem);
    try {
        fDB->CreatePlaylistItem("999");
        ADD_FAILURE() << "no exception";
    } catch (const EInvalidItem& e) {
        EXPECT_STREQ(e.what(), "Invalid item ID: 999");
    }
}

// Program B deletes the item that program A has loaded; A's save of its edit
// fails, and no row of a side table is left pointing at the missing item.
TEST_P(KorvandiDBItemsTest, SavingAnItemAnotherProgramDeletedFailsAndWritesNothing) {
    if (!SQLiteDialect()) GTEST_SKIP() << "the checks read the tables in SQLite's dialect";
    TRef<IPlaylistItem> song = FileItem("/audio/music/song.mp3", "Song");
    song->GetArtists()->Add("Artist");
    song->GetAttributes()->Add("Mood=up");
    const std::string id = std::to_string(Add(song));
    // Loaded while the row still exists, so the item has a valid link and number when it is saved
    // later.
    TRef<IPlaylistItem> edited = fDB->CreatePlaylistItem(id);

    // Plays the other program with its own connection. It is switched off after the deletion, so
    // it plays no part in the failing save.
    TRef<TKorvandiDB> other = SecondConnection();
    other->SetActiveSync();
    other->DeleteItemByID(std::stoi(id));
    other->SetActive(false);

    // The marker and the cue point go into side tables, so the save would leave rows there if it
    // did not notice that the item is gone.
    edited->SetCuePosition(ptCueIn, 2);
    TRef<TTrackCueDataItem> track = CreateObject<TTrackCueDataItem>(fInstance);
    track->SetPosition(5);
    edited->GetCueData()->Add(TRef<IInterface>(static_cast<ICueDataItem*>(track.Get())));
    try {
        fDB->SavePlaylistItem(edited);
        ADD_FAILURE() << "saved";
    } catch (const EInvalidItem& e) {
        // The message names the item and says that the edit is lost, as it is meant for the user.
        EXPECT_EQ(std::string(e.what()),
                  "Item " + id + " is no longer in the database: the changes were not saved.");
    }
    // Each entry is a table with the beginning of its condition, completed below by "=" and the
    // id. The column is idx in items and item in the side tables.
    for (const char* table : {"items WHERE idx", "item_artists WHERE item", "item_attributes WHERE item",
                              "item_cuemarkers WHERE item", "item_cuedata WHERE item",
                              "item_filenames WHERE item", "item_containercontent WHERE item"})
        EXPECT_EQ(Query(std::string("SELECT COUNT(*) FROM ") + table + "=" + id), "0") << table;

    // Nothing of the failed save stays open: the connection goes on.
    Add(FileItem("/audio/music/next.mp3", "Next"));
    // Another item can be saved after the failure, and it is the only row in the table.
    EXPECT_EQ(Query("SELECT COUNT(*) || ' ' || title FROM items"), "1 Next");
}

// Storage 1 is gone: its file names are relative names that must not turn
// into paths from the root, which "delete the files" would then remove.
TEST_P(KorvandiDBItemsTest, AFileWhoseStorageIsGoneKeepsItsRelativeNameAndIsNotNamedForDeletion) {
    if (!SQLiteDialect()) GTEST_SKIP() << "the checks read the tables in SQLite's dialect";
    // The name is chosen to show the danger: stored as "etc/important.conf", it would be a system
    // path if a slash were put in front.
    const int lost = Add(FileItem("/audio/music/etc/important.conf", "Lost"));
    const int kept = Add(FileItem("/audio/jingles/id.wav", "Kept"));
    Run("DELETE FROM storages WHERE idx=1");
    // From here on the row names a storage the program does not know.
    fDB->UpdateStorages();
    // The number of lines so far, so that the check at the end sees only what loading and deleting
    // added.
    const size_t logged = LogFrom(0).size();

    EXPECT_EQ(Filename(fDB->CreatePlaylistItem(std::to_string(lost))), "etc/important.conf");
    // Starts as null; DeleteItemsByID provides the list and fills it.
    TRef<IStrings> files;
    fDB->DeleteItemsByID({lost, kept}, files);
    // Only the file whose place is known is listed for deletion. GetText ends each name with a
    // carriage return and a line feed.
    EXPECT_EQ(files->GetText(), "/audio/jingles/id.wav\r\n");
    // The missing storage spares the file, not the row: both items are removed from the library.
    EXPECT_EQ(Query("SELECT COUNT(*) FROM items"), "0");
    const std::string item = std::to_string(lost);
    // The first line comes from loading the item and the second from deleting it; the item with a
    // known storage adds none.
    EXPECT_EQ(LogFrom(logged),
              (std::vector<std::string>{
                  "Storage 1 of item " + item +
                      " does not exist: the item keeps its relative file name etc/important.conf",
                  "Storage 1 of item " + item +
                      " does not exist: its file etc/important.conf is not named for deletion"}));
}

// An entry is stored in one of three ways: a foreign item as XML alone, a library item as a
// reference alone, a customised library item as both. That decides what a later change in the
// library does to the block.
TEST_P(KorvandiDBItemsTest, ContainerContentKeepsItsThreeKindsOfEntries) {
    if (!SQLiteDialect()) GTEST_SKIP() << "the checks read the tables in SQLite's dialect";
    TRef<IPlaylistItem> library = FileItem("/audio/music/library.mp3", "Library");
    TRef<IPlaylistItem> customised = FileItem("/audio/music/custom.mp3", "Custom");
    const int libraryRow = Add(library);
    const int customisedRow = Add(customised);
    TRef<IPlaylistItem> container = NewItem("Container");
    container->SetTitle("Block");
    TRef<IPlaylist> inner = Supports<IContainerPlaylistItem>(container)->GetPlaylist();
    // This file lies in storage 2 but was not added to the library, so no row number can stand for
    // it.
    inner->Add(TRef<IInterface>(FileItem("/audio/jingles/outside.wav", "Foreign")));
    // Loaded and left unchanged, so a reference is enough and later edits of the library item show
    // in the block.
    inner->Add(TRef<IInterface>(fDB->CreatePlaylistItem(std::to_string(libraryRow))));
    TRef<IPlaylistItem> own = fDB->CreatePlaylistItem(std::to_string(customisedRow));
    own->SetTitle("Custom title in the block");
    // The position is needed to reach the entry's metadata, where it is marked as customised; the
    // changed title alone does not set that mark here.
    const int at = inner->Add(TRef<IInterface>(own));
    TRef<IPlaylistItemMetadata> metadata = inner->GetMetadata(at);
    metadata->SetFlags({pifCustomized});
    const int row = Add(container);

    // Each entry is the referenced row, or x for none, followed by 1 when there is no XML and 0
    // when there is. With the library items in rows 1 and 2 the result is "x0,11,20". The inner
    // query sorts, since group_concat joins the rows in the order it gets them.
    EXPECT_EQ(Query("SELECT group_concat(ifnull(subitem, 'x') || (xmldata IS NULL), ',') FROM "
                    "(SELECT * FROM item_containercontent WHERE item=" +
                    std::to_string(row) + " ORDER BY pos)"),
              "x0," + std::to_string(libraryRow) + "1," + std::to_string(customisedRow) + "0");
    // The file inside the XML is written with the storage number instead of the path, so a foreign
    // entry also follows a storage that is moved.
    EXPECT_NE(Query("SELECT xmldata FROM item_containercontent WHERE pos=0").find("$STORAGE\\2\\outside.wav"),
              std::string::npos);

    // The library item changes and the customised one moves: the block follows.
    Run("UPDATE items SET title='Library (new)' WHERE idx=" + std::to_string(libraryRow));
    // Changed directly in the table, after the block's XML was written, so the XML still holds the
    // old name.
    Run("UPDATE item_filenames SET filename='moved.mp3' WHERE item=" + std::to_string(customisedRow));
    TRef<IPlaylist> loaded =
        Supports<IContainerPlaylistItem>(fDB->CreatePlaylistItem(std::to_string(row)))->GetPlaylist();
    // The library item shows its new title, while the customised one keeps the title given in the
    // block.
    EXPECT_EQ(Titles(loaded),
              (std::vector<std::string>{"Foreign", "Library (new)", "Custom title in the block"}));
    EXPECT_EQ(Filename(loaded->GetItem(0)), "/audio/jingles/outside.wav");
    EXPECT_EQ(loaded->GetItem(0)->GetDatabase(), "");
    // The original hash is that of the item as just loaded, new title included, so an edit in the
    // library does not make the entry look changed in the block.
    EXPECT_EQ(loaded->GetMetadata(1)->GetOriginalHash(), loaded->GetItem(1)->GetHash());
    // The customised entry takes its title from the XML but its file from the library, so a moved
    // file is found.
    EXPECT_EQ(Filename(loaded->GetItem(2)), "/audio/music/moved.mp3");
    EXPECT_EQ(loaded->GetItem(2)->GetDatabaseID(), std::to_string(customisedRow));
    EXPECT_TRUE(loaded->GetMetadata(2)->GetFlags().Contains(pifCustomized));
}

// Gives two items rows in the tables that refer to items, deletes them together with a container
// and looks for leftovers. A third item with an artist and a file must survive, which shows that
// the deletion is limited to the ids given.
TEST_P(KorvandiDBItemsTest, DeletingInBulkLeavesNoRowInAnyTableAndNamesTheFiles) {
    // The folder gives this item a row in item_folders, which the other one does not have.
    const int a = Add(FileItem("/audio/music/a.mp3", "A"), fDB->CreateFolder(0, "Rock"));
    const int b = Add(FileItem("https://example.org/b.mp3", "B"));
    TRef<IPlaylistItem> kept = FileItem("/audio/music/kept.mp3", "Kept");
    kept->GetArtists()->Add("Someone");
    const int keep = Add(kept);
    for (const int row : {a, b}) {
        // Loaded again for the link to the database, without which the save below would be
        // refused.
        TRef<IPlaylistItem> item = fDB->CreatePlaylistItem(std::to_string(row));
        item->GetArtists()->Add("Artist");
        item->GetAttributes()->Add("Mood=up");
        item->SetCuePosition(ptCueIn, 1);
        TRef<TTrackCueDataItem> track = CreateObject<TTrackCueDataItem>(fInstance);
        track->SetPosition(5);
        item->GetCueData()->Add(TRef<IInterface>(static_cast<ICueDataItem*>(track.Get())));
        fDB->SavePlaylistItem(item);
        const std::string id = std::to_string(row);
        // Restrictions, play history and hour playlist are filled by SQL, so the test needs
        // neither the logger nor a saved hour.
        Run("INSERT INTO item_restrictions VALUES (" + id + ", 1, '0')");
        Run("INSERT INTO playlistlog (starttime, station, item) VALUES ('2026-12-12 10:00:00.000', 1, " + id +
            ")");
        // The id also serves as position, which keeps the two rows of the same hour apart.
        Run("INSERT INTO playlist (station, category, slot, pos, item) VALUES (1, 0, '2026-12-12 "
            "10:00:00.000', " +
            id + ", " + id + ")");
    }
    TRef<IPlaylistItem> container = NewItem("Container");
    // Makes one of the deleted items the content of a container that is deleted in the same call.
    Supports<IContainerPlaylistItem>(container)->GetPlaylist()->Add(
        TRef<IInterface>(fDB->CreatePlaylistItem(std::to_string(a))));
    const int block = Add(container);

    TRef<IStrings> files;
    fDB->DeleteItemsByID({a, b, block}, files);
    // In the order of the ids, with the full path rebuilt from the storage and the URL as it is.
    // The container has no file and adds no line.
    EXPECT_EQ(files->GetText(), "/audio/music/a.mp3\r\nhttps://example.org/b.mp3\r\n");
    // The kept item has no rows in these tables, so they have to be empty. The tables it does use
    // are checked one by one below.
    for (const char* table : {"playlist", "item_folders", "item_attributes", "item_cuemarkers",
                              "item_cuedata", "item_containercontent", "item_restrictions", "playlistlog"})
        EXPECT_EQ(Query(std::string("SELECT COUNT(*) FROM ") + table), "0") << table;
    EXPECT_EQ(Query("SELECT group_concat(idx) FROM items"), std::to_string(keep));
    EXPECT_EQ(Query("SELECT group_concat(item) FROM item_filenames"), std::to_string(keep));
    EXPECT_EQ(Query("SELECT group_concat(item) FROM item_artists"), std::to_string(keep));
    // The id table is gone with the connection's temporary tables.
    EXPECT_EQ(fDB->GetConnection()
                  ->CreateStatement()
                  ->ExecuteQuery(GetParam() == "sqlite" ? "SELECT COUNT(*) FROM sqlite_temp_master"
                                                          : "SELECT COUNT(*) FROM pg_class WHERE relpersistence='t'")
                  ->First(),
              true);

    // No ids delete nothing, and the list still holding the names from the call before is replaced
    // by an empty one.
    fDB->DeleteItemsByID({}, files);
    EXPECT_EQ(files->GetCount(), 0);

    // One by one: the item leaves every list as well.
    fDB->DeleteItem(fDB->CreatePlaylistItem(std::to_string(keep)));
    EXPECT_EQ(Query("SELECT COUNT(*) FROM items"), "0");
    // An item that was not loaded from this database cannot be deleted through it.
    EXPECT_THROW(fDB->DeleteItem(FileItem("/audio/music/x.mp3", "X")), EMessage);
}

// Finding an item by file name turns the path into storage and relative name and searches for that
// pair.
TEST_P(KorvandiDBItemsTest, AFileNameFindsItsItemWhenItLiesInAStorage) {
    const int row = Add(FileItem("/audio/music/found.mp3", "Found"));
    TRef<IPlaylistItem> found = fDB->ReverseLookup("/audio/music/found.mp3");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetDatabaseID(), std::to_string(row));
    // No hit is a null result. The path below lies in no storage and gives null as well, whereas
    // saving such a file raises an error.
    EXPECT_EQ(fDB->ReverseLookup("/audio/music/other.mp3"), nullptr);
    EXPECT_EQ(fDB->ReverseLookup("/nowhere/found.mp3"), nullptr);
}

// The first hits should appear quickly and the long rest with few updates. The test records the
// size of the list at each change message and so sees the batches.
TEST_P(KorvandiDBItemsTest, ASearchDeliversItsFirstHitsInTensThenInBatchesThatDoubleAndSaysWhenDone) {
    for (int i = 0; i < 45; ++i)
        Add(FileItem("/audio/music/" + std::to_string(i) + ".mp3", "Song " + std::to_string(i)));
    Add(FileItem("/audio/music/x.mp3", "Other"));
    TRef<IPlaylist> result = fInstance->GetFactory()->CreatePlaylist();
    TRecorder<int> batches;
    // The lambda runs when a message is delivered and uses the list and the recorder of this test
    // by reference, so the queue has to be deleted before they go out of scope.
    const TMessageHandle listQueue = fInstance->GetMessageDispatcher()->CreateQueue(
        [&](const TRef<IBaseMessage>& iMessage) {
            // Other messages of the playlist are passed over, as they would add sizes that belong
            // to no batch.
            if (iMessage->GetMessageType() == kMsgPlaylistChange) batches.Add(result->GetCount());
        },
        true);
    result->AddObserver(listQueue);
    TRecorder<> done;
    const TMessageHandle doneQueue = fInstance->GetMessageDispatcher()->CreateQueue(
        [&](const TRef<IBaseMessage>& iMessage) { done.Add(iMessage->GetMessageType()); }, true);
    TRef<IDatabaseSearchHandler> handler = fDB->SearchItems("Song", result);
    // The handler exists only after the call. Observing it now is in time, because the end of the
    // search is reported by the message run below.
    handler->AddObserver(doneQueue);
    RunUntilIdle();
    EXPECT_FALSE(handler->IsActive());
    // The batches are 10, 10, 20 and the remaining 5, which makes the list 10, 20, 40 and 45 long.
    // The item titled "Other" is not among them.
    EXPECT_EQ(batches.Items(), (std::vector<int>{10, 20, 40, 45}));
    EXPECT_EQ(done.Items(), (std::vector<std::string>{kMsgSearchDone}));
    // "%" keeps its meaning: it matches anything at its place.
    TRef<IPlaylist> all = fInstance->GetFactory()->CreatePlaylist();
    TRef<IDatabaseSearchHandler> second = fDB->SearchItems("S%g 2", all);
    RunUntilIdle();
    // "Song 2" and "Song 20" to "Song 29" make eleven.
    EXPECT_EQ(all->GetCount(), 11);
    // The handlers are released and their last messages delivered before the queues they could
    // still write to are deleted.
    second.Reset();
    handler.Reset();
    RunUntilIdle();
    result->RemoveObserver(listQueue);
    fInstance->GetMessageDispatcher()->DeleteQueue(listQueue);
    fInstance->GetMessageDispatcher()->DeleteQueue(doneQueue);
}

// The hits load a page at a time, one statement per table: each hit still
// comes whole (artists in order, attributes, cue markers and points, its
// file), in the order of the search, across the pages' ends.
TEST_P(KorvandiDBItemsTest, SearchHitsComeWholeAndInOrderAcrossPages) {
    // The row numbers in the order of saving, which is the order the hits are expected in.
    std::vector<int> rows;
    // 23 songs and a container are more than two batches of ten, so hits lie on both sides of a
    // page's end.
    for (int i = 0; i < 23; ++i) {
        TRef<IPlaylistItem> item = FileItem("/audio/music/" + std::to_string(i) + ".mp3", "Hit " + std::to_string(i));
        // "Second" is added before "First", so artists returned in alphabetical order would be
        // noticed.
        item->GetArtists()->Add("Second " + std::to_string(i));
        item->GetArtists()->Add("First " + std::to_string(i % 4));
        item->GetAttributes()->Add("Mood=calm" + std::to_string(i % 3));
        item->GetAttributes()->Add("BPM=" + std::to_string(100 + i));
        item->SetCuePosition(ptCueIn, 0.5 + i);
        // Only songs 0, 5, 10, 15 and 20 have a fade-out and a cue point. Rows read for a whole
        // page have to be given to the right item, and these gaps would reveal a shift.
        if (i % 5 == 0) {
            item->SetCuePosition(ptFadeOut, 150);
            TRef<TTrackCueDataItem> track = CreateObject<TTrackCueDataItem>(fInstance);
            track->SetPosition(90 + i);
            track->SetTitle("Part " + std::to_string(i));
            item->GetCueData()->Add(TRef<IInterface>(static_cast<ICueDataItem*>(track.Get())));
        }
        rows.push_back(Add(item));
        // A miss in the middle, so the row numbers of the hits are not one unbroken run.
        if (i == 11) Add(FileItem("/audio/music/other.mp3", "Other"));
    }
    // A container among the hits, whose content has to be loaded along with it.
    TRef<IContainerPlaylistItem> container = fInstance->GetFactory()->CreateContainerPlaylistItem();
    container->SetTitle("Hit container");
    container->GetPlaylist()->Add(TRef<IInterface>(fDB->CreatePlaylistItem(std::to_string(rows[3]))));
    rows.push_back(Add(container));
    TRef<IPlaylist> result = fInstance->GetFactory()->CreatePlaylist();
    TRef<IDatabaseSearchHandler> handler = fDB->SearchItems("Hit", result);
    RunUntilIdle();
    // Fatal, because the loop below uses the same index for three lists.
    ASSERT_EQ(result->GetCount(), static_cast<int>(rows.size()));
    // Each loaded alone, settled as the hits are (a container works out its duration).
    std::vector<TRef<IPlaylistItem>> alone;
    for (const int row : rows)
        alone.push_back(fDB->CreatePlaylistItem(std::to_string(row)));
    // Lets a container work out its duration, as the hits did during the search; otherwise the
    // documents would differ.
    RunUntilIdle();
    for (int i = 0; i < result->GetCount(); ++i) {
        TRef<IPlaylistItem> hit = result->GetItem(i);
        SCOPED_TRACE(hit->GetTitle());
        EXPECT_EQ(hit->GetDatabaseID(), std::to_string(rows[i]));
        // The full document with the database link this time, as both sides were loaded from the
        // same database.
        EXPECT_EQ(hit->GetFilteredXML({}), alone[i]->GetFilteredXML({}));
    }
    // Spot checks with fixed values, so an error common to both ways of loading would not go
    // unnoticed.
    TRef<IStrings> artists = result->GetItem(5)->GetArtists();
    ASSERT_EQ(artists->GetCount(), 2);
    EXPECT_EQ(artists->GetItem(0), "Second 5");
    EXPECT_EQ(artists->GetItem(1), "First 1");
    EXPECT_NE(result->GetItem(5)->GetFilteredXML({}).find("Part 5"), std::string::npos);
    handler.Reset();
    RunUntilIdle();
}

// An hour is stored by rows that either refer to a library item or carry a foreign one as XML. A
// foreign file below a storage is kept relative to it, so the hour plays on a computer with other
// paths.
TEST_P(KorvandiDBItemsTest, HourPlaylistsKeepForeignFilesRelativeToTheStoragesOfTheComputerThatLoads) {
    if (!SQLiteDialect()) GTEST_SKIP() << "the checks read the tables in SQLite's dialect";
    const TDateTime slot = *TryEncodeDateTime(2026, 12, 12, 14);
    const int library = Add(FileItem("/audio/music/library.mp3", "Library"));
    TRef<IPlaylist> hour = fInstance->GetFactory()->CreatePlaylist();
    // Not in the library, but its file lies in storage 2.
    hour->Add(TRef<IInterface>(FileItem("/audio/jingles/opener.wav", "Opener")));
    TRef<IPlaylistItem> fromLibrary = fDB->CreatePlaylistItem(std::to_string(library));
    fromLibrary->SetTiming(timHard);
    // Day zero of this date type is 30 December 1899, so the value is a pure time of day, 14:05.
    fromLibrary->SetFixTime(*TryEncodeDateTime(1899, 12, 30, 14, 5));
    hour->Add(TRef<IInterface>(fromLibrary));
    // A file outside all storages is accepted in an hour with its full path, although it could not
    // be saved as a library item.
    hour->Add(TRef<IInterface>(FileItem("/elsewhere/plain.mp3", "Plain")));
    fDB->SavePlaylist(slot, 0, hour);
    // The same hour in a second category. The two must not overwrite each other, so the query
    // below selects category 0.
    fDB->SavePlaylist(slot, 3, hour);

    // Each entry shows the row, the timing and the fixed time. Only the library item has them in
    // columns; for the two foreign ones they are NULL and print as "x:-:-".
    EXPECT_EQ(Query("SELECT group_concat(ifnull(item, 'x') || ':' || ifnull(timing, '-') || ':' || "
                    "ifnull(fixtime, '-'), ',') FROM (SELECT * FROM playlist WHERE category=0 ORDER BY pos)"),
              "x:-:-," + std::to_string(library) + ":Hard:14:05:00.000,x:-:-");
    EXPECT_EQ(Query("SELECT slot FROM playlist LIMIT 1"), "2026-12-12 14:00:00.000");
    EXPECT_NE(Query("SELECT xmldata FROM playlist WHERE pos=0").find("$STORAGE\\2\\opener.wav"),
              std::string::npos);

    // Another computer keeps the jingles elsewhere.
    Run("UPDATE storages SET defaultLocation='/srv/jingles' WHERE idx=2");
    fDB->UpdateStorages();
    // Half an hour later is still the same hour, so the time is cut down to its slot.
    TRef<IPlaylist> loaded = fDB->GetPlaylist(slot + 0.5 / 24, 0);
    EXPECT_EQ(Titles(loaded), (std::vector<std::string>{"Opener", "Library", "Plain"}));
    // The relative name is joined with the new location; the file outside the storages below keeps
    // its path.
    EXPECT_EQ(Filename(loaded->GetItem(0)), "/srv/jingles/opener.wav");
    EXPECT_EQ(Filename(loaded->GetItem(2)), "/elsewhere/plain.mp3");
    // Timing and fixed time belong to the entry in the hour, not to the library item, and are put
    // back from the row.
    EXPECT_EQ(loaded->GetItem(1)->GetTiming(), timHard);
    EXPECT_EQ(FormatSQLTime(loaded->GetItem(1)->GetFixTime()), "14:05:00.000");
    // Category 0 starts at the hour itself. The list of category 3 does not get that base time, as
    // the next line checks.
    EXPECT_EQ(loaded->GetBaseTime(), slot);
    EXPECT_NE(fDB->GetPlaylist(slot, 3)->GetBaseTime(), slot);
    // The following hour has no rows and gives an empty list.
    EXPECT_EQ(fDB->GetPlaylist(slot + 1.0 / 24, 0)->GetCount(), 0);
    EXPECT_EQ(fDB->GetPlaylistEx(slot, 1, 3)->GetCount(), 3);
}

// The logger announces starts and stops by messages, and the database turns them into rows for its
// own items. A play is known by its unique id, since the same item can run twice at the same time.
TEST_P(KorvandiDBItemsTest, ThePlayHistoryFollowsTheLoggersStartsAndStops) {
    if (!SQLiteDialect()) GTEST_SKIP() << "the checks read the tables in SQLite's dialect";
    fInstance->SetOnAir(true);
    const int row = Add(FileItem("/audio/music/song.mp3", "Song"));
    TRef<IPlaylistItem> song = fDB->CreatePlaylistItem(std::to_string(row));
    // Has no link to this database, so its start must not produce a row.
    TRef<IPlaylistItem> foreign = FileItem("/audio/music/other.mp3", "Not in the library");
    TRef<ILogger> logger = fInstance->GetLogger();
    // The cart wall and a player play the same item at once.
    logger->StartLog(song, 0, "play-1");
    logger->StartLog(foreign, 0, "play-x");
    // One second lies between the two starts, so their start times differ.
    fClock.Step(1000);
    logger->StartLog(song, 0, "play-2");
    // The starts are written before the stops arrive, because a stop completes the row its start
    // has made.
    RunUntilIdle();
    logger->StopLog(song, 0, "play-2", 30.5);
    // A stop without a known start changes nothing, although the item and the player match.
    logger->StopLog(song, 0, "play-unknown", 3);
    RunUntilIdle();
    // play-1 is still running and has no duration; play-2 got its 30.5 seconds. Neither the
    // foreign item nor the unknown stop appears.
    EXPECT_EQ(
        Query("SELECT group_concat(uniqueid || ':' || ifnull(duration, '-') || ':' || station || ':' || "
              "item, ',') FROM (SELECT * FROM playlistlog ORDER BY uniqueid)"),
        "play-1:-:1:" + std::to_string(row) + ",play-2:30.5:1:" + std::to_string(row));
    // The start time comes from the test clock, which stood at nine o'clock before the step.
    EXPECT_EQ(Query("SELECT starttime FROM playlistlog WHERE uniqueid='play-1'"),
              FormatSQLTimestamp(*TryEncodeDateTime(2026, 12, 12, 9)));
    EXPECT_EQ(Query("SELECT studio FROM playlistlog LIMIT 1"), fInstance->GetName());

    // Not connected: nothing is written, nothing is kept for later.
    fDB->SetActive(false);
    logger->StartLog(song, 0, "play-3");
    RunUntilIdle();
    // The check still works because Query reads through fSQL, a connection apart from the
    // switched-off fDB.
    EXPECT_EQ(Query("SELECT COUNT(*) FROM playlistlog"), "2");
}

// An item of this database whose id is no number names no row: its play is
// not written as item 0, the failure is logged, and an hour playlist holding
// it is not stored.
TEST_P(KorvandiDBItemsTest, AnItemWhoseIdIsNoNumberIsNeitherLoggedNorStoredAsItemZero) {
    if (!SQLiteDialect()) GTEST_SKIP() << "the checks read the tables in SQLite's dialect";
    fInstance->SetOnAir(true);
    // Loaded from the library so that it carries the link; the logger's rows are written only for
    // items of this database.
    TRef<IPlaylistItem> odd =
        fDB->CreatePlaylistItem(std::to_string(Add(FileItem("/audio/music/a.mp3", "A"))));
    // Only the id changes and the link stays, so the item still counts as one of this database
    // although its id cannot name a row.
    odd->SetDatabaseID("A7");
    const size_t logged = LogFrom(0).size();
    TRef<ILogger> logger = fInstance->GetLogger();
    logger->StartLog(odd, 0, "play-1");
    RunUntilIdle();
    logger->StopLog(odd, 0, "play-1", 10);
    RunUntilIdle();
    // A conversion that fell back to 0 would have left a row for item 0 here.
    EXPECT_EQ(Query("SELECT COUNT(*) FROM playlistlog"), "0");
    const std::string line = "Error writing log entry into database " + fDB->GetCaption() +
                             ": 'A7' is not a valid integer value";
    // The logger's own lines are written as usual, and each is followed by the database's error,
    // once for the start and once for the stop.
    EXPECT_EQ(LogFrom(logged), (std::vector<std::string>{"Start: /audio/music/a.mp3", line,
                                                         "Stop: /audio/music/a.mp3 (10 seconds)", line}));

    const TDateTime slot = *TryEncodeDateTime(2026, 12, 12, 14);
    TRef<IPlaylist> hour = fInstance->GetFactory()->CreatePlaylist();
    hour->Add(TRef<IInterface>(FileItem("/audio/music/b.mp3", "B")));
    // A valid version of the hour is stored first, to see whether the failing save below damages
    // it.
    fDB->SavePlaylist(slot, 0, hour);
    hour->Add(TRef<IInterface>(odd));
    // The first entry is valid and the second is not, so the error comes after the save has begun
    // on the hour.
    EXPECT_THROW(fDB->SavePlaylist(slot, 0, hour), EConvertError);
    // Still the one row of the first save, with no library item in it: the failed save neither
    // removed the old hour nor left a part of the new one.
    EXPECT_EQ(Query("SELECT COUNT(*) || ' ' || ifnull(item, 'x') FROM playlist"), "1 x");
}

} // namespace

namespace {

// Opens the nodes level by level with two items: one with folder, artist and attribute, the other
// with none of these. The first therefore shows where such an item is listed and the second where
// it is missing.
TEST_P(KorvandiDBItemsTest, TheBrowseTreeListsFoldersArtistsTypesAndAttributes) {
    const int rock = fDB->CreateFolder(0, "Rock");
    fDB->CreateFolder(rock, "Classic");
    TRef<IPlaylistItem> a = FileItem("/audio/music/a.mp3", "Anthem");
    a->GetArtists()->Add("Band");
    // The name ends at the first "=", so the value is "up===beat". It contains the very text that
    // joins name and value in a node's data.
    a->GetAttributes()->Add("Mood=up===beat");
    a->SetItemType(pitMusic);
    Add(a, rock);
    TRef<IPlaylistItem> b = FileItem("/audio/music/b.mp3", "Ballad");
    b->SetItemType(pitMusic);
    Add(b);
    // Asks for the children of one node by type and data. The parent number 7 is arbitrary, as the
    // recorded nodes do not depend on it.
    const auto fill = [&](TDatabaseTreeNodeType iType, const std::string& iData) {
        TRef<TNotingTree> tree = MakeRef<TNotingTree>();
        TDatabaseNodeData parent;
        parent.NodeType = iType;
        parent.Data = iData;
        fDB->FillDatabaseTree(TRef<IDatabaseTree>(tree), 7, parent);
        return tree->Nodes;
    };
    using Texts = std::vector<std::string>;
    EXPECT_EQ(fill(ntRoot, ""),
              (Texts{"5:Folders||0+", "6:Artists||0+", "11:Types||0+", "8:Attributes||0+"}));
    // Only the top folder is listed, not Classic inside it. Items without a folder are gathered
    // under a node of their own.
    EXPECT_EQ(fill(ntFolderRoot, ""), (Texts{"7:Rock|1|0+", "159:Unsorted||0+"}));
    // The data is the folder's number. Subfolders come before the items, and an item is shown with
    // its artist in front of the title.
    EXPECT_EQ(fill(ntFolder, "1"), (Texts{"7:Classic|2|0+", "1:Band - Anthem|1|180"}));
    // Without an artist the caption is the title alone. Anthem is missing, as it lies in a folder.
    EXPECT_EQ(fill(ntUnsorted, ""), (Texts{"1:Ballad|2|180"}));
    EXPECT_EQ(fill(ntArtistRoot, ""), (Texts{"131:Band|Band|0+"}));
    // Below an artist the name is not repeated, so the same item that read "Band - Anthem" in its
    // folder is just "Anthem".
    EXPECT_EQ(fill(ntArtist, "Band"), (Texts{"1:Anthem|1|180"}));
    EXPECT_EQ(fill(ntAttributeRoot, ""), (Texts{"9:Mood|Mood|0+"}));
    // The value node's data is name, "===" and value in one text, which has to be taken apart
    // again when that node is opened.
    EXPECT_EQ(fill(ntAttribute, "Mood"), (Texts{"10:up===beat|Mood===up===beat|0+"}));
    // The last "===" divides name and value.
    EXPECT_EQ(fill(ntAttributeValue, "Mood===up===beat"), (Texts{}));
    // This row has the name "Mood===up" and the value "beat", which is how the data is split, so
    // the same request now finds Ballad.
    Run("INSERT INTO item_attributes VALUES (2, 'Mood===up', 'beat')");
    EXPECT_EQ(fill(ntAttributeValue, "Mood===up===beat"), (Texts{"1:Ballad|2|180"}));
    EXPECT_EQ(fill(ntType, "Music"), (Texts{"1:Anthem|1|180", "1:Ballad|2|180"}));
    const Texts types = fill(ntTypeRoot, "");
    // One value of the type enumeration gets no node; the others are listed whether or not items
    // use them.
    EXPECT_EQ(types.size(), static_cast<size_t>(EnumCount<TPlaylistItemType> - 1));
    // A node type without children gives an empty list, not an error.
    EXPECT_EQ(fill(ntText, ""), (Texts{}));
    // A caption longer than 255 characters is cut.
    fDB->CreateFolder(0, std::string(300, 'x'));
    // The new folder is the second of the list, after Rock. Its text is the fixed parts, folder
    // number 3 and 255 of the 300 letters.
    EXPECT_EQ(fill(ntFolderRoot, "")[1].size(), std::string("7:|3|0+").size() + 255);
}

} // namespace

namespace {

// Loading a container loads what it holds, so a ring of containers would go on without end. The
// rows are written by SQL to get such a ring into the tables.
TEST_P(KorvandiDBItemsTest, AContainerThatHoldsItselfFailsToLoadInsteadOfRecursing) {
    Run("INSERT INTO items (idx, title, xmltype) VALUES (1, 'A', 'Container'), (2, 'B', 'Container'), "
        "(3, 'C', 'Container')");
    // A holds B, B holds A; C holds B twice, which is no cycle of its own.
    Run("INSERT INTO item_containercontent (item, pos, subitem) VALUES (1, 0, 2), (2, 0, 1), (3, 0, 1)");
    // The error names the item met again on the way down: from 1 over 2 back to 1, from 2 over 1
    // back to 2, and from 3 over 1 and 2 to 1. The third load therefore complains about item 1,
    // not about the container asked for.
    for (const char* id : {"1", "2", "3"}) {
        try {
            fDB->CreatePlaylistItem(id);
            ADD_FAILURE() << "loaded " << id;
        } catch (const EInvalidItem& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string("Item ") + (id == std::string("2") ? "2" : "1") + " contains itself");
        }
    }
    // Empties B, which breaks the ring: A still holds B, but B holds nothing.
    Run("DELETE FROM item_containercontent WHERE item=2");
    // Now C holds A and B, and A holds B as well. B is reached on two separate paths, which has to
    // be allowed; only an item inside itself is an error.
    Run("INSERT INTO item_containercontent (item, pos, subitem) VALUES (3, 1, 2)");
    TRef<IPlaylist> inner =
        Supports<IContainerPlaylistItem>(fDB->CreatePlaylistItem("3"))->GetPlaylist();
    EXPECT_EQ(Titles(inner), (std::vector<std::string>{"A", "B"}));
}

// Every test above runs once per name. The text is the value GetParam returns, so it has to match
// the comparisons in the fixture exactly.
INSTANTIATE_TEST_SUITE_P(Backends, KorvandiDBItemsTest, testing::Values("sqlite", "postgresql"));

} // namespace
