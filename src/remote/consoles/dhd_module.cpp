// The DHD module: enters the RM4200D remote, its actions and its script plug-in.

#include "core/base/translate.h"
#include "core/contracts/playout_contracts.h"
#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "remote/consoles/console_script_api.h"
#include "remote/consoles/dhd_actions.h"
#include "remote/consoles/dhd_remote.h"

namespace korvandi {

const TClassInfo TDHDModule::ClassInfo = TClassInfo::Of<TDHDModule>("TDHDModule");

// The constant holds the untranslated text; translation happens at each call.
std::string TDHDModule::GetDescription() {
    return _(kDHDModuleDescription);
}

// The base class is initialized before anything is registered.
void TDHDModule::Initialize() {
    TBaseModule::Initialize();
    IFactory& factory = *GetInstance()->GetFactory();
    factory.RegisterClass(IRemote::IID, TRM4200DRemote::ClassInfo.GetFactoryClass(), 0);
    factory.RegisterClass(IScriptPlugin::IID, TDHDScriptPlugin::ClassInfo.GetFactoryClass(), 0);
    // The list decides what is registered, so a new action class has to be added to
    // RM4200DActionClasses; nothing changes here.
    for (const TClassInfo* action : RM4200DActionClasses())
        factory.RegisterClass(IAction::IID, action->GetFactoryClass(), 0);
}

} // namespace korvandi
