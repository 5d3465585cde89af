/*
 * Enters one ready-made main window class object into the instance's factory at initialisation;
 * the description is translated anew on each call.
 */
#include "playout/gui/playout_module.h"

#include "core/base/translate.h"
#include "core/contracts/main_window_class.h"
#include "core/object/factory.h"
#include "playout/gui/playout_main_window_class.h"

namespace korvandi {

const TClassInfo TPlayoutModule::ClassInfo = TClassInfo::Of<TPlayoutModule>("TPlayoutModule");

std::string TPlayoutModule::GetDescription() {
    return Translate(kPlayoutModuleDescription);
}

void TPlayoutModule::Initialize() {
    TBaseModule::Initialize();
    // The instance must already have its factory when this runs, as the pointer is used directly.
    GetInstance()->GetFactory()->RegisterClass(kMainWindowClassCategory, MakeRef<TPlayoutMainWindowClass>(),
                                               0);
}

} // namespace korvandi
