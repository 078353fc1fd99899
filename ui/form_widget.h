#pragma once

#include <QTimer>
#include <QWidget>

namespace ui {

class TForm;

// The window behind a form: paints the form's graphic controls and forwards input to it.
class FormWidget : public QWidget {
public:
    explicit FormWidget(TForm& form);

    // The outer size and position that a framed window keeps, as far as the window manager
    // allows; empty for a work-area window.
    void KeepFrameGeometry(const QRect& outer);

    // While the window is still hidden, has its drawing buffer made at this size and written
    // once, so that the first paint after showing finds the memory there.
    void MakeBufferAhead(const QSize& size);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FitFrame();
    void SettleLater();

    TForm& form_;
    QRect outer_;
    int fitsLeft_ = 0;
    int realignsLeft_ = 4;
    QTimer settle_; // the window manager quiet for a moment
    int settlesLeft_ = 3;
};

} // namespace ui
