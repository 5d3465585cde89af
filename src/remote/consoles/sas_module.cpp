/*
 * Registers the SAS classes with the factory when the module is initialized. The serial and the IP
 * remote both go in under IRemote, the two script plug-ins under separate interfaces, and the
 * actions under IAction. Each entry comes from the class descriptor of the class concerned.
 */
#include "core/base/translate.h"
#include "core/contracts/playout_contracts.h"
#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "remote/consoles/sas_actions.h"
#include "remote/consoles/sas_script.h"
#include "remote/consoles/sas_transports.h"

namespace korvandi {

namespace {
constexpr const char* kSASModuleDescription = "Lawo SAS Protocol";
}

const TClassInfo TSASModule::ClassInfo = TClassInfo::Of<TSASModule>("TSASModule");

std::string TSASModule::GetDescription() {
    return _(kSASModuleDescription);
}

void TSASModule::Initialize() {
    TBaseModule::Initialize();
    IFactory& factory = *GetInstance()->GetFactory();
    factory.RegisterClass(IRemote::IID, TSerialSASRemote::ClassInfo.GetFactoryClass(), 0);
    factory.RegisterClass(IRemote::IID, TIPSASRemote::ClassInfo.GetFactoryClass(), 0);
    factory.RegisterClass(IScriptPlugin::IID, TSASScriptPlugin::ClassInfo.GetFactoryClass(), 0);
    factory.RegisterClass(INotificationScriptPlugin::IID, TSASNotificationScriptPlugin::ClassInfo.GetFactoryClass(), 0);
    // The list holds pointers, so the descriptors are not copied. A new action must be added here,
    // or this module does not register it.
    for (const TClassInfo* action :
         {&TSASSetFaderLevelAction::ClassInfo, &TSASSetFaderInputGainAction::ClassInfo, &TSASSetPFLOnAction::ClassInfo,
          &TSASSetPFLOffAction::ClassInfo, &TSASSetFaderStartOnAction::ClassInfo, &TSASSetFaderStartOffAction::ClassInfo,
          &TSASSetGPIOnAction::ClassInfo, &TSASSetGPIOffAction::ClassInfo})
        factory.RegisterClass(IAction::IID, action->GetFactoryClass(), 0);
}

} // namespace korvandi
