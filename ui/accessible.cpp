/*
 * Presents forms and their painted controls to assistive technology through Qt's accessibility
 * interfaces. InstallAccessibility registers a factory that lets an AccessibleWidget make its own
 * object; MakeFormAccessible builds the one for a form's window, which lists painted controls
 * ahead of windowed ones. Objects for painted controls are made on demand and kept in one map,
 * shared by tree queries and change events, so both refer to the same object. These objects hold
 * references to their controls, so ForgetAccessible must run before a control is destroyed.
 */
#include "ui/accessible.h"

#include "ui/control.h"
#include "ui/form.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <unordered_map>

namespace ui {
namespace {

// Default counts as a graphic, which also decides whether interface_cast offers the image
// interface.
QAccessible::Role ToQtRole(AccessibleRole role) {
    switch (role) {
    case AccessibleRole::StaticText:
        return QAccessible::StaticText;
    case AccessibleRole::StatusBar:
        return QAccessible::StatusBar;
    case AccessibleRole::Heading:
        return QAccessible::Heading;
    case AccessibleRole::Default:
    case AccessibleRole::Graphic:
        break;
    }
    return QAccessible::Graphic;
}

QRect ToQRect(const Rect& r) {
    return QRect(r.Left, r.Top, r.Width, r.Height);
}

// A painted control has no widget, so its accessible object has no QObject behind it: it is
// registered with Qt by hand and lives as long as the control does. Its pictures are graphics
// with a name, its text bars texts whose characters can be asked for one by one.
class ControlAccessible : public QAccessibleInterface,
                          public QAccessibleTextInterface,
                          public QAccessibleImageInterface {
public:
    explicit ControlAccessible(const TControl& control) : control_(control) {}

    // It can't tell whether the control still exists; that rests on ForgetAccessible having
    // removed the object in time.
    bool isValid() const override { return true; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return Window().windowHandle(); }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(&Window());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? QString::fromStdU16String(control_.AccessibleName())
                                      : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return OnScreen(control_.BoundsRect()); }
    QAccessible::Role role() const override { return ToQtRole(control_.AccessibleRole()); }
    QAccessible::State state() const override {
        QAccessible::State state;
        // A control that is itself visible is still reported invisible while its window is hidden.
        state.invisible = !control_.Visible() || !Window().isVisible();
        state.offscreen = !Window().rect().intersects(ToQRect(control_.BoundsRect()));
        state.readOnly = control_.AccessibleText() != nullptr;
        return state;
    }

    // Qt asks here for the optional interfaces. The casts matter: with several base classes each
    // base has its own address inside the object, and a bare `this` turned into void* would point
    // at the wrong one. A control whose AccessibleText is null offers no text interface.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface && control_.AccessibleText())
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::ImageInterface && role() == QAccessible::Graphic)
            return static_cast<QAccessibleImageInterface*>(this);
        return nullptr;
    }

    // The text, read only: nothing in it can be selected, and the caret stays at its start.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override {
        const QString all = Text();
        // An end that is negative or too large means the end of the text. It is settled before
        // start, because clamp needs its upper bound to be no less than 0. For "Score", (3, -1)
        // gives "re" and (9, -1) gives an empty string.
        if (end < 0 || end > all.size())
            end = int(all.size());
        start = std::clamp(start, 0, end);
        return all.mid(start, end - start);
    }
    int characterCount() const override { return int(Text().size()); }
    QRect characterRect(int offset) const override {
        const Rect r = control_.CharacterBounds(offset);
        // A character without width has no place on screen; its empty rectangle contains no point,
        // so offsetAtPoint passes over it.
        return r.Width > 0 ? OnScreen(r) : QRect();
    }
    // Takes screen coordinates, as characterRect returns them, and tries the characters in order;
    // -1 means none was hit.
    int offsetAtPoint(const QPoint& point) const override {
        for (int i = 0; i < characterCount(); ++i)
            if (characterRect(i).contains(point))
                return i;
        return -1;
    }
    void scrollToSubstring(int, int) override {}
    // The whole text is one run without attributes, whichever offset is asked for.
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }

    QString imageDescription() const override { return text(QAccessible::Name); }
    QSize imageSize() const override { return rect().size(); }
    QPoint imagePosition() const override { return rect().topLeft(); }

private:
    // The parent form must already have its widget, since the pointer is followed unchecked.
    QWidget& Window() const { return *control_.Parent().Widget(); }
    QString Text() const {
        const std::u16string* text = control_.AccessibleText();
        return text ? QString::fromStdU16String(*text) : QString();
    }
    // Control bounds are relative to the window, so the corner is mapped to the screen and the
    // size is kept.
    QRect OnScreen(const Rect& r) const {
        return QRect(Window().mapToGlobal(QPoint(r.Left, r.Top)), QSize(r.Width, r.Height));
    }

    const TControl& control_;
};

// Every painted control's accessible object by its control, made the first time it is wanted.
std::unordered_map<const TControl*, QAccessible::Id>& Registered() {
    static std::unordered_map<const TControl*, QAccessible::Id> registered;
    return registered;
}

// One lookup both finds and reserves the entry, and a new object's id then replaces the 0. Later
// calls give the same object, which indexOfChild relies on when it compares pointers.
QAccessibleInterface* AccessibleFor(const TControl& control) {
    auto [it, added] = Registered().try_emplace(&control, 0);
    if (added)
        it->second = QAccessible::registerAccessibleInterface(new ControlAccessible(control));
    return QAccessible::accessibleInterface(it->second);
}

// A form's window: what QAccessibleWidget gives a widget (its windowed controls as children,
// its title, its frame), with the painted controls put first.
class FormAccessible : public QAccessibleWidget {
public:
    // A form embedded in another widget is not a window of its own and takes the Client role.
    FormAccessible(QWidget& window, const TForm& form)
        : QAccessibleWidget(&window, window.isWindow() ? QAccessible::Window : QAccessible::Client),
          form_(form) {}

    int childCount() const override { return Painted() + QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0)
            return nullptr;
        if (index < Painted())
            return AccessibleFor(*form_.Controls()[size_t(index)]);
        // With three painted controls, index 4 is the base class's child 1. An index past the end
        // is left to the base class.
        return QAccessibleWidget::child(index - Painted());
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; i < Painted(); ++i)
            if (AccessibleFor(*form_.Controls()[size_t(i)]) == child)
                return i;
        const int windowed = QAccessibleWidget::indexOfChild(child);
        // The base's -1 must not be shifted: with three painted controls it would become 2, the
        // index of a painted one.
        return windowed < 0 ? -1 : Painted() + windowed;
    }
    // A windowed control lies over the painted ones; among those the topmost visible one.
    QAccessibleInterface* childAt(int x, int y) const override {
        if (QAccessibleInterface* windowed = QAccessibleWidget::childAt(x, y))
            return windowed;
        const QPoint p = widget()->mapFromGlobal(QPoint(x, y));
        const TControl* control = form_.ControlAt(p.x(), p.y());
        return control ? AccessibleFor(*control) : nullptr;
    }

private:
    int Painted() const { return int(form_.Controls().size()); }

    const TForm& form_;
};

// Returning null lets Qt go on to its other factories, so ordinary widgets keep their usual
// objects.
QAccessibleInterface* LayerFactory(const QString&, QObject* object) {
    if (auto* widget = dynamic_cast<AccessibleWidget*>(object))
        return widget->MakeAccessible();
    return nullptr;
}

// Raises an event on a painted control's object, for a client that listens.
void Raise(const TControl& control, QAccessible::Event type) {
    // With no client active, this also avoids making an object just to report a change in it.
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(AccessibleFor(control), type);
    QAccessible::updateAccessibility(&event);
}

} // namespace

// Qt keeps the object it first makes for a widget. One made while the widget was still under
// construction can be a stock one, because the cast in LayerFactory fails until the derived part
// exists. Deleting it makes the next query go through the factory again.
void AccessibleWidget::DropEarlyAccessible(QObject& widget) {
    if (!QAccessible::isActive())
        return;
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&widget))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void InstallAccessibility() {
    // Qt asks the factory installed last first.
    QAccessible::installFactory(LayerFactory);
}

// Hands over a new object that refers to the form without copying it, so the form must outlive it.
QAccessibleInterface* MakeFormAccessible(QWidget& window, const TForm& form) {
    return new FormAccessible(window, form);
}

// Call it once the control holds its new text: `before` supplies the old one and the control is
// asked for the new. The update is reported as a replacement of the whole text from offset 0.
// Controls without text are ignored.
void AccessibleTextChanged(const TControl& control, const std::u16string& before) {
    if (!QAccessible::isActive() || !control.AccessibleText())
        return;
    // A screen reader follows a bar by its name; an editor of text by what changed in it.
    Raise(control, QAccessible::NameChanged);
    QAccessibleTextUpdateEvent changed(AccessibleFor(control), 0, QString::fromStdU16String(before),
                                       QString::fromStdU16String(*control.AccessibleText()));
    QAccessible::updateAccessibility(&changed);
}

// Reads the visibility as it is now, so it must be called after the change.
void AccessibleShownChanged(const TControl& control) {
    Raise(control, control.Visible() ? QAccessible::ObjectShow : QAccessible::ObjectHide);
}

void AccessibleMoved(const TControl& control) {
    Raise(control, QAccessible::LocationChanged);
}

// Looks the control up directly, as AccessibleFor would make an object merely to delete it. It
// doesn't ask whether accessibility is active, since an object may remain from when it was.
void ForgetAccessible(const TControl& control) {
    const auto it = Registered().find(&control);
    if (it == Registered().end())
        return;
    QAccessible::deleteAccessibleInterface(it->second);
    // Without this, a later control at the same address would find the id of the deleted object.
    Registered().erase(it);
}

} // namespace ui
