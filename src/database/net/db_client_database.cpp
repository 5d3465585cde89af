/*
 * Turns the REST routes of a database server into items, playlists and tree nodes. A route becomes
 * a path in RequestPath, and Fetch signs it, requests it and parses the answer. Items and
 * playlists then pass through Resolve, which rewrites their database ID and file references so
 * that they belong to this connection. Tree nodes skip that step and carry in their data or
 * caption what the route of the next level needs. The connection settings are read anew for each
 * request, so there is no session to open or close.
 */
#include "database/net/db_client_database.h"

#include <cctype>

#include <fmt/printf.h>

#include "core/base/date_time_format.h"
#include "core/base/enums_item.h"
#include "core/base/errors.h"
#include "core/base/http_client_settings.h"
#include "core/base/korvandi_reg_expr.h"
#include "core/base/system_log.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/base/xml_document.h"
#include "core/config/configuration.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "database/korvandi_db.h"
#include "database/net/db_server.h"

namespace korvandi {

const TClassInfo TDBClientDatabase::ClassInfo = TClassInfo::Of<TDBClientDatabase>("TDBClientDatabase")
                                                    .ClassID("DBClient")
                                                    .Description(kDBClientDescription)
                                                    .TypeDescription(kDatabaseTypeDescription)
                                                    .Queue(TQueueKind::qkDefault);
const TClassInfo TDBClientModule::ClassInfo = TClassInfo::Of<TDBClientModule>("TDBClientModule");

namespace {

// Group 2 is the route of the file, group 1 the ID of the database as the server wrote it. In
// "dbserver:/database/main/file/42" they are "/file/42" and "main".
constexpr const char* kFileReferencePattern = R"(^dbserver:/database/(.+)(/file/\d+))";
constexpr TRegion kLastRegion = 255;

// %XX for every byte but the unreserved ones: a user name in a URL, a form field.
std::string EncodeUnreserved(const std::string& iText) {
    // Works byte by byte, so a blank becomes "%20" and a UTF-8 "ü" becomes "%C3%BC".
    std::string result;
    for (const char c : iText) {
        // The cast is needed because std::isalnum is undefined for negative values, which a plain
        // char can hold for bytes above 0x7F.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~')
            result += c;
        else
            result += fmt::format("%{:02X}", byte);
    }
    return result;
}

std::string BaseURL(const std::string& iHost, uint16_t iPort) {
    return fmt::sprintf("http://%s:%d", iHost, iPort);
}

} // namespace

// Slashes stay as they are, so the path keeps its segments. "%" is itself encoded, so the function
// must be applied exactly once: "a%20b" would become "a%2520b".
std::string EncodeDBRequestPath(const std::string& iPath) {
    std::string result;
    result.reserve(iPath.size());
    for (const char c : iPath) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte <= ' ' || byte >= 0x7F || c == '%' || c == '?' || c == '#')
            result += fmt::format("%{:02X}", byte);
        else
            result += c;
    }
    return result;
}

void SendDBServerAuthorizationRequest(const std::string& iHost, const std::string& iPort, const std::string& iUser,
                                      const std::string& iName, const std::string& iDatabaseID) {
    // Checked before the client is created, so an empty user name sends nothing.
    if (iUser.empty()) throw EMessage(_(kEnterUserNameFirst));
    // Each value is encoded because a raw "&" or "=" would be read as form syntax: the name "A&B"
    // travels as "A%26B" and stays one field.
    const std::string body = std::string(kAuthRequestUser) + "=" + EncodeUnreserved(iUser) + "&" + kAuthRequestName + "=" +
                             EncodeUnreserved(iName) + "&" + kAuthRequestDatabaseID + "=" + EncodeUnreserved(iDatabaseID);
    TIdHTTPEx http;
    http.Post(fmt::sprintf("http://%s:%s%s", iHost, iPort, kAuthRequestPath), body,
              "application/x-www-form-urlencoded");
}

// --- the connection ---------------------------------------------------------------------

std::string TDBClientDatabase::GetUniqueID() {
    // Host, port and database ID make up the identity, as in "DBClient:studio:9301:main"; changing
    // one of them changes the ID, while user and password have no part in it.
    return fmt::sprintf(kDBClientUniqueIDFormat, GetHost(), GetPort(), GetDatabaseID());
}

// The ID is read once into a local, so the test for empty and the path use the same value even if
// another thread changes the setting in between. With the ID "main", "/folders" becomes
// "/database/main/folders".
std::string TDBClientDatabase::RequestPath(const std::string& iRoute) {
    const std::string id = GetDatabaseID();
    return id.empty() ? "/database" + iRoute : "/database/" + id + iRoute;
}

std::string TDBClientDatabase::RequestURL(const std::string& iRoute) {
    const std::string path = RequestPath(iRoute);
    // The signature of the path takes the password's place in the URL. The user name is encoded
    // because a ":" or "@" in it would end that part of the URL too early. The path is signed as
    // it is and encoded afterwards; swapping these steps would sign a different text.
    return fmt::sprintf("http://%s:%s@%s:%d%s", EncodeUnreserved(GetUser()), DBServerSignature(GetPassword(), path),
                        GetHost(), GetPort(), EncodeDBRequestPath(path));
}

// Uses a client of its own for each call. A document that is returned has a root element, which
// callers rely on when they pass GetDocumentElement() on without a test.
TRef<IXMLDocument> TDBClientDatabase::Fetch(const std::string& iRoute) {
    try {
        const std::string path = RequestPath(iRoute);
        TIdHTTPEx http;
        http.SetUserName(GetUser());
        http.SetPassword(DBServerSignature(GetPassword(), path));
        http.SetBasicAuthentication();
        // 0, the initial value, leaves the client's own time-out in force. The value is loaded
        // once, so the one tested is the one set.
        if (const int64_t timeout = fReadTimeoutMs.load(); timeout > 0) http.SetReadTimeout(timeout);
        TRef<IXMLDocument> document = LoadXMLFromString(http.Get(BaseURL(GetHost(), GetPort()) + EncodeDBRequestPath(path)));
        // Raised inside the try block, so this message too reaches the caller wrapped in
        // kErrorLoadingFromDBServer, like transport and parsing errors.
        if (!document->GetDocumentElement()) throw EMessage("Not a valid XML file.");
        return document;
    } catch (const std::exception& e) {
        throw EMessage(fmt::sprintf(_(kErrorLoadingFromDBServer), e.what()));
    }
}

// Makes one item usable on this side, descending into containers and regions. An item whose
// database ID begins with another prefix keeps that ID, as it does not belong to the served
// database.
void TDBClientDatabase::Resolve(IPlaylistItem& iItem) {
    // Items of the served database are this connection's items here.
    if (iItem.GetDatabase().starts_with(kUniqueIDPrefix)) iItem.SetDatabase(GetUniqueID());
    if (IFilePlaylistItem* file = dynamic_cast<IFilePlaylistItem*>(&iItem)) {
        TKorvandiRegExpr reference(kFileReferencePattern);
        // Match(2) drops the database ID of the reference, and RequestURL puts in the one
        // configured here. A filename that does not match stays untouched. The resulting URL holds
        // the credentials of this moment, so a later change of user or password does not reach
        // items already loaded.
        if (reference.Exec(file->GetFilename())) file->SetFilename(RequestURL(reference.Match(2)));
    } else if (IContainerPlaylistItem* container = dynamic_cast<IContainerPlaylistItem*>(&iItem)) {
        // The inner playlist goes through the other overload, which calls this one for each item,
        // so nested containers are resolved to any depth.
        Resolve(*container->GetPlaylist());
    } else if (IRegionContainerPlaylistItem* regions = dynamic_cast<IRegionContainerPlaylistItem*>(&iItem)) {
        // The counter is an int so that it can pass 255 and end the loop; a one-byte counter would
        // wrap to 0 and run forever. HasContent is asked first, so GetContent is called for filled
        // regions alone.
        for (int region = 1; region <= kLastRegion; ++region)
            if (regions->HasContent(static_cast<TRegion>(region)))
                Resolve(*regions->GetContent(static_cast<TRegion>(region)));
    }
}

// The read bracket is held for the whole walk, so that count and indexes stay in step. The items
// are changed in place, the list itself is not, and null entries are skipped.
void TDBClientDatabase::Resolve(IPlaylist& iPlaylist) {
    TReadBracket lock(iPlaylist);
    for (int i = 0; i < iPlaylist.GetCount(); ++i)
        if (TRef<IPlaylistItem> item = iPlaylist.GetItem(i)) Resolve(*item);
}

// Resolve has to follow LoadFromXML, since it walks the items that loading creates.
TRef<IPlaylist> TDBClientDatabase::FetchPlaylist(const std::string& iRoute) {
    TRef<IXMLDocument> document = Fetch(iRoute);
    TRef<IPlaylist> playlist = GetInstance()->GetFactory()->CreatePlaylist();
    playlist->LoadFromXML(TRef<IXMLNode>(document->GetDocumentElement()));
    Resolve(*playlist);
    return playlist;
}

// iID is the item's ID in the served database, the same text that the tree's item nodes carry as
// their data.
TRef<IPlaylistItem> TDBClientDatabase::DoCreatePlaylistItem(const std::string& iID) {
    TRef<IXMLDocument> document = Fetch("/item/" + iID);
    TRef<IPlaylistItem> item =
        GetInstance()->GetFactory()->CreatePlaylistItemFromXML(TRef<IXMLNode>(document->GetDocumentElement()));
    Resolve(*item);
    return item;
}

TRef<IPlaylist> TDBClientDatabase::DoGetPlaylist(TDateTime iSlot, int iCategory) {
    if (iCategory != 0) {
        // The route serves the master playlist only, which must not stand in
        // for another category's.
        SystemLog(lcWarning, fmt::sprintf(_(kDBClientMasterOnly), CaptionForLog(), iCategory));
        return TBaseDatabase::DoGetPlaylist(iSlot, iCategory);
    }
    // The parts go out without leading zeros, and minutes are dropped: a slot at 07:30 on 5 March
    // ends in "/3/5/7".
    const TDateTimeParts slot = DecodeDateTime(iSlot);
    return FetchPlaylist(fmt::sprintf("/playlist/%d/%d/%d/%d", slot.Year, slot.Month, slot.Day, slot.Hour));
}

TRef<IDatabaseSearchHandler> TDBClientDatabase::DoSearchItems(const std::string& iSearchString,
                                                              const TRef<IPlaylist>& iResultPlaylist) {
    // The answer is fetched and resolved completely before the append, so a failed request leaves
    // iResultPlaylist as it was. The results are in place when the method returns; the handler
    // comes from the base class.
    TRef<IPlaylist> found = FetchPlaylist("/search/" + iSearchString);
    iResultPlaylist->Append(TRef<IBaseList>(found), true);
    return TBaseDatabase::DoSearchItems(iSearchString, iResultPlaylist);
}

// Fetches the whole answer before adding the first node, so a failed request adds none.
void TDBClientDatabase::AddItemNodes(const TRef<IDatabaseTree>& iTree, uint32_t iParent, const std::string& iRoute,
                                     bool iTitleOnly) {
    const TRef<IDatabase> self(static_cast<IDatabase*>(this));
    TRef<IXMLDocument> document = Fetch(iRoute);
    for (const TRef<IXMLNode>& node : document->SelectNodes("/Items/Item")) {
        const std::string title = GetElementAttribute(node, "Title");
        // Title comes before artists here, the reverse of the captions in TKorvandiDB's tree. A
        // duration that cannot be read counts as 0. The ID becomes the node's data, from which
        // DoCreatePlaylistItem can later build its route.
        iTree->AddNode(iParent, self, ntItem,
                       iTitleOnly ? title : fmt::sprintf("%s - %s", title, GetElementAttribute(node, "Artists")),
                       false, StrToFloatSafe(GetElementAttribute(node, "Duration"), 0),
                       GetElementAttribute(node, "ID"));
    }
}

void TDBClientDatabase::AddFolderNodes(const TRef<IDatabaseTree>& iTree, uint32_t iParent,
                                       const std::string& iRoute) {
    const TRef<IDatabase> self(static_cast<IDatabase*>(this));
    TRef<IXMLDocument> document = Fetch(iRoute);
    // The folder's ID becomes the node's data, since the routes for its subfolders and items are
    // built from it; the name is for display.
    for (const TRef<IXMLNode>& node : document->SelectNodes("/Folders/Folder"))
        iTree->AddNode(iParent, self, ntFolder, GetElementAttribute(node, "Name"), true, 0,
                       GetElementAttribute(node, "ID"));
}

// Adds one level per call, with the same node types as TKorvandiDB's tree except that no
// ntUnsorted node is added. Which of a parent's Data and Caption goes into the route depends on
// how its own case filled them, so the two must be changed together.
void TDBClientDatabase::DoFillDatabaseTree(const TRef<IDatabaseTree>& iTree, uint32_t iParent,
                                           const TDatabaseNodeData& iParentData) {
    const TRef<IDatabase> self(static_cast<IDatabase*>(this));
    switch (iParentData.NodeType) {
    case ntRoot:
        iTree->AddNode(iParent, self, ntFolderRoot, _(kFoldersNode), true, 0, "");
        iTree->AddNode(iParent, self, ntArtistRoot, _(kArtistsNode), true, 0, "");
        iTree->AddNode(iParent, self, ntTypeRoot, _(kTypesNode), true, 0, "");
        iTree->AddNode(iParent, self, ntAttributeRoot, _(kAttributesNode), true, 0, "");
        break;
    case ntFolderRoot:
        AddFolderNodes(iTree, iParent, "/folders");
        break;
    case ntFolder:
        // Two requests, subfolders first. If the second fails, the folder nodes have already been
        // added when the error is raised.
        AddFolderNodes(iTree, iParent, "/folder/" + iParentData.Data + "/subfolders");
        AddItemNodes(iTree, iParent, "/folder/" + iParentData.Data + "/items", false);
        break;
    case ntArtistRoot: {
        TRef<IXMLDocument> document = Fetch("/artists");
        // These nodes have empty data, so the caption is the key: ntArtist puts it into its route,
        // and it must remain the exact name the server sent.
        for (const TRef<IXMLNode>& node : document->SelectNodes("/Artists/Artist"))
            iTree->AddNode(iParent, self, ntArtist, GetElementAttribute(node, "Name"), true, 0, "");
        break;
    }
    case ntArtist:
        AddItemNodes(iTree, iParent, "/artist/" + iParentData.Caption + "/items", true);
        break;
    case ntTypeRoot:
        // The types are known on this side, so this level needs no request. The string form kept
        // as data goes into the "/type/" route.
        for (int type = pitUnknown + 1; type < EnumCount<TPlaylistItemType>; ++type)
            iTree->AddNode(iParent, self, ntType,
                           PlaylistItemTypeToDisplayName(static_cast<TPlaylistItemType>(type)), true, 0,
                           PlaylistItemTypeToStr(static_cast<TPlaylistItemType>(type)));
        break;
    case ntType:
        AddItemNodes(iTree, iParent, "/type/" + iParentData.Data + "/items", false);
        break;
    case ntAttributeRoot: {
        TRef<IXMLDocument> document = Fetch("/attributes");
        // As with artists, the caption carries the name into the next route and the data stays
        // empty.
        for (const TRef<IXMLNode>& node : document->SelectNodes("/Attributes/Attribute"))
            iTree->AddNode(iParent, self, ntAttribute, GetElementAttribute(node, "Name"), true, 0, "");
        break;
    }
    case ntAttribute: {
        TRef<IXMLDocument> document = Fetch("/attribute/" + iParentData.Caption + "/values");
        // A value node needs two keys: the value is its caption and the attribute's name its data.
        // TKorvandiDB joins both in the data instead.
        for (const TRef<IXMLNode>& node : document->SelectNodes("/AttributeValues/AttributeValue"))
            iTree->AddNode(iParent, self, ntAttributeValue, GetElementAttribute(node, "Value"), true, 0,
                           iParentData.Caption);
        break;
    }
    case ntAttributeValue:
        // Data is the attribute and Caption the value, so "Calm" under "Mood" asks for
        // "/attribute/Mood/Calm/items".
        AddItemNodes(iTree, iParent, "/attribute/" + iParentData.Data + "/" + iParentData.Caption + "/items", false);
        break;
    default:
        break;
    }
}

void TDBClientDatabase::DoLoadConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseDatabase::DoLoadConfig(iCategory, iSection);
    IConfiguration& config = Config();
    SetHost(config.ReadString(iCategory, iSection, kDBClientHostKey, ""));
    // The port is read as 32 bits and checked before it is narrowed, because a cast alone would
    // silently turn 70000 into 4464. A missing key gives kDBClientDefaultPort.
    const int32_t port = config.ReadInteger(iCategory, iSection, kDBClientPortKey, kDBClientDefaultPort);
    if (port < 0 || port > 65535) throw ERangeError(fmt::sprintf("Port %d is out of range (0..65535)", port));
    SetPort(static_cast<uint16_t>(port));
    SetUser(config.ReadString(iCategory, iSection, kDBClientUserKey, ""));
    // The password goes through ReadPassword, which must stay paired with WritePassword in
    // DoSaveConfig, apart from the plain strings.
    SetPassword(config.ReadPassword(iCategory, iSection, kDBClientPasswordKey, ""));
    SetDatabaseID(config.ReadString(iCategory, iSection, kDBClientDatabaseIDKey, ""));
}

// Mirrors DoLoadConfig key by key; a setting added to one of the two has to be added to the other,
// or it is lost between runs.
void TDBClientDatabase::DoSaveConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseDatabase::DoSaveConfig(iCategory, iSection);
    IConfiguration& config = Config();
    config.WriteString(iCategory, iSection, kDBClientHostKey, GetHost());
    config.WriteInteger(iCategory, iSection, kDBClientPortKey, GetPort());
    config.WriteString(iCategory, iSection, kDBClientUserKey, GetUser());
    config.WritePassword(iCategory, iSection, kDBClientPasswordKey, GetPassword());
    config.WriteString(iCategory, iSection, kDBClientDatabaseIDKey, GetDatabaseID());
}

// --- the module ---------------------------------------------------------------------

std::string TDBClientModule::GetDescription() {
    return _(kDBClientModuleDescription);
}

void TDBClientModule::Initialize() {
    TBaseModule::Initialize();
    // Registers the connection class under the interface ID of IDatabase, the general database
    // interface, so that the factory can offer it as one kind of database.
    GetInstance()->GetFactory()->RegisterClass(IDatabase::IID, TDBClientDatabase::ClassInfo.GetFactoryClass(), 0);
}

} // namespace korvandi
