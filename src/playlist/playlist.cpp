#include "playlist/playlist.h"

#include <fmt/printf.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <random>

#include "core/base/cached_cast.h"
#include "core/base/date_time_format.h"
#include "core/base/errors.h"
#include "core/base/guid.h"
#include "core/base/strings_adapter.h"
#include "core/base/system_log.h"
#include "core/base/text.h"
#include "core/base/translate.h"
#include "core/contracts/database_contracts.h"
#include "core/contracts/progress_indicator.h"
#include "core/instance/playlist_makers.h"
#include "core/object/factory.h"
#include "playlist/formats/playlist_storage.h"
#include "playlist/items/playlist_item.h"

namespace korvandi {

namespace {

std::string NewGUIDText() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    const uint64_t high = generator(), low = generator();
    TGUID guid;
    guid.D1 = static_cast<uint32_t>(high >> 32);
    guid.D2 = static_cast<uint16_t>(high >> 16);
    // Version 4, variant 1: a random GUID.
    guid.D3 = static_cast<uint16_t>((high & 0x0FFF) | 0x4000);
    for (int i = 0; i < 8; ++i)
        guid.D4[i] = static_cast<uint8_t>(low >> (56 - 8 * i));
    guid.D4[0] = static_cast<uint8_t>((guid.D4[0] & 0x3F) | 0x80);
    return GUIDToString(guid);
}

// The extension of a file name without its dot, and with it.
std::string ExtensionOf(const std::string& iFilename) {
    return std::filesystem::path(iFilename).extension().string();
}
std::string ExtensionKey(const std::string& iFilename) {
    std::string result = ExtensionOf(iFilename);
    if (!result.empty()) result.erase(0, 1);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return result;
}

// The first filter class registered under I that accepts the file's extension, as a new filter.
template <class I>
TRef<I> FilterFor(IInstanceData& iInstance, const TRef<IInstanceData>& iOwner, const std::string& iFilename) {
    const std::string key = ExtensionKey(iFilename);
    for (const TRef<IFactoryClass>& candidate : iInstance.GetFactory()->GetClasses(I::IID)) {
        auto storage = Supports<IFileStorageClass>(candidate);
        if (storage && storage->SupportsExtension(key))
            if (auto filter = Supports<I>(candidate->CreateInstance(iOwner))) return filter;
    }
    return nullptr;
}

// Base times are stored as "yyyy-mm-dd hh:nn:ss", the time left out at midnight.
std::string BaseTimeToStr(TDateTime iValue) {
    const TDateTimeParts parts = DecodeDateTime(iValue);
    if (parts.Hour == 0 && parts.Minute == 0 && parts.Second == 0)
        return FormatDateTime("yyyy-mm-dd", iValue, InvariantFormatSettings());
    return DateTimeToISOStr(iValue);
}

// Reads the stored form, the same without the time, or the locale's form
// (documents written by other set-ups); 0 and a warning when none reads.
TDateTime StrToBaseTime(const std::string& iText) {
    if (iText.empty()) return 0;
    int year = 0, month = 0, day = 0;
    if (iText.size() == 10 && iText[4] == '-' && iText[7] == '-') {
        const char* text = iText.data();
        auto number = [&](int iFrom, int iCount, int& oValue) {
            auto [end, error] = std::from_chars(text + iFrom, text + iFrom + iCount, oValue);
            return error == std::errc() && end == text + iFrom + iCount;
        };
        if (number(0, 4, year) && number(5, 2, month) && number(8, 2, day))
            if (auto value = TryEncodeDateTime(year, month, day)) return *value;
    }
    try {
        return ISOStrToDateTime(iText);
    } catch (const std::exception&) {
        SystemLog(lcWarning, fmt::sprintf(kUnreadableBaseTime, iText));
        return 0;
    }
}

int StrToTag(const std::string& iText) {
    int value = 0;
    auto [end, error] = std::from_chars(iText.data(), iText.data() + iText.size(), value);
    return error == std::errc() && end == iText.data() + iText.size() ? value : 0;
}

// Metadata changes that can move start times.
constexpr uint32_t kInvalidatingMetadataChanges = cdMDState | cdMDFlags | cdMDTiming;

// Sets a flag for its own life.
class TFlagScope {
public:
    explicit TFlagScope(bool& ioFlag) : fFlag(ioFlag), fOld(ioFlag) { fFlag = true; }
    ~TFlagScope() { fFlag = fOld; }

private:
    bool& fFlag;
    bool fOld;
};

} // namespace

const TClassInfo TPlaylist::ClassInfo = ListClassInfo<TPlaylist>("TPlaylist");
const TClassInfo TTemporaryPlaylist::ClassInfo = ListClassInfo<TTemporaryPlaylist>("TTemporaryPlaylist");
const TClassInfo TOnlyCueablePlaylist::ClassInfo =
    ListClassInfo<TOnlyCueablePlaylist>("TOnlyCueablePlaylist");

TPlaylist::TPlaylist(const TCreateArgs& iArgs) : TPersistentList(iArgs) {
    SetChangeMessageType(kMsgPlaylistChange);
    SetItemChangeType(kMsgPlaylistItemChange);
    SetListItemChangeType(kMsgPlaylistListItemChange);
    SetListMetadataChangeType(kMsgPlaylistMetadataChange);
}

// --- items and metadata ------------------------------------------------------

TPlaylist::TTypedEntry TPlaylist::TypedEntry(int iIndex) const {
    const TRef<IInterface>& item = ItemAt(iIndex); // checks the index
    if (static_cast<size_t>(iIndex) < fTypedEntries.size() && fTypedEntries[iIndex].Metadata &&
        static_cast<IInterface*>(fTypedEntries[iIndex].Item) == item.Get())
        return fTypedEntries[iIndex];
    // Out of step: readers share the lock, so they look the entry up without touching the copy.
    return TTypedEntry{&dynamic_cast<IPlaylistItem&>(*item),
                       &dynamic_cast<TPlaylistItemMetadata&>(*MetadataAt(iIndex))};
}

void TPlaylist::RebuildTypedEntries() {
    fTypedEntries.clear();
    for (int i = 0, count = CountUnlocked(); i < count; ++i)
        fTypedEntries.push_back(TTypedEntry{CachedCast<IPlaylistItem>(ItemAt(i).Get()),
                                            CachedCast<TPlaylistItemMetadata>(MetadataAt(i).Get())});
}

IPlaylistItem& TPlaylist::ItemUnlocked(int iIndex) const {
    return *TypedEntry(iIndex).Item;
}

TPlaylistItemMetadata& TPlaylist::MetadataUnlocked(int iIndex) const {
    return *TypedEntry(iIndex).Metadata;
}

TRef<IPlaylistItem> TPlaylist::GetItem(int iIndex) {
    TReadLock lock(*fLock);
    return TRef<IPlaylistItem>(&ItemUnlocked(iIndex));
}

TRef<IPlaylistItemMetadata> TPlaylist::GetMetadata(int iIndex) {
    TReadLock lock(*fLock);
    return TRef<IPlaylistItemMetadata>(&MetadataUnlocked(iIndex));
}

TRef<IPlaylistItemMetadata> TPlaylist::GetMetadataOfItem(const TRef<IPlaylistItem>& iItem) {
    TReadLock lock(*fLock);
    const int index = IndexOf(iItem);
    return index < 0 ? nullptr : TRef<IPlaylistItemMetadata>(&MetadataUnlocked(index));
}

TRef<IPlaylistItem> TPlaylist::GetNext(const TRef<IPlaylistItem>& iItem) {
    TReadLock lock(*fLock);
    const int index = IndexOf(iItem);
    if (index < 0 || index + 1 >= GetCount()) return nullptr;
    return TRef<IPlaylistItem>(&ItemUnlocked(index + 1));
}

TDateTime TPlaylist::GetStartTime(int iIndex, TStartTimeType iType) {
    TReadLock lock(*fLock);
    return MetadataUnlocked(iIndex).GetStartTime(iType);
}

int TPlaylist::GetHistoryCount() {
    TReadLock lock(*fLock);
    const int count = GetCount();
    int result = 0;
    while (result < count && MetadataUnlocked(result).GetState() == pisHistory)
        ++result;
    return result;
}

int TPlaylist::GetTotalHistoryCount() {
    TReadLock lock(*fLock);
    return CountHistoryUnlocked();
}

int TPlaylist::CountHistoryUnlocked() {
    int result = 0;
    for (int i = 0, count = GetCount(); i < count; ++i)
        if (MetadataUnlocked(i).GetState() == pisHistory) ++result;
    return result;
}

int TPlaylist::HistoryCountUnlocked() {
    if (fHistoryCountAt != fItemChanges) {
        fHistoryCount = KeptHistoryCount();
        if (fHistoryCount < 0) fHistoryCount = CountHistoryUnlocked();
        fHistoryCountAt = fItemChanges;
    }
    return fHistoryCount;
}

TRegions TPlaylist::GetRegions(TRegion iDefault) {
    TReadLock lock(*fLock);
    TRegions result;
    for (int i = 0, count = GetCount(); i < count; ++i)
        result.merge(ItemUnlocked(i).GetRegions(iDefault));
    return result;
}

TRef<IInterface> TPlaylist::CreateMetadata(const TRef<IInterface>&) {
    return CreateOwnedMetadata<TPlaylistItemMetadata>();
}

void TPlaylist::ItemAdding(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata, int iIndex) {
    TPersistentList::ItemAdding(iItem, iMetadata, iIndex);
    if (!CachedCast<IPlaylistItem>(iItem.Get())) throw EMessage(kNotAPlaylistItem);
}

void TOnlyCueablePlaylist::ItemAdding(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata,
                                      int iIndex) {
    TPlaylist::ItemAdding(iItem, iMetadata, iIndex);
    auto item = Supports<IPlaylistItem>(iItem);
    if (item && !item->IsCueable())
        throw EMessage(fmt::sprintf(Translate(kInvalidItemType), item->GetSummary()));
}

// --- unique IDs --------------------------------------------------------------

// The canonical GUID text with upper-case digits only, so that one key stands
// for one text: a lower-case form is another ID and is kept as a string.
bool TPlaylist::TIDCounts::ToKey(const std::string& iID, TKey& oKey) {
    if (iID.find_first_of("abcdef") != std::string::npos) return false;
    const std::optional<TGUID> guid = ParseGUID(iID);
    if (!guid) return false;
    uint64_t low = 0;
    for (const uint8_t byte : guid->D4)
        low = (low << 8) | byte;
    oKey = TKey{(uint64_t{guid->D1} << 32) | (uint64_t{guid->D2} << 16) | guid->D3, low};
    return true;
}

void TPlaylist::TIDCounts::Add(const std::string& iID, int iDelta) {
    if (TKey key; ToKey(iID, key)) {
        int& count = *fGUIDs.try_emplace(key, 0).first;
        count += iDelta;
        if (count <= 0) fGUIDs.erase(key);
        return;
    }
    auto [it, added] = fOthers.try_emplace(iID, 0);
    it->second += iDelta;
    if (it->second <= 0) fOthers.erase(it);
}

bool TPlaylist::TIDCounts::Contains(const std::string& iID) const {
    if (TKey key; ToKey(iID, key)) return fGUIDs.contains(key);
    return fOthers.contains(iID);
}

void TPlaylist::TIDCounts::Clear() {
    fGUIDs.clear();
    fOthers.clear();
}

void TPlaylist::CountID(const std::string& iID, int iDelta) {
    if (iID.empty() || !fIDCountsValid) return;
    fIDCounts.Add(iID, iDelta);
}

void TPlaylist::RebuildIDCounts() {
    fIDCounts.Clear();
    fIDCountsValid = true;
    for (int i = 0, count = GetCount(); i < count; ++i)
        CountID(MetadataUnlocked(i).GetUniqueID(), 1);
}

// The metadata is stored in the list and its ID is not counted yet.
void TPlaylist::EnsureUniqueID(IPlaylistItemMetadata& ioMetadata) {
    TFlagScope changing(fChangingID);
    std::string id = ioMetadata.GetUniqueID();
    if (!fIDCountsValid) {
        RebuildIDCounts();
        CountID(id, -1);
    }
    if (id.empty() || fIDCounts.Contains(id)) {
        id = NewGUIDText();
        ioMetadata.SetUniqueID(id);
    }
    CountID(id, 1);
}

void TPlaylist::ItemAdded(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata, int iIndex) {
    TPersistentList::ItemAdded(iItem, iMetadata, iIndex);
    CountItemChange();
    NoteBacktimingOrder(iIndex);
    auto* item = CachedCast<IPlaylistItem>(iItem.Get());
    auto* typedMetadata = CachedCast<TPlaylistItemMetadata>(iMetadata.Get());
    if (static_cast<size_t>(iIndex) <= fTypedEntries.size() &&
        fTypedEntries.size() + 1 == static_cast<size_t>(CountUnlocked()))
        fTypedEntries.insert(fTypedEntries.begin() + iIndex, TTypedEntry{item, typedMetadata});
    else
        RebuildTypedEntries();
    // A loading list gives the ID once the item's attributes are read.
    if (fLoadingItems) return;
    if (auto* metadata = CachedCast<IPlaylistItemMetadata>(iMetadata.Get())) EnsureUniqueID(*metadata);
}

void TPlaylist::ItemRemoved(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata, int iIndex,
                            bool iClearing) {
    TPersistentList::ItemRemoved(iItem, iMetadata, iIndex, iClearing);
    CountItemChange();
    NoteBacktimingRemoval(CachedCast<TPlaylistItemMetadata>(iMetadata.Get()), iClearing, iIndex);
    // Clearing takes the items from the front: dropping the copy once beats
    // shifting it for every item. Clear rebuilds it for what was kept.
    if (iClearing)
        fTypedEntries.clear();
    else if (static_cast<size_t>(iIndex) < fTypedEntries.size() &&
             static_cast<IInterface*>(fTypedEntries[iIndex].Item) == iItem.Get())
        fTypedEntries.erase(fTypedEntries.begin() + iIndex);
    else
        RebuildTypedEntries();
    if (auto* metadata = CachedCast<IPlaylistItemMetadata>(iMetadata.Get()))
        CountID(metadata->GetUniqueID(), -1);
}

void TPlaylist::Clear() {
    TUpdateBracket bracket(*this);
    TPersistentList::Clear();
    if (fTypedEntries.size() != static_cast<size_t>(CountUnlocked())) RebuildTypedEntries();
}

void TPlaylist::ItemMoved(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata, int iOldIndex,
                          int iNewIndex) {
    TPersistentList::ItemMoved(iItem, iMetadata, iOldIndex, iNewIndex);
    CountItemChange();
    NoteBacktimingOrder(std::min(iOldIndex, iNewIndex));
    const size_t count = fTypedEntries.size();
    if (static_cast<size_t>(iOldIndex) < count && static_cast<size_t>(iNewIndex) < count) {
        const TTypedEntry entry = fTypedEntries[iOldIndex];
        fTypedEntries.erase(fTypedEntries.begin() + iOldIndex);
        fTypedEntries.insert(fTypedEntries.begin() + iNewIndex, entry);
    } else {
        RebuildTypedEntries();
    }
}

void TPlaylist::HandleMetadataChange(uint32_t iFlags, TObjectID iSender) {
    TUpdateBracket bracket(*this);
    // Metadata being copied in before its item is stored is not the list's
    // yet. What the backtiming pass stores is the list's own.
    if (!fStoringBacktiming && !FindItemByMetadataObjectID(iSender)) return;
    if (!fStoringBacktiming) {
        CountItemChange();
        NoteBacktimingChange(iSender);
    }
    if ((iFlags & cdMDUniqueID) && !fChangingID) fIDCountsValid = false;
    if (iFlags & cdMDBacktiming) {
        AddChangeFlags(cdPLBacktiming);
        iFlags &= ~cdMDBacktiming;
    }
    if (iFlags == 0) return;
    TPersistentList::HandleMetadataChange(iFlags, iSender);
    if (iFlags & kInvalidatingMetadataChanges) Invalidate();
}

void TPlaylist::HandleItemChange(uint32_t iFlags, TObjectID iSender) {
    TUpdateBracket bracket(*this);
    if (FindItemByObjectID(iSender)) {
        CountItemChange();
        NoteBacktimingChange(iSender);
    }
    TPersistentList::HandleItemChange(iFlags, iSender);
}

// --- copying -----------------------------------------------------------------

void TPlaylist::AssignItems(const TRef<IBaseList>& iSource) {
    TPersistentList::AssignItems(iSource);
    if (auto source = Supports<IPlaylist>(iSource)) {
        SetBaseTime(source->GetBaseTime());
        SetTitle(source->GetTitle());
        SetTag(source->GetTag());
    }
}

TPersistentList::TCopyStep TPlaylist::ReadCopy(const TRef<IPersistentList>& iSource, bool iWithMetadata) {
    TCopyStep fill = TPersistentList::ReadCopy(iSource, iWithMetadata);
    const auto source = Supports<IPlaylist>(iSource);
    if (!source) return fill;
    return [this, fill = std::move(fill), baseTime = source->GetBaseTime(), title = source->GetTitle()] {
        fill();
        SetBaseTime(baseTime);
        SetTitle(title);
    };
}

// --- the XML element ---------------------------------------------------------

std::string TPlaylist::GetItemClassName(const TRef<IXMLElement>& iElement) {
    return ItemClassIDOf(iElement);
}

void TPlaylist::LoadItems(const TRef<IXMLNode>& iXML) {
    TListNestingGuard nesting;
    const std::vector<TRef<IFactoryClass>> classes = GetInstance()->GetFactory()->GetClasses(GetItemGUID());
    // Everything is read before the list changes: a document that fails
    // halfway leaves the list as it was.
    std::vector<std::pair<TRef<IPlaylistItem>, TRef<IXMLNode>>> read;
    for (const TRef<IXMLNode>& child : iXML->GetChildNodes()) {
        TRef<IXMLElement> element = Supports<IXMLElement>(child);
        if (!element || child->GetNodeType() != ELEMENT_NODE) continue;
        const std::string className = GetItemClassName(element);
        auto item = Supports<IPlaylistItem>(CreateItem(classes, className));
        if (!item) throw EMessage(fmt::format(fmt::runtime(kNotAListItem), className));
        item->LoadFromXML(child);
        ItemAdding(item, nullptr, static_cast<int>(read.size()));
        read.emplace_back(std::move(item), child);
    }
    const std::string title = GetElementAttribute(iXML, kPlaylistTitleAttribute);
    const TDateTime baseTime = StrToBaseTime(GetElementAttribute(iXML, kPlaylistBaseTimeAttribute));
    const int tag = StrToTag(GetElementAttribute(iXML, kPlaylistTagAttribute));

    Clear();
    for (const auto& [item, node] : read) {
        int index;
        {
            TFlagScope loading(fLoadingItems);
            index = Add(item);
        }
        LoadMetadata(node, item,
                     TRef<IPersistentListItemMetadata>(
                         CachedCast<IPersistentListItemMetadata>(MetadataAt(index).Get())));
    }
    SetTitle(title);
    SetBaseTime(baseTime);
    SetTag(tag);
}

void TPlaylist::LoadMetadata(const TRef<IXMLNode>& iItemNode, const TRef<IPersistentListItem>&,
                             const TRef<IPersistentListItemMetadata>& iMetadata) {
    auto* metadata = CachedCast<IPlaylistItemMetadata>(iMetadata.Get());
    if (!metadata) return;
    TFlagScope changing(fChangingID);
    CountID(metadata->GetUniqueID(), -1);
    LoadMetadataAttributes(iItemNode, *metadata);
    EnsureUniqueID(*metadata);
}

TRef<IXMLElement> TPlaylist::SaveItems(const TRef<IXMLDocument>& iDocument, const std::string& iNodeName,
                                       bool iWithMetadata) {
    TRef<IXMLElement> element = TPersistentList::SaveItems(iDocument, iNodeName, iWithMetadata);
    if (!fTitle.empty()) element->SetAttribute(kPlaylistTitleAttribute, fTitle);
    if (fBaseTime > 0) element->SetAttribute(kPlaylistBaseTimeAttribute, BaseTimeToStr(fBaseTime));
    if (fTag > 0) element->SetAttribute(kPlaylistTagAttribute, std::to_string(fTag));
    return element;
}

void TPlaylist::SaveItemMetadata(const TRef<IXMLDocument>&, const TRef<IXMLElement>& iItemElement,
                                 const TRef<IPersistentListItemMetadata>& iMetadata,
                                 const TRef<IPersistentListItem>&) {
    if (auto* metadata = dynamic_cast<IPersistentPlaylistItemMetadata*>(iMetadata.Get()))
        SaveMetadataAttributes(iItemElement, *metadata);
}

// --- files -------------------------------------------------------------------

void TPlaylist::LoadFromFile(const std::string& iFilename) {
    LoadFromFileEx(iFilename, nullptr, nullptr);
}

TRef<IPlaylist> ReadPlaylistFile(const TRef<IInstanceData>& iInstance, const std::string& iFilename,
                                 const TRef<IDatabase>& iReferenceDatabase,
                                 const TRef<IProgressIndicator>& iProgressIndicator) {
    try {
        auto importer = FilterFor<IPlaylistImporter>(*iInstance, iInstance, iFilename);
        if (!importer) throw EMessage(fmt::sprintf(Translate(kUnknownFileExtension), ExtensionOf(iFilename)));
        TRef<IPlaylist> loaded = importer->LoadPlaylist(iFilename, iReferenceDatabase, iProgressIndicator);
        if (!loaded) throw EMessage(fmt::sprintf(Translate(kUnknownFileExtension), ExtensionOf(iFilename)));
        return loaded;
    } catch (...) {
        throw EMessage(fmt::sprintf(Translate(kErrorLoadingPlaylist), FailureText()));
    }
}

void TPlaylist::LoadFromFileEx(const std::string& iFilename, const TRef<IDatabase>& iReferenceDatabase,
                               const TRef<IProgressIndicator>& iProgressIndicator) {
    // Replaced only once the file is read completely.
    Assign(ReadPlaylistFile(GetInstance(), iFilename, iReferenceDatabase, iProgressIndicator));
}

void TPlaylist::SaveToFile(const std::string& iFilename) {
    try {
        auto copy = Supports<IPlaylist>(Clone(true));
        auto exporter = FilterFor<IPlaylistExporter>(*GetInstance(), GetInstance(), iFilename);
        if (!exporter) throw EMessage(Translate(kUnknownFileExtensionSave));
        exporter->SavePlaylist(copy, iFilename, TDummyProgressIndicator::Create());
    } catch (...) {
        throw EMessage(fmt::sprintf(Translate(kErrorSavingPlaylist), FailureText()));
    }
}

// --- inserting files ---------------------------------------------------------

int TPlaylist::InsertFile(int iIndex, const std::string& iFilename) {
    IFactory& factory = *GetInstance()->GetFactory();
    if (FilterFor<IPlaylistImporter>(*GetInstance(), GetInstance(), iFilename)) {
        TRef<IPlaylist> playlist = factory.CreatePlaylist();
        playlist->LoadFromFile(iFilename);
        InsertList(iIndex, playlist, true);
        return playlist->GetCount();
    }
    TRef<IFilePlaylistItem> item = factory.CreateFilePlaylistItem(iFilename, TFileImportTasks::All());
    Insert(iIndex, item);
    return 1;
}

int TPlaylist::InsertDirectory(int iIndex, const std::string& iDirectory) {
    std::vector<std::string> entered;
    return InsertDirectoryTracked(iIndex, iDirectory, entered);
}

int TPlaylist::InsertDirectoryTracked(int iIndex, const std::string& iDirectory,
                                      std::vector<std::string>& ioEntered) {
    // A folder is known by its device and inode, whatever link led to it: a
    // link back up the tree would otherwise be entered for ever.
    struct stat status {};
    if (stat(iDirectory.c_str(), &status) != 0) return 0;
    const std::string identity = std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
    if (std::find(ioEntered.begin(), ioEntered.end(), identity) != ioEntered.end()) return 0;
    ioEntered.push_back(identity);

    TRef<TStringsAdapter> files = TStringsAdapter::CreateEmpty();
    files->SetSorted(true);
    std::error_code error;
    for (std::filesystem::directory_iterator it(iDirectory, error), end; !error && it != end;
         it.increment(error))
        files->Add(it->path().string());
    return InsertFilesTracked(iIndex, files, TDummyProgressIndicator::Create(), ioEntered);
}

int TPlaylist::InsertFiles(int iIndex, const TRef<IStrings>& iFiles) {
    return InsertFilesEx(iIndex, iFiles, TDummyProgressIndicator::Create());
}

int TPlaylist::InsertFilesEx(int iIndex, const TRef<IStrings>& iFiles,
                             const TRef<IProgressIndicator>& iProgressIndicator) {
    std::vector<std::string> entered;
    return InsertFilesTracked(
        iIndex, iFiles, iProgressIndicator ? iProgressIndicator : TDummyProgressIndicator::Create(), entered);
}

int TPlaylist::InsertFilesTracked(int iIndex, const TRef<IStrings>& iFiles,
                                  const TRef<IProgressIndicator>& iProgress,
                                  std::vector<std::string>& ioEntered) {
    const int count = iFiles ? iFiles->GetCount() : 0;
    iProgress->SetMax(count);
    iProgress->StartProgress();
    int inserted = 0;
    try {
        TUpdateBracket bracket(*this);
        for (int i = 0; i < count; ++i) {
            const std::string entry = iFiles->GetItem(i);
            iProgress->SetCurrentItem(entry);
            std::error_code error;
            if (std::filesystem::is_directory(entry, error))
                inserted += InsertDirectoryTracked(iIndex + inserted, entry, ioEntered);
            else
                inserted += InsertFile(iIndex + inserted, entry);
            iProgress->StepIt();
            if (iProgress->WasCanceled()) break;
        }
    } catch (...) {
        iProgress->StopProgress();
        throw;
    }
    iProgress->StopProgress();
    return inserted;
}

// --- checks and skipping -----------------------------------------------------

bool TPlaylist::ErrorCheck() {
    // Marking the items writes their metadata, so the check runs in the bracket.
    TUpdateBracket bracket(*this);
    bool result = true;
    for (int i = 0, count = GetCount(); i < count; ++i) {
        const bool passed = ItemUnlocked(i).ErrorCheck();
        TPlaylistItemMetadata& metadata = MetadataUnlocked(i);
        TPlaylistItemStatusFlags flags = metadata.GetStatusFlags();
        if (passed)
            flags.Exclude(pisfError);
        else
            flags.Include(pisfError);
        metadata.SetStatusFlags(flags);
        result = result && passed;
    }
    return result;
}

void TPlaylist::SkipToTime(TDateTime iTime) {
    TUpdateBracket bracket(*this);
    UpdateBacktiming(fBaseTime);
    int target = -1;
    for (int i = GetCount() - 1; i >= 0; --i) {
        TPlaylistItemMetadata& metadata = MetadataUnlocked(i);
        const TDateTime start = metadata.GetStartTime(sttCalculated);
        // Items left out of backtiming, and those after an item of unknown
        // length, have no start: what plays at that time is decided by the
        // items that have one.
        if (start == kUnknownStartTime) continue;
        // A start that counts from the top of the list cannot be compared
        // with a clock time.
        if (!metadata.GetStatusFlags().Contains(pisfRealtime))
            throw EMessage(fmt::sprintf(Translate(kSkipUnknownStartTime), DateTimeToISOStr(iTime), i + 1));
        if (start <= iTime) {
            target = i;
            break;
        }
    }
    if (target < 0) return;
    const TDateTime start = MetadataUnlocked(target).GetStartTime(sttCalculated);
    for (int i = 0; i < target; ++i)
        Delete(0);
    IPlaylistItem& item = ItemUnlocked(0);
    if (item.IsCueable())
        item.SetCuePosition(ptCueIn, item.GetCuePosition(ptCueIn) + DateTimeToTimeValue(iTime - start));
}

// --- lifetime and registration -----------------------------------------------

void TPlaylist::BeforeDestruction() {
    {
        TWriteLock lock(*GetLock());
        fNextFixItem.Reset();
        fTypedEntries.clear();
    }
    TPersistentList::BeforeDestruction();
}

} // namespace korvandi
