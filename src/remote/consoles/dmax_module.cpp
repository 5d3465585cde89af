// The D.MAX module: enters the D.MAX remote and its script plug-in.

#include "core/base/translate.h"
#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "remote/consoles/console_script_api.h"
#include "remote/consoles/dmax_remote.h"

namespace korvandi {

const TClassInfo TDMAXModule::ClassInfo = TClassInfo::Of<TDMAXModule>("TDMAXModule");

std::string TDMAXModule::GetDescription() {
    return _(kDMAXModuleDescription);
}

// The base module is initialized first. The remote and the script plug-in are then each registered
// with this instance's factory under the ID of the interface they provide, IRemote and
// IScriptPlugin.
void TDMAXModule::Initialize() {
    TBaseModule::Initialize();
    IFactory& factory = *GetInstance()->GetFactory();
    factory.RegisterClass(IRemote::IID, TDMAXRemote::ClassInfo.GetFactoryClass(), 0);
    factory.RegisterClass(IScriptPlugin::IID, TDMAXScriptPlugin::ClassInfo.GetFactoryClass(), 0);
}

} // namespace korvandi
