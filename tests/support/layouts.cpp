/*
 * Builds layout descriptions as plain values and creates no window. The two window builders take
 * their measures from Form1Layout and Form2Layout, so a change to those designs carries over to
 * the tests. A caller collects the controls in a vector and hands it to a window builder, which
 * moves it into the result. The grid is copied from a stored layout; the other controls are
 * spelled out here.
 */
#include "tests/support/layouts.h"

#include "game/Unit1.h"
#include "highscore/Unit2.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

namespace support::layouts {

using namespace ui;

namespace {

// The control a stored layout names `name`, renamed for the test that takes it.
ControlLayout Copied(const FormLayout& layout, const std::string& name, const char* newName) {
    const auto found = std::find_if(layout.Controls.begin(), layout.Controls.end(),
                                    [&](const ControlLayout& c) { return c.Name == name; });
    // A control renamed or removed in the stored layout stops here with both names in the message;
    // without this check the end iterator would be dereferenced below.
    if (found == layout.Controls.end())
        throw std::logic_error(std::string(layout.Name) + " has no control " + name);
    // The layout is only borrowed by const reference, so the new name goes on a copy and the
    // stored design keeps its own.
    ControlLayout copy = *found;
    copy.Name = newName;
    return copy;
}

} // namespace

FormLayout WorkAreaWindow(const char* name, std::vector<ControlLayout> controls) {
    return FormLayout{.Name = name,
                      .Caption = name,
                      .ClientWidth = Form1Layout().ClientWidth,
                      .ClientHeight = Form1Layout().ClientHeight,
                      .BorderStyle = BorderStyle::None,
                      .Align = Align::Client,
                      .Color = clWhite,
                      .Controls = std::move(controls)};
}

FormLayout FramedWindow(const char* name, std::vector<ControlLayout> controls) {
    // Position, outer size and client size come from the same layout, so they stay consistent;
    // BorderStyle and Align keep the FormLayout defaults.
    const FormLayout& highScore = Form2Layout();
    return FormLayout{.Name = name,
                      .Caption = name,
                      .Left = highScore.Left,
                      .Top = highScore.Top,
                      .Width = highScore.Width,
                      .Height = highScore.Height,
                      .ClientWidth = highScore.ClientWidth,
                      .ClientHeight = highScore.ClientHeight,
                      .Controls = std::move(controls)};
}

ControlLayout Photograph() {
    return {.Kind = ControlKind::Image,
            .Name = "Photo",
            .Align = Align::Client,
            .Picture = ":/assets/background.jpg",
            .Stretch = true};
}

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

// With left 100 and top 50 the image covers x 100 to 204 and y 50 to 154.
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

ControlLayout Grid(const char* name) {
    return Copied(Form2Layout(), "StringGrid1", name);
}

} // namespace support::layouts
