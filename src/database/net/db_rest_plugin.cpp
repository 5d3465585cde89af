/*
 * Answers GET requests for the music databases by turning a path into a database, then a route,
 * then a query or object whose result goes out as XML or, for an audio file, as a file name.
 * DoHandleGET picks the database under the list's read lock and passes the rest of the path to
 * AnswerRoute, which works inside the database's update bracket. There the fixed paths are
 * compared first and the patterns tried in turn; the first match answers. A path that fits no
 * route leaves the response untouched. Playlists and single items get server references in place
 * of local file names before they are saved as XML.
 */
#include "database/net/db_rest_plugin.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include "core/base/date_time_format.h"
#include "core/base/korvandi_reg_expr.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/instance/database_list.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "core/object/message_dispatcher.h"
#include "database/korvandi_db.h"
#include "database/korvandi_db_pro.h"
#include "platform/clock.h"

namespace korvandi {

const TClassInfo TDBRESTPlugin::ClassInfo =
    TBaseRESTPlugin::PluginClassInfo<TDBRESTPlugin>("TDBRESTPlugin", kDBRESTPluginDescription);

namespace {

// The column order is fixed: AnswerItems reads columns 1 to 6 by position and names them from its
// own table. The trailing space lets a route append its JOIN or WHERE clause directly.
constexpr const char* kItemColumns = "SELECT i.idx, i.title, i.artists, i.duration, i.xmltype, i.type FROM items i ";
// The largest number a part of an hour playlist's path may hold.
constexpr int64_t kMaxDatePart = 65535;
constexpr TRegion kLastRegion = 255;

// The routes' patterns, compiled once per thread (a pattern object is not
// shared between threads).
struct TRoutePatterns {
    TKorvandiRegExpr Subfolders{R"(^/folder/(\d+)/subfolders$)"};
    TKorvandiRegExpr FolderItems{R"(^/folder/(\d+)/items$)"};
    // The group takes slashes too: "/artist/A/B/items" gives the name "A/B". Names are free text,
    // so they are not held to digits as the folder ids are.
    TKorvandiRegExpr ArtistItems{R"(^/artist/(.*)/items)"};
    TKorvandiRegExpr TypeItems{R"(^/type/(.*)/items)"};
    TKorvandiRegExpr AttributeValues{R"(^/attribute/(.*)/values)"};
    // Two groups, the name and the value: "/attribute/Mood/Calm/items" gives "Mood" and "Calm".
    TKorvandiRegExpr AttributeItems{R"(^/attribute/(.*)/(.*)/items)"};
    TKorvandiRegExpr Search{R"(^/search/(.*))"};
    TKorvandiRegExpr Item{R"(^/item/(\d*)$)"};
    TKorvandiRegExpr File{R"(^/file/(\d*)$)"};
    TKorvandiRegExpr Playlist{R"(^/playlist/(\d+)/(\d+)/(\d+)/(\d+)$)"};
};

TRoutePatterns& Patterns() {
    // Exec leaves its groups in the pattern object until Match reads them, so two requests using
    // one object could read each other's groups. With one set per thread, Match returns the groups
    // of that thread's own last Exec.
    thread_local TRoutePatterns patterns;
    return patterns;
}

// Digits as an integer; 0 when they do not form one.
int32_t FolderNumber(const std::string& iDigits) {
    // 0 is also the ID that the "/folders" answer gives its unsorted entry, so the items route
    // takes it to mean the items without a folder.
    int32_t value = 0;
    return TryStrToInt(iDigits, value) ? value : 0;
}

// Puts the root in place at once and also hands it out through oRoot, because the callers go on to
// add attributes and children to it.
TRef<IXMLDocument> NewDocument(const std::string& iRootName, TRef<IXMLElement>& oRoot) {
    TRef<IXMLDocument> document = CreateXMLDocument();
    oRoot = document->CreateElement(iRootName);
    document->SetDocumentElement(oRoot);
    return document;
}

// An element must be created by the document it belongs to, and it has no place in the tree until
// the parent takes it in, so both steps are needed.
TRef<IXMLElement> AddElement(const TRef<IXMLDocument>& iDocument, const TRef<IXMLElement>& iParent,
                             const char* iName) {
    TRef<IXMLElement> element = iDocument->CreateElement(iName);
    iParent->AppendChild(TRef<IXMLNode>(element));
    return element;
}

TRef<ISQLPreparedStatement> Prepare(ISQLDatabase& iDatabase, const std::string& iSQL,
                                    const std::vector<std::string>& iParams) {
    TRef<ISQLPreparedStatement> statement = iDatabase.GetConnection()->PrepareStatement(iSQL);
    // SQL parameters count from 1, the vector from 0, so iParams[0] goes to parameter 1. Text from
    // the path is bound here and not written into the SQL, so a quote in an artist's name cannot
    // change the query. Routes that need a number pass an empty list and call SetInt themselves.
    for (size_t i = 0; i < iParams.size(); ++i)
        statement->SetString(static_cast<int>(i) + 1, iParams[i]);
    return statement;
}

// One element with one attribute per row of the statement's first column.
void AnswerNames(ISQLDatabase& iDatabase, const TRef<ISQLPreparedStatement>& iStatement, const char* iRoot,
                 const char* iElement, const char* iAttribute, TRESTResponse& ioResponse,
                 const std::function<void(IXMLElement&)>& iDecorate = {}) {
    TRef<IXMLElement> root;
    TRef<IXMLDocument> document = NewDocument(iRoot, root);
    // Runs on the root before any row is added. An empty function, the default, is skipped.
    if (iDecorate) iDecorate(*root);
    // Next also moves to the first row, so a result without rows leaves just the root element.
    for (TRef<ISQLResultSet> rows = iStatement->ExecuteQuery(); rows->Next();)
        AddElement(document, root, iElement)->SetAttribute(iAttribute, rows->GetString(1));
    TBaseRESTPlugin::SetResponseXML(ioResponse, document);
}

// Appends to a root made by the caller, so that "/folders" can put one more entry behind the rows.
// The statement must select the id first and the name second.
void AddFolders(const TRef<IXMLDocument>& iDocument, const TRef<IXMLElement>& iRoot,
                const TRef<ISQLPreparedStatement>& iStatement) {
    for (TRef<ISQLResultSet> rows = iStatement->ExecuteQuery(); rows->Next();) {
        TRef<IXMLElement> folder = AddElement(iDocument, iRoot, "Folder");
        folder->SetAttribute("ID", rows->GetString(1));
        folder->SetAttribute("Name", rows->GetString(2));
    }
}

// A null duration gives an empty text, which keeps it apart from a real zero. Otherwise the value
// gets three decimals: "183.5" becomes "183.500".
std::string DurationText(ISQLResultSet& iRows, int iColumn) {
    if (iRows.IsNull(iColumn)) return {};
    return fmt::format("{:.3f}", StrToFloatSafe(iRows.GetString(iColumn), 0));
}

void AnswerItems(const TRef<ISQLPreparedStatement>& iStatement, TRESTResponse& ioResponse) {
    static constexpr const char* kAttributes[] = {"ID", "Title", "Artists", "Duration", "Class", "Type"};
    TRef<IXMLElement> root;
    TRef<IXMLDocument> document = NewDocument("Items", root);
    for (TRef<ISQLResultSet> rows = iStatement->ExecuteQuery(); rows->Next();) {
        TRef<IXMLElement> item = AddElement(document, root, "Item");
        // Result columns count from 1 and the name table from 0: column 4, the duration, is named
        // by kAttributes[3]. It alone is reformatted; the others go out as the database gives
        // them. A change to kItemColumns needs the same change in this table.
        for (int column = 1; column <= 6; ++column)
            item->SetAttribute(kAttributes[column - 1],
                               column == 4 ? DurationText(*rows, column) : rows->GetString(column));
    }
    TBaseRESTPlugin::SetResponseXML(ioResponse, document);
}

void AnswerPlaylist(IDatabase& iDatabase, const std::string& iDatabaseID, const TRef<IPlaylist>& iPlaylist,
                    TRESTResponse& ioResponse) {
    // Must come before SaveAsXML, since the XML should carry the new file names. The items of the
    // given playlist are changed in place.
    RewriteDBFileReferences(iDatabase, iDatabaseID, *iPlaylist);
    TRef<IXMLDocument> document = CreateXMLDocument();
    document->SetDocumentElement(iPlaylist->SaveAsXML(document, false));
    TBaseRESTPlugin::SetResponseXML(ioResponse, document);
}

// A part of the hour playlist's path as a number; above 65535 a range error.
int DatePart(const std::string& iDigits) {
    int32_t value = 0;
    // The route's pattern lets only digits through, so no sign arrives here. "65535" passes and
    // "65536" raises the error, as does a number too long for 32 bits, because TryStrToInt then
    // fails.
    if (!TryStrToInt(iDigits, value) || value > kMaxDatePart) throw ERangeError("Range check error");
    return value;
}

// Waits, outside the database's bracket, until the search has delivered all
// its hits: the search thread loads them inside that bracket.
void WaitForSearch(IInstanceData& iInstance, IDatabase& iDatabase, IDatabaseSearchHandler& iHandler) {
    // The queue's callback refers to this local event, so the queue has to be deleted before the
    // function is left. Both ways out do that.
    TEvent done;
    IMessageDispatcher* dispatcher = iInstance.GetMessageDispatcher();
    const TMessageHandle queue = dispatcher->CreateQueue(
        [&done](const TRef<IBaseMessage>& iMessage) {
            if (iMessage->GetMessageType() == kMsgSearchDone) done.Set();
        },
        true);
    // The observer is registered before IsActive is asked. In the other order the search could end
    // between the two steps, its message would be missed and the wait would never end.
    iHandler.AddObserver(queue);
    // Gives up the bracket that AnswerRoute holds. Both ways out take it again, also when an
    // exception passes through, because AnswerRoute's own bracket still ends later and must find
    // the calls balanced.
    iDatabase.EndUpdate();
    try {
        // A search that ended before the observer came sends nothing more.
        if (iHandler.IsActive()) done.WaitFor(TEvent::kInfinite);
    } catch (...) {
        iDatabase.BeginUpdate();
        iHandler.RemoveObserver(queue);
        dispatcher->DeleteQueue(queue);
        throw;
    }
    iDatabase.BeginUpdate();
    iHandler.RemoveObserver(queue);
    dispatcher->DeleteQueue(queue);
}

} // namespace

void RewriteDBFileReferences(IDatabase& iDatabase, const std::string& iDatabaseID, IPlaylist& iPlaylist) {
    // Held for the whole walk, because the items are fetched by index. Empty entries are skipped.
    // This overload and the one for an item call each other, so containers inside containers are
    // followed at any depth.
    TReadBracket lock(iPlaylist);
    for (int i = 0; i < iPlaylist.GetCount(); ++i)
        if (TRef<IPlaylistItem> item = iPlaylist.GetItem(i)) RewriteDBFileReferences(iDatabase, iDatabaseID, *item);
}

void RewriteDBFileReferences(IDatabase& iDatabase, const std::string& iDatabaseID, IPlaylistItem& iItem) {
    if (IFilePlaylistItem* file = dynamic_cast<IFilePlaylistItem*>(&iItem)) {
        // Both tests are needed: the item id of another database would lead to the wrong file
        // here, and a file that is not local keeps its own location. With database id "7" and item
        // id "42" the name becomes "dbserver:/database/7/file/42".
        if (file->GetDatabase() == iDatabase.GetUniqueID() && file->GetLocationType() == fltLocal)
            file->SetFilename(fmt::sprintf(kDBServerFileReference, iDatabaseID, file->GetDatabaseID()));
    } else if (IContainerPlaylistItem* container = dynamic_cast<IContainerPlaylistItem*>(&iItem)) {
        RewriteDBFileReferences(iDatabase, iDatabaseID, *container->GetPlaylist());
    } else if (IRegionContainerPlaylistItem* regions = dynamic_cast<IRegionContainerPlaylistItem*>(&iItem)) {
        // The counter is an int so that it can reach 256 and end the loop, which a one-byte
        // counter could not. Region 0 is not visited.
        for (int region = 1; region <= kLastRegion; ++region)
            if (regions->HasContent(static_cast<TRegion>(region)))
                RewriteDBFileReferences(iDatabase, iDatabaseID, *regions->GetContent(static_cast<TRegion>(region)));
    }
}

void TDBRESTPlugin::DoHandleGET(const TRESTRequest& iRequest, TRESTResponse& ioResponse) {
    const std::string& path = iRequest.Path;
    // Compared before a database is chosen; otherwise the fallback to the first database would
    // take this path for its route "/list".
    if (path == kDatabaseListPath) {
        AnswerDatabaseList(ioResponse);
        return;
    }
    // Declared outside the block so that the chosen database and its route outlast the list's read
    // lock, which ends before the slow work of answering begins.
    TRef<IDatabase> selected;
    std::string subPath;
    {
        TRef<IDatabaseList> list = GetInstance()->GetDatabases();
        if (!list) return;
        TReadBracket lock(*list);
        TRef<IDatabase> first;
        const std::string prefix = std::string(kDatabasePathPrefix) + "/";
        // Stops at the first database whose id fits. The first own music database is remembered on
        // the way, for paths that name none.
        for (int i = 0; i < list->GetCount() && !selected; ++i) {
            TRef<IKorvandiDB> database = Supports<IKorvandiDB>(list->GetItem(i));
            if (!database) continue;
            if (!first) first = database;
            // The id is compared as text: an id is no pattern.
            const std::string head = prefix + database->GetDatabaseID();
            // A slash must follow the id directly. For id "1" the path "/database/12/artists" does
            // not fit, since "2" stands there, while "/database/1/artists" fits and leaves
            // "/artists". The size is tested first so that the index is valid.
            if (path.size() > head.size() && path.compare(0, head.size(), head) == 0 && path[head.size()] == '/') {
                selected = database;
                subPath = path.substr(head.size());
            }
        }
        if (!selected && first && path.size() > prefix.size() - 1 &&
            path.compare(0, prefix.size(), prefix) == 0) {
            selected = first;
            // Cuts one character before the end of the prefix to keep its slash:
            // "/database/artists" becomes "/artists". An unknown id stays in the route, so
            // "/database/x/artists" becomes "/x/artists", which fits no pattern.
            subPath = path.substr(prefix.size() - 1);
        }
    }
    if (!selected) return;
    AnswerRoute(*selected, subPath, ioResponse);
}

void TDBRESTPlugin::AnswerDatabaseList(TRESTResponse& ioResponse) {
    TRef<IXMLElement> root;
    TRef<IXMLDocument> document = NewDocument("DatabaseList", root);
    // Without a database list the answer is still a document, with an empty root. Databases that
    // are not connected are listed too, so a client can see why their routes fail.
    if (TRef<IDatabaseList> list = GetInstance()->GetDatabases()) {
        TReadBracket lock(*list);
        for (int i = 0; i < list->GetCount(); ++i) {
            TRef<IKorvandiDB> database = Supports<IKorvandiDB>(list->GetItem(i));
            if (!database) continue;
            TRef<IXMLElement> element = AddElement(document, root, "Database");
            element->SetAttribute("ID", database->GetDatabaseID());
            element->SetAttribute("Name", database->GetCaption());
            element->SetAttribute("Type", Supports<IKorvandiDBPro>(database) ? "Network" : "Local");
            element->SetAttribute("Connected", database->GetState() == dsConnected ? "true" : "false");
        }
    }
    SetResponseXML(ioResponse, document);
}

void TDBRESTPlugin::AnswerRoute(IDatabase& iDatabase, const std::string& iSubPath, TRESTResponse& ioResponse) {
    TUpdateBracket bracket(iDatabase);
    // Comes before the routes because their queries need the connection.
    if (iDatabase.GetState() != dsConnected) {
        ioResponse.Code = 500;
        SetResponseText(ioResponse, kDBNotConnectedText, kDBNotConnectedContentType);
        return;
    }
    // A reference cast throws when the type does not fit. DoHandleGET chooses only among databases
    // that support IKorvandiDB, so other callers must keep to that as well.
    IKorvandiDB& database = dynamic_cast<IKorvandiDB&>(iDatabase);
    TRoutePatterns& patterns = Patterns();
    if (iSubPath == "/artists") {
        AnswerNames(database, Prepare(database, "SELECT DISTINCT artist FROM item_artists ORDER BY artist", {}),
                    "Artists", "Artist", "Name", ioResponse);
    } else if (iSubPath == "/attributes") {
        AnswerNames(database, Prepare(database, "SELECT DISTINCT name FROM item_attributes ORDER BY name", {}),
                    "Attributes", "Attribute", "Name", ioResponse);
    } else if (iSubPath == "/folders") {
        TRef<IXMLElement> root;
        TRef<IXMLDocument> document = NewDocument("Folders", root);
        AddFolders(document, root,
                   Prepare(database, "SELECT idx, name FROM folders WHERE parent IS NULL ORDER BY name", {}));
        // Not a row of the folders table: it stands for the items that lie in no folder and is
        // added after the sorted rows. Its ID leads a client to "/folder/0/items".
        TRef<IXMLElement> unsorted = AddElement(document, root, "Folder");
        unsorted->SetAttribute("ID", "0");
        unsorted->SetAttribute("Name", _(kUnsorted));
        SetResponseXML(ioResponse, document);
    } else if (patterns.Subfolders.Exec(iSubPath)) {
        const std::string parent = patterns.Subfolders.Match(1);
        TRef<IXMLElement> root;
        TRef<IXMLDocument> document = NewDocument("Folders", root);
        root->SetAttribute("Parent", parent);
        TRef<ISQLPreparedStatement> statement =
            Prepare(database, "SELECT idx, name FROM folders WHERE parent=? ORDER BY name", {});
        statement->SetInt(1, FolderNumber(parent));
        AddFolders(document, root, statement);
        SetResponseXML(ioResponse, document);
    } else if (patterns.FolderItems.Exec(iSubPath)) {
        const int32_t folder = FolderNumber(patterns.FolderItems.Match(1));
        if (folder != 0) {
            TRef<ISQLPreparedStatement> statement = Prepare(
                database,
                std::string(kItemColumns) +
                    "JOIN item_folders i_f ON i_f.item=i.idx WHERE i_f.folder=? ORDER BY i.title, i.artists",
                {});
            statement->SetInt(1, folder);
            AnswerItems(statement, ioResponse);
        } else {
            // The outer join keeps items that have no row in item_folders and gives them a null
            // folder; the WHERE clause then keeps just these. An inner join would drop them.
            AnswerItems(Prepare(database,
                                std::string(kItemColumns) +
                                    "LEFT JOIN item_folders i_f ON i_f.item=i.idx WHERE i_f.folder IS NULL "
                                    "ORDER BY i.title, i.artists",
                                {}),
                        ioResponse);
        }
    } else if (patterns.ArtistItems.Exec(iSubPath)) {
        AnswerItems(Prepare(database,
                            std::string(kItemColumns) +
                                "JOIN item_artists ia ON ia.item=i.idx WHERE ia.artist=? ORDER BY i.title",
                            {patterns.ArtistItems.Match(1)}),
                    ioResponse);
    } else if (patterns.TypeItems.Exec(iSubPath)) {
        AnswerItems(Prepare(database, std::string(kItemColumns) + "WHERE i.type=? ORDER BY i.title",
                            {patterns.TypeItems.Match(1)}),
                    ioResponse);
    } else if (patterns.AttributeValues.Exec(iSubPath)) {
        const std::string name = patterns.AttributeValues.Match(1);
        // The lambda refers to the local name, which is still alive because AnswerNames calls it
        // before returning.
        AnswerNames(
            database,
            Prepare(database, "SELECT DISTINCT value FROM item_attributes WHERE name=? ORDER BY value", {name}),
            "AttributeValues", "AttributeValue", "Value", ioResponse,
            [&name](IXMLElement& iRoot) { iRoot.SetAttribute("Name", name); });
    } else if (patterns.AttributeItems.Exec(iSubPath)) {
        AnswerItems(Prepare(database,
                            std::string(kItemColumns) +
                                "JOIN item_attributes ia ON ia.item=i.idx WHERE ia.name=? AND ia.value=? "
                                "ORDER BY i.title",
                            {patterns.AttributeItems.Match(1), patterns.AttributeItems.Match(2)}),
                    ioResponse);
    } else if (patterns.Search.Exec(iSubPath)) {
        TRef<IPlaylist> found = GetInstance()->GetFactory()->CreatePlaylist();
        TRef<IDatabaseSearchHandler> handler = iDatabase.SearchItems(patterns.Search.Match(1), found);
        // The hits go into the playlist created above, so it must not be saved before the search
        // has ended. Without a handler there is nothing to wait for and the playlist is answered
        // as it stands.
        if (handler) WaitForSearch(*GetInstance(), iDatabase, *handler);
        AnswerPlaylist(iDatabase, database.GetDatabaseID(), found, ioResponse);
    } else if (patterns.Item.Exec(iSubPath)) {
        TRef<IPlaylistItem> item = iDatabase.CreatePlaylistItem(patterns.Item.Match(1));
        RewriteDBFileReferences(iDatabase, database.GetDatabaseID(), *item);
        TRef<IXMLDocument> document = CreateXMLDocument();
        document->SetDocumentElement(item->SaveAsXML(document));
        SetResponseXML(ioResponse, document);
    } else if (patterns.File.Exec(iSubPath)) {
        TRef<IPlaylistItem> item = iDatabase.CreatePlaylistItem(patterns.File.Match(1));
        TRef<IFilePlaylistItem> file = Supports<IFilePlaylistItem>(item);
        if (!file) throw EMessage(kItemIsNotAFile);
        ioResponse.Code = 200;
        // The file's own name is given, not the rewritten reference of the item route, since that
        // reference would only lead back to this route. No document is built, so Code and Handled
        // are set by hand.
        ioResponse.FileName = file->GetFilename();
        ioResponse.Handled = true;
    } else if (patterns.Playlist.Exec(iSubPath)) {
        const int year = DatePart(patterns.Playlist.Match(1)), month = DatePart(patterns.Playlist.Match(2));
        const int day = DatePart(patterns.Playlist.Match(3)), hour = DatePart(patterns.Playlist.Match(4));
        // DatePart limits only the size of each number; whether together they form a date and an
        // hour is decided here. Month 13 passes DatePart and yields no slot.
        const std::optional<TDateTime> slot = TryEncodeDateTime(year, month, day, hour);
        if (!slot) throw EConvertError(kInvalidDateEncoding);
        AnswerPlaylist(iDatabase, database.GetDatabaseID(), iDatabase.GetPlaylist(*slot, 0), ioResponse);
    }
}

} // namespace korvandi
