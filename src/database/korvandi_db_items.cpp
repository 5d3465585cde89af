// The music database's items: loading and saving them with their side tables
// (artists, attributes, file names, cue markers and cue data, container
// content), stored references of items inside containers and hour playlists,
// deleting, reverse lookup and search.

#include <fmt/printf.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>
#include <regex>
#include <unordered_map>

#include "core/base/date_time_format.h"
#include "core/base/random.h"
#include "core/base/strings_adapter.h"
#include "core/base/system_log.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/base/xml_document.h"
#include "core/instance/logger.h"
#include "core/object/base_list.h"
#include "core/object/base_message.h"
#include "core/object/factory.h"
#include "database/korvandi_db.h"
#include "database/korvandi_db_stored.h"
#include "database/prefix_mapping.h"
#include "platform/crash_reporter.h"
#include "playlist/items/cue_data.h"
#include "playlist/items/inline_data.h"
#include "playlist/playlist_item_metadata.h"

namespace korvandi {

namespace {

// Turns playlist items into rows and back. Loading reads one row of items into a TItemRow, and
// BuildItem makes the object from it, taking the side tables either from per-item queries
// (LoadItem) or from rows fetched for a whole page (LoadItemPage). Containers load their content
// through LoadStoredPlaylist, which calls back into LoadItem, so result sets are read out before
// anything nested is built. Saving runs the other way: SaveItem copies the item into a
// TItemSnapshot under its lock, then writes that copy in one transaction. Statements are cached by
// their SQL text and shared by these paths.
constexpr const char* kLoadItemSQL =
    "SELECT i.xmldata, i.title, ifn.storage, ifn.filename, i.totalduration, i.comment, i.xmltype, i.type, "
    "i.artists, i.fadeduration, i.endtype, i.color, i.iconfilename, i.icondata, i.amplification, i.pitch, "
    "i.tempo, i.externalid, i.idx FROM items i LEFT JOIN item_filenames ifn ON ifn.item=i.idx";

// The groups with columns or side tables of their own, or not stored at all:
// the item XML in items.xmldata holds the rest.
const TPlaylistItemDataFilter kColumnData = {
    pidArtist,       pidTitle,   pidDuration, pidItemType,     pidFilename,      pidAttributes,
    pidDatabaseLink, pidComment, pidCueData,  pidFadeDuration, pidAmplification, pidEndType,
    pidColor,        pidIcon,    pidPitch,    pidTempo,        pidExternalID};
// A customised entry keeps its own data but takes file and link from the library.
const TPlaylistItemDataFilter kCustomizedData = {pidFilename, pidDatabaseLink};

// Decides what SaveItem does with item_filenames: a local file is stored as storage number plus
// relative name, a URL as the full name with a NULL storage, and a database server file leaves the
// existing row as it is.
enum class TFileKind { fkLocal, fkURL, fkDBServer };

// The prefix has to be given in lower case, since only the characters of the text are lowered:
// "HTTP:" matches "http:", but a prefix written "HTTP:" would match nothing. The cast to unsigned
// char is needed because std::tolower is undefined for negative char values, which bytes outside
// ASCII can have.
bool StartsWithNoCase(const std::string& iText, std::string_view iPrefix) {
    if (iText.size() < iPrefix.size()) return false;
    for (size_t i = 0; i < iPrefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(iText[i])) != iPrefix[i]) return false;
    return true;
}

// A name without one of these prefixes counts as local, an empty one included, so SaveItem then
// insists on finding a storage for it.
TFileKind FileKindOf(const std::string& iFilename) {
    if (StartsWithNoCase(iFilename, "http:") || StartsWithNoCase(iFilename, "https:") ||
        StartsWithNoCase(iFilename, "ftp:"))
        return TFileKind::fkURL;
    if (StartsWithNoCase(iFilename, "dbserver:")) return TFileKind::fkDBServer;
    return TFileKind::fkLocal;
}

// Looks at direct children only and ignores text and attributes. SnapshotItem uses it to see
// whether anything is left to store once the data with columns of its own has been filtered out.
bool HasChildElements(const TRef<IXMLElement>& iElement) {
    for (const TRef<IXMLNode>& child : iElement->GetChildNodes())
        if (child->GetNodeType() == ELEMENT_NODE) return true;
    return false;
}

// An empty text becomes NULL, which for colour and icon data means "not set": BuildItem then
// leaves the item's own value alone.
void BindText(ISQLPreparedStatement& iStatement, int iIndex, const std::string& iText) {
    if (iText.empty())
        iStatement.SetNull(iIndex, stString);
    else
        iStatement.SetString(iIndex, iText);
}

// The caller decides whether the value counts as set. The column holds single precision, so a
// double is narrowed here and may come back slightly different.
void BindFloatOrNull(ISQLPreparedStatement& iStatement, int iIndex, bool iStored, double iValue) {
    if (iStored)
        iStatement.SetFloat(iIndex, static_cast<float>(iValue));
    else
        iStatement.SetNull(iIndex, stFloat);
}

// Both directions of StoragePrefixes take their text from here, so a prefix written while saving
// is the same one that is looked for while loading.
std::string StoragePrefixText(const std::string& iNumber) {
    return fmt::sprintf(kStoragePrefixFormat, "\\", iNumber, "\\");
}

} // namespace

// Keeps one statement per SQL text, so two callers with the same text share its parameters and its
// results. Read a result set to its end, or copy what is needed, before calling code that may ask
// for the same text again. If preparing throws, the entry stays empty and the next call tries once
// more.
TRef<ISQLPreparedStatement> TKorvandiDB::Prepared(const std::string& iSQL) {
    TRef<ISQLPreparedStatement>& statement = fStatements[iSQL];
    if (!statement) statement = fConnection->PrepareStatement(iSQL);
    return statement;
}

void TKorvandiDB::DoDisconnect() {
    // Cached statements belong to the connection, so they are released before the base class
    // closes it; after a reconnect Prepared makes new ones.
    fStatements.clear();
    // Nothing counted on this connection may carry over to the next one.
    fTransactionDepth = 0;
    TBaseZeosDatabase::DoDisconnect();
}

// Goes through the registered item classes until one with this ID yields an object that is a
// playlist item. A matching class whose instance lacks the interface does not end the search; only
// running out of classes throws.
TRef<IPlaylistItem> TKorvandiDB::CreateItemOfClass(const std::string& iClassID) {
    for (const TRef<IFactoryClass>& itemClass : GetInstance()->GetFactory()->GetClasses(IPlaylistItem::IID))
        if (itemClass->GetClassID() == iClassID)
            if (auto item = Supports<IPlaylistItem>(itemClass->CreateInstance(GetInstance()))) return item;
    throw EMessage(fmt::format(fmt::runtime(kInvalidPlaylistItemClass), iClassID));
}

// --- loading -----------------------------------------------------------------------

// One row of kLoadItemSQL, read whole: loading what is inside reuses the statements.
struct TKorvandiDB::TItemRow {
    int64_t Row = 0;
    std::optional<std::string> XML;
    std::string ClassID, Type, Title, Filename, IconFilename, ExternalID;
    std::optional<int64_t> Storage;
    bool HasFileRow = false;
    std::optional<float> TotalDuration, FadeDuration, Amplification, Pitch, Tempo;
    std::optional<std::string> Comment, EndType, Color, IconData;
    // The class of an item without XML, when already looked up.
    TRef<IFactoryClass> ItemClass;

    // The numbers are the 1-based positions of the columns in kLoadItemSQL, so a change to that
    // list has to be made here too. Column 9, the joined artists text, is skipped because the
    // artists come one by one from item_artists. The optional fields keep NULL apart from zero or
    // empty text, so that BuildItem can leave the item's default in place.
    explicit TItemRow(ISQLResultSet& iRows) {
        const auto optionalFloat = [&](int iColumn) -> std::optional<float> {
            if (iRows.IsNull(iColumn)) return std::nullopt;
            return iRows.GetFloat(iColumn);
        };
        const auto optionalText = [&](int iColumn) -> std::optional<std::string> {
            if (iRows.IsNull(iColumn)) return std::nullopt;
            return iRows.GetString(iColumn);
        };
        XML = optionalText(1);
        Title = iRows.GetString(2);
        if (!iRows.IsNull(3)) Storage = iRows.GetLong(3);
        Filename = iRows.GetString(4);
        // The LEFT JOIN also returns items without a file row, with NULL in both columns. A URL
        // has a name but no storage, so either column being set proves that the row exists.
        HasFileRow = !iRows.IsNull(4) || Storage;
        TotalDuration = optionalFloat(5);
        Comment = optionalText(6);
        ClassID = iRows.GetString(7);
        Type = iRows.GetString(8);
        FadeDuration = optionalFloat(10);
        EndType = optionalText(11);
        Color = optionalText(12);
        IconFilename = iRows.GetString(13);
        IconData = optionalText(14);
        Amplification = optionalFloat(15);
        Pitch = optionalFloat(16);
        Tempo = optionalFloat(17);
        ExternalID = iRows.GetString(18);
        Row = iRows.GetLong(19);
    }
};

// The rows of the side tables of one item, each in the order its own query gives.
struct TKorvandiDB::TItemSides {
    std::vector<std::string> Artists;
    std::vector<std::string> Attributes;
    std::vector<std::pair<std::string, float>> Markers;
    std::vector<std::pair<std::string, std::string>> Points;
};

// Fetches by row number or by external ID, and throws EInvalidItem if nothing is found. With an
// external ID shared by several items, the first row returned is taken. The null passed to
// BuildItem makes it query the side tables itself.
TRef<IPlaylistItem> TKorvandiDB::LoadItem(const std::string& iID, bool iExternal) {
    TRef<ISQLPreparedStatement> query =
        Prepared(std::string(kLoadItemSQL) + (iExternal ? " WHERE i.externalid=?" : " WHERE i.idx=?"));
    if (iExternal)
        query->SetString(1, iID);
    else
        query->SetInt(1, StrToInt(iID));
    TRef<ISQLResultSet> rows = query->ExecuteQuery();
    if (!rows->Next()) throw EInvalidItem(fmt::sprintf(_(kInvalidItemID), iID));
    const TItemRow row(*rows);
    // Ends the use of the shared statement before BuildItem runs: a container's content comes back
    // through this method with the same SQL text.
    rows.Reset();
    return BuildItem(row, nullptr);
}

// Loads many items with five queries instead of several per item; containers still run their own
// for their content. The result follows the order of iIDs, an id given twice yields two separate
// objects, and an id without a row is left out. An id that is not a number fails the whole page.
std::vector<TRef<IPlaylistItem>> TKorvandiDB::LoadItemPage(const std::vector<std::string>& iIDs) {
    std::vector<int64_t> ids;
    ids.reserve(iIDs.size());
    std::string list;
    for (const std::string& id : iIDs) {
        // Inlined as numbers: a list of parameters would meet the back ends' limits.
        int64_t number = 0;
        if (!TryStrToInt64(id, number)) throw EInvalidItem(fmt::sprintf(_(kInvalidItemID), id));
        ids.push_back(number);
        if (!list.empty()) list += ',';
        // The list is written from the parsed number and not from the text passed in, so "12" and
        // "7" give " IN (12,7)".
        list += std::to_string(ids.back());
    }
    std::vector<TRef<IPlaylistItem>> result;
    // An empty list would produce "IN ()", which is not valid SQL in common back ends.
    if (ids.empty()) return result;
    const std::string in = " IN (" + list + ")";
    TRef<ISQLStatement> statement = fConnection->CreateStatement();
    std::unordered_map<int64_t, TItemRow> rows;
    for (TRef<ISQLResultSet> found = statement->ExecuteQuery(std::string(kLoadItemSQL) + " WHERE i.idx" + in);
         found->Next();) {
        TItemRow row(*found);
        // An item with more than one file row takes the first, as alone.
        rows.try_emplace(row.Row, std::move(row));
    }
    // Each class is looked up once a page.
    std::unordered_map<std::string, TRef<IFactoryClass>> classes;
    // Rows with XML need no lookup, as the factory builds them from the XML. For the others the
    // class is searched once and the answer kept, even when it is null: 50 rows of one class cost
    // one search.
    for (auto& [id, row] : rows) {
        if (row.XML) continue;
        auto [known, added] = classes.try_emplace(row.ClassID);
        if (added)
            for (const TRef<IFactoryClass>& itemClass : GetInstance()->GetFactory()->GetClasses(IPlaylistItem::IID))
                if (itemClass->GetClassID() == row.ClassID) {
                    known->second = itemClass;
                    break;
                }
        row.ItemClass = known->second;
    }
    std::unordered_map<int64_t, TItemSides> sides;
    // Expects the item's row number in the first column, as that picks the entry of sides to fill;
    // the callbacks read from column 2 on. Entries are created on demand, so items without side
    // rows have none.
    const auto read = [&](const std::string& iSQL, auto&& iAdd) {
        for (TRef<ISQLResultSet> found = statement->ExecuteQuery(iSQL); found->Next();)
            iAdd(sides[found->GetLong(1)], *found);
    };
    // The orders after item repeat those of the single-item queries in BuildItem, so an item gets
    // its artists and attributes in the same order whichever way it is loaded.
    read("SELECT item, artist FROM item_artists WHERE item" + in + " ORDER BY item, pos, artist",
         [](TItemSides& oSides, ISQLResultSet& iRow) { oSides.Artists.push_back(iRow.GetString(2)); });
    read("SELECT item, name, value FROM item_attributes WHERE item" + in + " ORDER BY item, name, value",
         [](TItemSides& oSides, ISQLResultSet& iRow) {
             oSides.Attributes.push_back(iRow.GetString(2) + "=" + iRow.GetString(3));
         });
    read("SELECT item, type, value FROM item_cuemarkers WHERE item" + in,
         [](TItemSides& oSides, ISQLResultSet& iRow) {
             oSides.Markers.emplace_back(iRow.GetString(2), iRow.GetFloat(3));
         });
    read("SELECT item, class, xmldata FROM item_cuedata WHERE item" + in,
         [](TItemSides& oSides, ISQLResultSet& iRow) {
             oSides.Points.emplace_back(iRow.GetString(2), iRow.GetString(3));
         });
    // The rows are in memory by now, and building a container runs further queries on the same
    // connection.
    statement.Reset();
    const TItemSides none;
    result.reserve(ids.size());
    for (const int64_t id : ids) {
        const auto row = rows.find(id);
        // Deleted since the ids were read: no longer a hit.
        if (row == rows.end()) continue;
        const auto side = sides.find(id);
        // An item without side rows gets the address of the empty set, not null: null would tell
        // BuildItem to query the side tables for it again.
        result.push_back(BuildItem(row->second, side == sides.end() ? &none : &side->second));
    }
    return result;
}

// Creates the object from its XML or, without XML, from its class, then lays the column values
// over it, so a column wins over the same data in the XML. With iSides the side tables are taken
// from there, and with null they are queried here. Container content is queried in both cases.
TRef<IPlaylistItem> TKorvandiDB::BuildItem(const TItemRow& iRow, const TItemSides* iSides) {
    const int64_t row = iRow.Row;
    const std::string idx = std::to_string(row);
    TRef<IPlaylistItem> item;
    if (iRow.XML)
        item = GetInstance()->GetFactory()->CreatePlaylistItemFromXMLString(*iRow.XML);
    else if (iRow.ItemClass)
        item = Supports<IPlaylistItem>(iRow.ItemClass->CreateInstance(GetInstance()));
    // An unknown class, or one that makes no item, fails as alone.
    if (!item && !iRow.XML) item = CreateItemOfClass(iRow.ClassID);
    // Holds the item's update lock for the rest of the method, so the many setters below act as
    // one change.
    TUpdateBracket bracket(*item);
    item->SetDatabase(GetUniqueID());
    item->SetDatabaseID(idx);
    item->SetPersistentDatabaseID(idx);
    item->SetTitle(iRow.Title);
    item->SetItemType(StrToPlaylistItemType(iRow.Type, pitUnknown));
    if (iRow.TotalDuration) item->SetDuration(*iRow.TotalDuration);
    if (iRow.Comment) item->SetComment(*iRow.Comment);
    // Fade duration and amplification are set on playable items only, and pitch and tempo on
    // cueable ones. ItemColumns tests the same conditions when saving, so the two have to change
    // together.
    if (iRow.FadeDuration && item->IsPlayable()) item->SetFadeDuration(*iRow.FadeDuration);
    if (iRow.EndType) item->SetEndType(*iRow.EndType);
    if (iRow.Color) {
        try {
            item->SetColor(StrToColorSafe(*iRow.Color, item->GetColor()));
            item->SetColored(true);
        } catch (const std::exception&) {
            // An unreadable colour keeps the item's own.
            item->SetColored(true);
        }
    }
    if (iRow.IconData) item->GetIconData()->SetBase64String(*iRow.IconData);
    if (iRow.Amplification && item->IsPlayable()) item->SetAmplification(*iRow.Amplification);
    if (item->IsCueable()) {
        if (iRow.Pitch) item->SetPitch(*iRow.Pitch);
        if (iRow.Tempo) item->SetTempo(*iRow.Tempo);
    }
    item->SetIconFilename(iRow.IconFilename);
    item->SetExternalID(iRow.ExternalID);

    if (auto file = Supports<IFilePlaylistItem>(item); file && iRow.HasFileRow) {
        // Without a storage number the stored name is already complete, as SaveItem writes it for
        // URLs, and is used unchanged.
        if (!iRow.Storage) {
            file->SetFilename(iRow.Filename);
        } else {
            const int64_t storage = *iRow.Storage;
            const std::string location = DoGetStorageLocation(static_cast<int>(storage));
            // Matches a storage whose location is a database server with user, password, host and
            // port, and optionally a path. The pattern is static because compiling a std::regex is
            // costly and this runs for many items.
            static const std::regex server(R"(^(dbserver://\S+:\S+@\S+:\d+(\/\S+)?)$)");
            std::smatch match;
            if (std::regex_match(location, match, server)) {
                // The file is addressed by the item's row number and not by its stored name: item
                // 42 gets the location followed by "/42". Since this name differs from the stored
                // one, SaveItem leaves the file row of such an item alone.
                file->SetFilename(match[1].str() + "/" + idx);
            } else if (const std::optional<std::string> path = PathInStorage(location, iRow.Filename)) {
                file->SetFilename(*path);
            } else {
                // The item still loads when its storage cannot be resolved, with the bare relative
                // name, so its other data stays usable; the log tells which storage number was
                // missing.
                SystemLog(lcWarning, fmt::sprintf(_(kStorageMissingOnLoad), storage, idx, iRow.Filename));
                file->SetFilename(iRow.Filename);
            }
        }
    }

    TRef<IStrings> artists = item->GetArtists();
    // An item created from XML may already hold entries, and adding to them would leave duplicates
    // next to the rows from the tables.
    artists->Clear();
    TRef<IStrings> attributes = item->GetAttributes();
    attributes->Clear();
    if (iSides) {
        for (const std::string& artist : iSides->Artists)
            artists->Add(artist);
        for (const std::string& attribute : iSides->Attributes)
            attributes->Add(attribute);
        if (item->IsCueable()) ApplyCueData(item, iSides->Markers, iSides->Points);
    } else {
        TRef<ISQLPreparedStatement> artistQuery =
            Prepared("SELECT artist FROM item_artists WHERE item=? ORDER BY pos, artist");
        artistQuery->SetInt(1, row);
        for (TRef<ISQLResultSet> artistRows = artistQuery->ExecuteQuery(); artistRows->Next();)
            artists->Add(artistRows->GetString(1));
        TRef<ISQLPreparedStatement> attributeQuery =
            Prepared("SELECT name, value FROM item_attributes WHERE item=? ORDER BY name, value");
        attributeQuery->SetInt(1, row);
        for (TRef<ISQLResultSet> attributeRows = attributeQuery->ExecuteQuery(); attributeRows->Next();)
            attributes->Add(attributeRows->GetString(1) + "=" + attributeRows->GetString(2));
        if (item->IsCueable()) LoadCueData(item, row);
    }

    if (auto container = Supports<IContainerPlaylistItem>(item)) {
        // fLoading holds the containers being built at this moment, outermost first. If 5 contains
        // 7 and 7 contains 5, loading 5 puts 5 and then 7 on the list, and the inner 5 is found
        // and throws instead of recursing without end. The same container twice side by side is
        // fine, because the first has left the list by then.
        if (std::find(fLoading.begin(), fLoading.end(), row) != fLoading.end())
            throw EInvalidItem(fmt::sprintf(_(kItemContainsItself), idx));
        fLoading.push_back(row);
        // Takes the row off the list when the scope is left, also when loading the content throws;
        // otherwise the next attempt to load this container would be reported as containing
        // itself.
        struct TLeave {
            std::vector<int64_t>& Loading;
            ~TLeave() { Loading.pop_back(); }
        } leave{fLoading};
        // The NULLs fill the places of timing and fixed time, which ReadStoredRows expects after
        // the row number and the XML, so container entries keep the timing of the item itself.
        TRef<ISQLPreparedStatement> contentQuery = Prepared(
            "SELECT subitem, xmldata, NULL, NULL, NULL FROM item_containercontent WHERE item=? ORDER BY pos");
        contentQuery->SetInt(1, row);
        // The rows are copied out completely first, because a container inside this one runs the
        // same cached statement again.
        const std::vector<TStoredRow> content = ReadStoredRows(contentQuery->ExecuteQuery());
        container->GetPlaylist()->Assign(LoadStoredPlaylist(content));
    }
    return item;
}

// The single-item counterpart of the page queries: collects the markers and cue points of one row
// and passes them to ApplyCueData, which both ways share.
void TKorvandiDB::LoadCueData(const TRef<IPlaylistItem>& iItem, int64_t iRow) {
    TRef<ISQLPreparedStatement> markers = Prepared("SELECT type, value FROM item_cuemarkers WHERE item=?");
    markers->SetInt(1, iRow);
    std::vector<std::pair<std::string, float>> positions;
    for (TRef<ISQLResultSet> rows = markers->ExecuteQuery(); rows->Next();)
        positions.emplace_back(rows->GetString(1), rows->GetFloat(2));
    TRef<ISQLPreparedStatement> points = Prepared("SELECT class, xmldata FROM item_cuedata WHERE item=?");
    points->SetInt(1, iRow);
    std::vector<std::pair<std::string, std::string>> stored;
    for (TRef<ISQLResultSet> rows = points->ExecuteQuery(); rows->Next();)
        stored.emplace_back(rows->GetString(1), rows->GetString(2));
    ApplyCueData(iItem, positions, stored);
}

// Sets the marker positions on the item and adds the cue points to its cue data. A marker whose
// name matches no known type is skipped, so a row with a foreign type does not stop the item from
// loading.
void TKorvandiDB::ApplyCueData(const TRef<IPlaylistItem>& iItem,
                               const std::vector<std::pair<std::string, float>>& iMarkers,
                               const std::vector<std::pair<std::string, std::string>>& iPoints) {
    TRef<ICueData> cueData = iItem->GetCueData();
    TUpdateBracket bracket(*cueData);
    for (const auto& [name, value] : iMarkers)
        if (const auto type = FindEnumByName<TCuePositionType>(name)) iItem->SetCuePosition(*type, value);
    if (iPoints.empty()) return;
    IFactory& factory = *GetInstance()->GetFactory();
    for (const auto& [classID, xml] : iPoints) {
        // The try block is inside the loop, so one bad cue point costs only itself and the
        // following ones are still added.
        try {
            TRef<ICueDataItem> point;
            for (const TRef<IFactoryClass>& pointClass : factory.GetClasses(ICueDataItem::IID))
                if (pointClass->GetClassID() == classID) {
                    point = Supports<ICueDataItem>(pointClass->CreateInstance(GetInstance()));
                    break;
                }
            TRef<IXMLDocument> document = factory.CreateXMLDocumentFromString(xml);
            // A point whose class is not registered, or whose XML gives no root element, is passed
            // over without an error.
            if (!point || !document || !document->GetDocumentElement()) continue;
            point->LoadFromXML(document->GetDocumentElement());
            cueData->Add(TRef<IInterface>(point));
        } catch (const std::exception&) {
            // An unreadable cue point is left out.
        }
    }
}

// Reads four columns by position: library row, XML, timing and fixed time. A NULL stays an empty
// optional, and which of the first two are set decides in LoadStoredPlaylist what kind of entry it
// is.
std::vector<TKorvandiDB::TStoredRow> TKorvandiDB::ReadStoredRows(const TRef<ISQLResultSet>& iRows) {
    std::vector<TStoredRow> result;
    while (iRows->Next()) {
        TStoredRow row;
        if (!iRows->IsNull(1)) row.Row = iRows->GetLong(1);
        if (!iRows->IsNull(2)) row.XML = iRows->GetString(2);
        if (!iRows->IsNull(3)) row.Timing = iRows->GetString(3);
        if (!iRows->IsNull(4)) row.FixTime = iRows->GetTime(4);
        result.push_back(std::move(row));
    }
    return result;
}

// Builds the replacement list for MapItemFilenames as "from=to" lines. With iToStored a real
// location is replaced by the prefix made of its storage number, and otherwise the other way
// round, so stored XML stays valid when a storage moves to another path.
TRef<IStrings> TKorvandiDB::StoragePrefixes(bool iToStored) {
    TRef<IStrings> prefixes = TStringsAdapter::CreateEmpty();
    for (int i = 0; i < fStorageLocations.Count(); ++i) {
        const std::string location = fStorageLocations.ValueFromIndex(i);
        // The separator alone is the start of every absolute path: it stands for no file.
        if (location.size() <= 1) continue;
        const std::string stored = StoragePrefixText(fStorageLocations.Name(i));
        if (iToStored)
            prefixes->Add(location + "=" + stored);
        else
            prefixes->Add(stored + "=" + location);
    }
    return prefixes;
}

// Handles three kinds of rows. XML alone is an item from outside this database, a row number alone
// is a library item loaded as it is now, and both together are a customised entry. A row number
// that no longer exists makes the nested load throw, which ends the loading of the whole playlist.
TRef<IPlaylist> TKorvandiDB::LoadStoredPlaylist(const std::vector<TStoredRow>& iRows) {
    TRef<IStrings> prefixes = StoragePrefixes(false);
    IFactory& factory = *GetInstance()->GetFactory();
    TRef<IPlaylist> playlist = factory.CreatePlaylist();
    for (const TStoredRow& row : iRows) {
        TRef<TPlaylistItemMetadata> metadata = CreateObject<TPlaylistItemMetadata>(GetInstance());
        TRef<IPlaylistItem> item;
        if (!row.Row) {
            item = factory.CreatePlaylistItemFromXMLString(row.XML.value_or(""));
            // The XML was saved with storage prefixes in place of real locations, see
            // StoredReferenceOf; this puts the present locations back.
            MapItemFilenames(item, *prefixes);
        } else if (!row.XML) {
            item = DoCreatePlaylistItem(std::to_string(*row.Row));
            metadata->SetOriginalHash(item->GetHash());
        } else {
            item = factory.CreatePlaylistItemFromXMLString(*row.XML);
            // The library item is loaded just for its file name: kCustomizedData keeps file and
            // link out of a customised entry's XML, so they have to come from the library. A file
            // moved there is therefore followed by the customised entry too.
            TRef<IPlaylistItem> current = DoCreatePlaylistItem(std::to_string(*row.Row));
            TUpdateBracket bracket(*item);
            item->SetDatabase(GetUniqueID());
            item->SetDatabaseID(std::to_string(*row.Row));
            auto file = Supports<IFilePlaylistItem>(item);
            auto currentFile = Supports<IFilePlaylistItem>(current);
            if (file && currentFile) file->SetFilename(currentFile->GetFilename());
            TPlaylistItemFlags flags = metadata->GetFlags();
            // Marks the entry so that StoredReferenceOf writes its XML again on the next save;
            // without the flag just the row number would be stored and the customised data lost.
            flags.Include(pifCustomized);
            metadata->SetFlags(flags);
        }
        {
            TUpdateBracket bracket(*item);
            if (row.Timing) item->SetTiming(StrToTiming(*row.Timing, timNormal));
            // Read back from the item because a row without timing leaves the item's own in force.
            // The fixed time is applied to hard or soft timing only: a row with normal timing and
            // a stored time ignores the time.
            const TTiming timing = item->GetTiming();
            if ((timing == timHard || timing == timSoft) && row.FixTime) item->SetFixTime(*row.FixTime);
        }
        playlist->AddWithMetadata(TRef<IInterface>(item),
                                  TRef<IInterface>(static_cast<IPlaylistItemMetadata*>(metadata.Get())));
    }
    return playlist;
}

// --- saving --------------------------------------------------------------------------

TStoredReference StoredReferenceOf(const TRef<IPlaylistItem>& iItem, const TRef<IPlaylistItemMetadata>& iMetadata,
                                   const std::string& iUniqueID, IStrings& iToStored) {
    // The writing side of the three cases in LoadStoredPlaylist. An item of another database gets
    // XML and no row, a library item gets its row, and a customised one gets both.
    TStoredReference result;
    result.ClassID = iItem->GetXMLNodeName();
    if (iItem->GetDatabase() != iUniqueID) {
        // File names are rewritten in a clone, because the item itself is still in use in its
        // playlist and must keep its real path.
        auto copy = Supports<IPlaylistItem>(iItem->Clone());
        MapItemFilenames(copy, iToStored);
        result.XML = copy->GetFilteredXML({});
        return result;
    }
    result.Row = StrToInt(iItem->GetDatabaseID());
    // Leaves out file and link, which are taken from the library item again at loading.
    if (iMetadata && iMetadata->GetFlags().Contains(pifCustomized))
        result.XML = iItem->GetFilteredXML(kCustomizedData);
    return result;
}

namespace {

// One column of an item's row in "items": its name and how its value, copied
// from the item, is bound. One table feeds both the INSERT and the UPDATE.
struct TItemColumn {
    // Goes into the SQL text as it is, so it has to be a plain column name and not a value.
    const char* Name;
    // Runs after the item's lock has been given back, so the function must own copies of its
    // values and may not refer to the item.
    std::function<void(ISQLPreparedStatement& iStatement, int iIndex)> Bind;
};

} // namespace

// What a save writes, copied from the item under its lock so that the SQL
// transaction runs without it.
struct TKorvandiDB::TItemSnapshot {
    // Serves the error message only; the row number to write to is parsed separately in SaveItem.
    std::string DatabaseID;
    std::vector<TItemColumn> Columns;
    std::vector<std::string> Artists;
    std::vector<std::pair<std::string, std::string>> Attributes;
    // When false, SaveItem still deletes old cue rows but writes no new ones.
    bool Cueable = false;
    std::vector<std::pair<std::string, float>> CueMarkers;
    // Class and XML of each cue point.
    std::vector<std::pair<std::string, std::string>> CuePoints;
    bool Container = false;
    std::vector<TStoredReference> Content;
};

namespace {

// The text is moved into the lambda, which keeps it until the statement is bound. An empty text is
// stored as empty and not as NULL.
TItemColumn TextColumn(const char* iName, std::string iText) {
    return {iName, [text = std::move(iText)](ISQLPreparedStatement& s, int i) { s.SetString(i, text); }};
}

// NULL for an empty text.
TItemColumn TextOrNullColumn(const char* iName, std::string iText) {
    return {iName, [text = std::move(iText)](ISQLPreparedStatement& s, int i) { BindText(s, i, text); }};
}

TItemColumn FloatColumn(const char* iName, double iValue) {
    return {iName, [iValue](ISQLPreparedStatement& s, int i) { s.SetFloat(i, static_cast<float>(iValue)); }};
}

// NULL unless iStored.
TItemColumn FloatOrNullColumn(const char* iName, bool iStored, double iValue) {
    return {iName, [iStored, iValue](ISQLPreparedStatement& s, int i) { BindFloatOrNull(s, i, iStored, iValue); }};
}

// The columns of "items" in their order; "created" only for a new row.
std::vector<TItemColumn> ItemColumns(IPlaylistItem& iItem, const std::optional<std::string>& iXMLData,
                                     std::optional<TDateTime> iCreated) {
    // Fade and amplification exist for playable items, pitch and tempo for cueable ones. For
    // others zero is used instead of asking the item, and zero is stored as NULL.
    const bool playable = iItem.IsPlayable();
    const bool cueable = iItem.IsCueable();
    std::vector<TItemColumn> columns;
    columns.push_back(TextColumn("title", iItem.GetTitle()));
    // The playing time after cueing and the like is stored next to the full length. Loading takes
    // just totalduration; this column and "artists" are what the search query reads.
    columns.push_back(FloatColumn("duration", iItem.GetEffectivePlaybackDuration()));
    columns.push_back(FloatColumn("totalduration", iItem.GetDuration()));
    columns.push_back(TextColumn("comment", iItem.GetComment()));
    // Names the class to create when xmldata is NULL, so it is written for items with XML as well.
    columns.push_back(TextColumn("xmltype", iItem.GetXMLNodeName()));
    columns.push_back({"xmldata", [iXMLData](ISQLPreparedStatement& s, int i) {
                           if (iXMLData)
                               s.SetString(i, *iXMLData);
                           else
                               s.SetNull(i, stString);
                       }});
    columns.push_back(TextColumn("artists", iItem.GetArtistsString()));
    const TPlaylistItemType type = iItem.GetItemType();
    columns.push_back({"type", [type](ISQLPreparedStatement& s, int i) {
                           if (type == pitUnknown)
                               s.SetNull(i, stString);
                           else
                               s.SetString(i, PlaylistItemTypeToStr(type));
                       }});
    // An update leaves this column out, so the creation time of an existing row is kept.
    if (iCreated)
        columns.push_back(
            {"created", [created = *iCreated](ISQLPreparedStatement& s, int i) { s.SetTimestamp(i, created); }});
    const TTimeValue fade = playable ? iItem.GetFadeDuration() : 0;
    columns.push_back(FloatOrNullColumn("fadeduration", fade > 0, fade));
    columns.push_back(TextColumn("endtype", iItem.GetEndType()));
    columns.push_back(
        TextOrNullColumn("color", iItem.GetColored() ? ColorToHTMLStr(iItem.GetColor()) : std::string()));
    columns.push_back(TextOrNullColumn("iconfilename", iItem.GetIconFilename()));
    TRef<IInlineData> icon = iItem.GetIconData();
    // Image data is stored only together with an icon file name; data without a name becomes NULL.
    columns.push_back(TextOrNullColumn(
        "icondata", !iItem.GetIconFilename().empty() && icon && icon->HasData() ? icon->GetBase64String() : ""));
    const float amplification = playable ? iItem.GetAmplification() : 0;
    const float pitch = cueable ? iItem.GetPitch() : 0;
    const float tempo = cueable ? iItem.GetTempo() : 0;
    columns.push_back(FloatOrNullColumn("amplification", amplification != 0, amplification));
    columns.push_back(FloatOrNullColumn("pitch", pitch != 0, pitch));
    columns.push_back(FloatOrNullColumn("tempo", tempo != 0, tempo));
    columns.push_back(TextOrNullColumn("externalid", iItem.GetExternalID()));
    return columns;
}

} // namespace

// Copies everything a save needs, and has to be called with the item's lock held. It runs no SQL.
TKorvandiDB::TItemSnapshot TKorvandiDB::SnapshotItem(const TRef<IPlaylistItem>& iItem, bool iNew) {
    TRef<IXMLDocument> document = GetInstance()->GetFactory()->CreateXMLDocument();
    TRef<IXMLElement> element = iItem->SaveAsFilteredXML(document, kColumnData);
    std::optional<std::string> xmlData;
    // With nothing left beyond the column data the XML stays empty and is stored as NULL. The item
    // is then created from its class alone, which spares parsing XML on load.
    if (element && HasChildElements(element)) xmlData = element->GetXML();

    TItemSnapshot result;
    result.DatabaseID = iItem->GetDatabaseID();
    result.Columns = ItemColumns(*iItem, xmlData, iNew ? std::optional<TDateTime>(Now()) : std::nullopt);
    TRef<IStrings> artists = iItem->GetArtists();
    for (int i = 0; i < artists->GetCount(); ++i)
        result.Artists.push_back(artists->GetItem(i));
    TRef<IStrings> attributes = iItem->GetAttributes();
    for (int i = 0; i < attributes->GetCount(); ++i)
        result.Attributes.emplace_back(attributes->GetName(i), attributes->GetValueFromIndex(i));
    result.Cueable = iItem->IsCueable();
    if (result.Cueable) {
        // Goes through the enum by number, which needs its values to run from 0 without gaps, but
        // stores the name, so renumbering the types would not change the meaning of existing rows.
        // A position of zero or less counts as not set and gets no row.
        for (int type = 0; type < EnumCount<TCuePositionType>; ++type) {
            const TTimeValue position = iItem->GetCuePosition(static_cast<TCuePositionType>(type));
            if (position <= 0) continue;
            result.CueMarkers.emplace_back(CuePositionTypeToStr(static_cast<TCuePositionType>(type)),
                                           static_cast<float>(position));
        }
        TRef<ICueData> cueData = iItem->GetCueData();
        TReadBracket cueBracket(*cueData);
        for (int i = 0; i < cueData->GetCount(); ++i) {
            TRef<ICueDataItem> point = cueData->GetItem(i);
            result.CuePoints.emplace_back(point->GetObjectClassID(), point->GetXMLUTF8(ofNone));
        }
    }
    if (auto container = Supports<IContainerPlaylistItem>(iItem)) {
        result.Container = true;
        TRef<IPlaylist> inner = container->GetPlaylist();
        // The inner playlist has a lock of its own, held here so that its count and its items stay
        // in step while they are read.
        TReadBracket innerBracket(*inner);
        TRef<IStrings> toStored = StoragePrefixes(true);
        for (int i = 0; i < inner->GetCount(); ++i)
            result.Content.push_back(
                StoredReferenceOf(inner->GetItem(i), inner->GetMetadata(i), GetUniqueID(), *toStored));
    }
    return result;
}

// Works in two steps: under the item's lock it checks the item, resolves its file and takes the
// snapshot; then it writes the snapshot in one transaction. An item of another database or without
// an ID is new and needs soAddItem. Errors of the first step are thrown before anything is
// written.
void TKorvandiDB::SaveItem(const TRef<IPlaylistItem>& iItem, TDBSaveOptions iOptions, int iDefaultFolder) {
    bool isNew = false;
    int64_t row = 0;
    auto file = Supports<IFilePlaylistItem>(iItem);
    TFileKind kind = TFileKind::fkLocal;
    std::string filename, relative;
    int storage = -1;
    TItemSnapshot item;
    {
        // The item is read under its lock, which is given back before the
        // transaction: the SQL may wait on the network.
        TUpdateBracket itemBracket(*iItem);
        if (iItem->GetDatabase() != GetUniqueID() || iItem->GetDatabaseID().empty()) {
            if (!iOptions.Contains(soAddItem)) throw EInvalidItem(_(kInvalidItem));
            isNew = true;
        } else {
            row = StrToInt(iItem->GetDatabaseID());
        }
        if (file) {
            filename = file->GetFilename();
            kind = FileKindOf(filename);
            // Such a name is made by BuildItem from the row number of an item that is already
            // stored, so a new item cannot have a valid one.
            if (kind == TFileKind::fkDBServer && isNew)
                throw EInvalidItem(fmt::sprintf(_(kInvalidFilename), filename));
            if (kind == TFileKind::fkLocal) {
                // Gives the storage number and sets the part of the name below it. A local file
                // outside the storages cannot be saved, as its row would have nothing to refer to.
                storage = FindStorageOfFile(filename, relative);
                if (storage < 0) throw EStorageNotFound(filename);
            }
        }
        item = SnapshotItem(iItem, isNew);
    }

    InTransaction([&] {
        // All three lists are built from the same columns in the same order as the binding loop
        // below, which keeps marks and values matched. For "title" and "duration" they become
        // "title, duration", "?, ?" and "title=?, duration=?".
        std::string names, marks, assignments;
        for (const TItemColumn& column : item.Columns) {
            const char* separator = names.empty() ? "" : ", ";
            names += separator + std::string(column.Name);
            marks += separator + std::string("?");
            assignments += separator + std::string(column.Name) + "=?";
        }
        TRef<ISQLPreparedStatement> statement =
            isNew ? PrepareInsertStatement("idx", "INSERT INTO items (" + names + ") VALUES (" + marks + ")")
                  : Prepared("UPDATE items SET " + assignments + " WHERE idx=?");
        int at = 1;
        for (const TItemColumn& column : item.Columns)
            column.Bind(*statement, at++);
        if (isNew) {
            // The new number has to be known before the side tables are written, since their rows
            // refer to it. It is kept outside the lambda for use after the transaction.
            row = ExecuteInsertStatement(statement);
        } else {
            // After the loop the counter stands one past the last column: an update binds 17
            // columns, so the row number is parameter 18.
            statement->SetInt(at, row);
            // Another program may have deleted the row since the item was
            // loaded: nothing may then be written for it.
            if (statement->ExecuteUpdate() == 0)
                throw EInvalidItem(fmt::sprintf(_(kItemNoLongerStored), item.DatabaseID));
        }

        // The side tables are rewritten as a whole: old rows are deleted and the current ones
        // inserted, which saves comparing them. The transaction around it keeps a failure halfway
        // from leaving the item without its rows.
        const auto byItem = [&](const char* iSQL) {
            TRef<ISQLPreparedStatement> remove = Prepared(iSQL);
            remove->SetInt(1, row);
            remove->ExecuteUpdate();
        };
        byItem("DELETE FROM item_artists WHERE item=?");
        TRef<ISQLPreparedStatement> addArtist =
            Prepared("INSERT INTO item_artists (item, pos, artist) VALUES (?,?,?)");
        for (size_t i = 0; i < item.Artists.size(); ++i) {
            addArtist->SetInt(1, row);
            // Artists carry their position because their order matters and is read back from it.
            // Attributes have none and come back sorted by name and value.
            addArtist->SetInt(2, static_cast<int64_t>(i));
            addArtist->SetString(3, item.Artists[i]);
            addArtist->ExecuteUpdate();
        }
        // A server file keeps its row, since the name the item carries was derived at loading and
        // is not what the table holds.
        if (kind != TFileKind::fkDBServer) byItem("DELETE FROM item_filenames WHERE item=?");
        byItem("DELETE FROM item_containercontent WHERE item=?");
        if (file && kind != TFileKind::fkDBServer) {
            TRef<ISQLPreparedStatement> addFile = Prepared("INSERT INTO item_filenames VALUES(?,?,?)");
            addFile->SetInt(1, row);
            if (kind == TFileKind::fkLocal) {
                addFile->SetInt(2, storage);
                addFile->SetString(3, relative);
            } else {
                addFile->SetNull(2, stInteger);
                addFile->SetString(3, filename);
            }
            addFile->ExecuteUpdate();
        }
        // Folders are touched for new items only, so saving an existing item does not change where
        // it is filed. Zero means no folder.
        if (isNew && iDefaultFolder > 0) {
            TRef<ISQLPreparedStatement> addFolder =
                Prepared("INSERT INTO item_folders (item, folder) VALUES(?,?)");
            addFolder->SetInt(1, row);
            addFolder->SetInt(2, iDefaultFolder);
            addFolder->ExecuteUpdate();
        }
        byItem("DELETE FROM item_attributes WHERE item=?");
        TRef<ISQLPreparedStatement> addAttribute =
            Prepared("INSERT INTO item_attributes (item, name, value) VALUES(?,?,?)");
        for (const auto& [name, value] : item.Attributes) {
            addAttribute->SetInt(1, row);
            addAttribute->SetString(2, name);
            addAttribute->SetString(3, value);
            addAttribute->ExecuteUpdate();
        }
        byItem("DELETE FROM item_cuemarkers WHERE item=?");
        byItem("DELETE FROM item_cuedata WHERE item=?");
        if (item.Cueable) {
            TRef<ISQLPreparedStatement> addMarker =
                Prepared("INSERT INTO item_cuemarkers (item, type, value) VALUES(?,?,?)");
            for (const auto& [type, position] : item.CueMarkers) {
                addMarker->SetInt(1, row);
                addMarker->SetString(2, type);
                addMarker->SetFloat(3, position);
                addMarker->ExecuteUpdate();
            }
            TRef<ISQLPreparedStatement> addPoint =
                Prepared("INSERT INTO item_cuedata (item, class, xmldata) VALUES(?,?,?)");
            for (const auto& [pointClass, xml] : item.CuePoints) {
                addPoint->SetInt(1, row);
                addPoint->SetString(2, pointClass);
                addPoint->SetString(3, xml);
                addPoint->ExecuteUpdate();
            }
        }
        if (item.Container) {
            TRef<ISQLPreparedStatement> addContent =
                Prepared("INSERT INTO item_containercontent (item, pos, subitem, xmldata) VALUES (?,?,?,?)");
            for (size_t i = 0; i < item.Content.size(); ++i) {
                const TStoredReference& reference = item.Content[i];
                addContent->SetInt(1, row);
                addContent->SetInt(2, static_cast<int64_t>(i));
                // The row number and the XML are NULL independently of each other, and loading
                // tells the kind of entry from the combination.
                if (reference.Row)
                    addContent->SetInt(3, *reference.Row);
                else
                    addContent->SetNull(3, stInteger);
                if (reference.XML)
                    addContent->SetString(4, *reference.XML);
                else
                    addContent->SetNull(4, stString);
                addContent->ExecuteUpdate();
            }
        }
    });
    // Done after the transaction, so an item whose insert failed does not carry the number of a
    // row that does not exist.
    if (isNew) iItem->SetDatabaseID(std::to_string(row));
}

// --- the public operations -------------------------------------------------------

TRef<IPlaylistItem> TKorvandiDB::DoCreatePlaylistItem(const std::string& iID) {
    return LoadItem(iID, false);
}

TRef<IPlaylistItem> TKorvandiDB::CreatePlaylistItemEx(const std::string& iID, bool iExternal) {
    TUpdateBracket bracket(*this);
    CheckConnected();
    return LoadItem(iID, iExternal);
}

void TKorvandiDB::DoSavePlaylistItem(const TRef<IPlaylistItem>& iItem) {
    // Without options a new item is refused with EInvalidItem, so this way updates stored items
    // only.
    SaveItem(iItem, {}, 0);
}

void TKorvandiDB::SavePlaylistItemEx(const TRef<IPlaylistItem>& iItem, TDBSaveOptions iOptions,
                                     int iDefaultFolder) {
    TUpdateBracket bracket(*this);
    SaveItem(iItem, iOptions, iDefaultFolder);
}

void TKorvandiDB::DeleteItem(const TRef<IPlaylistItem>& iItem) {
    TUpdateBracket bracket(*this);
    if (iItem->GetDatabase() != GetUniqueID()) throw EMessage(_(kDeleteInvalidDatabase));
    // DeleteItemByID takes the database lock again, so the lock has to allow nesting on one
    // thread.
    DeleteItemByID(StrToInt(iItem->GetDatabaseID()));
}

void TKorvandiDB::DeleteItemByID(int iID) {
    TUpdateBracket bracket(*this);
    // The row in items goes last, after those that refer to it. Content rows are removed in both
    // roles, as the container and as an entry in other containers; a leftover reference would make
    // loading those containers fail.
    static constexpr const char* kDeletes[] = {"DELETE FROM playlist WHERE item=?",
                                               "DELETE FROM item_folders WHERE item=?",
                                               "DELETE FROM item_filenames WHERE item=?",
                                               "DELETE FROM item_attributes WHERE item=?",
                                               "DELETE FROM item_artists WHERE item=?",
                                               "DELETE FROM item_cuemarkers WHERE item=?",
                                               "DELETE FROM item_cuedata WHERE item=?",
                                               "DELETE FROM item_containercontent WHERE item=? OR subitem=?",
                                               "DELETE FROM item_restrictions WHERE item=?",
                                               "DELETE FROM playlistlog WHERE item=?",
                                               "DELETE FROM items WHERE idx=?"};
    InTransaction([&] {
        for (const char* sql : kDeletes) {
            TRef<ISQLPreparedStatement> statement = Prepared(sql);
            statement->SetInt(1, iID);
            // The content statement is the one with two parameters, and it is recognised by its
            // column name. Another statement with a second parameter would need handling here.
            if (std::string_view(sql).find("subitem") != std::string_view::npos) statement->SetInt(2, iID);
            statement->ExecuteUpdate();
        }
    });
}

// The name is "temp" plus two random numbers of eight hex digits, 20 characters in all, so that
// tables of calls close together do not collide. The caller has to drop the table.
std::string TKorvandiDB::CreateIDTable() {
    const std::string name = fmt::format("temp{:08X}{:08X}", RandomBelow(0x80000000u), RandomBelow(0x80000000u));
    fConnection->CreateStatement()->Execute("CREATE TEMPORARY TABLE " + name + " (idx INT PRIMARY KEY)");
    return name;
}

// Deletes many items at once with the ids in a temporary table, which avoids very long lists in
// the SQL. The ids must be distinct: a repeated one violates the primary key and the call throws.
// oFilenames receives the full names of the items' files; the files themselves are not touched
// here.
void TKorvandiDB::DeleteItemsByID(const std::vector<int>& iIDs, TRef<IStrings>& oFilenames) {
    TUpdateBracket bracket(*this);
    oFilenames = TStringsAdapter::CreateEmpty();
    if (iIDs.empty()) return;
    const std::string table = CreateIDTable();
    // The failure is kept and thrown at the end, so that the temporary table is dropped on both
    // paths.
    std::exception_ptr failure;
    try {
        TRef<ISQLPreparedStatement> insert =
            fConnection->PrepareStatement("INSERT INTO " + table + " VALUES (?)");
        for (const int id : iIDs) {
            insert->SetInt(1, id);
            insert->ExecuteUpdate();
        }
        struct TStoredFile {
            int64_t Item;
            std::optional<int64_t> Storage;
            std::string Name;
        };
        // The names are collected before the transaction, as the rows they come from are deleted
        // in it.
        std::vector<TStoredFile> files;
        TRef<ISQLResultSet> rows = fConnection->CreateStatement()->ExecuteQuery(
            "SELECT item, storage, filename FROM item_filenames WHERE item IN (SELECT idx FROM " + table +
            ")");
        while (rows->Next())
            files.push_back({rows->GetLong(1),
                             rows->IsNull(2) ? std::nullopt : std::optional<int64_t>(rows->GetLong(2)),
                             rows->GetString(3)});
        rows.Reset();
        for (const TStoredFile& file : files) {
            if (!file.Storage) {
                // No storage means that the name is complete, as with URLs.
                oFilenames->Add(file.Name);
                continue;
            }
            const int storage = static_cast<int>(*file.Storage);
            if (const std::optional<std::string> path =
                    PathInStorage(DoGetStorageLocation(storage), file.Name))
                oFilenames->Add(*path);
            else
                SystemLog(lcWarning, fmt::sprintf(_(kStorageMissingOnDelete), storage, file.Item, file.Name));
        }
        const std::string in = " IN (SELECT idx FROM " + table + ")";
        InTransaction([&] {
            TRef<ISQLStatement> statement = fConnection->CreateStatement();
            // Follows the order of DeleteItemByID, with items last. A table added to one list
            // belongs in the other too.
            for (const char* target :
                 {"playlist WHERE item", "item_folders WHERE item", "item_filenames WHERE item",
                  "item_attributes WHERE item", "item_artists WHERE item", "item_cuemarkers WHERE item",
                  "item_cuedata WHERE item"})
                statement->ExecuteUpdate(std::string("DELETE FROM ") + target + in);
            statement->ExecuteUpdate("DELETE FROM item_containercontent WHERE item" + in + " OR subitem" +
                                     in);
            for (const char* target :
                 {"item_restrictions WHERE item", "playlistlog WHERE item", "items WHERE idx"})
                statement->ExecuteUpdate(std::string("DELETE FROM ") + target + in);
        });
    } catch (...) {
        failure = std::current_exception();
    }
    fConnection->CreateStatement()->Execute("DROP TABLE " + table);
    if (failure) std::rethrow_exception(failure);
}

// Splits the path into storage and relative name, the form in which SaveItem stored it, and looks
// for that pair. The result is null when the file lies in no storage or no item has it; with
// several items the first row wins.
TRef<IPlaylistItem> TKorvandiDB::DoReverseLookup(const std::string& iFilename) {
    std::string relative;
    const int storage = FindStorageOfFile(iFilename, relative);
    if (storage <= 0) return nullptr;
    TRef<ISQLPreparedStatement> query =
        Prepared("SELECT item FROM item_filenames WHERE storage=? AND filename=?");
    query->SetInt(1, storage);
    query->SetString(2, relative);
    TRef<ISQLResultSet> rows = query->ExecuteQuery();
    if (!rows->Next()) return nullptr;
    const std::string id = rows->GetString(1);
    // The ID is copied and the result set released before loading, which runs queries of its own.
    rows.Reset();
    return DoCreatePlaylistItem(id);
}

std::string TKorvandiDB::SearchItemsSQL() {
    // Searches the joined artists text in items, so no side table is needed; it is as current as
    // the last save of the item.
    return "SELECT idx, title, artists, duration FROM items WHERE title LIKE ? OR artists LIKE ?";
}

TRef<IDatabaseSearchHandler> TKorvandiDB::DoSearchItems(const std::string& iSearchString,
                                                        const TRef<IPlaylist>& iResultPlaylist) {
    // A statement of its own: its rows are read on the search thread.
    TRef<ISQLPreparedStatement> query = fConnection->PrepareStatement(SearchItemsSQL());
    // The text may stand anywhere in the title or the artists: "abc" becomes "%abc%". The same
    // pattern is bound to both parameters.
    const std::string pattern = "%" + iSearchString + "%";
    query->SetString(1, pattern);
    query->SetString(2, pattern);
    TRef<TSQLDatabaseSearchHandler> handler = CreateObject<TSQLDatabaseSearchHandler>(GetInstance());
    // The handler holds the database until its thread is done with the loader.
    handler->Start(query->ExecuteQuery(), TRef<IDatabase>(static_cast<IDatabase*>(this)), iResultPlaylist,
                   [this](const std::vector<std::string>& iIDs) {
                       // Called by the handler for the ids it has found, so it takes the database
                       // lock and checks the connection itself: the database may have been
                       // disconnected since the search began. Items deleted in the meantime are
                       // dropped by LoadItemPage.
                       TUpdateBracket bracket(*this);
                       CheckConnected();
                       return LoadItemPage(iIDs);
                   });
    return handler;
}

} // namespace korvandi
