// The mixer module: enters the mute and unmute actions and the mixer functions of scripts.

#include "core/base/translate.h"
#include "core/contracts/playout_contracts.h"
#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "remote/hardware/mixer_actions.h"
#include "remote/remote_script_plugins.h"

namespace korvandi {

const TClassInfo TWindowsMixerModule::ClassInfo = TClassInfo::Of<TWindowsMixerModule>("TWindowsMixerModule");

std::string TWindowsMixerModule::GetDescription() {
    return _(kWindowsMixerModuleDescription);
}

void TWindowsMixerModule::Initialize() {
    TBaseModule::Initialize();
    IFactory* factory = GetInstance()->GetFactory();
    factory->RegisterClass(IAction::IID, TMuteMixerAction::ClassInfo.GetFactoryClass(), 0);
    factory->RegisterClass(IAction::IID, TUnmuteMixerAction::ClassInfo.GetFactoryClass(), 0);
    // The actions' dialog is entered by the remotes' dialog library.
    factory->RegisterClass(IScriptPlugin::IID, TMixerScriptPlugin::ClassInfo.GetFactoryClass(), 0);
}

} // namespace korvandi
