#include "playout/gui/screen_object_classes.h"

#include <initializer_list>

#include "core/object/factory.h"
#include "gui/gui_categories.h"
#include "playout/gui/button_tool_windows.h"
#include "playout/gui/led_clock.h"
#include "playout/gui/on_air_status.h"
#include "playout/gui/pfl_tool_window.h"
#include "playout/gui/static_screen_objects.h"
#include "playout/gui/time_screen_objects.h"

namespace korvandi {

void RegisterScreenObjectClasses(IFactory& iFactory) {
    // Screen objects: clock, LED clock and countdowns, the comment viewer,
    // the on-air status and switch, then the simple and extended buttons,
    // static text, image and the PFL player.
    for (const TBaseToolWindowForm::TClass* window : std::initializer_list<const TBaseToolWindowForm::TClass*>{
             &TTimeToolWindowForm::Class, &TLEDClockToolWindowForm::Class, &THourCountdownToolWindowForm::Class,
             &TEventCountdownToolWindowForm::Class, &TPlayerCountdownToolWindowForm::Class,
             &TCommentViewerToolWindowForm::Class, &TOnAirStatusToolWindowForm::Class,
             &TOnAirSwitchToolWindowForm::Class, &TButtonToolWindowForm::Class, &TALButtonToolWindowForm::Class,
             &TStaticTextToolWindowForm::Class, &TImageToolWindowForm::Class, &TPFLToolWindowForm::Class})
        iFactory.RegisterClass(kToolWindowCategory, window->GetFactoryClass(), 0);
    // Their dialogs: the base's (the PFL player's), time, text, comment
    // viewer, image, LED clock, on-air status, player countdown and static
    // text. The two button dialogs embed
    // the action list editor and are entered by the configuration windows'
    // library.
    for (const TBaseConfigForm::TClass* dialog : std::initializer_list<const TBaseConfigForm::TClass*>{
             &TBaseToolWindowConfigForm::Class, &TBaseTimeToolWindowConfigForm::Class,
             &TBaseTextToolWindowConfigForm::Class, &TCommentViewerToolWindowConfigForm::Class, &TImageToolWindowConfigForm::Class,
             &TLEDClockToolWindowConfigForm::Class, &TOnAirStatusToolWindowConfigForm::Class,
             &TPlayerCountdownToolWindowConfigForm::Class, &TStaticTextToolWindowConfigForm::Class})
        iFactory.RegisterClass(kConfigFormCategory, dialog->GetFactoryClass(), 0);
}

} // namespace korvandi
