#include "ui/message_box.h"

#include "ui/application.h"
#include "ui/form.h"
#include "ui/qt_text.h"
#include "ui/seams.h"

#include <QApplication>
#include <QDialog>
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

void RunDialog(BoxKind kind, const AnsiString& text) {
    QDialog dialog;
    dialog.setWindowTitle(Decode(Application ? Application->Title() : AnsiString()));
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint);

    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);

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

    // Wide enough to show the caption whole, as a system box would.
    const int captionWidth = QFontMetrics(dialog.font()).horizontalAdvance(dialog.windowTitle());
    dialog.adjustSize();
    dialog.setFixedSize(std::max(dialog.width(), std::min(wrapWidth, captionWidth + 120)),
                        dialog.height());
    dialog.move(area.center() - dialog.rect().center());
    ok->setFocus();
    dialog.exec();
}

void ShowBox(BoxKind kind, const AnsiString& text) {
    // A left button held on a control gives its release now, before the box takes the mouse.
    TForm::ReleaseAllMouseCaptures();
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
