/*
 * Turns the song tables of two foreign broadcast systems into playlist items, search results and
 * browse trees, and for one of them writes edited songs back. Settings are loaded through the
 * setters, joined into a URL by the shared base class, and used to open the one connection that
 * the later queries run on. Songs travel as their database id in text form: tree nodes and search
 * rows carry it, and DoCreatePlaylistItem turns it into a full item with a fresh query. Positions
 * and durations are converted to seconds on the way in, and positions back to the database's own
 * unit on the way out. The module at the end makes the classes available through the factory.
 */
#include "database/foreign/foreign_sql_databases.h"

#include <cmath>
#include <regex>

#include <fmt/printf.h>

#include "core/base/date_time_format.h"
#include "core/base/errors.h"
#include "core/base/strings_adapter.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/config/configuration.h"
#include "core/contracts/playlist_contracts.h"
#include "core/instance/log_interface.h"
#include "core/object/factory.h"
#include "database/script_sql_plugin.h"
#include "database/sql_play_log.h"

namespace korvandi {

const TClassInfo TEldoDBDatabase::ClassInfo = TClassInfo::Of<TEldoDBDatabase>("TEldoDBDatabase")
                                                  .ClassID("eldoDB")
                                                  .Description("eldoDB")
                                                  .TypeDescription(kDatabaseTypeDescription)
                                                  .Queue(TQueueKind::qkDefault);
const TClassInfo TSAM4Database::ClassInfo = TClassInfo::Of<TSAM4Database>("TSAM4Database")
                                                .ClassID("SAM4")
                                                .Description("SAM Broadcaster v4")
                                                .TypeDescription(kDatabaseTypeDescription)
                                                  .Queue(TQueueKind::qkDefault);
const TClassInfo TSQLDatabasesModule::ClassInfo = TClassInfo::Of<TSQLDatabasesModule>("TSQLDatabasesModule");

namespace {

// These names are used for both reading and writing the configuration, so renaming one makes the
// values already stored under it unreachable.
constexpr const char* kProtocolKey = "Protocol";
constexpr const char* kHostKey = "Host";
constexpr const char* kDatabaseKey = "Database";
constexpr const char* kUserKey = "User";
constexpr const char* kPasswordKey = "Password";
constexpr const char* kBaseDirKey = "BaseDir";
constexpr const char* kArtistsCaption = "Artists";
constexpr const char* kRotationsCaption = "Rotations";

// The cue positions eldoDB keeps, under their attribute names.
struct TEldoDBPosition {
    const char* Attribute;
    TCuePositionType Type;
};
// The table serves both directions: DoCreatePlaylistItem looks attributes up in it and WriteSong
// writes rows from it. The DELETE statement in WriteSong spells the same names out by hand, so a
// row added here must be added there too, or saving twice would leave duplicate rows.
constexpr TEldoDBPosition kEldoDBPositions[] = {
    {"CUE", ptCueIn}, {"RAMP", ptRamp1}, {"OUTRO", ptOutro}, {"FADEOUT", ptFadeOut}, {"CUEOUT", ptCueOut},
};
constexpr const char* kEndTypeAttribute = "ENDTYPE";

// Converts an id before it reaches a query and throws EMessage when it is not a number. iError is
// translated and then used as a format, so it needs exactly one %s for the rejected id; "abc" with
// kInvalidSongID gives "Invalid song id: abc".
int64_t IDNumber(const std::string& iID, const char* iError) {
    int64_t value = 0;
    if (!TryStrToInt64(iID, value)) throw EMessage(fmt::sprintf(_(iError), iID));
    return value;
}

// Unlike IDNumber this does not throw: a node whose data is not a number yields -1, which is then
// bound to the query like any other number, so expanding such a node does not end in an error
// here.
int64_t NodeNumber(const TDatabaseNodeData& iNode) {
    int64_t value = 0;
    return TryStrToInt64(iNode.Data, value) ? value : -1;
}

} // namespace

// --- TBaseConfigurableZeosDatabase ------------------------------------------------

std::string TBaseConfigurableZeosDatabase::GetUniqueID() {
    TReadBracket lock(*this);
    // Host and database are read under one lock, so the id cannot mix an old host with a new
    // database. For class id eldoDB, host db1 and database music it is "eldoDB:db1:music". Created
    // eldoDB items store this text as their database, so changing the host or the database name
    // also changes what new items refer to; protocol and login play no part.
    return GetObjectClassID() + ":" + fHost + ":" + fDatabase;
}

std::string TBaseConfigurableZeosDatabase::ConnectionURL() {
    TReadBracket lock(*this);
    return "zdbc:" + fProtocol + "://" + fHost + "/" + fDatabase;
}

void TBaseConfigurableZeosDatabase::DoConnect() {
    // The old connection is given up before the new one is opened, so an exception from SQLConnect
    // leaves fConnection empty instead of pointing to a connection made with earlier settings.
    fConnection.Reset();
    fConnection = SQLConnect(ConnectionURL(), GetUser(), GetPassword());
}

void TBaseConfigurableZeosDatabase::DoLoadConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseZeosDatabase::DoLoadConfig(iCategory, iSection);
    IConfiguration& config = Config();
    // A key that is absent reads as an empty string and replaces the current value. The setters
    // are used instead of the fields so that the change is reported as one of the connection
    // details.
    SetProtocol(config.ReadString(iCategory, iSection, kProtocolKey, ""));
    SetHost(config.ReadString(iCategory, iSection, kHostKey, ""));
    SetDatabase(config.ReadString(iCategory, iSection, kDatabaseKey, ""));
    SetUser(config.ReadString(iCategory, iSection, kUserKey, ""));
    // The password goes through its own pair of configuration calls, ReadPassword here and
    // WritePassword in DoSaveConfig. The two must stay paired, since a value written by one kind
    // of call is not bound to be readable by the other.
    SetPassword(config.ReadPassword(iCategory, iSection, kPasswordKey, ""));
}

void TBaseConfigurableZeosDatabase::DoSaveConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseZeosDatabase::DoSaveConfig(iCategory, iSection);
    IConfiguration& config = Config();
    config.WriteString(iCategory, iSection, kProtocolKey, GetProtocol());
    config.WriteString(iCategory, iSection, kHostKey, GetHost());
    config.WriteString(iCategory, iSection, kDatabaseKey, GetDatabase());
    config.WriteString(iCategory, iSection, kUserKey, GetUser());
    config.WritePassword(iCategory, iSection, kPasswordKey, GetPassword());
}

std::string TBaseConfigurableZeosDatabase::DoGetCaption() {
    // A caption set by the user wins. Otherwise the host is added to the class description, which
    // tells two connections of the same kind apart.
    const std::string custom = GetCustomCaption();
    if (!custom.empty()) return custom;
    return fmt::sprintf("%s (%s)", GetObjectClassDescription(), GetHost());
}

// --- TEldoDBDatabase -----------------------------------------------------------------

TEldoDBDatabase::TEldoDBDatabase(const TCreateArgs& iArgs) : TBaseConfigurableZeosDatabase(iArgs) {
    // eldoDB servers drop idle connections: the connect thread checks.
    fPingEnabled = true;
}

void TEldoDBDatabase::DoLoadConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseConfigurableZeosDatabase::DoLoadConfig(iCategory, iSection);
    // The base directory belongs to eldoDB alone, so it is read after the shared connection
    // settings have been taken over by the base class.
    SetBaseDir(Config().ReadString(iCategory, iSection, kBaseDirKey, ""));
}

void TEldoDBDatabase::DoSaveConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseConfigurableZeosDatabase::DoSaveConfig(iCategory, iSection);
    Config().WriteString(iCategory, iSection, kBaseDirKey, GetBaseDir());
}

TRef<IPlaylistItem> TEldoDBDatabase::DoCreatePlaylistItem(const std::string& iID) {
    // The id is checked before a statement is prepared, so malformed text is reported with the
    // same message as a number that has no row.
    const int64_t song = IDNumber(iID, kInvalidSongID);
    // The LEFT JOIN keeps a song whose artist is missing from the artists table; an inner join
    // would make such a song look like an invalid id. The getters below count the columns from
    // one, in the order of this SELECT.
    TRef<ISQLPreparedStatement> query = fConnection->PrepareStatement(
        "SELECT artists.name, songs.title, songs.filename, songs.duration, songs.comment FROM songs LEFT JOIN "
        "artists ON songs.artist=artists.idx WHERE songs.idx=?");
    query->SetInt(1, song);
    TRef<ISQLResultSet> rows = query->ExecuteQuery();
    if (!rows->Next()) throw EMessage(fmt::sprintf(_(kInvalidSongID), iID));
    // The two parts are joined without a separator, so either the base directory ends with one or
    // the stored names begin with one: "/music/" and "a.mp3" give "/music/a.mp3".
    const std::string filename = GetBaseDir() + rows->GetString(3);
    TRef<IFilePlaylistItem> item = GetInstance()->GetFactory()->CreateFilePlaylistItem(filename, {});
    // The bracket lives until the method returns, so every setter below, including those for the
    // cue positions, runs inside it.
    TUpdateBracket bracket(*item);
    item->GetArtists()->SetText(rows->GetString(1));
    item->SetTitle(rows->GetString(2));
    item->SetFilename(filename);
    item->SetComment(rows->GetString(5));
    // eldoDB durations are taken as whole seconds, without scaling. A NULL or empty column sets
    // nothing, so the item keeps the duration it was created with instead of getting 0.
    if (!rows->IsNull(4) && !rows->GetString(4).empty()) item->SetDuration(static_cast<double>(rows->GetLong(4)));
    item->SetDatabase(GetUniqueID());
    item->SetDatabaseID(iID);
    item->SetPersistentDatabaseID(iID);

    // Cue positions and end type are kept as name and value rows, one for each attribute, so they
    // need a second query. A song without such rows is still a complete item.
    TRef<ISQLPreparedStatement> data = fConnection->PrepareStatement("SELECT attribute,value FROM songData WHERE songId=?");
    data->SetInt(1, song);
    for (TRef<ISQLResultSet> attributes = data->ExecuteQuery(); attributes->Next();) {
        const std::string attribute = attributes->GetString(1);
        if (attribute == kEndTypeAttribute) {
            item->SetEndType(attributes->GetString(2));
            continue;
        }
        for (const TEldoDBPosition& position : kEldoDBPositions) {
            int64_t units = 0;
            // Rows with other attribute names match no table entry and are passed over, as are
            // values that are not whole numbers. A CUE value of 15000000 becomes 15000000 /
            // 10000000 = 1.5 seconds.
            if (attribute == position.Attribute && TryStrToInt64(attributes->GetString(2), units))
                item->SetCuePosition(position.Type,
                                     static_cast<double>(units) / static_cast<double>(kEldoDBUnitsPerSecond));
        }
    }
    return item;
}

TRef<IPlaylist> TEldoDBDatabase::DoGetPlaylist(TDateTime iSlot, int) {
    TRef<IPlaylist> playlist = GetInstance()->GetFactory()->CreatePlaylist();
    TRef<ISQLPreparedStatement> query =
        fConnection->PrepareStatement("SELECT songID FROM playlistItems WHERE airDate=? ORDER BY pos");
    // Playlists are kept by hour and the query compares for equality, so the slot is cut to its
    // full hour first: 14:37 asks for the rows of 14:00. An hour without rows gives an empty
    // playlist, not null.
    query->SetTimestamp(1, TruncToHour(iSlot));
    TRef<ISQLResultSet> rows = query->ExecuteQuery();
    // Each song is built by its own queries, in the order of pos. An id without a song throws, and
    // the whole playlist is then given up.
    while (rows->Next())
        playlist->Add(DoCreatePlaylistItem(rows->GetString(1)));
    return playlist;
}

TRef<IDatabaseSearchHandler> TEldoDBDatabase::DoSearchItems(const std::string& iSearchString,
                                                            const TRef<IPlaylist>& iResultPlaylist) {
    TRef<ISQLPreparedStatement> query = fConnection->PrepareStatement(
        "SELECT songs.idx FROM songs LEFT JOIN artists ON songs.artist=artists.idx WHERE artists.name LIKE ? OR "
        "songs.title LIKE ? ORDER BY songs.title, artists.name");
    // The same pattern is bound for the artist and the title, so either one may contain the text:
    // "love" becomes "%love%".
    const std::string pattern = "%" + iSearchString + "%";
    query->SetString(1, pattern);
    query->SetString(2, pattern);
    TRef<TSQLDatabaseSearchHandler> handler = CreateObject<TSQLDatabaseSearchHandler>(GetInstance());
    // The handler receives the open result set, which carries nothing but song ids, together with
    // this database and the list for the results. That differs from TSAM4Database, which fills the
    // list before it returns.
    handler->Start(query->ExecuteQuery(), TRef<IDatabase>(static_cast<IDatabase*>(this)), iResultPlaylist);
    return handler;
}

void TEldoDBDatabase::WriteSong(ISQLConnection& iConnection, const TRef<IPlaylistItem>& iItem, int64_t iSong) {
    // Title and comment are the only columns of the song row that are written. Artist, file name
    // and duration stay as the database has them, even if the item was changed.
    TRef<ISQLPreparedStatement> update = iConnection.PrepareStatement("UPDATE songs SET title=?, comment=? WHERE idx=?");
    update->SetString(1, iItem->GetTitle());
    update->SetString(2, iItem->GetComment());
    update->SetInt(3, iSong);
    update->Execute();
    // The old rows are removed first, so a position that was cleared in the item also disappears
    // from the database. Only the attributes this class handles are named; other rows of the song
    // in songData are kept.
    TRef<ISQLPreparedStatement> remove = iConnection.PrepareStatement(
        "DELETE FROM songData WHERE songId=? AND (attribute=\"CUE\" OR attribute=\"RAMP\" OR attribute=\"OUTRO\" OR "
        "attribute=\"FADEOUT\" OR attribute=\"CUEOUT\" OR attribute=\"ENDTYPE\")");
    remove->SetInt(1, iSong);
    remove->Execute();
    // The INSERT names no columns, so it relies on songData having exactly three, in the order
    // song id, attribute, value. The song id is bound once and serves for each execution below;
    // only the other two parameters change.
    TRef<ISQLPreparedStatement> insert = iConnection.PrepareStatement("INSERT INTO songData VALUES (?, ?, ?)");
    insert->SetInt(1, iSong);
    if (iItem->IsCueable()) {
        for (const TEldoDBPosition& position : kEldoDBPositions) {
            const double seconds = iItem->GetCuePosition(position.Type);
            // A position of zero or less is not stored, and writing the test as a negation also
            // leaves out a NaN, which would fail any comparison.
            if (!(seconds > 0)) continue;
            // In eldoDB's own unit, to the 100 ns, so that nothing of the position is lost.
            const auto units = static_cast<int64_t>(std::llround(seconds * static_cast<double>(kEldoDBUnitsPerSecond)));
            insert->SetString(2, position.Attribute);
            insert->SetString(3, std::to_string(units));
            insert->Execute();
        }
    }
    // The end type is written for items that are not cueable as well. An empty one writes no row,
    // and the DELETE above has already removed the earlier one.
    if (const std::string endType = iItem->GetEndType(); !endType.empty()) {
        insert->SetString(2, kEndTypeAttribute);
        insert->SetString(3, endType);
        insert->Execute();
    }
}

void TEldoDBDatabase::DoSavePlaylistItem(const TRef<IPlaylistItem>& iItem) {
    // The id is checked before the transaction begins, so an item without a usable id fails while
    // the connection is still in its normal state.
    const int64_t song = IDNumber(iItem->GetDatabaseID(), kInvalidSongID);
    // One transaction: a statement that fails leaves the song as it was,
    // never with its cue points deleted and not written again.
    ISQLConnection& connection = *fConnection;
    // The connection is shared with the queries of the other methods, so both settings hold only
    // for this save. Its normal state, automatic commit and no isolation level, is put back on the
    // way out.
    connection.SetTransactionIsolation(tiReadCommitted);
    connection.SetAutoCommit(false);
    try {
        WriteSong(connection, iItem, song);
        connection.Commit();
    } catch (...) {
        // The clean-up has a try block of its own because a broken connection is likely to fail
        // here too. Its exception is dropped, so the throw below passes on the one that stopped
        // the save.
        try {
            connection.Rollback();
            connection.SetAutoCommit(true);
            connection.SetTransactionIsolation(tiNone);
        } catch (const std::exception&) {
            // The first failure is the one to report.
        }
        throw;
    }
    connection.SetAutoCommit(true);
    connection.SetTransactionIsolation(tiNone);
}

void TEldoDBDatabase::DoFillDatabaseTree(const TRef<IDatabaseTree>& iTree, uint32_t iParent,
                                         const TDatabaseNodeData& iParentData) {
    const TRef<IDatabase> self(static_cast<IDatabase*>(this));
    // These are the column numbers that AddTreeNodesFromSQL puts into its formats, counted from
    // zero: column 1 gives the caption and column 0 the node data. The data comes back in
    // iParentData when the node is expanded.
    static constexpr int kFirst[] = {0};
    static constexpr int kSecond[] = {1};
    switch (iParentData.NodeType) {
    case ntRoot:
        iTree->AddNode(iParent, self, ntForeignArtists, _(kArtistsCaption), true, 0, "");
        iTree->AddNode(iParent, self, ntForeignRotations, _(kRotationsCaption), true, 0, "");
        break;
    case ntForeignArtists:
        AddTreeNodesFromSQL(iTree, iParent, "SELECT idx, name FROM artists ORDER BY name", {}, ntForeignArtist,
                            "%s", kSecond, "%s", kFirst, 0, true);
        break;
    case ntForeignArtist: {
        const TVariant params[] = {TVariant(NodeNumber(iParentData))};
        // The 3 is the place of the duration column, counted from one; the calls for group nodes
        // have no such column and pass 0. The last argument is false because a song has nothing
        // below it.
        AddTreeNodesFromSQL(iTree, iParent, "SELECT idx, title, duration FROM songs WHERE artist=? ORDER BY title",
                            params, ntItem, "%s", kSecond, "%s", kFirst, 3, false);
        break;
    }
    case ntForeignRotations:
        // Rotations form a tree through their parent column. The ones without a parent are the top
        // level, and the case below fetches each further level when its node is opened.
        AddTreeNodesFromSQL(iTree, iParent, "SELECT idx, name FROM rotations WHERE parent IS NULL ORDER BY name", {},
                            ntForeignRotation, "%s", kSecond, "%s", kFirst, 0, true);
        break;
    case ntForeignRotation: {
        const TVariant params[] = {TVariant(NodeNumber(iParentData))};
        // Child rotations are added first and the songs after them, so a rotation that holds both
        // shows its groups on top.
        AddTreeNodesFromSQL(iTree, iParent, "SELECT idx, name FROM rotations WHERE parent=? ORDER BY name", params,
                            ntForeignRotation, "%s", kSecond, "%s", kFirst, 0, true);
        TRef<ISQLPreparedStatement> songs = fConnection->PrepareStatement(
            "SELECT songs.idx, songs.title, artists.name, songs.duration FROM songs LEFT JOIN artists ON "
            "songs.artist=artists.idx WHERE songs.rotation=? ORDER BY artists.name, songs.title");
        songs->SetInt(1, NodeNumber(iParentData));
        for (TRef<ISQLResultSet> rows = songs->ExecuteQuery(); rows->Next();) {
            const std::string title = rows->GetString(2);
            const std::string artist = rows->GetString(3);
            // A song without an artist shows its title alone, without a leading " - "; otherwise
            // the caption reads "Artist - Title".
            const std::string caption = artist.empty() ? title : artist + " - " + title;
            iTree->AddNode(iParent, self, ntItem, caption, false, static_cast<double>(rows->GetLong(4)),
                           rows->GetString(1));
        }
        break;
    }
    default:
        break;
    }
}

// --- TSAM4Database ------------------------------------------------------------------

TRef<IPlaylistItem> TSAM4Database::DoCreatePlaylistItem(const std::string& iID) {
    const int64_t id = IDNumber(iID, kInvalidID);
    TRef<ISQLPreparedStatement> query = fConnection->PrepareStatement(
        "SELECT artist, title, filename, duration, info, xfade FROM songlist WHERE ID=?");
    query->SetInt(1, id);
    TRef<ISQLResultSet> rows = query->ExecuteQuery();
    if (!rows->Next()) throw EMessage(fmt::sprintf(_(kInvalidID), iID));
    // The stored file name is used as it stands; this database has no base directory to put in
    // front of it.
    TRef<IFilePlaylistItem> item = GetInstance()->GetFactory()->CreateFilePlaylistItem(rows->GetString(3), {});
    TUpdateBracket bracket(*item);
    item->GetArtists()->SetText(rows->GetString(1));
    item->SetTitle(rows->GetString(2));
    // Durations are kept in milliseconds, and dividing by a floating-point number keeps the
    // fraction: 215500 becomes 215.5 seconds.
    item->SetDuration(static_cast<double>(rows->GetLong(4)) / 1000.0);
    item->SetComment(rows->GetString(5));
    // Cross-fade settings: name=milliseconds among other settings.
    static const std::regex kSettings[] = {std::regex(R"(c=(\d+))"), std::regex(R"(i=(\d+))"),
                                           std::regex(R"(f=(\d+))")};
    // Entry i here belongs to pattern i in kSettings, so both arrays must keep the same order and
    // length.
    static constexpr TCuePositionType kTypes[] = {ptCueIn, ptRamp1, ptFadeOut};
    const std::string xfade = rows->GetString(6);
    for (size_t i = 0; i < std::size(kTypes); ++i) {
        std::smatch match;
        int64_t milliseconds = 0;
        // The first match in the text counts. "i=12000" sets the ramp to 12.0 seconds, while a
        // setting that is absent or too large for 64 bits leaves its position untouched.
        if (std::regex_search(xfade, match, kSettings[i]) && TryStrToInt64(match[1].str(), milliseconds))
            item->SetCuePosition(kTypes[i], static_cast<double>(milliseconds) / 1000.0);
    }
    return item;
}

TRef<IDatabaseSearchHandler> TSAM4Database::DoSearchItems(const std::string& iSearchString,
                                                          const TRef<IPlaylist>& iResultPlaylist) {
    TRef<ISQLPreparedStatement> query = fConnection->PrepareStatement(
        "SELECT ID FROM songlist WHERE artist LIKE ? OR title LIKE ? ORDER BY title, artist");
    const std::string pattern = "%" + iSearchString + "%";
    query->SetString(1, pattern);
    query->SetString(2, pattern);
    // All ids are read and the result set is released before the first item is built, because
    // DoCreatePlaylistItem runs a query of its own on the same connection.
    std::vector<std::string> ids;
    for (TRef<ISQLResultSet> rows = query->ExecuteQuery(); rows->Next();)
        ids.push_back(rows->GetString(1));
    for (const std::string& id : ids)
        iResultPlaylist->Add(DoCreatePlaylistItem(id));
    return CreateObject<TSyncDatabaseSearchHandler>(GetInstance());
}

void TSAM4Database::DoFillDatabaseTree(const TRef<IDatabaseTree>& iTree, uint32_t iParent,
                                       const TDatabaseNodeData& iParentData) {
    const TRef<IDatabase> self(static_cast<IDatabase*>(this));
    static constexpr int kFirst[] = {0};
    switch (iParentData.NodeType) {
    case ntRoot:
        iTree->AddNode(iParent, self, ntForeignArtists, _(kArtistsCaption), true, 0, "");
        break;
    case ntForeignArtists:
        // This table has no artist ids, so the nodes are given an empty data format and the
        // caption alone identifies the artist.
        AddTreeNodesFromSQL(iTree, iParent, "SELECT DISTINCT artist FROM songlist ORDER BY artist", {},
                            ntForeignArtist, "%s", kFirst, "", {}, 0, true);
        break;
    case ntForeignArtist: {
        // The durations are kept in milliseconds: the nodes take seconds with their fraction.
        TRef<ISQLPreparedStatement> songs =
            fConnection->PrepareStatement("SELECT ID, title, duration FROM songlist WHERE artist=? ORDER BY title");
        // The caption is the key here: it holds the artist exactly as the query for the artist
        // nodes returned it. Decorating those captions would make this comparison find nothing.
        songs->SetString(1, iParentData.Caption);
        for (TRef<ISQLResultSet> rows = songs->ExecuteQuery(); rows->Next();)
            iTree->AddNode(iParent, self, ntItem, rows->GetString(2), false,
                           static_cast<double>(rows->GetLong(3)) / 1000.0, rows->GetString(1));
        break;
    }
    default:
        break;
    }
}

TRef<IPlaylistItem> TSAM4Database::DoReverseLookup(const std::string& iFilename) {
    TRef<ISQLPreparedStatement> query = fConnection->PrepareStatement("SELECT ID FROM songlist WHERE filename=?");
    query->SetString(1, iFilename);
    TRef<ISQLResultSet> rows = query->ExecuteQuery();
    // A file that is not in the list is an ordinary result and gives null, not an exception. The
    // name must match as the database compares it, and the first row is taken when there are
    // several.
    if (!rows->Next()) return nullptr;
    return DoCreatePlaylistItem(rows->GetString(1));
}

// --- TSQLDatabasesModule --------------------------------------------------------------

std::string TSQLDatabasesModule::GetDescription() {
    return _(kSQLDatabasesModuleDescription);
}

void TSQLDatabasesModule::Initialize() {
    TBaseModule::Initialize();
    IFactory& factory = *GetInstance()->GetFactory();
    // Each class is registered under the interface it is asked for by, so a further database class
    // has to be added here before it can be created through the factory.
    factory.RegisterClass(IDatabase::IID, TEldoDBDatabase::ClassInfo.GetFactoryClass(), 0);
    factory.RegisterClass(IDatabase::IID, TSAM4Database::ClassInfo.GetFactoryClass(), 0);
    factory.RegisterClass(ILogInterface::IID, TDatabaseLogInterface::ClassInfo.GetFactoryClass(), 0);
    factory.RegisterClass(IScriptPlugin::IID, TSQLDatabasesScriptPlugin::ClassInfo.GetFactoryClass(), 0);
    // Windows library: kConfigFormCategory, TEldoDBDatabaseConfigForm
    // Windows library: kConfigFormCategory, TBaseConfigurableZeosDatabaseConfigForm
    // (TDatabaseLogInterfaceConfigForm is entered by the play-log windows' library.)
}

} // namespace korvandi
