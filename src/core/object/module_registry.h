#pragma once

// The product's module set and its order. The order is fixed: a module's
// Initialize runs while the modules after it do not exist yet, and classes of
// equal priority keep the factory's registration order, so the table decides,
// for example, which main window kind of a mode is found first.
//
// The table names every module of the product. Each library supplies the
// makers of its modules with RegisterModuleMaker from its registration
// function (core/instance/core_library.h and its peers), before the instance is
// created. A module without a maker is not created.

#include <string>
#include <string_view>
#include <vector>

#include "core/base/interface.h"
#include "core/object/class_info.h"

namespace korvandi {

class IInstanceData;
class IModule;

using TModuleMaker = TRef<IModule> (*)(const TRef<IInstanceData>& iInstance);

// The product's module classes, in their order.
inline constexpr std::string_view kProductModules[] = {
    "TCoreModule",
    "TPlayoutModule",
    "TLayoutSkinModule",
    "TScriptingModule",
    "TCoreGUIModule",
    "TCoreRemoteModule",
    "TCoreLoggingModule",
    "TBassAudioModule",
    "TBassASIOModule",
    "TBassVSTModule",
    "TAutoCueModule",
    "TMixdownModule",
    "TBassStreamingModule",
    "TSQLDatabasesModule",
    "TDBLiteModule",
    "TDBProModule",
    "TWindowsMixerModule",
    "TWindowsMidiModule",
    "TWindowsJoystickModule",
    "TIOWarriorModule",
    "TMiscDatabasesModule",
    "TDigASModule",
    "TSASModule",
    "TWMClientModule",
    "TDMAXModule",
    "THTTPModule",
    "TInpOut32Module",
    "TAudioFileTypesModule",
    "TRegionsModule",
    "TPowergoldModule",
    "TDHDModule",
    "TRESTModule",
    "TDRS2006Module",
    "TDBClientModule",
    "TDBServerModule",
    "TPlaylistExportModule",
    "TGraphicalCueingModule",
    "TEventsModule",
    "TMixEditorModule",
    "TMultiInstanceModule",
};

// Supplies the maker of a module of the table; raises for a class the table
// does not name. Call it before instances are created.
void RegisterModuleMaker(std::string_view iClassName, TModuleMaker iMaker);

// Supplies the maker of the module class T, named iClassName in the table.
template <class T> void RegisterModule(std::string_view iClassName) {
    RegisterModuleMaker(iClassName, [](const TRef<IInstanceData>& iInstance) -> TRef<IModule> {
        return CreateObject<T>(iInstance);
    });
}

// Work a library hands the instance for the moment after its last module:
// the core links none of the code it runs (the REST server's playlist route
// is registered with the factory this way). Call it before instances are
// created; hooks run in the order they were supplied, each once per instance.
using TAfterModulesHook = void (*)(IInstanceData& iInstance);
void RegisterAfterModulesHook(TAfterModulesHook iHook);

// The module classes of the table that have no maker, in the table's order:
// the product's modules this program does not load (the instance's disabled
// modules).
std::vector<std::string> ModulesWithoutMaker();

// Creates every module that has a maker, in the table's order, each passed
// to the instance's AddModule, then runs the hooks of RegisterAfterModulesHook.
void CreateProductModules(IInstanceData& iInstance);

} // namespace korvandi
