/*
 * Translates Qt keys, modifiers and mouse buttons into the small integers that the control's
 * events carry. virtualKeyCode computes digits, letters and function keys from their ranges and
 * looks the others up in two tables, the keypad's first when the key comes from there. A key found
 * nowhere gives 0. The modifier and button functions build bit masks, so several held at once add
 * up.
 */
#include "KeyCodes.h"

#include <array>
#include <utility>

namespace tickwell {

namespace {

// Several Qt keys may share one code, since Qt tells apart the characters of a key while the code
// names the key: semicolon and colon both give 0xBA.
constexpr auto namedKeys = std::to_array<std::pair<int, qint16>>({
    {Qt::Key_Backspace, 0x08}, {Qt::Key_Tab, 0x09},          {Qt::Key_Backtab, 0x09},
    {Qt::Key_Clear, 0x0C},     {Qt::Key_Return, 0x0D},       {Qt::Key_Enter, 0x0D},
    {Qt::Key_Shift, 0x10},     {Qt::Key_Control, 0x11},      {Qt::Key_Alt, 0x12},
    {Qt::Key_Pause, 0x13},     {Qt::Key_CapsLock, 0x14},     {Qt::Key_Escape, 0x1B},
    {Qt::Key_Space, 0x20},     {Qt::Key_PageUp, 0x21},       {Qt::Key_PageDown, 0x22},
    {Qt::Key_End, 0x23},       {Qt::Key_Home, 0x24},         {Qt::Key_Left, 0x25},
    {Qt::Key_Up, 0x26},        {Qt::Key_Right, 0x27},        {Qt::Key_Down, 0x28},
    {Qt::Key_Print, 0x2C},     {Qt::Key_Insert, 0x2D},       {Qt::Key_Delete, 0x2E},
    {Qt::Key_Help, 0x2F},      {Qt::Key_Meta, 0x5B},         {Qt::Key_Menu, 0x5D},
    {Qt::Key_NumLock, 0x90},   {Qt::Key_ScrollLock, 0x91},   {Qt::Key_Semicolon, 0xBA},
    {Qt::Key_Colon, 0xBA},     {Qt::Key_Equal, 0xBB},        {Qt::Key_Comma, 0xBC},
    {Qt::Key_Less, 0xBC},      {Qt::Key_Minus, 0xBD},        {Qt::Key_Underscore, 0xBD},
    {Qt::Key_Period, 0xBE},    {Qt::Key_Greater, 0xBE},      {Qt::Key_Slash, 0xBF},
    {Qt::Key_Question, 0xBF},  {Qt::Key_QuoteLeft, 0xC0},    {Qt::Key_BracketLeft, 0xDB},
    {Qt::Key_Backslash, 0xDC}, {Qt::Key_BracketRight, 0xDD}, {Qt::Key_Apostrophe, 0xDE},
    {Qt::Key_Plus, 0xBB},
});

// Keys of the numeric keypad that have codes of their own.
constexpr auto keypadKeys = std::to_array<std::pair<int, qint16>>({
    {Qt::Key_Asterisk, 0x6A},
    {Qt::Key_Plus, 0x6B},
    {Qt::Key_Minus, 0x6D},
    {Qt::Key_Period, 0x6E},
    {Qt::Key_Comma, 0x6E},
    {Qt::Key_Slash, 0x6F},
});

// The first match wins. As 0 means not found, no table entry may use it as its code.
template <std::size_t N> qint16 lookUp(const std::array<std::pair<int, qint16>, N>& table, int qtKey) {
    for (const auto& [key, code] : table)
        if (key == qtKey)
            return code;
    return 0;
}

} // namespace

qint16 virtualKeyCode(int qtKey, Qt::KeyboardModifiers modifiers) {
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    // The offset from Key_0 is added to the base of the digit row or the keypad: 5 gives 0x35, or
    // 0x65 on the keypad.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return qint16(qtKey - Qt::Key_0 + (keypad ? 0x60 : 0x30));
    // Qt numbers the letter keys like the capital letters, so the value passes unchanged: J is 74
    // whether or not Shift is held.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return qint16(qtKey);
    // F1 is 0x70, so F2 gives 0x71, which is 113.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return qint16(qtKey - Qt::Key_F1 + 0x70);
    // Keypad keys without an entry of their own, such as Enter, fall through to the general table.
    if (keypad) {
        if (const qint16 code = lookUp(keypadKeys, qtKey))
            return code;
    }
    return lookUp(namedKeys, qtKey);
}

// Shift counts 1, Control 2 and Alt 4, so Shift with Control gives 3; other modifiers add nothing.
qint16 shiftState(Qt::KeyboardModifiers modifiers) {
    return qint16((modifiers.testFlag(Qt::ShiftModifier) ? 1 : 0) |
                  (modifiers.testFlag(Qt::ControlModifier) ? 2 : 0) |
                  (modifiers.testFlag(Qt::AltModifier) ? 4 : 0));
}

// Takes either the one button that caused an event or the set being held. Left and right together
// give 3; no button, or one not listed, gives 0.
qint16 buttonCode(Qt::MouseButtons buttons) {
    return qint16((buttons.testFlag(Qt::LeftButton) ? 1 : 0) | (buttons.testFlag(Qt::RightButton) ? 2 : 0) |
                  (buttons.testFlag(Qt::MiddleButton) ? 4 : 0));
}

} // namespace tickwell
