#include "ui/message_box.h"

#include "ui/accessible.h"
#include "ui/application.h"
#include "ui/desktop/placement.h"
#include "ui/desktop/window_system.h"
#include "ui/form.h"
#include "ui/form_windows.h"
#include "ui/pictures/box_on_the_way.h"
#include "ui/qt_text.h"
#include "ui/seams.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace ui {

BoxHook BoxAnswerer = nullptr;

namespace {

// Tells that the box has come on screen: its first paint.
class ArrivalWatch : public QObject {
public:
    ArrivalWatch(QDialog& box, BoxOnTheWay& coming) : QObject(&box), coming_(coming) {
        box.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            coming_.Arrived();
        return false;
    }

private:
    BoxOnTheWay& coming_;
};

// A box reads to assistive technology as the system's own boxes do: an alert, named by its
// caption and described by its text, read out whole as it appears.
class BoxDialog : public QDialog, public AccessibleWidget {
public:
    explicit BoxDialog(QWidget* owner) : QDialog(owner) { DropEarlyAccessible(*this); }

    QAccessibleInterface* MakeAccessible() override {
        return new QAccessibleWidget(this, QAccessible::AlertMessage);
    }

protected:
    void showEvent(QShowEvent* event) override {
        QDialog::showEvent(event);
        if (QAccessible::isActive()) {
            QAccessibleEvent alert(this, QAccessible::Alert);
            QAccessible::updateAccessibility(&alert);
        }
    }
};

void RunDialog(BoxKind kind, const AnsiString& text) {
    BoxOnTheWay coming; // declared first: it has arrived once the box is gone, whatever happens
    // Owned by the window the player sees, so that every window manager keeps it above that
    // window (i3 shows a box over a full-screen window only when it belongs to it); the flags
    // keep it a window of its own.
    BoxDialog dialog(BoxOwner());
    new ArrivalWatch(dialog, coming);
    dialog.setWindowTitle(Decode(Application ? Application->Title() : AnsiString()));
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint);

    // With no screen at all (every monitor unplugged) the box is laid out as on the smallest
    // screen a desktop is made for, so that a long text still wraps.
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);

    dialog.setAccessibleDescription(Decode(text));
    auto* message = new QLabel(Decode(text));
    message->setTextFormat(Qt::PlainText);
    message->setTextInteractionFlags(Qt::NoTextInteraction);
    // Long texts wrap at half the screen's width; short ones stay on one line.
    const int wrapWidth = area.width() / 2;
    if (QFontMetrics(message->font()).horizontalAdvance(message->text()) > wrapWidth) {
        message->setWordWrap(true);
        message->setFixedWidth(wrapWidth);
    }

    auto* row = new QHBoxLayout;
    if (kind == BoxKind::Error) {
        auto* icon = new QLabel;
        const int size = dialog.style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
        icon->setPixmap(dialog.style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(size));
        icon->setAlignment(Qt::AlignTop);
        row->addWidget(icon);
    }
    row->addWidget(message, 1);

    auto* ok = new QPushButton("OK");
    ok->setDefault(true); // Enter presses it; Esc closes the box the same way
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addStretch();

    auto* column = new QVBoxLayout(&dialog);
    column->addLayout(row);
    column->addLayout(buttons);

    // Wide enough to show the caption whole, as a system box would. On Wayland the title bar is
    // Qt's own: the caption is centred in it, in a 14 pixel font, with the window's buttons
    // (about 80 pixels) on the right, so the same room is kept on either side.
    QFont captionFont = dialog.font();
    if (OnWayland())
        captionFont.setPixelSize(14);
    const int captionWidth = QFontMetrics(captionFont).horizontalAdvance(dialog.windowTitle());
    const int titleBarRoom = OnWayland() ? 2 * 80 + 20 : 120;
    dialog.adjustSize();
    dialog.setFixedSize(std::max(dialog.width(), std::min(wrapWidth, captionWidth + titleBarRoom)),
                        dialog.height());
    KeepCentred(dialog);
    ok->setFocus();
    dialog.exec();
}

void ShowBox(BoxKind kind, const AnsiString& text) {
    // A left button held on a control gives its release now, before the box takes the mouse.
    TForm::ReleaseAllMouseCaptures();
    // A box is another window of the program shown: the work-area windows align again.
    RealignWorkAreaWindows();
    if (BoxAnswerer) {
        BoxAnswerer(kind, Application ? Application->Title() : AnsiString(), text);
        return;
    }
    RunDialog(kind, text);
}

} // namespace

void ShowMessage(const AnsiString& text) {
    ShowBox(BoxKind::Message, text);
}

void ShowErrorBox(const AnsiString& text) {
    ShowBox(BoxKind::Error, text);
}

} // namespace ui
