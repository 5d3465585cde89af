#pragma once

// Helpers shared between the core services and their users: the filter
// strings of the file dialogs ("description|mask|description|mask", masks
// of several patterns joined by ";"), shortcut resolution, texts compiled
// into the program, lookups of modules and registered classes, running a
// script file, container items made from lists, and the debug-mode bug
// report.

#include <string>
#include <utility>
#include <vector>

#include "core/base/item_time.h"
#include "core/object/factory_class.h"
#include "core/object/instance_data.h"

namespace korvandi {

class IContainerPlaylistItem;
class IModule;
class IPlaylist;

inline constexpr const char* kModuleNotFound = "Module not found";
inline constexpr const char* kBugReportSavedAs = "Bug report saved as {}";
inline constexpr const char* kResourceNotFound = "Resource {} ({}) not found";
// Shown translated.
inline constexpr const char* kContainerTitle = "Container";
inline constexpr const char* kHookContainerArtist = "Hook Container";

std::string GetDesktopOpenFilter();
std::string GetDesktopSaveFilter();
std::string GetScriptFileFilter();
std::string GetActionListFileFilter();
// "Audio files (*.mp3;*.wav)" over the instance's supported extensions, then "All files".
std::string GetAudioFileFilter(IInstanceData& iInstance);

struct TPlaylistFilterList {
    std::string Filter;
    // One class per filter line: dialog filter index n (from 1) is entry n - 2.
    std::vector<TRef<IFactoryClass>> Classes;
};
// "All supported files", one line per dialog filter of every registered
// playlist import filter, then "All files".
TPlaylistFilterList GetPlaylistFilterList(IInstanceData& iInstance);
std::string GetPlaylistFilterString(IInstanceData& iInstance);

// Shortcut files exist only on another desktop platform: the path as given.
std::string ResolveShellLink(const std::string& iPath);

// Texts compiled into the program (templates, schema scripts), by name and type.
void RegisterResourceText(const std::string& iName, const std::string& iType, std::string iText);
// Raises "Resource %s (%s) not found" for a name and type nothing registered.
std::string LoadResourceText(const std::string& iName, const std::string& iType);

// The first module of the instance that supports the interface; raises
// "Module not found" with iRaise, else null.
TRef<IModule> FindModuleByInterface(IInstanceData& iInstance, const TGUID& iIID, bool iRaise);
// The registered class of highest priority (the earliest among equals), or null.
TRef<IFactoryClass> GetPreferredFactoryClass(IInstanceData& iInstance, const TGUID& iIID);
// Runs the script file through the instance's scripting module.
void RunScriptingModuleCall(IInstanceData& iInstance, const std::string& iFilename);

// A new container item titled "Container" holding the list's items: with
// iCopy clones of them without metadata, else the items themselves.
// Failures of the factory or of the items (a container takes only cueable
// items) pass to the caller.
TRef<IContainerPlaylistItem> CreateContainerItem(IInstanceData& iInstance, const TRef<IPlaylist>& iList,
                                                 bool iCopy);
// A new container item that plays the hooks of the list's items: the hook
// opener, a clone of each item cut to its hook (Hook In to Hook Out, fading
// at Hook Fade) with the hook sweeper between two of them, and the hook
// closer, each repository item only when configured. Titled with the items'
// titles joined by ", ", with the artist "Hook Container", never logged.
TRef<IContainerPlaylistItem> CreateHookContainer(IInstanceData& iInstance, const TRef<IPlaylist>& iList);

// The item's cue points (when it is cueable) and display end, for the ramp
// texts counted from its Cue In; read under the item's own lock.
TRampTimeSource RampSourceOf(IPlaylistItem& iItem);

// In debug mode: logs "Bug report saved as %s" as an error and saves a report
// of the present state to the bug report file. Otherwise nothing.
void LogBugReportSaved(IInstanceData& iInstance);

} // namespace korvandi
