/*
 * Implements the playlist item that plays an audio file, named by a local path, a network URL or a
 * database server URL. UpdateLocation derives the location type and the local name from the file
 * name and has to follow every change of it; LoadKMD, SaveKMD and BuildSource then branch on the
 * type. The file type handler is chosen on first use, shared between callers, and dropped when the
 * name changes. Item data can also be kept in a separate XML file, in a central folder or beside
 * the audio file. Cue positions can come from a number in the file name or from an auto cue
 * engine.
 */
#include "playlist/items/file_playlist_item.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/base/korvandi_reg_expr.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/contracts/audio_contracts.h"
#include "core/instance/audio_device_config.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"
#include "platform/platform.h"
#include "playlist/formats/file_type_handler.h"
#include "playlist/items/item_sources.h"
#include "playlist/xml_helpers.h"

namespace korvandi {

namespace {

// Group 1 is everything from "://" to the port, login included; group 2 is the optional path with
// its leading slash; group 3 is the number at the end. DBServerFileURL relies on this numbering.
constexpr std::string_view kDBServerPattern = "^dbserver(://\\S+:\\S+@\\S+:\\d+)(/\\S+)?/(\\d+)$";
constexpr std::string_view kTildePattern = "~(\\d+(\\.(\\d+))?)$";

std::string_view WithoutFolder(std::string_view iPath) {
    const size_t delimiter = iPath.rfind(PathDelim);
    return delimiter == std::string_view::npos ? iPath : iPath.substr(delimiter + 1);
}

// The name without the extension of its last part; the folder stays.
std::string_view WithoutExtension(std::string_view iPath) {
    const size_t dot = iPath.rfind('.');
    const size_t delimiter = iPath.rfind(PathDelim);
    // A dot in front of the last delimiter belongs to a folder name and does not start an
    // extension.
    if (dot == std::string_view::npos || (delimiter != std::string_view::npos && dot < delimiter))
        return iPath;
    return iPath.substr(0, dot);
}

} // namespace

TFileLocationType GetFileLocationType(std::string_view iFilename) {
    switch (GetURLKind(iFilename)) {
    case 1:
        return fltNetwork;
    case 2:
        return fltDBServer;
    default:
        return fltLocal;
    }
}

std::string DBServerFileURL(const std::string& iFilename) {
    TKorvandiRegExpr expression;
    // The name carries a login, so the error text shows it with the credentials hidden.
    if (!MatchRegExpr(expression, kDBServerPattern, iFilename))
        throw Exception(fmt::format(fmt::runtime(kInvalidDBServerURL), HideURLCredentials(iFilename)));
    // Only the scheme and the path change: the tail "/music/42" becomes "/database/music/file/42".
    // The login is part of group 1 and so stays in the result.
    return "http" + expression.Match(1) + "/database" + expression.Match(2) + "/file/" + expression.Match(3);
}

std::optional<double> GetTildeSeconds(std::string_view iFilename) {
    TKorvandiRegExpr expression;
    // The pattern is anchored at the end, so the extension has to go first: "song~12.mp3" is
    // matched as "song~12" and gives 12. No result means there is no such number, which differs
    // from a number of 0.
    if (!MatchRegExpr(expression, kTildePattern, WithoutExtension(iFilename))) return std::nullopt;
    return StrToFloatSafe(expression.Match(1), 0);
}

const TClassInfo TFilePlaylistItem::ClassInfo =
    PlaylistItemClassInfo<TFilePlaylistItem>("TFilePlaylistItem", kFileItemClassID, kFileItemDescription);

void RegisterFilePlaylistItemClass(IFactory& iFactory) {
    iFactory.RegisterClass(IPlaylistItem::IID, MakeRef<TFilePlaylistItemClassAdapter>(), 0);
}

void TFilePlaylistItem::UpdateLocation() {
    fLocationType = GetFileLocationType(fFilename);
    fLocalName = fFilename;
    // Names written on another system may use "/" where this one separates folders otherwise.
    if (fLocationType == fltLocal) std::replace(fLocalName.begin(), fLocalName.end(), '/', PathDelim);
}

void TFilePlaylistItem::DropHandler() {
    Unbind(std::exchange(fFileTypeHandler, nullptr));
}

void TFilePlaylistItem::Unbind(const TRef<IFileTypeHandler>& iHandler) {
    // Callers of GetFileTypeHandler may still hold the handler, so it is told to let go of the
    // item.
    if (iHandler) iHandler->SetItem(nullptr);
}

void TFilePlaylistItem::SetFilename(const std::string& iValue) {
    TUpdateBracket bracket(*this);
    // Setting the same name again keeps the handler and reports no change.
    if (fFilename == iValue) return;
    // The handler was chosen for the old name, so it goes before the new one is stored.
    DropHandler();
    fFilename = iValue;
    AddChangeFlags(cdPIItemData);
    UpdateLocation();
}

void TFilePlaylistItem::IncUpdateState() {
    TCueablePlaylistItem::IncUpdateState();
    UpdateLocation();
}

void TFilePlaylistItem::BeforeDestruction() {
    {
        TWriteLock lock(*fLock);
        DropHandler();
    }
    TCueablePlaylistItem::BeforeDestruction();
}

TRef<IFileTypeHandler> TFilePlaylistItem::GetFileTypeHandler() {
    {
        TReadLock lock(*fLock);
        if (fFileTypeHandler) return fFileTypeHandler;
    }
    // Filled outside the item's lock: making a handler may read the item.
    TRef<IFactoryClass> chosen;
    const TRef<IFilePlaylistItem> self(this);
    if (IFactory* factory = GetInstance()->GetFactory()) {
        int best = 0;
        for (const TRef<IFactoryClass>& candidate : factory->GetClasses(IFileTypeHandler::IID)) {
            auto handlerClass = Supports<IFileTypeHandlerClass>(candidate);
            if (!handlerClass) continue;
            const int score = handlerClass->SupportsItem(self);
            // A score of 0 or less is never chosen, and among equal scores the first class wins:
            // 0, 5, 5 picks the second.
            if (score > best) {
                best = score;
                chosen = candidate;
            }
        }
    }
    // This fallback is not stored and not bound to the item, so the next call searches the classes
    // again.
    if (!chosen) return CreateObject<TBaseFileTypeHandler>(GetInstance());

    TRef<IFileTypeHandler> handler = Supports<IFileTypeHandler>(chosen->CreateInstance(GetInstance()));
    if (!handler) return CreateObject<TBaseFileTypeHandler>(GetInstance());
    // Bound before it is stored, so another thread cannot pick up a handler without its item.
    handler->SetItem(self);
    TRef<IFileTypeHandler> winner;
    {
        TWriteLock lock(*fLock);
        // Another thread may have been quicker: its handler stays.
        if (!fFileTypeHandler) fFileTypeHandler = handler;
        winner = fFileTypeHandler;
    }
    // The handler that lost the race is given to nobody and must not stay attached to the item.
    if (winner != handler) Unbind(handler);
    return winner;
}

std::string TFilePlaylistItem::GetFileTagData(const std::string& iTag) {
    TRef<IFileTypeHandler> handler = GetFileTypeHandler();
    // The handler needs no null test, because GetFileTypeHandler falls back to a base handler.
    // Asking for tags without the capability gives an empty text.
    if (!handler->GetCapabilities().Contains(fthcGetTagData)) return {};
    return handler->GetTagData(iTag);
}

std::string TFilePlaylistItem::KMDPath(bool iCentral) {
    if (iCentral) {
        // The extension is added to the whole name, not put in place of the old one:
        // "/music/a.mp3" becomes "a.mp3" plus kKMDExtension in the central folder. Without a
        // central folder the path beside the audio file is used.
        const std::string folder = GetInstance()->GetKMDFolder();
        if (!folder.empty())
            return IncludeTrailingPathDelimiter(folder) + std::string(WithoutFolder(fLocalName)) +
                   kKMDExtension;
    }
    return fLocalName + kKMDExtension;
}

bool TFilePlaylistItem::LoadKMD() {
    TUpdateBracket bracket(*this);
    if (fLocationType != fltLocal) return false;
    std::string path = KMDPath(true);
    // The central file wins over the one beside the audio file. Finding neither is no error and
    // leaves the item untouched.
    if (!FileExists(path)) {
        path = KMDPath(false);
        if (!FileExists(path)) return false;
    }
    TRef<IXMLDocument> document = LoadXMLFromFile(path);
    // LoadFromXML may replace the name if the document has one, so the name is put back on success
    // and on failure alike, and the location is derived from it again.
    const std::string kept = fFilename;
    // The document names no file of its own: the item keeps its name whatever happens.
    try {
        LoadFromXML(document->GetDocumentElement());
    } catch (...) {
        fFilename = kept;
        UpdateLocation();
        throw;
    }
    fFilename = kept;
    UpdateLocation();
    return true;
}

void TFilePlaylistItem::SaveKMD() {
    TReadLock lock(*fLock);
    if (fLocationType != fltLocal) return;
    // The same place that LoadKMD looks at first, so what is saved here is what gets loaded next.
    const std::string path = KMDPath(true);
    TRef<IXMLDocument> document = CreateXMLDocument();
    document->SetDocumentElement(SaveAsFilteredXML(document, kFileItemDataFilter));
    SaveXMLToFile(document, path, ofIndent);
}

TCuePositionTypes TFilePlaylistItem::UpdateTilde() {
    const std::optional<double> seconds = GetTildeSeconds(GetFilename());
    if (!seconds) return {};
    IFactory* factory = GetInstance()->GetFactory();
    const TFileImportOptions options = factory ? factory->GetFileImportOptions() : kDefaultFileImportOptions;
    // The number counts back from the end of the item, so the duration must be known by now: 180
    // seconds with "~12" gives 168. All enabled options receive this same position, and the result
    // tells which ones were set.
    const TTimeValue position = GetDuration() - *seconds;
    TCuePositionTypes result;
    const std::pair<TFileImportOption, TCuePositionType> targets[] = {
        {fioTildeAsStartNext, ptStartNext}, {fioTildeAsOutro, ptOutro}, {fioTildeAsFadeOut, ptFadeOut}};
    for (const auto& [option, type] : targets) {
        if (!options.Contains(option)) continue;
        SetCuePosition(type, position);
        result.Include(type);
    }
    return result;
}

std::string TFilePlaylistItem::GetSummary() {
    return HideURLCredentials(GetFilename());
}

TRef<IAudioSource> TFilePlaylistItem::BuildSource(const TRef<IAudioDevice>& iDevice,
                                                  const TRef<IAudioDeviceList>& iRegionDevices) {
    TFileLocationType location;
    std::string name;
    {
        // Name and type are read under one lock, so the type belongs to the name even if another
        // thread renames the item.
        TReadLock lock(*fLock);
        location = fLocationType;
        name = fFilename;
    }
    if (!iDevice) throw Exception(kNoAudioDevice);
    const TRef<IPlaylistItem> self(this);
    switch (location) {
    case fltLocal:
        return iDevice->BuildFileSource(self, name);
    case fltNetwork:
        return iDevice->BuildNetworkFileSource(self, name);
    case fltDBServer:
        return iDevice->BuildNetworkFileSource(self, DBServerFileURL(name));
    }
    return nullptr;
}

bool TFilePlaylistItem::ErrorCheck() {
    try {
        TUpdateBracket bracket(*this);
        TRef<IAudioDeviceConfig> config = GetInstance()->GetDeviceConfig();
        if (!config) return false;
        // Building a source is the test itself. A missing device makes BuildSource throw, which
        // ends as false like any other failure here.
        TRef<IAudioDevice> device = config->BuildDevice(ptErrorCheck, -1, -1, 0, false);
        TRef<IAudioSource> source = BuildSource(device, nullptr);
        if (!source) return false;
        const TTimeValue duration = source->GetDuration();
        // A successful check also corrects the stored duration, and reports a change only if it
        // differed.
        if (duration != GetDuration()) {
            SetDuration(duration);
            AddChangeFlags(AllPlaylistItemChangedDetails);
        }
        return true;
    } catch (...) {
        return false;
    }
}

void TFilePlaylistItem::AutoSearchPosition(TCuePositionType iType) {
    IFactory* factory = GetInstance()->GetFactory();
    if (!factory || factory->GetClasses(IAutoCueEngine::IID).empty())
        throw Exception(_(kAutoCueNotAvailable));
    auto engine = Supports<IAutoCueEngine>(factory->CreateObject(IAutoCueEngine::IID, 0));
    if (!engine) throw Exception(_(kAutoCueNotAvailable));
    // The set holds just the requested type, so the engine is not asked for other positions.
    TCuePositionTypes types;
    types.Include(iType);
    engine->PerformAutoCueSelective(TRef<IFilePlaylistItem>(this), types);
}

TRef<IXMLElement> TFilePlaylistItem::WriteFilteredXML(const TRef<IXMLDocument>& iDocument,
                                                      TPlaylistItemDataFilter iFilter) {
    TRef<IXMLElement> element = TCueablePlaylistItem::WriteFilteredXML(iDocument, iFilter);
    // The filter lists what to leave out. The name is written as it was given, not with this
    // system's separators.
    if (!iFilter.Contains(pidFilename)) AddExactTextElement(element, kFilenameNodeName, fFilename);
    return element;
}

void TFilePlaylistItem::AssignContent(const TRef<IPersistentListItem>& iItem) {
    TCueablePlaylistItem::AssignContent(iItem);
    if (auto source = Supports<IFilePlaylistItem>(iItem)) {
        std::string name = source->GetFilename();
        // With an equal name the handler still fits and stays; an item that is not a file leaves
        // the name alone.
        if (name != fFilename) {
            DropHandler();
            fFilename = std::move(name);
        }
    }
    UpdateLocation();
}

void TFilePlaylistItem::LoadXMLContent(const TRef<IXMLNode>& iXML) {
    TCueablePlaylistItem::LoadXMLContent(iXML);
    // Tells a missing element from an empty one: without the element the present name and handler
    // stay. If there are several, the last one counts.
    std::optional<std::string> name;
    ForEachChildElement(iXML, [&](const std::string& iName, const TRef<IXMLNode>& iNode) {
        if (iName == kFilenameNodeName) name = iNode->GetText();
    });
    if (name && *name != fFilename) {
        DropHandler();
        fFilename = std::move(*name);
    }
    UpdateLocation();
}

} // namespace korvandi
