// The window-message client module: enters the remote and its script plug-in.

#include "core/base/translate.h"
#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "remote/desktop/wm_client_remote.h"
#include "remote/remote_script_objects.h"

namespace korvandi {

// On initialization this enters two classes in the instance's factory, one under the remote
// interface and one under the script plug-in interface, so that both are found there by interface;
// the base module is initialized before them.
const TClassInfo TWMClientModule::ClassInfo = TClassInfo::Of<TWMClientModule>("TWMClientModule");

std::string TWMClientModule::GetDescription() {
    return _(kWMClientModuleDescription);
}

void TWMClientModule::Initialize() {
    TBaseModule::Initialize();
    GetInstance()->GetFactory()->RegisterClass(IRemote::IID, TWMClientRemote::ClassInfo.GetFactoryClass(), 0);
    GetInstance()->GetFactory()->RegisterClass(IScriptPlugin::IID, TWMClientScriptPlugin::ClassInfo.GetFactoryClass(), 0);
}

} // namespace korvandi
