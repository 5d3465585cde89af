#include "playout/gui/screen_object_classes.h"

#include <initializer_list>

#include "core/object/factory.h"
#include "gui/gui_categories.h"
#include "playout/gui/led_clock.h"
#include "playout/gui/on_air_status.h"
#include "playout/gui/time_screen_objects.h"

namespace korvandi {

void RegisterScreenObjectClasses(IFactory& iFactory) {
    // Screen objects: clock, LED clock and countdowns, then the on-air status
    // and switch. The full order, for the classes still to come: Time,
    // LEDClock, HourCountdown, EventCountdown, PlayerCountdown, CommentViewer
    // (after the countdowns), OnAirStatus, OnAirSwitch, then Button,
    // ALButton, StaticText, Image and PFL at the end.
    for (const TBaseToolWindowForm::TClass* window : std::initializer_list<const TBaseToolWindowForm::TClass*>{
             &TTimeToolWindowForm::Class, &TLEDClockToolWindowForm::Class, &THourCountdownToolWindowForm::Class,
             &TEventCountdownToolWindowForm::Class, &TPlayerCountdownToolWindowForm::Class,
             &TOnAirStatusToolWindowForm::Class, &TOnAirSwitchToolWindowForm::Class})
        iFactory.RegisterClass(kToolWindowCategory, window->GetFactoryClass(), 0);
    // Their dialogs. The full order: time, text, comment viewer and image
    // (after the text dialog), LED clock, on-air status, player countdown,
    // then static text, button and ALButton at the end.
    for (const TBaseConfigForm::TClass* dialog : std::initializer_list<const TBaseConfigForm::TClass*>{
             &TBaseTimeToolWindowConfigForm::Class, &TBaseTextToolWindowConfigForm::Class,
             &TLEDClockToolWindowConfigForm::Class, &TOnAirStatusToolWindowConfigForm::Class,
             &TPlayerCountdownToolWindowConfigForm::Class})
        iFactory.RegisterClass(kConfigFormCategory, dialog->GetFactoryClass(), 0);
}

} // namespace korvandi
