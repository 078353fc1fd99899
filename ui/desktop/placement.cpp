#include "ui/desktop/placement.h"

#include "ui/desktop/window_system.h"

#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <string>

namespace ui {
namespace {

using namespace std::chrono_literals;

// How the window manager keeps the windows a full-screen window owns (boxes, framed windows)
// above it. Most do it for the ownership alone (WM_TRANSIENT_FOR); the tiling
// ones below stack a full-screen window, or the one the player clicks, above every floating
// window, whoever owns it, and each takes another request to keep the owned ones in sight.
enum class OwnedAbove {
    ByOwnership,
    // bspwm stacks by layer first and then by state, a full-screen window above every floating
    // one of its own layer; it honours the above state (_NET_WM_STATE_ABOVE), which puts an
    // owned window in the layer over the full-screen window's.
    InLayerAbove,
    // herbstluftwm brings the focused full-screen window above the floating ones and knows no
    // above state, but it honours an activation asked for the player (_NET_ACTIVE_WINDOW as a
    // pager asks: it keeps programs from taking the focus themselves), which focuses and raises
    // the window: the owned windows are activated again whenever the player's click gives the
    // full-screen window the focus, so the click buries them only for as long as that takes.
    ActivatedAgain,
    // dwm keeps a full-screen window floating, raises whichever floating window the player
    // clicks, and takes no restacking from a client; a tiled window it keeps below every
    // floating one, owned windows among them. There the work-area window is asked for as the
    // screen's geometry and not full screen: dwm tiles it under its bar.
    OverTiledWindow,
};

OwnedAbove HowOwnedStayAbove() {
    const std::string manager = WindowManagerName();
    if (manager == "bspwm")
        return OwnedAbove::InLayerAbove;
    if (manager == "herbstluftwm")
        return OwnedAbove::ActivatedAgain;
    if (manager == "dwm")
        return OwnedAbove::OverTiledWindow;
    return OwnedAbove::ByOwnership;
}

// An owned window about to be shown asks to be kept above, where that is what keeps it over
// the full-screen window. Only there: elsewhere it would stay above every other program's windows
// too.
void AskToStayAbove(QWidget& window) {
    if (window.parentWidget() && !window.isVisible() &&
        !window.windowFlags().testFlag(Qt::WindowStaysOnTopHint) &&
        HowOwnedStayAbove() == OwnedAbove::InLayerAbove)
        window.setWindowFlag(Qt::WindowStaysOnTopHint);
}

// Activates the windows a full-screen window owns again whenever it takes the focus (see
// OwnedAbove::ActivatedAgain), the newest last, so that it ends up with the focus.
class OwnedActivation : public QObject {
public:
    explicit OwnedActivation(QWidget& owner) : QObject(&owner), owner_(owner) {
        owner.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::WindowActivate ||
            HowOwnedStayAbove() != OwnedAbove::ActivatedAgain)
            return false;
        for (QWidget* owned : owner_.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (owned->isWindow() && owned->isVisible())
                ActivateForPlayer(*owned);
        return false;
    }

private:
    QWidget& owner_;
};

// The frame the window manager put around the last window of ours it framed. A window manager
// frames a box and a framed window alike, so the next window is placed by it before its own
// frame is known, and most often needs no second request.
QMargins& LastFrame() {
    static QMargins frame;
    return frame;
}

// The frame around window as the window manager has drawn it; null while it is not framed yet.
QMargins FrameOf(const QWidget& window) {
    const QRect frame = window.frameGeometry(), client = window.geometry();
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(),
                           frame.right() - client.right(), frame.bottom() - client.bottom());
    if (!margins.isNull())
        LastFrame() = margins;
    return margins;
}

// Asks for the window's client rectangle. A hidden window takes it at once, and the window system
// reports whatever it gives as the window is shown. A shown one is asked through its window
// alone, so that its size stays the one it has until the window system answers: asked through
// the widget, it would take the size asked at once and lay its controls out in it, and a window
// manager that keeps the size it gave (dwm keeps its tile) answers with nothing Qt reports as a
// change, which would leave the controls laid out for a size the window does not have.
void AskForGeometry(QWidget& window, const QRect& client) {
    if (QWindow* handle = window.windowHandle(); handle && window.isVisible())
        handle->setGeometry(client);
    else
        window.setGeometry(client);
}

QRect ScreenGeometry() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

// The work-area window. A work area that is the whole screen is asked for as a full-screen
// window (_NET_WM_STATE_FULLSCREEN): where the system publishes no work area (a Wayland
// compositor, i3, or the X window manager of weston's XWayland) that is how a borderless window
// gets the whole output, with no frame, bar or shadow of the window manager's around it. Any
// other work area, and the whole screen under dwm (OwnedAbove::OverTiledWindow), is asked for as
// the window's geometry, which X window managers honour for a borderless window.
class OverWorkAreaPlacement final : public Placement {
public:
    OverWorkAreaPlacement(QWidget& window, std::function<void()> relayout)
        : window_(window), relayout_(std::move(relayout)) {
        new OwnedActivation(window_);
        settle_.setSingleShot(true);
        settle_.setInterval(kQuietMoment);
        QObject::connect(&settle_, &QTimer::timeout, &window_, [this] {
            --roundsLeft_;
            Align();
        });
    }

    // And once more when the window manager has been quiet for a moment after the window was
    // shown: one that maps it where it likes and neither moves nor sizes it afterwards sends no
    // move to act on (weston's, under load).
    void Showing() override {
        Align();
        if (roundsLeft_ > 0)
            settle_.start();
    }
    void Realign() override { Align(); }

    // weston's X window manager (XWayland) places a new window itself, cascaded, and reads its
    // full-screen state only as it maps it; under load it answers in several moves. So once the
    // window manager has been quiet for a moment, a window it left elsewhere is asked again.
    void Moved() override {
        if (window_.isVisible() && roundsLeft_ > 0 && window_.geometry() != WorkArea())
            settle_.start(); // again from now, as long as moves keep coming
    }

private:
    void Align() {
        const QRect area = WorkArea();
        if (area.isEmpty())
            return;
        if (area == ScreenGeometry() && HowOwnedStayAbove() != OwnedAbove::OverTiledWindow)
            AskForFullScreen(area);
        else
            AskForArea(area);
        relayout_();
    }

    // Qt takes a window's full-screen state back when the window is moved or resized
    // afterwards, which leaves a framed window and, on weston, one stacked above the windows it
    // owns. So the size is asked for first and the state last, and once the window is full
    // screen the window manager alone sizes it.
    void AskForFullScreen(const QRect& area) {
        if (!window_.isFullScreen()) {
            // Sized first, so that the first frame is drawn at the size it is shown at.
            if (window_.geometry() != area)
                AskForGeometry(window_, area);
            window_.setWindowState(window_.windowState() | Qt::WindowFullScreen);
        } else if (window_.isVisible() && window_.geometry() != area) {
            // Shown, and not made full screen: weston's window manager read the state before it
            // was set, and is asked again.
            window_.setWindowState(window_.windowState() & ~Qt::WindowFullScreen);
            window_.setWindowState(window_.windowState() | Qt::WindowFullScreen);
        }
    }

    void AskForArea(const QRect& area) {
        if (window_.isFullScreen())
            window_.setWindowState(window_.windowState() & ~Qt::WindowFullScreen);
        if (window_.geometry() != area)
            AskForGeometry(window_, area);
    }

    // Longer than weston's window manager takes between the moves of one answer (a frame or
    // two, more on a loaded machine), short enough that the player hardly sees the window stray.
    static constexpr std::chrono::milliseconds kQuietMoment = 250ms;
    // weston's window manager, under load, answers with a cascade of moves of its own and may
    // leave the window where it placed it; three rounds give it room for that, and a window
    // manager that never gives the work area is not asked for ever.
    static constexpr int kRounds = 3;

    QWidget& window_;
    std::function<void()> relayout_;
    QTimer settle_;
    int roundsLeft_ = kRounds;
};

// The framed window. Its outer rectangle is designed, but X positions a window by its frame's
// corner (north-west gravity) and sizes it by its client area, so the client size follows from
// the frame, which is only known once the window manager has framed the window.
class AtDesignPlacement final : public Placement {
public:
    AtDesignPlacement(QWidget& window, const QRect& outer) : window_(window), design_(outer) {}

    void Showing() override {
        if (window_.isVisible())
            return; // shown already: it stays where the player has it
        AskToStayAbove(window_);
        outer_ = design_;
        triesLeft_ = kTries;
        Fit();
    }

    void Moved() override { Fit(); }

private:
    void Fit() {
        if (outer_.isEmpty() || triesLeft_ <= 0)
            return;
        --triesLeft_;
        const QMargins frame = FrameOf(window_);
        // A compositor that places every window itself (Wayland) is left to place it.
        const bool placeable = !OnWayland();
        if (!frame.isNull() && window_.frameGeometry().size() == outer_.size() &&
            (!placeable || window_.frameGeometry().topLeft() == outer_.topLeft())) {
            // It stands as designed: from now on, where the player moves it and what size they
            // give it stand.
            outer_ = QRect();
            return;
        }
        // A resize comes back here at once, and may find the design rectangle reached.
        const QRect outer = outer_;
        const QSize client = outer.size().shrunkBy(frame.isNull() ? LastFrame() : frame);
        if (client != window_.size() && client.isValid())
            window_.resize(client);
        if (placeable && window_.frameGeometry().topLeft() != outer.topLeft())
            window_.move(outer.topLeft());
    }

    // Each try is one move or resize event. With no frame known yet, five lead from showing to
    // the design rectangle: three as Qt shows the window, one as the frame shows, one as the
    // resize is granted. Eight leave room for a window manager that answers in more steps, and
    // stop the asking where one will not give the design rectangle.
    static constexpr int kTries = 8;

    QWidget& window_;
    QRect design_;
    QRect outer_; // what is still to be reached; empty once it stands or the tries are used up
    int triesLeft_ = 0;
};

// Keeps a box's whole window centred on the screen: placed by the last frame first and put
// right, once, when its own frame shows.
class Centring : public QObject {
public:
    explicit Centring(QDialog& box) : QObject(&box), box_(box) {
        box.installEventFilter(this);
        Place();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (!placed_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
            Place();
        return false;
    }

private:
    void Place() {
        const QRect screen = ScreenGeometry();
        const QMargins frame = FrameOf(box_);
        const QSize outer = box_.size().grownBy(frame.isNull() ? LastFrame() : frame);
        const QPoint corner = screen.topLeft() + QPoint((screen.width() - outer.width()) / 2,
                                                        (screen.height() - outer.height()) / 2);
        // move() places a window by its frame's corner; moving it at least once also keeps Qt
        // from centring it over the window it belongs to instead.
        box_.move(corner);
        placed_ = !frame.isNull();
    }

    QDialog& box_;
    bool placed_ = false;
};

} // namespace

std::unique_ptr<Placement> OverWorkArea(QWidget& window, std::function<void()> relayout) {
    return std::make_unique<OverWorkAreaPlacement>(window, std::move(relayout));
}

std::unique_ptr<Placement> AtDesignPlace(QWidget& window, const QRect& outer) {
    return std::make_unique<AtDesignPlacement>(window, outer);
}

QRect WorkArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void KeepCentred(QDialog& box) {
    AskToStayAbove(box);
    // Where the compositor places every window (Wayland), it places the box too.
    if (!OnWayland())
        new Centring(box);
}

} // namespace ui
