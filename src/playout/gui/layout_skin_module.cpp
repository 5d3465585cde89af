/*
 * Offers two kinds of main window through the instance's factory: both build the same
 * TLayoutMainForm, and the flag passed to its constructor tells the plain window from the
 * designer.
 */
#include "playout/gui/layout_skin_module.h"

#include "core/base/translate.h"
#include "core/contracts/main_window_class.h"
#include "core/object/factory.h"
#include "playout/gui/layout_main_form.h"

namespace korvandi {

QWidget* TLayoutMainWindowClass::CreateMainForm() {
    return new TLayoutMainForm(PlayoutInstance(), false);
}

QWidget* TDesignerMainWindowClass::CreateMainForm() {
    return new TLayoutMainForm(PlayoutInstance(), true);
}

const TClassInfo TLayoutSkinModule::ClassInfo = TClassInfo::Of<TLayoutSkinModule>("TLayoutSkinModule");

std::string TLayoutSkinModule::GetDescription() {
    return Translate(kLayoutSkinModuleDescription);
}

void TLayoutSkinModule::Initialize() {
    TBaseModule::Initialize();
    IFactory& factory = *GetInstance()->GetFactory();
    // The factory receives class objects, not windows: a form is built when CreateMainForm is
    // called on one.
    factory.RegisterClass(kMainWindowClassCategory, MakeRef<TLayoutMainWindowClass>(), 0);
    factory.RegisterClass(kMainWindowClassCategory, MakeRef<TDesignerMainWindowClass>(), 0);
}

} // namespace korvandi
