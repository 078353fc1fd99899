// The X screen as the probes that play a program from outside see it: input sent through the
// X server's XTEST extension, as a mouse or keyboard would send it, and the screen watched
// through the DAMAGE extension, which reports every rectangle the moment the X server has drawn
// it. Window states are polled from the X server.
#pragma once

#include "probe_process.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <poll.h>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace probe {

using std::chrono::milliseconds;

struct Box {
    int x, y, w, h;
    bool Meets(const Box& o) const {
        return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h;
    }
};

// A rectangle the X server drew, and when the probe heard of it.
struct Drawn {
    Box box;
    Clock::time_point when;
};

// Windows come and go while they are looked at: a window gone in the meantime is no error.
inline int IgnoreGoneWindows(Display*, XErrorEvent* e) {
    if (e->error_code != BadWindow && e->error_code != BadDrawable)
        Fail("X error " + std::to_string(e->error_code));
    return 0;
}

class Watch {
public:
    explicit Watch(std::string name) : name_(std::move(name)) {
        XSetErrorHandler(IgnoreGoneWindows);
        display_ = XOpenDisplay(nullptr);
        if (!display_)
            Fail("cannot open the X display");
        root_ = DefaultRootWindow(display_);
        int event, error, major, minor;
        if (!XTestQueryExtension(display_, &event, &error, &major, &minor))
            Fail("the X server has no XTEST");
        if (!XDamageQueryExtension(display_, &damageEvent_, &error))
            Fail("the X server has no DAMAGE");
        XDamageCreate(display_, root_, XDamageReportRawRectangles);
        width_ = DisplayWidth(display_, DefaultScreen(display_));
        height_ = DisplayHeight(display_, DefaultScreen(display_));
        // What is on screen before the program starts is not the program's.
        ForEachChild(root_, [&](Window w) { before_.insert(w); });
        XSync(display_, False);
    }

    int Width() const { return width_; }
    int Height() const { return height_; }
    // When drawn rectangles covering half the screen or more were heard of.
    const std::vector<Clock::time_point>& LargeRepaints() const { return largeRepaints_; }

    // Waits up to `wait` for the next drawn rectangle.
    std::optional<Drawn> Next(Clock::duration wait) {
        const auto until = Clock::now() + wait;
        for (;;) {
            while (XPending(display_)) {
                XEvent e;
                XNextEvent(display_, &e);
                if (e.type == damageEvent_ + XDamageNotify) {
                    const auto& d = reinterpret_cast<const XDamageNotifyEvent&>(e);
                    const Drawn drawn{{d.area.x, d.area.y, d.area.width, d.area.height},
                                      Clock::now()};
                    if (2 * d.area.width * d.area.height >= width_ * height_)
                        largeRepaints_.push_back(drawn.when);
                    return drawn;
                }
            }
            const auto left = until - Clock::now();
            if (left <= Clock::duration::zero())
                return std::nullopt;
            pollfd fd{ConnectionNumber(display_), POLLIN, 0};
            poll(&fd, 1, int(std::chrono::ceil<milliseconds>(left).count()));
        }
    }

    // Waits for a drawn rectangle that meets `where`; fails after `wait`.
    Drawn WaitFor(const Box& where, Clock::duration wait, const char* what) {
        const auto until = Clock::now() + wait;
        for (;;) {
            CheckRunning(what);
            const auto left = until - Clock::now();
            if (left <= Clock::duration::zero())
                Fail(std::string("timed out waiting for ") + what);
            if (auto d = Next(std::min<Clock::duration>(left, milliseconds(50))))
                if (d->box.Meets(where))
                    return *d;
        }
    }

    // Lets everything drawn so far go by, until nothing has come for `quiet`.
    void Drain(Clock::duration quiet) {
        while (Next(quiet)) {
        }
    }

    // The program's window mapped on screen: a window (or a window manager's frame holding one)
    // named as the program, polled every millisecond. Its size, when it is mapped.
    std::optional<Box> Mapped(const std::function<bool(const Box&)>& which = nullptr) {
        std::optional<Box> found;
        ForEachChild(root_, [&](Window w) {
            if (found || before_.count(w) || !Ours(w))
                return;
            XWindowAttributes a;
            if (XGetWindowAttributes(display_, w, &a) && a.map_state == IsViewable) {
                const Box b{a.x, a.y, a.width, a.height};
                if (!which || which(b))
                    found = b;
            }
        });
        return found;
    }

    Clock::time_point PollMapped(const char* what, Clock::duration wait,
                                 const std::function<bool(const Box&)>& which = nullptr) {
        const auto until = Clock::now() + wait;
        for (;;) {
            if (Mapped(which))
                return Clock::now();
            CheckRunning(what);
            if (Clock::now() > until)
                Fail(std::string("timed out waiting for ") + what);
            // Drawing is not watched here; what came meanwhile is of no interest.
            while (XPending(display_)) {
                XEvent e;
                XNextEvent(display_, &e);
            }
            usleep(1000);
        }
    }

    void MoveTo(int x, int y) {
        XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
        XSync(display_, False);
    }
    // Sends a button event and returns when it left for the X server.
    Clock::time_point Button(bool press) {
        XTestFakeButtonEvent(display_, 1, press, CurrentTime);
        const auto sent = Clock::now();
        XFlush(display_);
        return sent;
    }
    Clock::time_point Key(KeySym key) {
        const KeyCode code = XKeysymToKeycode(display_, key);
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        const auto sent = Clock::now();
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        XFlush(display_);
        return sent;
    }

    void CheckRunning(const char* what) {
        if (waitpid(program, nullptr, WNOHANG) == program) {
            program = 0;
            Fail(std::string("the program ended before ") + what);
        }
    }

private:
    void ForEachChild(Window parent, const std::function<void(Window)>& each) {
        Window rootReturn, parentReturn, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, parent, &rootReturn, &parentReturn, &children, &count))
            return;
        for (unsigned i = 0; i < count; ++i)
            each(children[i]);
        if (children)
            XFree(children);
    }

    bool Named(Window w) {
        char* name = nullptr;
        const bool named = XFetchName(display_, w, &name) && name && name_ == name;
        if (name)
            XFree(name);
        return named;
    }

    // A window once found to be the program's stays so; others are asked again (a frame may
    // get its window later).
    bool Ours(Window w) {
        if (ours_.count(w))
            return true;
        bool ours = Named(w);
        if (!ours)
            ForEachChild(w, [&](Window c) { ours = ours || Named(c); });
        if (ours)
            ours_.insert(w);
        return ours;
    }

    std::string name_;
    Display* display_ = nullptr;
    Window root_ = 0;
    int damageEvent_ = 0;
    int width_ = 0, height_ = 0;
    std::vector<Clock::time_point> largeRepaints_;
    std::set<Window> before_, ours_;
};

// The greeting, mapped, activated (not timed) and dismissed with Enter; returns when Enter went.
inline Clock::time_point DismissGreeting(Watch& screen, const std::string& name) {
    // The box takes the keyboard (openbox gives a new window the focus, xdotool makes sure).
    const pid_t activate = Spawn({"xdotool", "search", "--sync", "--onlyvisible", "--name",
                                  "^" + name + "$", "windowactivate", "--sync"});
    int status = 0;
    waitpid(activate, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        Fail("xdotool could not activate the box");
    screen.Drain(milliseconds(20));
    return screen.Key(XK_Return);
}

// The field's first frame: the photograph's middle drawn.
inline void WaitForField(Watch& screen) {
    const Box middle{screen.Width() / 2 - 8, screen.Height() / 2 - 8, 16, 16};
    screen.WaitFor(middle, std::chrono::seconds(20), "the playing field");
}

} // namespace probe
