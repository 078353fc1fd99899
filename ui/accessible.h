#pragma once

// What the window layer tells assistive technology (a screen reader, a magnifier, a switch
// device) of its windows and of the controls it paints itself. Qt makes an accessible object
// only when a client asks for one; until a client listens, each call below is the test of one
// flag.

#include <string>

class QAccessibleInterface;
class QObject;
class QWidget;

namespace ui {

class TControl;
class TForm;

// A widget of the layer that makes its accessible object itself: the layer's one factory hands
// Qt what this returns, the first time a client asks for the widget.
class AccessibleWidget {
public:
    virtual QAccessibleInterface* MakeAccessible() = 0;

protected:
    ~AccessibleWidget() = default;
    // For the derived widget's constructor: an object Qt made for the widget while its Qt base
    // was being built (a listening client hears of the widget from then on) was Qt's own kind;
    // it is dropped, so that the next one asked for is the layer's.
    static void DropEarlyAccessible(QObject& widget);
};

// Makes the layer's factory the first one Qt asks (the application does, once Qt's is there).
void InstallAccessibility();

// The accessible object of a form's window: its painted controls, in creation order, come
// before the windowed controls as its children, each read through its AccessibleRole,
// AccessibleName and AccessibleText (ui/control.h).
QAccessibleInterface* MakeFormAccessible(QWidget& window, const TForm& form);

// A painted control's text, shown state or place has changed: a listening client is told.
void AccessibleTextChanged(const TControl& control, const std::u16string& before);
void AccessibleShownChanged(const TControl& control);
void AccessibleMoved(const TControl& control);
// The control is going: its accessible object goes with it.
void ForgetAccessible(const TControl& control);

} // namespace ui
