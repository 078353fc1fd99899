#include "ui/win_control.h"

#include "ui/form.h"
#include "ui/qt_text.h"

#include <QWidget>

namespace ui {

TWinControl::TWinControl(TForm& parent, const ControlLayout& layout, QWidget* widget)
    : name_(layout.Name), tabOrder_(layout.TabOrder), visible_(layout.Visible), widget_(widget) {
    widget_->setParent(parent.Widget());
    widget_->setObjectName(QString::fromStdString(name_));
    widget_->setGeometry(layout.Left, layout.Top, layout.Width, layout.Height);
    // A name for what shows none of its own (a text box); the others read as they show.
    if (*layout.AccessibleName)
        widget_->setAccessibleName(Decode(layout.AccessibleName));
    // A hidden widget inside a hidden window stays hidden when the window is shown.
    widget_->setVisible(visible_);
}

TWinControl::~TWinControl() = default;

void TWinControl::SetVisible(bool visible) {
    visible_ = visible;
    widget_->setVisible(visible);
}

bool TWinControl::Enabled() const {
    return widget_->isEnabled();
}
void TWinControl::SetEnabled(bool enabled) {
    widget_->setEnabled(enabled);
}

Rect TWinControl::BoundsRect() const {
    const QRect g = widget_->geometry();
    return {g.x(), g.y(), g.width(), g.height()};
}

} // namespace ui
