/*
 * Keeps creator classes per interface GUID, ordered by priority, and makes objects from them or
 * from the makers the playlist model registers. Lookups copy references out under the read lock
 * and create objects after releasing it. Playlist items are chosen by the class id in their XML,
 * while playlists come from the makers. A few import settings are read from the configuration at
 * construction and then served from members.
 */
#include "core/factory.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/base_list.h"
#include "core/configuration.h"
#include "core/enum_config.h"
#include "core/errors.h"
#include "core/instance_data.h"
#include "core/playlist_contracts.h"
#include "core/playlist_makers.h"
#include "core/playout_contracts.h"
#include "core/translate.h"

namespace korvandi {

namespace {

// Class ids of item elements written by older versions, all read as file items.
constexpr std::string_view kOldFileClassIDs[] = {"MP3File", "MP2File", "OggFile", "WAVFile", "FLACFile"};
constexpr std::string_view kFileClassID = "File";

// Declared noreturn so that functions returning a value can end in it. The class id from the XML
// fills the placeholder of the translated message.
[[noreturn]] void RaiseInvalidPlaylistItemClass(const std::string& iClassID) {
    throw EMessage(fmt::format(fmt::runtime(Translate(std::string(kInvalidPlaylistItemClass))), iClassID));
}

// The registered maker, or a clear failure when the playlist model is missing.
template <class M> const M& Maker(const M& iMaker) {
    // An empty maker would otherwise fail in the call itself with an error that tells the user
    // nothing.
    if (!iMaker) throw EMessage(kNoPlaylistModel);
    return iMaker;
}

} // namespace

std::string ItemClassIDOf(const TRef<IXMLNode>& iNode) {
    std::string classID = iNode->GetNodeName();
    // Two spellings are accepted: a generic item element with its class in an attribute, or an
    // element whose own name is the class id. The old ids are replaced after this step, so both an
    // element named MP3File and a class attribute of MP3File end as "File".
    if (classID == kPlaylistItemNodeName) classID = GetElementAttribute(iNode, kClassAttribute);
    if (std::find(std::begin(kOldFileClassIDs), std::end(kOldFileClassIDs), classID) !=
        std::end(kOldFileClassIDs))
        classID = kFileClassID;
    return classID;
}

TFactory::TFactory(IInstanceData* iInstance, IConfiguration* iConfiguration) : fInstance(iInstance) {
    // Without a configuration the settings keep the initial values of their members.
    if (!iConfiguration) return;
    fFileImportOptions =
        ReadFileImportOptions(*iConfiguration, ccMain, kFileImportSection, kDefaultFileImportOptions);
    fDefaultItemType = StrToPlaylistItemType(
        iConfiguration->ReadString(ccMain, kFileImportSection, kDefaultItemTypeKey, ""), pitUnknown);
    fKMDFolder = iConfiguration->ReadString(ccMain, kKMDFolderSection, kKMDFolderKey, "");
}

TRef<IInstanceData> TFactory::Instance() const {
    return TRef<IInstanceData>(fInstance);
}

void TFactory::RegisterClass(const TGUID& iIID, const TRef<IFactoryClass>& iClass, int iPriority) {
    TWriteLock lock(*fLock);
    // Runs under the write lock and before the insertion: no other thread can look the class up
    // uninitialised, and if it throws, nothing is registered.
    iClass->InitializeClass(fInstance);
    std::vector<TRegistration>& classes = fClasses[iIID];
    // Priority 0 goes to the end; any other goes before the first lower one, so equal priorities
    // keep their order of registration. With 10, 5, 0 registered, a new 5 lands in front of the 0,
    // giving 10, 5, 5, 0. The order matters because CreateObject picks by index and the XML lookup
    // takes the first match.
    auto before = iPriority == 0 ? classes.end()
                                 : std::find_if(classes.begin(), classes.end(), [&](const TRegistration& r) {
                                       return r.Priority < iPriority;
                                   });
    classes.insert(before, TRegistration{iClass, iPriority});
}

TFactoryClassList TFactory::GetClasses(const TGUID& iIID) {
    TFactoryClassList result;
    TReadLock lock(*fLock);
    // Uses find and not the index operator, which would insert an empty list for an unknown GUID
    // while only the read lock is held.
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
        // The lock covers just the choice. The copied reference keeps the class alive afterwards,
        // and CreateInstance runs unlocked, so a constructor that registers or looks up classes
        // does not meet a lock held here.
        TReadLock lock(*fLock);
        auto found = fClasses.find(iIID);
        if (found != fClasses.end() && iIndex >= 0 && iIndex < static_cast<int>(found->second.size()))
            chosen = found->second[iIndex].Class;
    }
    // An unknown GUID, a negative index and an index past the end all arrive here with nothing
    // chosen.
    if (!chosen) throw EListError(kFactoryIndexError);
    return chosen->CreateInstance(Instance());
}

TRef<IActionList> TFactory::CreateActionList() {
    // Index 0 would raise on an empty registration, hence the check first. If the created object
    // does not offer IActionList, control falls through to the playlist model's maker, and the
    // error is raised only when that is absent too.
    if (!GetClasses(IActionList::IID).empty()) {
        if (TRef<IActionList> list = Supports<IActionList>(CreateObject(IActionList::IID, 0))) return list;
    }
    if (const auto& maker = PlaylistMakers().CreateActionList) return maker(Instance());
    throw EMessage(kNoActionListClass);
}

TFileImportOptions TFactory::GetFileImportOptions() {
    return ReadSetting(fFileImportOptions);
}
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

// A load that throws passes to the caller, and the half-filled playlist is released with its
// reference.
TRef<IPlaylist> TFactory::CreatePlaylistFromFile(const std::string& iFilename) {
    TRef<IPlaylist> result = CreatePlaylist();
    result->LoadFromFile(iFilename);
    return result;
}

// MERGE: stand-in until the file import lands; replace with its real body.
TRef<IFilePlaylistItem> TFactory::CreateFilePlaylistItem(const std::string& iFilename, TFileImportTasks) {
    throw EMessage(std::string(kFileImportNotAvailable) + ": " + iFilename);
}

TRef<IPlaylistItem> TFactory::CreatePlaylistItemFromXML(const TRef<IXMLNode>& iNode) {
    const std::string classID = ItemClassIDOf(iNode);
    // Walks a copy of the registrations, so no factory lock is held while an item is created and
    // loads itself. The first class with the matching id wins, which lets a higher priority
    // replace the handling of an id.
    for (const TRef<IFactoryClass>& candidate : GetClasses(IPlaylistItem::IID)) {
        if (candidate->GetClassID() != classID) continue;
        TRef<IPlaylistItem> item = Supports<IPlaylistItem>(candidate->CreateInstance(Instance()));
        // A matching class that makes something other than a playlist item ends the search with an
        // error; later candidates with the same id are not tried.
        if (!item) RaiseInvalidPlaylistItemClass(classID);
        item->LoadFromXML(iNode);
        return item;
    }
    RaiseInvalidPlaylistItemClass(classID);
}

TRef<IPlaylistItem> TFactory::CreatePlaylistItemFromXMLString(std::string_view iXML) {
    TRef<IXMLDocument> document = LoadXMLFromString(iXML);
    TRef<IXMLElement> root = document->GetDocumentElement();
    // A text without an element names no class.
    if (!root) RaiseInvalidPlaylistItemClass("");
    return CreatePlaylistItemFromXML(root);
}

} // namespace korvandi
