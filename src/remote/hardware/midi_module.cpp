// The MIDI module: enters the MIDI remote, the MIDI output functions of scripts and the
// notification plug-in that passes MIDI input to notification scripts.

#include "core/base/translate.h"
#include "core/contracts/notification_script_plugin.h"
#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "remote/hardware/midi_remote.h"
#include "remote/remote_script_plugins.h"

namespace korvandi {

const TClassInfo TWindowsMidiModule::ClassInfo = TClassInfo::Of<TWindowsMidiModule>("TWindowsMidiModule");

std::string TWindowsMidiModule::GetDescription() {
    return _(kWindowsMidiModuleDescription);
}

void TWindowsMidiModule::Initialize() {
    TBaseModule::Initialize();
    IFactory& factory = *GetInstance()->GetFactory();
    factory.RegisterClass(IRemote::IID, TMidiRemote::ClassInfo.GetFactoryClass(), 0);
    // The remote's dialog is entered by the remotes' dialog library.
    factory.RegisterClass(IScriptPlugin::IID, TMidiScriptPlugin::ClassInfo.GetFactoryClass(), 0);
    factory.RegisterClass(INotificationScriptPlugin::IID, TMidiNotificationScriptPlugin::ClassInfo.GetFactoryClass(), 0);
}

} // namespace korvandi
