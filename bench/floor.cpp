// The floor: the least a Qt program can spend on the game's scene, with none of the game's code.
// It shows the greeting, then a frameless window over the work area: a background already made
// at the field's size (generated, not decoded), three text bars, four 105 px pictures with a
// transparent surround moving 10 px every 100 ms with only their old and new rectangles
// repainted, and the top bar rewritten once a second. A release answers as the game does, with
// the same repaint: over a picture it hides it and takes a shot, over the background it takes a
// shot, over the bottom bars it reloads; the magazine bar shows what is left. With --tell it
// prints each answer on its standard output, a word a line ("reload", "shot", "click"), for
// burst_probe to count. With --sound DIR it also plays DIR's shot, click or reload sound for
// each answer as the game does (floor_sounds.h), handed over once the answer's repaint is drawn.
// scripts/bench times it beside the game.
#include "floor_sounds.h"

#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <QWindow>

#include <array>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

constexpr int kTop = 29, kHigh = 24, kBottom = 29; // the bars, as the game's
constexpr int kPicture = 105;

// A textured picture (a flat one would not show whether it was drawn), one pass over its pixels.
QImage Background(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb((x * 3 + y) & 0xFF, (x ^ y) & 0xFF, (y * 2) & 0xFF);
    }
    return image;
}

// A figure on a transparent ground, as a gunslinger with its key colour left out.
QPixmap Figure(QColor colour) {
    QPixmap pixmap(kPicture, kPicture);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setBrush(colour);
    painter.setPen(Qt::black);
    painter.drawEllipse(10, 0, 85, 104);
    return pixmap;
}

class Field : public QWidget {
public:
    explicit Field(QRect area) {
        setWindowFlag(Qt::FramelessWindowHint);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setCursor(Qt::CrossCursor);
        setGeometry(area);
        QFont f = font();
        f.setPixelSize(23);
        setFont(f);
        const QColor colours[] = {Qt::blue, Qt::darkRed, Qt::darkGreen, Qt::darkYellow};
        for (size_t i = 0; i < places_.size(); ++i) {
            places_[i] = {QRect(100 + int(i) * 400, 100 + int(i) * 150, kPicture, kPicture),
                          Figure(colours[i])};
        }
        connect(&move_, &QTimer::timeout, this, [this] { Move(); });
        connect(&clock_, &QTimer::timeout, this, [this] {
            status_ = QString("Score: %1  Time: %2     ").arg(0).arg(--seconds_);
            update(0, 0, width(), kTop);
        });
    }

    // While the window is still hidden: its window on the screen's side and its drawing buffer,
    // written once, so that the first paint after showing finds that memory there.
    void MakeBufferAhead() {
        create();
        QBackingStore* store = backingStore();
        if (!store)
            return;
        const QRect all(QPoint(0, 0), size());
        store->resize(all.size());
        store->beginPaint(all);
        if (QPaintDevice* device = store->paintDevice())
            QPainter(device).fillRect(all, Qt::white);
        store->endPaint();
    }

    void Start(QPixmap background) {
        background_ = std::move(background);
        show();
        move_.start(100);
        clock_.start(1000);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        const QRect photo(0, kTop, width(), height() - kTop - kHigh - kBottom);
        const QRect bars[] = {{0, 0, width(), kTop},
                              {0, photo.bottom() + 1, width(), kHigh},
                              {0, height() - kBottom, width(), kBottom}};
        const QString texts[] = {status_, "Highscore: Eva,250", magazine_};
        // One plain rectangle at a time, each part clipped to it.
        for (const QRect& dirty : event->region()) {
            painter.setClipRect(dirty);
            if (photo.intersects(dirty))
                painter.drawPixmap(photo.topLeft(), background_);
            for (int i = 0; i < 3; ++i) {
                if (!bars[i].intersects(dirty))
                    continue;
                painter.fillRect(bars[i], Qt::white);
                painter.drawText(bars[i], i == 1 ? Qt::AlignLeft : Qt::AlignRight, texts[i]);
            }
            for (size_t i = 0; i < places_.size(); ++i)
                if (!hidden_.contains(i) && places_[i].first.intersects(dirty))
                    painter.drawPixmap(places_[i].first.topLeft(), places_[i].second);
        }
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        const QPoint p = event->position().toPoint();
        const QRect magazine(0, height() - kBottom, width(), kBottom);
        if (p.y() >= height() - kBottom - kHigh) {
            Tell("reload");
            shots_ = 5;
        } else {
            Tell(shots_ > 0 ? "shot" : "click");
            for (size_t i = 0; i < places_.size() && shots_ > 0; ++i) {
                if (!hidden_.contains(i) && places_[i].first.contains(p)) {
                    hidden_.insert(i);
                    update(places_[i].first);
                    break;
                }
            }
            --shots_;
        }
        magazine_ = shots_ > 0 ? QString("I ").repeated(shots_) + "     " : "Dobi     ";
        update(magazine);
    }

    bool event(QEvent* event) override {
        if (event->type() != PlayType())
            return QWidget::event(event);
        sounds->Play(playing_.takeFirst());
        return true;
    }

public:
    bool tell = false;
    std::unique_ptr<FloorSounds> sounds;

private:
    static QEvent::Type PlayType() {
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }

    void Tell(const char* answer) {
        if (tell) {
            std::fputs(answer, stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
        }
        if (sounds) {
            // Qt posts a repaint at low priority; the sound comes after it, as the game's.
            playing_.append(answer);
            QCoreApplication::postEvent(this, new QEvent(PlayType()), Qt::LowEventPriority - 1);
        }
    }

    void Move() {
        for (size_t i = 0; i < places_.size(); ++i) {
            if (hidden_.contains(i))
                continue;
            QRect& at = places_[i].first;
            const QRect old = at;
            at.translate(10, 0);
            if (at.right() >= width())
                at.moveLeft(0);
            update(old);
            update(at);
        }
    }

    QPixmap background_;
    std::array<std::pair<QRect, QPixmap>, 4> places_;
    QString status_ = "Score : 0     Time :60     ";
    QString magazine_ = "I I I I I     ";
    int shots_ = 5;
    QSet<size_t> hidden_;
    QStringList playing_;
    int seconds_ = 61;
    QTimer move_, clock_;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen->availableGeometry();
    const qreal ratio = screen->devicePixelRatio();
    // The window is made hidden before the greeting; its background (at the field's size in
    // device pixels) and its drawing buffer while the greeting is open, once the box is on
    // screen, so that nothing competes with the greeting for the processor or for fresh memory.
    Field field(area);
    field.tell = app.arguments().contains("--tell");
    if (const qsizetype at = app.arguments().indexOf("--sound");
        at > 0 && at + 1 < app.arguments().size())
        field.sounds = std::make_unique<FloorSounds>(app.arguments()[at + 1],
                                                     QStringList{"shot", "click", "reload"});
    const QSize size = QSize(area.width(), area.height() - kTop - kHigh - kBottom) * ratio;
    QImage made;
    std::thread maker;
    const auto make = [&] {
        maker = std::thread([&] {
            made = Background(size);
            made.setDevicePixelRatio(ratio);
        });
    };
    QMessageBox box(QMessageBox::NoIcon, "sagebrand", "Vela stastia !", QMessageBox::Ok);
    QTimer shown;
    QObject::connect(&shown, &QTimer::timeout, [&] {
        if (box.windowHandle() && box.windowHandle()->isExposed()) {
            shown.stop();
            make();
            field.MakeBufferAhead();
        }
    });
    shown.start(5);
    box.exec();
    shown.stop();
    if (!maker.joinable()) // dismissed before it was on screen
        make();
    maker.join();
    field.Start(QPixmap::fromImage(std::move(made)));
    return app.exec();
}
