/*
 * Helper functions around playlist items: they build filter strings for file dialogs, look up
 * modules and factory classes, assemble container items and keep named resource texts. They work
 * on the instance or item passed in; the table of texts is the state they share, guarded by its
 * own mutex. The dialog filters all pass through JoinFilter, and the playlist variant also returns
 * the classes behind its lines.
 */
#include "playlist/item_helpers.h"

#include <fmt/format.h>

#include <map>
#include <mutex>

#include "core/base/interface_query.h"
#include "core/base/string_list.h"
#include "core/base/strings_adapter.h"
#include "core/base/system_log.h"
#include "core/base/translate.h"
#include "core/contracts/playlist_contracts.h"
#include "core/contracts/scripting_contracts.h"
#include "core/object/factory.h"
#include "core/object/module.h"
#include "platform/crash_reporter.h"
#include "playlist/items/cue_data.h"

namespace korvandi {

namespace {

constexpr const char* kAllSupportedFiles = "All supported files";
constexpr const char* kAllFiles = "All files";
constexpr const char* kAllFilesMask = "*.*";
constexpr const char* kDesktopOrTemplate = "Korvandi desktop or template";
constexpr const char* kDesktop = "Korvandi desktop";
constexpr const char* kDesktopTemplate = "Korvandi desktop template";
constexpr const char* kScriptFiles = "KorvandiScript files";
constexpr const char* kActionList = "Korvandi Action List";
constexpr const char* kAudioFiles = "Audio files";

// Pairs of description and mask as one filter string.
std::string JoinFilter(const std::vector<std::pair<std::string, std::string>>& iPairs) {
    std::string result;
    for (const auto& [description, mask] : iPairs) {
        // The bar stands between pairs and not at the end: the pairs A, *.a and B, *.b give
        // "A|*.a|B|*.b".
        if (!result.empty()) result += '|';
        result += description + '|' + mask;
    }
    return result;
}

// The translated description followed by the mask in parentheses.
std::string Described(const char* iDescription, const std::string& iMask) {
    return _(iDescription) + " (" + iMask + ")";
}

std::pair<std::string, std::string> AllFiles() {
    return {_(kAllFiles), kAllFilesMask};
}

struct TResources {
    std::mutex Lock;
    std::map<std::pair<std::string, std::string>, std::string> Texts;
};
TResources& Resources() {
    // Created on first use, so a text can be registered during static initialization, whatever the
    // order of the source files. The language makes this first creation thread-safe.
    static TResources resources;
    return resources;
}

} // namespace

std::string GetDesktopOpenFilter() {
    const std::string both = "*.kvd;*.kvt";
    return JoinFilter({{_(kAllSupportedFiles), both},
                       {Described(kDesktopOrTemplate, both), both},
                       {Described(kDesktop, "*.kvd"), "*.kvd"},
                       {Described(kDesktopTemplate, "*.kvt"), "*.kvt"},
                       AllFiles()});
}

std::string GetDesktopSaveFilter() {
    return JoinFilter({{Described(kDesktop, "*.kvd"), "*.kvd"},
                       {Described(kDesktopTemplate, "*.kvt"), "*.kvt"},
                       AllFiles()});
}

std::string GetScriptFileFilter() {
    return JoinFilter({{Described(kScriptFiles, "*.kvs"), "*.kvs"}, AllFiles()});
}

std::string GetActionListFileFilter() {
    return JoinFilter({{Described(kActionList, "*.kva"), "*.kva"}, AllFiles()});
}

std::string GetAudioFileFilter(IInstanceData& iInstance) {
    std::string masks;
    if (TRef<IStrings> extensions = iInstance.GetSupportedFileExtensions()) {
        for (int i = 0; i < extensions->GetCount(); ++i) {
            if (i > 0) masks += ';';
            // Only the asterisk is added, so the list entries must bring their own dot: ".mp3" and
            // ".wav" become "*.mp3;*.wav".
            masks += '*' + extensions->GetItem(i);
        }
    }
    return JoinFilter({{Described(kAudioFiles, masks), masks}, AllFiles()});
}

TPlaylistFilterList GetPlaylistFilterList(IInstanceData& iInstance) {
    TPlaylistFilterList result;
    std::vector<std::pair<std::string, std::string>> lines;
    std::string allMasks;
    if (IFactory* factory = iInstance.GetFactory()) {
        for (const TRef<IFactoryClass>& candidate : factory->GetClasses(kPlaylistImporterKey)) {
            auto storage = Supports<IFileStorageClass>(candidate);
            if (!storage) continue;
            TRef<IStrings> filters = storage->GetFileFilter();
            for (int i = 0; filters && i < filters->GetCount(); ++i) {
                const std::string mask = filters->GetValueFromIndex(i);
                lines.emplace_back(Translate(filters->GetName(i)) + " (" + mask + ")", mask);
                // One entry per filter line, not per class, keeps Classes parallel to the lines.
                // The "all supported" line later goes in front, so Classes[i] belongs to line i +
                // 1. With the kvp and kvd importers the lines are all supported, kvp, kvd, kvt,
                // all files, and Classes holds kvp, kvd, kvd.
                result.Classes.push_back(candidate);
                if (!allMasks.empty()) allMasks += ';';
                allMasks += mask;
            }
        }
    }
    // Inserted only now because the combined mask is complete only after the loop.
    lines.insert(lines.begin(), {_(kAllSupportedFiles), allMasks});
    lines.push_back(AllFiles());
    result.Filter = JoinFilter(lines);
    return result;
}

std::string GetPlaylistFilterString(IInstanceData& iInstance) {
    return GetPlaylistFilterList(iInstance).Filter;
}

std::string ResolveShellLink(const std::string& iPath) {
    return iPath;
}

void RegisterResourceText(const std::string& iName, const std::string& iType, std::string iText) {
    TResources& resources = Resources();
    std::lock_guard lock(resources.Lock);
    // A second registration under the same name and type replaces the first text.
    resources.Texts[{iName, iType}] = std::move(iText);
}

std::string LoadResourceText(const std::string& iName, const std::string& iType) {
    TResources& resources = Resources();
    std::lock_guard lock(resources.Lock);
    auto found = resources.Texts.find({iName, iType});
    if (found == resources.Texts.end())
        throw Exception(fmt::format(fmt::runtime(kResourceNotFound), iName, iType));
    // The copy is made while the lock is still held, so a later registration cannot change the
    // text the caller received.
    return found->second;
}

// The first match in list order wins. A missing module list counts as not found, so with iRaise
// false the caller must be ready for null.
TRef<IModule> FindModuleByInterface(IInstanceData& iInstance, const TGUID& iIID, bool iRaise) {
    if (TRef<IModuleList> modules = iInstance.GetModules()) {
        for (int i = 0; i < modules->GetCount(); ++i) {
            TRef<IModule> module = modules->GetItem(i);
            if (module && SupportsGUID(module.Get(), iIID)) return module;
        }
    }
    if (iRaise) throw Exception(kModuleNotFound);
    return nullptr;
}

TRef<IFactoryClass> GetPreferredFactoryClass(IInstanceData& iInstance, const TGUID& iIID) {
    IFactory* factory = iInstance.GetFactory();
    if (!factory) return nullptr;
    // The registry keeps each interface's classes by falling priority, equals in registration order.
    TFactoryClassList classes = factory->GetClasses(iIID);
    return classes.empty() ? nullptr : classes.front();
}

void RunScriptingModuleCall(IInstanceData& iInstance, const std::string& iFilename) {
    TRef<IModule> module = FindModuleByInterface(iInstance, IScriptingModule::IID, true);
    // The result needs no null test: the search above raises when nothing is found, and it only
    // returns a module that reported this interface.
    Supports<IScriptingModule>(module)->RunScript(iFilename);
}

TRef<IContainerPlaylistItem> CreateContainerItem(IInstanceData& iInstance, const TRef<IPlaylist>& iList,
                                                 bool iCopy) {
    TRef<IContainerPlaylistItem> container = iInstance.GetFactory()->CreateContainerPlaylistItem();
    container->SetTitle(_(kContainerTitle));
    if (iCopy)
        container->GetPlaylist()->Copy(iList, false);
    else
        container->GetPlaylist()->Assign(iList);
    return container;
}

// Builds a container that plays the hooks of the list's items in order. Three items A, B and C
// give opener, A, sweeper, B, sweeper, C, closer, where an opener, sweeper or closer missing from
// the repository is left out. An empty list still yields a container, with an empty title and at
// most the opener and closer.
TRef<IContainerPlaylistItem> CreateHookContainer(IInstanceData& iInstance, const TRef<IPlaylist>& iList) {
    TRef<IContainerPlaylistItem> container = iInstance.GetFactory()->CreateContainerPlaylistItem();
    std::vector<TRef<IPlaylistItem>> items;
    {
        // The list is bracketed only while its references are gathered; cloning and cutting happen
        // after the bracket has closed.
        TReadBracket read(*iList);
        for (int i = 0; i < iList->GetCount(); ++i)
            items.push_back(iList->GetItem(i));
    }
    // Each item cut to its hook; the positions move, the cue points go.
    std::vector<TRef<IPlaylistItem>> hooks;
    std::string title;
    for (const TRef<IPlaylistItem>& item : items) {
        // The cut is made on a clone, so the items in iList keep their own cue positions.
        const TRef<IPlaylistItem> hook = Required<IPlaylistItem>(item->Clone());
        {
            TUpdateBracket cut(*hook);
            hook->GetCueData()->Clear();
            // The hook positions become the playing range: with hook in at 30 s, fade at 42 s and
            // out at 45 s, the clone starts at 30, fades at 42 and ends at 45. They are read after
            // Clear, so this relies on Clear leaving them in place.
            hook->SetCuePosition(ptCueIn, hook->GetCuePosition(ptHookIn));
            hook->SetCuePosition(ptFadeOut, hook->GetCuePosition(ptHookFade));
            hook->SetCuePosition(ptCueOut, hook->GetCuePosition(ptHookOut));
        }
        // Must come before the push_back: an empty vector marks the first title, which gets no
        // separator, so the result reads "A, B, C".
        title += (hooks.empty() ? "" : ", ") + hook->GetTitle();
        hooks.push_back(hook);
    }
    const TRef<IPlaylistItem> opener = iInstance.GetRepositoryItem(riHookOpener);
    // One sweeper object between every two hooks.
    const TRef<IPlaylistItem> sweeper = iInstance.GetRepositoryItem(riHookSweeper);
    const TRef<IPlaylistItem> closer = iInstance.GetRepositoryItem(riHookCloser);
    const TRef<IPlaylist> content = container->GetPlaylist();
    {
        TUpdateBracket update(*content);
        if (opener) content->Add(opener);
        for (size_t i = 0; i < hooks.size(); ++i) {
            if (sweeper && i > 0) content->Add(sweeper);
            content->Add(hooks[i]);
        }
        if (closer) content->Add(closer);
    }
    TUpdateBracket update(*container);
    container->SetTitle(title);
    container->GetArtists()->Add(_(kHookContainerArtist));
    // The options are read, extended and written back as a whole, so those already set on the new
    // container stay.
    TPlaylistItemOptions options = container->GetOptions();
    options.Include(pioNoLogging);
    container->SetOptions(options);
    return container;
}

void LogBugReportSaved(IInstanceData& iInstance) {
    // Outside debug mode nothing is logged and no report is saved.
    if (!iInstance.GetOptions().Contains(goDebugMode)) return;
    const std::string text = fmt::format(fmt::runtime(_(kBugReportSavedAs)), GetBugReportFile());
    SystemLogError(text);
    SaveBugReport(text);
}

// Takes a snapshot of the values, so the result holds no reference to the item. Cue positions are
// asked for only when the item is cueable; otherwise they keep their initial values, and Cueable
// must be tested before they are used.
TRampTimeSource RampSourceOf(IPlaylistItem& iItem) {
    TRampTimeSource result;
    result.Cueable = iItem.IsCueable();
    if (result.Cueable)
        for (int type = 0; type < EnumCount<TCuePositionType>; ++type)
            result.CuePositions[type] = iItem.GetCuePosition(static_cast<TCuePositionType>(type));
    result.EffectiveDisplayEnd = iItem.GetEffectiveDisplayEnd();
    return result;
}

} // namespace korvandi
