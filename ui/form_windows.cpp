/*
 * Walks the application's forms to realign their visible windows and to pick an owner for a box,
 * coping with calls made while no Application exists.
 */
#include "ui/form_windows.h"

#include "ui/application.h"
#include "ui/desktop/placement.h"
#include "ui/form.h"
#include "ui/form_widget.h"

#include <QApplication>
#include <QWidget>

namespace ui {

void RealignWorkAreaWindows(const QWidget* except) {
    if (!Application)
        return;
    // The cast relies on each form's Widget() being a FormWidget, the class that carries a
    // Placement.
    for (const auto& form : Application->Forms())
        if (form->Visible() && form->Widget() != except)
            static_cast<FormWidget*>(form->Widget())->Place().Realign();
}

QWidget* BoxOwner() {
    QWidget* active = QApplication::activeWindow();
    if (active && active->isVisible())
        return active;
    if (!Application)
        return nullptr;
    if (TForm* main = Application->MainForm(); main && main->Visible())
        return main->Widget();
    for (const auto& form : Application->Forms())
        if (form->Visible())
            return form->Widget();
    return nullptr;
}

} // namespace ui
