/*
 * Keys are translated here between three numberings: Qt's keys, one-byte key codes, and the X11
 * keysyms. One table holds all of them and is searched in order, so the order of its rows decides
 * the result. A key event becomes a 16-bit shortcut by way of the key code, and a shortcut becomes
 * a Qt key sequence and then readable text on the way back. The lookups answer 0 or an empty
 * sequence for a key they do not know.
 */
#include "remote/gui/hotkey_keys.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <span>

#include "remote/desktop/hotkey_remote.h"

namespace korvandi {

namespace {

// Several rows may share a key code, so that different Qt keys lead to it. Qt reports the shifted
// character when Shift is held: Shift+1 can arrive as Key_Exclam, whose row leads to 0x31 just as
// Key_1 does.
struct TKeyRow {
    uint8_t VirtualKey;
    int QtKey;
    // 0 on the rows that only lead a further Qt key to a key code.
    unsigned long KeySym;
    // The Qt key comes from the numeric keypad.
    bool Keypad = false;
};

// The first row of a key code is the one it is registered and shown by.
constexpr TKeyRow kKeys[] = {
    {0x08, Qt::Key_Backspace, XK_BackSpace},
    {0x09, Qt::Key_Tab, XK_Tab},
    {0x09, Qt::Key_Backtab, 0},
    {0x0D, Qt::Key_Return, XK_Return},
    {0x0D, Qt::Key_Enter, 0, true},
    {0x13, Qt::Key_Pause, XK_Pause},
    {0x14, Qt::Key_CapsLock, XK_Caps_Lock},
    {0x1B, Qt::Key_Escape, XK_Escape},
    {0x20, Qt::Key_Space, XK_space},
    {0x21, Qt::Key_PageUp, XK_Prior},
    {0x22, Qt::Key_PageDown, XK_Next},
    {0x23, Qt::Key_End, XK_End},
    {0x24, Qt::Key_Home, XK_Home},
    {0x25, Qt::Key_Left, XK_Left},
    {0x26, Qt::Key_Up, XK_Up},
    {0x27, Qt::Key_Right, XK_Right},
    {0x28, Qt::Key_Down, XK_Down},
    {0x2C, Qt::Key_Print, XK_Print},
    {0x2D, Qt::Key_Insert, XK_Insert},
    {0x2E, Qt::Key_Delete, XK_Delete},
    {0x30, Qt::Key_0, XK_0},
    {0x31, Qt::Key_1, XK_1},
    {0x32, Qt::Key_2, XK_2},
    {0x33, Qt::Key_3, XK_3},
    {0x34, Qt::Key_4, XK_4},
    {0x35, Qt::Key_5, XK_5},
    {0x36, Qt::Key_6, XK_6},
    {0x37, Qt::Key_7, XK_7},
    {0x38, Qt::Key_8, XK_8},
    {0x39, Qt::Key_9, XK_9},
    {0x30, Qt::Key_ParenRight, 0},
    {0x31, Qt::Key_Exclam, 0},
    {0x32, Qt::Key_At, 0},
    {0x33, Qt::Key_NumberSign, 0},
    {0x34, Qt::Key_Dollar, 0},
    {0x35, Qt::Key_Percent, 0},
    {0x36, Qt::Key_AsciiCircum, 0},
    {0x37, Qt::Key_Ampersand, 0},
    {0x38, Qt::Key_Asterisk, 0},
    {0x39, Qt::Key_ParenLeft, 0},
    {0x41, Qt::Key_A, XK_a},
    {0x42, Qt::Key_B, XK_b},
    {0x43, Qt::Key_C, XK_c},
    {0x44, Qt::Key_D, XK_d},
    {0x45, Qt::Key_E, XK_e},
    {0x46, Qt::Key_F, XK_f},
    {0x47, Qt::Key_G, XK_g},
    {0x48, Qt::Key_H, XK_h},
    {0x49, Qt::Key_I, XK_i},
    {0x4A, Qt::Key_J, XK_j},
    {0x4B, Qt::Key_K, XK_k},
    {0x4C, Qt::Key_L, XK_l},
    {0x4D, Qt::Key_M, XK_m},
    {0x4E, Qt::Key_N, XK_n},
    {0x4F, Qt::Key_O, XK_o},
    {0x50, Qt::Key_P, XK_p},
    {0x51, Qt::Key_Q, XK_q},
    {0x52, Qt::Key_R, XK_r},
    {0x53, Qt::Key_S, XK_s},
    {0x54, Qt::Key_T, XK_t},
    {0x55, Qt::Key_U, XK_u},
    {0x56, Qt::Key_V, XK_v},
    {0x57, Qt::Key_W, XK_w},
    {0x58, Qt::Key_X, XK_x},
    {0x59, Qt::Key_Y, XK_y},
    {0x5A, Qt::Key_Z, XK_z},
    {0x60, Qt::Key_0, XK_KP_0, true},
    {0x61, Qt::Key_1, XK_KP_1, true},
    {0x62, Qt::Key_2, XK_KP_2, true},
    {0x63, Qt::Key_3, XK_KP_3, true},
    {0x64, Qt::Key_4, XK_KP_4, true},
    {0x65, Qt::Key_5, XK_KP_5, true},
    {0x66, Qt::Key_6, XK_KP_6, true},
    {0x67, Qt::Key_7, XK_KP_7, true},
    {0x68, Qt::Key_8, XK_KP_8, true},
    {0x69, Qt::Key_9, XK_KP_9, true},
    {0x6A, Qt::Key_Asterisk, XK_KP_Multiply, true},
    {0x6B, Qt::Key_Plus, XK_KP_Add, true},
    {0x6D, Qt::Key_Minus, XK_KP_Subtract, true},
    {0x6E, Qt::Key_Period, XK_KP_Decimal, true},
    {0x6E, Qt::Key_Comma, 0, true},
    {0x6F, Qt::Key_Slash, XK_KP_Divide, true},
    {0x70, Qt::Key_F1, XK_F1},
    {0x71, Qt::Key_F2, XK_F2},
    {0x72, Qt::Key_F3, XK_F3},
    {0x73, Qt::Key_F4, XK_F4},
    {0x74, Qt::Key_F5, XK_F5},
    {0x75, Qt::Key_F6, XK_F6},
    {0x76, Qt::Key_F7, XK_F7},
    {0x77, Qt::Key_F8, XK_F8},
    {0x78, Qt::Key_F9, XK_F9},
    {0x79, Qt::Key_F10, XK_F10},
    {0x7A, Qt::Key_F11, XK_F11},
    {0x7B, Qt::Key_F12, XK_F12},
    {0x7C, Qt::Key_F13, XK_F13},
    {0x7D, Qt::Key_F14, XK_F14},
    {0x7E, Qt::Key_F15, XK_F15},
    {0x7F, Qt::Key_F16, XK_F16},
    {0x80, Qt::Key_F17, XK_F17},
    {0x81, Qt::Key_F18, XK_F18},
    {0x82, Qt::Key_F19, XK_F19},
    {0x83, Qt::Key_F20, XK_F20},
    {0x84, Qt::Key_F21, XK_F21},
    {0x85, Qt::Key_F22, XK_F22},
    {0x86, Qt::Key_F23, XK_F23},
    {0x87, Qt::Key_F24, XK_F24},
    {0x90, Qt::Key_NumLock, XK_Num_Lock},
    {0x91, Qt::Key_ScrollLock, XK_Scroll_Lock},
    {0xAD, Qt::Key_VolumeMute, XF86XK_AudioMute},
    {0xAE, Qt::Key_VolumeDown, XF86XK_AudioLowerVolume},
    {0xAF, Qt::Key_VolumeUp, XF86XK_AudioRaiseVolume},
    {0xB0, Qt::Key_MediaNext, XF86XK_AudioNext},
    {0xB1, Qt::Key_MediaPrevious, XF86XK_AudioPrev},
    {0xB2, Qt::Key_MediaStop, XF86XK_AudioStop},
    {0xB3, Qt::Key_MediaPlay, XF86XK_AudioPlay},
    {0xB3, Qt::Key_MediaTogglePlayPause, 0},
    {0xBA, Qt::Key_Semicolon, XK_semicolon},
    {0xBA, Qt::Key_Colon, 0},
    {0xBB, Qt::Key_Equal, XK_equal},
    {0xBB, Qt::Key_Plus, 0},
    {0xBC, Qt::Key_Comma, XK_comma},
    {0xBC, Qt::Key_Less, 0},
    {0xBD, Qt::Key_Minus, XK_minus},
    {0xBD, Qt::Key_Underscore, 0},
    {0xBE, Qt::Key_Period, XK_period},
    {0xBE, Qt::Key_Greater, 0},
    {0xBF, Qt::Key_Slash, XK_slash},
    {0xBF, Qt::Key_Question, 0},
    {0xC0, Qt::Key_QuoteLeft, XK_grave},
    {0xC0, Qt::Key_AsciiTilde, 0},
    {0xDB, Qt::Key_BracketLeft, XK_bracketleft},
    {0xDB, Qt::Key_BraceLeft, 0},
    {0xDC, Qt::Key_Backslash, XK_backslash},
    {0xDC, Qt::Key_Bar, 0},
    {0xDD, Qt::Key_BracketRight, XK_bracketright},
    {0xDD, Qt::Key_BraceRight, 0},
    {0xDE, Qt::Key_Apostrophe, XK_apostrophe},
    {0xDE, Qt::Key_QuoteDbl, 0},
};

// The first match wins, so for each key code the row with a keysym has to stand before its rows
// with 0. If the Key_Backtab row came before Key_Tab, code 0x09 would lose its keysym. The pointer
// leads into the constant table and stays valid.
const TKeyRow* RowOfVirtualKey(uint8_t iVirtualKey) {
    for (const TKeyRow& row : kKeys)
        if (row.VirtualKey == iVirtualKey) return &row;
    return nullptr;
}

} // namespace

// The first pass looks for a row with the same keypad flag, the second for a main-key row. Keypad
// 1 finds 0x61 in the first pass; Home on the keypad has no such row and gets 0x24 in the second.
// For a main key both passes are the same, so a keypad row is never returned for it.
uint8_t VirtualKeyOfQtKey(int iQtKey, bool iKeypad) {
    // A keypad key without a keypad row of its own is the main key.
    for (bool keypad : {iKeypad, false})
        for (const TKeyRow& row : kKeys)
            if (row.QtKey == iQtKey && row.Keypad == keypad) return row.VirtualKey;
    // Modifier keys such as Shift have no row and end here, which is how a lone modifier is told
    // from a real key.
    return 0;
}

// The result is 0 when the key code is not in the table, so a caller has to check before using it
// as a keysym.
unsigned long KeySymOfVirtualKey(uint8_t iVirtualKey) {
    const TKeyRow* row = RowOfVirtualKey(iVirtualKey);
    return row ? row->KeySym : 0;
}

// Shift, Ctrl and Alt are the modifiers carried over; others, such as Meta, are dropped. The
// keypad flag is not stored as a modifier either, since the choice of key code already expresses
// it.
uint16_t ShortcutOfKeyEvent(int iQtKey, Qt::KeyboardModifiers iModifiers) {
    const uint8_t key = VirtualKeyOfQtKey(iQtKey, iModifiers.testFlag(Qt::KeypadModifier));
    // Without a key the result must be plain 0, even while modifiers are held, because callers
    // take any other value for a complete shortcut.
    if (key == 0) return 0;
    return MakeShortcut(key, iModifiers.testFlag(Qt::ShiftModifier), iModifiers.testFlag(Qt::ControlModifier),
                        iModifiers.testFlag(Qt::AltModifier));
}

QKeySequence KeySequenceOfShortcut(int32_t iCode) {
    // A shortcut is a positive 16-bit value. Checking the range first keeps the masking below from
    // making a valid-looking key out of a larger number.
    if (iCode <= 0 || iCode > 0xFFFF) return {};
    // The low byte is the key code; the modifier flags are tested separately below. Since the
    // first row is taken, a shortcut captured as Key_Exclam with Shift comes back as Key_1 with
    // Shift.
    const TKeyRow* row = RowOfVirtualKey(static_cast<uint8_t>(iCode & 0xFF));
    if (!row) return {};
    Qt::KeyboardModifiers modifiers;
    if (iCode & kShortcutShift) modifiers |= Qt::ShiftModifier;
    if (iCode & kShortcutCtrl) modifiers |= Qt::ControlModifier;
    if (iCode & kShortcutAlt) modifiers |= Qt::AltModifier;
    // Main and keypad rows can hold the same Qt key: 0x31 and 0x61 both give Key_1. The keypad
    // modifier keeps the two apart in the sequence and its text.
    if (row->Keypad) modifiers |= Qt::KeypadModifier;
    return QKeySequence(QKeyCombination(modifiers, static_cast<Qt::Key>(row->QtKey)));
}

std::string ShortcutText(int32_t iCode) {
    const QKeySequence sequence = KeySequenceOfShortcut(iCode);
    // A code without a key sequence is shown as its decimal number, so the row still has a text:
    // 7, for which the table has no row, gives "7", and 0 gives "0".
    if (sequence.isEmpty()) return std::to_string(iCode);
    // NativeText follows the platform's way of writing shortcuts, so the text is for display and
    // for comparing within one run; the code is the stable form.
    return sequence.toString(QKeySequence::NativeText).toStdString();
}

} // namespace korvandi
