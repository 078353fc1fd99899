#pragma once

#include "runtime/ansi_string.h"

#include <cstdint>
#include <functional>

namespace ui {

using runtime::AnsiString;

// Everything a handler can be told it was sent by.
class TObject {
public:
    virtual ~TObject() = default;
};

enum class MouseButton { Left, Right, Middle };

// Modifier keys and buttons held when a mouse event happened.
enum ShiftFlag : unsigned {
    ssShift = 1,
    ssAlt = 2,
    ssCtrl = 4,
    ssLeft = 8,
    ssRight = 16,
    ssMiddle = 32,
};
using ShiftState = unsigned;

enum class Align { None, Top, Bottom, Client };
enum class Alignment { LeftJustify, RightJustify };
enum class BorderStyle { None, Sizeable };
enum class Cursor { Default, Cross };
enum class CloseAction { None, Hide, Free };
// What a control is to assistive technology (a screen reader, a magnifier): a painted picture,
// a line of text, the window's status line, a heading. Default leaves it to the kind of control.
enum class AccessibleRole { Default, Graphic, StaticText, StatusBar, Heading };

// 0x00BBGGRR like the system's colour values; the two system colours are marked apart.
using Color = uint32_t;
inline constexpr Color clWhite = 0x00FFFFFF;
inline constexpr Color clBlack = 0x00000000;
inline constexpr Color clBtnFace = 0xFF00000F;
inline constexpr Color clWindowText = 0xFF000008;

inline constexpr Color RGB(uint8_t r, uint8_t g, uint8_t b) {
    return Color(r) | Color(g) << 8 | Color(b) << 16;
}

using NotifyEvent = std::function<void(TObject* Sender)>;
using MouseEvent =
    std::function<void(TObject* Sender, MouseButton Button, ShiftState Shift, int X, int Y)>;
using CloseEvent = std::function<void(TObject* Sender, CloseAction& Action)>;

} // namespace ui
