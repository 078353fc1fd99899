/*
 * Builds the layout descriptions from which the window layer's tests make their windows and
 * controls. The control functions each return one ControlLayout; a test gathers them in a vector
 * and hands it to one of the two window functions, which moves it into the form. Fields not named
 * keep their defaults, and those named must stay in the order in which the structs declare them,
 * as designated initializers require.
 */
#include "tests/support/layouts.h"

#include <utility>

namespace support::layouts {

using namespace ui;

FormLayout WorkAreaWindow(const char* name, std::vector<ControlLayout> controls) {
    return FormLayout{.Name = name,
                      .Caption = name,
                      .ClientWidth = 912,
                      .ClientHeight = 442,
                      .BorderStyle = BorderStyle::None,
                      .Align = Align::Client,
                      .Color = clWhite,
                      .Controls = std::move(controls)};
}

// The outer size exceeds the client area by 8 across and 27 down, which is the room left for the
// frame and caption.
FormLayout FramedWindow(const char* name, std::vector<ControlLayout> controls) {
    return FormLayout{.Name = name,
                      .Caption = name,
                      .Left = 514,
                      .Top = 187,
                      .Width = 273,
                      .Height = 300,
                      .ClientWidth = 265,
                      .ClientHeight = 273,
                      .Controls = std::move(controls)};
}

ControlLayout Photograph() {
    return {.Kind = ControlKind::Image,
            .Name = "Photo",
            .Align = Align::Client,
            .Picture = ":/assets/background.jpg",
            .Stretch = true};
}

// Only the height is given; the place comes from the edge the bar is aligned to.
ControlLayout Bar(const char* name, Align edge, int height, const char* caption, int fontHeight,
                  bool left) {
    return {.Kind = ControlKind::Label,
            .Name = name,
            .Height = height,
            .Align = edge,
            .Caption = caption,
            .Alignment = left ? Alignment::LeftJustify : Alignment::RightJustify,
            .FontHeight = fontHeight};
}

ControlLayout Target(const char* name, int left, int top) {
    return {.Kind = ControlKind::Image,
            .Name = name,
            .Left = left,
            .Top = top,
            .Width = 105,
            .Height = 105,
            .Picture = ":/assets/target2.bmp",
            .Stretch = true,
            .Transparent = true};
}

// Three columns of 64 take 192 of the 209 width and six rows of 24 take 144 of the 161 height, so
// 17 remain each way for lines and border.
ControlLayout Grid(const char* name) {
    return {.Kind = ControlKind::StringGrid,
            .Name = name,
            .Left = 24,
            .Top = 56,
            .Width = 209,
            .Height = 161,
            .TabOrder = 0,
            .ColCount = 3,
            .RowCount = 6,
            .FixedRows = 1,
            .FixedCols = 0,
            .DefaultColWidth = 64,
            .DefaultRowHeight = 24};
}

} // namespace support::layouts
