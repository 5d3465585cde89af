#include "remote/consoles/console_script_api.h"

#include <fmt/printf.h>

#include "core/config/remote_controller.h"
#include "core/object/base_list.h"
#include "core/object/instance_data.h"
#include "script_bindings/DMAX.h"
#include "script_bindings/DMAXInterface.h"
#include "script_bindings/DMAXTypes.h"
#include "script_bindings/KorvandiInterfaces.h"
#include "script_bindings/RM4200D.h"
#include "script_bindings/RM4200DInterfaces.h"
#include "script_bindings/RM4200DTypes.h"

namespace korvandi {

namespace rmi = bindings::RM4200DInterfaces;
namespace dmi = bindings::DMAXInterface;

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

template <class I> bool Has(const TRef<IInterface>& iObject) {
    return dynamic_cast<I*>(iObject.Get()) != nullptr;
}

} // namespace

TRef<IRM4200DRemote> RM4200DRemote(IInstanceData& iInstance, int iIndex) {
    return LocateRemote<IRM4200DRemote>(iInstance, iIndex);
}

TRef<IDMAXRemote> DMAXRemote(IInstanceData& iInstance, int iIndex) {
    return LocateRemote<IDMAXRemote>(iInstance, iIndex);
}

TNativeRef ConsoleScriptObjectOf(const TRef<IInterface>& iObject) {
    if (Has<IRM4200DRemote>(iObject))
        return TNativeRef(new TScriptRM4200DRemote(iObject));
    if (Has<IDMAXRemote>(iObject))
        return TNativeRef(new TScriptDMAXRemote(iObject));
    if (Has<IRM4200DChannelValueAction>(iObject))
        return TNativeRef(new TScriptRM4200DChannelValueAction(iObject));
    if (Has<IRM4200DSetLogicAction>(iObject))
        return TNativeRef(new TScriptRM4200DSetLogicAction(iObject));
    if (Has<IRM4200DAction>(iObject))
        return TNativeRef(new TScriptRM4200DAction(iObject));
    return {};
}

// --- DHD RM4200D -----------------------------------------------------------------------------

const TClassInfo TDHDScriptPlugin::ClassInfo = ScriptPluginClassInfo<TDHDScriptPlugin>("TDHDScriptPlugin");

void TDHDScriptPlugin::AddImportPlugins(IKorvandiScript& iScript) {
    iScript.AddImportPlugin(std::make_unique<TPSImport_RM4200DTypes>());
    iScript.AddImportPlugin(std::make_unique<TPSImport_RM4200DInterfaces>());
}

void TDHDScriptPlugin::RegisterFunctions(IKorvandiScript& iScript) {
    bindings::RM4200D::Declare(CompilingEngine(iScript), this);
}

TNativeRef TDHDScriptPlugin::RM4200DRemote(int32_t iIndex) {
    return ScriptObjectOf(korvandi::RM4200DRemote(*GetInstance(), iIndex));
}

void TPSImport_RM4200DTypes::CompileImport(TScriptEngine& ioEngine) {
    bindings::RM4200DTypes::Declare(ioEngine);
}

void TPSImport_RM4200DInterfaces::CompileImport(TScriptEngine& ioEngine) {
    bindings::RM4200DInterfaces::Declare(ioEngine);
}

const TScriptMethodTable* TScriptRM4200DRemote::FindInterface(const std::string& iGuid) const {
    if (iGuid == rmi::IRM4200DRemoteGuid)
        return &rmi::IRM4200DRemoteTable<TScriptRM4200DRemote, IRM4200DRemote>();
    return TScriptCoreObject::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptRM4200DAction::FindInterface(const std::string& iGuid) const {
    if (iGuid == rmi::IRM4200DActionGuid)
        return &rmi::IRM4200DActionTable<TScriptRM4200DAction, IRM4200DAction>();
    if (iGuid == rmi::IRM4200DSetAllPFLOffActionGuid)
        return Has<IRM4200DSetAllPFLOffAction>(fObject) ? &rmi::IRM4200DSetAllPFLOffActionTable<TScriptRM4200DAction, IRM4200DSetAllPFLOffAction>()
                                                       : nullptr;
    return TScriptRemoteAction::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptRM4200DChannelValueAction::FindInterface(const std::string& iGuid) const {
    using T = TScriptRM4200DChannelValueAction;
    if (iGuid == rmi::IRM4200DChannelValueActionGuid)
        return &rmi::IRM4200DChannelValueActionTable<T, IRM4200DChannelValueAction>();
    if (iGuid == rmi::IRM4200DSetPFLActionGuid)
        return Has<IRM4200DSetPFLAction>(fObject) ? &rmi::IRM4200DSetPFLActionTable<T, IRM4200DSetPFLAction>() : nullptr;
    if (iGuid == rmi::IRM4200DSetFaderOnActionGuid)
        return Has<IRM4200DSetFaderOnAction>(fObject) ? &rmi::IRM4200DSetFaderOnActionTable<T, IRM4200DSetFaderOnAction>() : nullptr;
    return TScriptRM4200DAction::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptRM4200DSetLogicAction::FindInterface(const std::string& iGuid) const {
    if (iGuid == rmi::IRM4200DSetLogicActionGuid)
        return &rmi::IRM4200DSetLogicActionTable<TScriptRM4200DSetLogicAction, IRM4200DSetLogicAction>();
    return TScriptRM4200DAction::FindInterface(iGuid);
}

// --- Barth D.MAX ------------------------------------------------------------------------------

const TClassInfo TDMAXScriptPlugin::ClassInfo = ScriptPluginClassInfo<TDMAXScriptPlugin>("TDMAXScriptPlugin");

void TDMAXScriptPlugin::AddImportPlugins(IKorvandiScript& iScript) {
    iScript.AddImportPlugin(std::make_unique<TPSImport_DMAXTypes>());
    iScript.AddImportPlugin(std::make_unique<TPSImport_DMAXInterface>());
}

void TDMAXScriptPlugin::RegisterFunctions(IKorvandiScript& iScript) {
    bindings::DMAX::Declare(CompilingEngine(iScript), this);
}

TNativeRef TDMAXScriptPlugin::DMAXRemote(int32_t iIndex) {
    return ScriptObjectOf(korvandi::DMAXRemote(*GetInstance(), iIndex));
}

void TPSImport_DMAXTypes::CompileImport(TScriptEngine& ioEngine) {
    bindings::DMAXTypes::Declare(ioEngine);
}

void TPSImport_DMAXInterface::CompileImport(TScriptEngine& ioEngine) {
    bindings::DMAXInterface::Declare(ioEngine);
}

const TScriptMethodTable* TScriptDMAXRemote::FindInterface(const std::string& iGuid) const {
    if (iGuid == dmi::IDMAXRemoteGuid)
        return &dmi::IDMAXRemoteTable<TScriptDMAXRemote, IDMAXRemote>();
    return TScriptComPortRemote::FindInterface(iGuid);
}

} // namespace korvandi
