#pragma once

// The one key table of hot keys: each stored key code (the low byte of a
// shortcut code) with the Qt key that the program's windows report and the
// X key symbol that desktop-wide keys are registered by. Shifted symbols of
// the US layout ("!" for Shift+1) lead to their key as well.

#include <cstdint>
#include <string>

#include <QKeySequence>

namespace korvandi {

// The key code of a key the program's windows report; 0 for a key without one.
uint8_t VirtualKeyOfQtKey(int iQtKey, bool iKeypad);
// The X key symbol of a key code; 0 for a code without one.
unsigned long KeySymOfVirtualKey(uint8_t iVirtualKey);
// The shortcut code of a key event's key and modifiers; 0 for a key without one.
uint16_t ShortcutOfKeyEvent(int iQtKey, Qt::KeyboardModifiers iModifiers);
// The key sequence that shows a shortcut code, empty for a code without one.
QKeySequence KeySequenceOfShortcut(int32_t iCode);
// A shortcut code as the platform writes it ("Ctrl+F1"); the number when the key has no name.
std::string ShortcutText(int32_t iCode);

} // namespace korvandi
