/*
 * Creates playlists, items and other objects for an instance, either from classes registered under
 * an interface ID or through the makers of the playlist library. Registered classes sit in
 * fClasses by priority, where GetClasses and CreateObject look them up. A file name enters at
 * CreatePlaylistItemFromFile, which sends text files to CreateTextFileItem and other names to
 * CreateFilePlaylistItem; that one asks the databases first, then builds an item from the name and
 * lets ImportFileData read the file. The registry and the import settings share fLock, which is
 * released before a registered class makes an object.
 */
#include "core/instance/instance_factory.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "core/base/errors.h"
#include "core/base/korvandi_reg_expr.h"
#include "core/base/string_list.h"
#include "core/base/strings_adapter.h"
#include "core/base/text.h"
#include "core/base/time_value.h"
#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "core/config/enum_config.h"
#include "core/contracts/audio_contracts.h"
#include "core/contracts/database_contracts.h"
#include "core/contracts/playlist_contracts.h"
#include "core/contracts/playout_contracts.h"
#include "core/instance/database_list.h"
#include "core/instance/instance_services.h"
#include "core/instance/playlist_makers.h"
#include "core/object/base_list.h"
#include "core/object/instance_data.h"
#include "platform/platform.h"

namespace korvandi {

namespace {

// Artist and title in a file name, tried in turn: group numbers of each.
struct TNamePattern {
    std::string_view Pattern;
    int Artist;
    int Title;
    // Texts a name must hold for the pattern to match: most names are
    // passed over without running the expression.
    std::string_view Needed1;
    // Repeats Needed1 where one text is enough, so one test serves every row.
    std::string_view Needed2;
};
// Order matters: "Artist -- Song~mix" must meet the "~" row first, giving "Artist" and "Song"; the
// second row would keep "~mix" in the title. "Artist - Song" holds no "--", so it is first tried
// against the third row.
constexpr TNamePattern kNamePatterns[] = {
    {"(.*)\\s+--\\s+(.*)~.*", 1, 2, "--", "~"},
    {"(.*)\\s+--\\s+(.*)", 1, 2, "--", "--"},
    {"(.*)\\s+-\\s+(.*)", 1, 2, "-", "-"},
    {"^(\\d+\\s+)?\\((.*)\\)\\s+(\\d\\d\\?\\s+)?(.*)", 2, 4, "(", ")"},
};
constexpr std::string_view kCueSheetExtension = ".cue";

// Text files become dummy items; these lines set their fields.
constexpr std::string_view kTextFileExtension = ".TXT";
// The blank after the keyword is required: a bare "#TITLE" does not match and ends up in the
// comment.
constexpr std::string_view kTextTitlePattern = "^#TITLE\\s+(.*)";
constexpr std::string_view kTextArtistPattern = "^#ARTIST\\s+(.*)";
constexpr std::string_view kTextDurationPattern = "^#DURATION\\s+(.*)";

// Returns a view into iPath, so the text passed in must outlive the result. A path ending in "/"
// gives an empty name.
std::string_view WithoutFolder(std::string_view iPath) {
    const size_t delimiter = iPath.rfind('/');
    return delimiter == std::string_view::npos ? iPath : iPath.substr(delimiter + 1);
}

// Cuts at the last dot only: "a.b.mp3" gives "a.b". The result is a view into iName.
std::string_view WithoutExtension(std::string_view iName) {
    const size_t dot = iName.rfind('.');
    return dot == std::string_view::npos ? iName : iName.substr(0, dot);
}

// Being noreturn, it can end a function that has to return an item. The format text is translated
// at run time, hence fmt::runtime.
[[noreturn]] void RaiseInvalidPlaylistItemClass(const std::string& iClassID) {
    throw EMessage(fmt::format(fmt::runtime(Translate(std::string(kInvalidPlaylistItemClass))), iClassID));
}

// The registered maker, or a clear failure when the playlist model is missing.
template <class M> const M& Maker(const M& iMaker) {
    // Makers are looked up on each call, so they need to be registered before their first use, not
    // before the factory is built.
    if (!iMaker) throw EMessage(kNoPlaylistModel);
    return iMaker;
}

} // namespace

TFactory::TFactory(IInstanceData* iInstance, IConfiguration* iConfiguration) : fInstance(iInstance) {
    // Without a configuration the member initialisers stand: default options, pitUnknown and no
    // folder.
    if (!iConfiguration) return;
    fFileImportOptions =
        ReadFileImportOptions(*iConfiguration, ccMain, kFileImportSection, kDefaultFileImportOptions);
    fDefaultItemType = StrToPlaylistItemType(
        iConfiguration->ReadString(ccMain, kFileImportSection, kDefaultItemTypeKey, ""), pitUnknown);
    fKMDFolder = iConfiguration->ReadString(ccMain, kKMDFolderSection, kKMDFolderKey, "");
}

// Makes a counted reference from the plain link for the length of a call; the factory must not
// store it.
TRef<IInstanceData> TFactory::Instance() const {
    return TRef<IInstanceData>(fInstance);
}

void TFactory::RegisterClass(const TGUID& iIID, const TRef<IFactoryClass>& iClass, int iPriority) {
    TWriteLock lock(*fLock);
    // Done before the class is listed, so no lookup can return a class that has not been given its
    // instance, and one that throws here is not registered.
    iClass->InitializeClass(fInstance);
    std::vector<TRegistration>& classes = fClasses[iIID];
    // Priority 0 goes to the end. Another value goes before the first lower one, so equals keep
    // their order of registration: adding 3 to 5, 3, 1 gives 5, 3, 3, 1 with the new one third.
    auto before = iPriority == 0 ? classes.end()
                                 : std::find_if(classes.begin(), classes.end(), [&](const TRegistration& r) {
                                       return r.Priority < iPriority;
                                   });
    classes.insert(before, TRegistration{iClass, iPriority});
}

// Returns a copy, so callers can walk it and create objects without holding the lock. An unknown
// interface gives an empty list.
TFactoryClassList TFactory::GetClasses(const TGUID& iIID) {
    TFactoryClassList result;
    TReadLock lock(*fLock);
    auto found = fClasses.find(iIID);
    if (found != fClasses.end()) {
        result.reserve(found->second.size());
        for (const TRegistration& registration : found->second)
            result.push_back(registration.Class);
    }
    return result;
}

TRef<IInterface> TFactory::CreateObject(const TGUID& iIID, int iIndex) {
    TRef<IFactoryClass> chosen;
    {
        // The lock covers only the lookup. The counted reference in chosen keeps the class alive
        // while CreateInstance runs unlocked and may use the factory itself.
        TReadLock lock(*fLock);
        auto found = fClasses.find(iIID);
        if (found != fClasses.end() && iIndex >= 0 && iIndex < static_cast<int>(found->second.size()))
            chosen = found->second[iIndex].Class;
    }
    // Reached for an unknown interface as well as for a negative or too large index.
    if (!chosen) throw EListError(kFactoryIndexError);
    return chosen->CreateInstance(Instance());
}

TRef<IActionList> TFactory::CreateActionList() {
    // A registered class goes before the playlist library's maker. The list is tested first
    // because CreateObject throws on an empty one; an object without IActionList also falls
    // through to the maker.
    if (!GetClasses(IActionList::IID).empty()) {
        if (TRef<IActionList> list = Supports<IActionList>(CreateObject(IActionList::IID, 0))) return list;
    }
    if (const auto& maker = PlaylistMakers().CreateActionList) return maker(Instance());
    throw EMessage(kNoActionListClass);
}

TRef<IEventList> TFactory::CreateEventList() {
    if (const auto& maker = PlaylistMakers().CreateEventList) return maker(Instance());
    throw EMessage(kNoEventListClass);
}

TRef<IEventListItem> TFactory::CreateEventListItem() {
    if (const auto& maker = PlaylistMakers().CreateEventListItem) return maker(Instance());
    throw EMessage(kNoEventListClass);
}

TFileImportOptions TFactory::GetFileImportOptions() {
    return ReadSetting(fFileImportOptions);
}
// Changes the running value only; like the other setters here, it writes nothing to the
// configuration.
void TFactory::SetFileImportOptions(TFileImportOptions iValue) {
    WriteSetting(fFileImportOptions, iValue);
}
TPlaylistItemType TFactory::GetDefaultItemType() {
    return ReadSetting(fDefaultItemType);
}
void TFactory::SetDefaultItemType(TPlaylistItemType iValue) {
    WriteSetting(fDefaultItemType, iValue);
}
std::string TFactory::GetKMDFolder() {
    return ReadSetting(fKMDFolder);
}
void TFactory::SetKMDFolder(const std::string& iValue) {
    WriteSetting(fKMDFolder, iValue);
}

TRef<IXMLDocument> TFactory::CreateXMLDocument() {
    // The qualifier is needed: the plain name would find this method and call it without end.
    return korvandi::CreateXMLDocument();
}

TRef<IXMLDocument> TFactory::CreateXMLDocumentFromString(std::string_view iString) {
    return LoadXMLFromString(iString);
}

TRef<IPlaylist> TFactory::CreatePlaylist() {
    return Maker(PlaylistMakers().CreatePlaylist)(Instance());
}

TRef<IPlaylist> TFactory::CreateTemporaryPlaylist() {
    return Maker(PlaylistMakers().CreateTemporaryPlaylist)(Instance());
}

TRef<IMultiPlaylist> TFactory::CreateMultiPlaylist() {
    return Maker(PlaylistMakers().CreateMultiPlaylist)(Instance());
}

TRef<IContainerPlaylistItem> TFactory::CreateContainerPlaylistItem() {
    return Maker(PlaylistMakers().CreateContainerPlaylistItem)(Instance());
}

TRef<IRegionContainerPlaylistItem> TFactory::CreateRegionContainerPlaylistItem() {
    return Maker(PlaylistMakers().CreateRegionContainerPlaylistItem)(Instance());
}

TRef<IPlaylist> TFactory::CreatePlaylistFromFile(const std::string& iFilename) {
    TRef<IPlaylist> result = CreatePlaylist();
    result->LoadFromFile(iFilename);
    return result;
}

// Picks the registered class whose ID equals the node's; with equal IDs the one listed first is
// used.
TRef<IPlaylistItem> TFactory::CreatePlaylistItemFromXML(const TRef<IXMLNode>& iNode) {
    const std::string classID = ItemClassIDOf(iNode);
    for (const TRef<IFactoryClass>& candidate : GetClasses(IPlaylistItem::IID)) {
        if (candidate->GetClassID() != classID) continue;
        TRef<IPlaylistItem> item = Supports<IPlaylistItem>(candidate->CreateInstance(Instance()));
        // The ID has matched, so this ends the search; CreateEmptyFileItem goes on to the next
        // class instead.
        if (!item) RaiseInvalidPlaylistItemClass(classID);
        item->LoadFromXML(iNode);
        return item;
    }
    RaiseInvalidPlaylistItemClass(classID);
}

TRef<IFilePlaylistItem> TFactory::CreateEmptyFileItem() {
    for (const TRef<IFactoryClass>& candidate : GetClasses(IPlaylistItem::IID)) {
        if (candidate->GetClassID() != kFileClassID) continue;
        if (auto item = Supports<IFilePlaylistItem>(candidate->CreateInstance(Instance()))) return item;
    }
    RaiseInvalidPlaylistItemClass(std::string(kFileClassID));
}

// A database hit is returned as it is, without the name rules or the import below. Otherwise the
// title comes from the name, and the item metadata, tags and other file data may follow.
TRef<IFilePlaylistItem> TFactory::CreateFilePlaylistItem(const std::string& iFilename,
                                                         TFileImportTasks iTasks) {
    // Shortcut files exist only on the desktop platform of another system: names are used as given.
    if (iTasks.Contains(fitDatabaseLookup)) {
        // The snapshot, not the list: the caller may be a database holding
        // its own lock, and the list calls into its members under its lock.
        if (TRef<IDatabaseList> databases = fInstance->GetDatabases()) {
            for (const TRef<IDatabase>& database : databases->GetSnapshot()) {
                // Databases are asked in snapshot order and the first file item found wins.
                if (!database->GetCapabilities().Contains(dcReverseLookup)) continue;
                if (auto found = Supports<IFilePlaylistItem>(database->ReverseLookup(iFilename)))
                    return found;
            }
        }
    }

    TRef<IFilePlaylistItem> item = CreateEmptyFileItem();
    // Stays open until the return, so the changes made by LoadKMD and ImportFileData fall inside
    // it too.
    TUpdateBracket bracket(*item);
    item->SetFilename(iFilename);
    // A URL's user name and password are no title.
    std::string title(WithoutFolder(HideURLCredentials(iFilename)));
    item->SetTitle(title);
    title = std::string(WithoutExtension(title));
    item->SetTitle(title);

    const TFileImportOptions options = GetFileImportOptions();
    if (options.Contains(fioArtistTitleFromFilename)) {
        // One compiled expression per pattern and thread, kept between files.
        thread_local std::array<TKorvandiRegExpr, std::size(kNamePatterns)> expressions;
        // The first matching row ends the loop; without a match the title stays the bare name.
        for (size_t p = 0; p < std::size(kNamePatterns); ++p) {
            const TNamePattern& pattern = kNamePatterns[p];
            if (title.find(pattern.Needed1) == std::string::npos ||
                title.find(pattern.Needed2) == std::string::npos)
                continue;
            TKorvandiRegExpr& expression = expressions[p];
            if (!MatchRegExpr(expression, pattern.Pattern, title)) continue;
            // Taken out before the item hears of them: the expression is shared.
            const std::string artist = expression.Match(pattern.Artist);
            const std::string named = expression.Match(pattern.Title);
            item->GetArtists()->Add(artist);
            item->SetTitle(named);
            break;
        }
    }
    // Taken from the file name, so the split into artist and title does not affect it.
    if (options.Contains(fioFilenameAsExternalID)) item->SetExternalID(ExtractFileNameNoExt(iFilename));

    // Loaded metadata replaces the whole import, cue sheet included. An exception from LoadKMD
    // reaches the caller, as it is outside the try block.
    if (iTasks.Contains(fitKMD) && item->LoadKMD()) return item;
    try {
        ImportFileData(item, iTasks);
    } catch (const std::exception&) {
        // The item keeps what the steps before the failure set.
    }
    return item;
}

// Runs the steps in a fixed order, each only if its task is asked for and the handler or item is
// capable of it. An exception skips the steps after it and is caught by CreateFilePlaylistItem.
void TFactory::ImportFileData(const TRef<IFilePlaylistItem>& iItem, TFileImportTasks iTasks) {
    const std::string filename = iItem->GetFilename();
    {
        // The block drops this reference before the cue sheet is looked for.
        TRef<IFileTypeHandler> handler = iItem->GetFileTypeHandler();
        const TFileTypeHandlerCapabilities capabilities = handler->GetCapabilities();
        // Tags that were read end the import: no default item type, auto cue or cue sheet follows.
        if (iTasks.Contains(fitTags) && capabilities.Contains(fthcReadTags) && handler->ReadTags()) return;
        if (iTasks.Contains(fitDuration) && capabilities.Contains(fthcReadDuration)) handler->ReadDuration();
        if (iTasks.Contains(fitNativeTags) && capabilities.Contains(fthcReadNativeTags))
            handler->ReadNativeTags();
        iItem->SetItemType(GetDefaultItemType());
        // The positions left for the auto cue engine to find. Those UpdateTilde reports are taken
        // out: if it returns ptFadeOut, ptCueIn and ptCueOut remain.
        TCuePositionTypes autoCue = {ptCueIn, ptFadeOut, ptCueOut};
        if (iTasks.Contains(fitTilde)) {
            const TCuePositionTypes fromName = iItem->UpdateTilde();
            for (int t = 0; t < EnumCount<TCuePositionType>; ++t)
                if (fromName.Contains(static_cast<TCuePositionType>(t)))
                    autoCue.Exclude(static_cast<TCuePositionType>(t));
        }
        // The class list is tested first because CreateObject would throw without an engine, and
        // the cue sheet below would be skipped as well.
        if (iTasks.Contains(fitAutoCue) && iItem->GetCapabilities().Contains(picAutoCue) &&
            !GetClasses(IAutoCueEngine::IID).empty()) {
            if (auto engine = Supports<IAutoCueEngine>(CreateObject(IAutoCueEngine::IID, 0)))
                engine->PerformAutoCueSelective(iItem, autoCue);
        }
    }
    // The extension is added to the full name: "song.mp3" looks for "song.mp3.cue".
    const std::string cueSheet = filename + std::string(kCueSheetExtension);
    auto target = Supports<ICueSheetImport>(iItem);
    if (!target || !FileExists(cueSheet)) return;
    try {
        target->LoadFromCueSheet(cueSheet);
    } catch (const std::exception&) {
        // A broken sheet beside the file costs only its cue points.
    }
}

TRef<IPlaylistItem> TFactory::CreatePlaylistItemFromFile(const std::string& iFilename,
                                                         TFileImportTasks iTasks) {
    // Only the name is searched for a dot: "/music.TXT/song" has none after the last "/" and
    // becomes a file item. The import tasks do not apply to text files.
    const std::string_view name = WithoutFolder(iFilename);
    const size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && SameText(name.substr(dot), kTextFileExtension))
        return CreateTextFileItem(iFilename);
    return CreateFilePlaylistItem(iFilename, iTasks);
}

TRef<IPlaylistItem> TFactory::CreateTextFileItem(const std::string& iFilename) {
    TStringList lines;
    lines.LoadFromFile(iFilename);
    TRef<IPlaylistItem> item = Maker(PlaylistMakers().CreateDummyItem)(Instance());
    TUpdateBracket bracket(*item);
    // The title if no #TITLE line follows: "/texts/news.TXT" gives "news".
    item->SetTitle(std::string(WithoutExtension(WithoutFolder(iFilename))));
    // Shared by the three patterns, so a match must be read before the next line is tried.
    TKorvandiRegExpr expression;
    std::string comment;
    for (const TStringList::TEntry& line : lines.Entries()) {
        if (MatchRegExpr(expression, kTextTitlePattern, line.Text)) {
            item->SetTitle(expression.Match(1));
        } else if (MatchRegExpr(expression, kTextArtistPattern, line.Text)) {
            TRef<IStrings> artists = item->GetArtists();
            // Cleared so that the last #ARTIST line replaces earlier ones, as with title and
            // duration.
            artists->Clear();
            artists->Add(expression.Match(1));
        } else if (MatchRegExpr(expression, kTextDurationPattern, line.Text)) {
            item->SetDuration(StrToSeconds(expression.Match(1)));
        } else {
            // Lines that match no pattern, empty ones included, are kept in order: "#TITLE News"
            // then "Hello" gives the comment "Hello" with a line end.
            comment += line.Text + "\r\n";
        }
    }
    item->SetComment(comment);
    return item;
}

TRef<IPlaylistItem> TFactory::CreatePlaylistItemFromXMLString(std::string_view iXML) {
    TRef<IXMLDocument> document = LoadXMLFromString(iXML);
    TRef<IXMLElement> root = document->GetDocumentElement();
    // A text without an element names no class.
    if (!root) RaiseInvalidPlaylistItemClass("");
    return CreatePlaylistItemFromXML(root);
}

} // namespace korvandi
