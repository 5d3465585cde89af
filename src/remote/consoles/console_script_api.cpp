/*
 * Connects the RM4200D and D.MAX consoles to the script engine. For each console a plug-in adds
 * two imports, types and interfaces, and declares one script function through the generated
 * bindings. When that function is called, the plug-in's method takes its own instance, finds the
 * native remote by index and returns it wrapped as a script object. A separate function picks the
 * script adapter for a console remote or action that is already at hand.
 */
#include "remote/consoles/console_script_api.h"

#include <fmt/printf.h>

#include "core/config/remote_controller.h"
#include "core/object/base_list.h"
#include "core/object/instance_data.h"
#include "script/host/script_answer_lists.h"
#include "script_bindings/DMAX.h"
#include "script_bindings/DMAXInterface.h"
#include "script_bindings/DMAXInterfaceAnswers.h"
#include "script_bindings/DMAXTypes.h"
#include "script_bindings/KorvandiInterfaces.h"
#include "script_bindings/RM4200D.h"
#include "script_bindings/RM4200DInterfaces.h"
#include "script_bindings/RM4200DInterfacesAnswers.h"
#include "script_bindings/RM4200DTypes.h"

namespace korvandi {

namespace {

template <class I> TRef<I> LocateRemote(IInstanceData& iInstance, int iIndex) {
    try {
        const TRef<IRemoteController> controller = iInstance.GetRemoteController();
        if (!controller) throw EListError(kNoSuchItem);
        return FindItemByGUID<I>(*controller, iIndex);
    } catch (const std::exception& e) {
        throw Exception(fmt::sprintf(kUnableToLocateRemote, e.what()));
    }
}

} // namespace

TRef<IRM4200DRemote> RM4200DRemote(IInstanceData& iInstance, int iIndex) {
    return LocateRemote<IRM4200DRemote>(iInstance, iIndex);
}

TRef<IDMAXRemote> DMAXRemote(IInstanceData& iInstance, int iIndex) {
    return LocateRemote<IDMAXRemote>(iInstance, iIndex);
}

// The adapter of the first declared interface the object has, derived before
// base, answering every interface of that adapter the object has (generated
// from the declarations and RM4200DInterfaces.map, DMAXInterface.map).
TNativeRef ConsoleScriptObjectOf(const TRef<IInterface>& iObject) {
    // The RM4200D adapters are tried before the D.MAX ones; the empty reference is left for an
    // object that matches neither list.
    KORVANDI_RM4200D_ADAPTERS(KORVANDI_SCRIPT_ADAPTER_IF_HAS)
    KORVANDI_DMAX_ADAPTERS(KORVANDI_SCRIPT_ADAPTER_IF_HAS)
    return {};
}

// --- DHD RM4200D -----------------------------------------------------------------------------

const TClassInfo TDHDScriptPlugin::ClassInfo = ScriptPluginClassInfo<TDHDScriptPlugin>("TDHDScriptPlugin");

void TDHDScriptPlugin::AddImportPlugins(IKorvandiScript& iScript) {
    iScript.AddImportPlugin(std::make_unique<TPSImport_RM4200DTypes>());
    iScript.AddImportPlugin(std::make_unique<TPSImport_RM4200DInterfaces>());
}

void TDHDScriptPlugin::RegisterFunctions(IKorvandiScript& iScript) {
    // The binding receives this plug-in along with the engine, unlike the import classes below,
    // which declare with the engine alone.
    bindings::RM4200D::Declare(CompilingEngine(iScript), this);
}

TNativeRef TDHDScriptPlugin::RM4200DRemote(int32_t iIndex) {
    // The namespace must be spelled out: inside the class the plain name finds this one-argument
    // method and hides the free function. The instance is dereferenced unchecked, so the plug-in
    // must have one by the time a script calls this.
    return ScriptObjectOf(korvandi::RM4200DRemote(*GetInstance(), iIndex));
}

void TPSImport_RM4200DTypes::CompileImport(TScriptEngine& ioEngine) {
    bindings::RM4200DTypes::Declare(ioEngine);
}

void TPSImport_RM4200DInterfaces::CompileImport(TScriptEngine& ioEngine) {
    bindings::RM4200DInterfaces::Declare(ioEngine);
}

// --- Barth D.MAX ------------------------------------------------------------------------------

const TClassInfo TDMAXScriptPlugin::ClassInfo = ScriptPluginClassInfo<TDMAXScriptPlugin>("TDMAXScriptPlugin");

// The types go in first because the interface's methods use TDMAXKey in their parameters.
void TDMAXScriptPlugin::AddImportPlugins(IKorvandiScript& iScript) {
    iScript.AddImportPlugin(std::make_unique<TPSImport_DMAXTypes>());
    iScript.AddImportPlugin(std::make_unique<TPSImport_DMAXInterface>());
}

void TDMAXScriptPlugin::RegisterFunctions(IKorvandiScript& iScript) {
    bindings::DMAX::Declare(CompilingEngine(iScript), this);
}

TNativeRef TDMAXScriptPlugin::DMAXRemote(int32_t iIndex) {
    // Qualified for the same reason as in TDHDScriptPlugin::RM4200DRemote, since the member hides
    // the free function of that name.
    return ScriptObjectOf(korvandi::DMAXRemote(*GetInstance(), iIndex));
}

void TPSImport_DMAXTypes::CompileImport(TScriptEngine& ioEngine) {
    bindings::DMAXTypes::Declare(ioEngine);
}

void TPSImport_DMAXInterface::CompileImport(TScriptEngine& ioEngine) {
    bindings::DMAXInterface::Declare(ioEngine);
}

} // namespace korvandi
