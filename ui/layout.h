#pragma once

#include "ui/types.h"

#include <vector>

namespace ui {

// A form's stored layout: its controls and their properties as plain data, loaded when the form
// is created and before its creation handler runs. Handlers are named here and looked up in the
// table of methods the form publishes.

enum class ControlKind { Image, Label, Timer, StringGrid, Edit, Button };

struct ControlLayout {
    ControlKind Kind;
    const char* Name;
    int Left = 0, Top = 0, Width = 0, Height = 0;
    ui::Align Align = ui::Align::None;
    bool Visible = true;
    int TabOrder = -1;

    // Image
    const char* Picture = nullptr; // a resource path such as ":/assets/background.jpg"
    bool Stretch = false;
    bool Transparent = false;

    // Label, Button, Edit
    const char* Caption = "";
    ui::Alignment Alignment = ui::Alignment::LeftJustify;
    int FontHeight = 0; // 0 takes the form's font; negative means a character height in pixels

    // Timer
    bool Enabled = true;
    int Interval = 1000;

    // StringGrid
    int ColCount = 5, RowCount = 5, FixedRows = 1, FixedCols = 1;
    int DefaultColWidth = 64, DefaultRowHeight = 24;

    // What assistive technology is told beyond what the control shows (code page 1250): the
    // name of a picture or of a box that holds no text of its own, and a role other than its
    // kind's.
    const char* AccessibleName = "";
    ui::AccessibleRole AccessibleRole = ui::AccessibleRole::Default;

    // Events
    const char* OnMouseUp = nullptr;
    const char* OnTimer = nullptr;
    const char* OnClick = nullptr;
};

struct FormLayout {
    const char* Name;
    const char* Caption;
    int Left = 0, Top = 0;
    int Width = 0, Height = 0; // the outer size, frame included
    int ClientWidth = 0, ClientHeight = 0;
    ui::BorderStyle BorderStyle = ui::BorderStyle::Sizeable;
    ui::Align Align = ui::Align::None;
    ui::Color Color = clBtnFace;
    ui::Cursor Cursor = ui::Cursor::Default;
    const char* FontName = "MS Sans Serif";
    int FontHeight = -11;
    const char* OnCreate = nullptr;
    const char* OnClose = nullptr;
    std::vector<ControlLayout> Controls;
};

} // namespace ui
