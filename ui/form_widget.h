#pragma once

#include "ui/accessible.h"
#include "ui/desktop/placement.h"
#include "ui/types.h"

#include <QWidget>

#include <memory>

namespace ui {

class TForm;

// The window behind a form: paints the form's graphic controls and forwards input to it.
class FormWidget : public QWidget, public AccessibleWidget {
public:
    explicit FormWidget(TForm& form);

    // Where the window goes (placement.h); the form chooses once, as it is built.
    Placement& Place() const { return *place_; }
    void SetPlacement(std::unique_ptr<Placement> place) { place_ = std::move(place); }

    // While the window is still hidden, has its drawing buffer made at this size and written
    // once, its text with it, so that the first paint after showing finds the memory there and
    // the fonts loaded.
    void MakeBufferAhead(const QSize& size);

    QAccessibleInterface* MakeAccessible() override { return MakeFormAccessible(*this, form_); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // A paint that failed is said in the error box once; a paint that fails again as soon as the
    // box is closed ends the program (failure.h), since every later paint would fail the same.
    enum class PaintTrouble { None, Reporting, Reported };
    void PaintFailed(const AnsiString& text);

    TForm& form_;
    PaintTrouble paintTrouble_ = PaintTrouble::None;
    std::unique_ptr<Placement> place_;
};

} // namespace ui
