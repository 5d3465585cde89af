// The IO-Warrior module: enters the IO-Warrior remote and the script plug-in of its pins.

#include "core/base/translate.h"
#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "remote/hardware/iowarrior_remote.h"
#include "remote/remote_script_objects.h"

namespace korvandi {

const TClassInfo TIOWarriorModule::ClassInfo = TClassInfo::Of<TIOWarriorModule>("TIOWarriorModule");

std::string TIOWarriorModule::GetDescription() {
    return _(kIOWarriorModuleDescription);
}

void TIOWarriorModule::Initialize() {
    TBaseModule::Initialize();
    GetInstance()->GetFactory()->RegisterClass(IRemote::IID, TIOWarriorRemote::ClassInfo.GetFactoryClass(), 0);
    GetInstance()->GetFactory()->RegisterClass(IScriptPlugin::IID, TIOWarriorScriptPlugin::ClassInfo.GetFactoryClass(), 0);
}

} // namespace korvandi
