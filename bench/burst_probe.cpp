// Counts a program's answers to a burst of mouse releases, from outside it: the releases go in
// through XTEST (screen_watch.h) as fast as a player hammering the button sends them, and every
// release must get exactly one answer, a shot, a dry click or a reload.
//
//   burst_probe [--releases N] [--rate PER_SECOND] [--told] -- PROGRAM [ARGS...]
//
// Starts PROGRAM, dismisses its greeting and, once the field is painted, reloads once and waits
// for that answer (the sounds may still be on their way to the server). Then it sends N left
// clicks (default 300) at PER_SECOND (default 40), the button held for half of each period, in
// rounds of a reload over the magazine line and six releases at one spot of the photograph where
// no gunslinger goes: five shots and a dry click, with the presses at one spot close enough in
// time and place to make double clicks of every second one. It waits until every answer is in
// or nothing has come for two seconds, and prints:
//   sent=N             releases sent
//   rate=R             releases a second, as they were really sent
//   expected_KIND=K    answers due of each kind (reload, shot, click)
//   KIND=K             answers counted of each kind
//   unnamed=K          sounds gone before the probe could ask which they were
//   server_presses=K, server_releases=K   the left presses and releases the X server itself
//                      took in from every device while the burst went on (its raw input
//                      events, which no grab or client can hold back): what it was given
// The answers are counted, by default, as the sounds the program asks of the sound server that
// PULSE_SERVER names (each sound played is a new stream on the server, named by its event id:
// "...-shot", "...-click", "...-reload"); with --told, as the words the program prints on its
// standard output, one a line (the floor does so when given --tell).
#include "screen_watch.h"

#include <X11/extensions/XInput2.h>
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace probe;

const char* const kKinds[] = {"reload", "shot", "click"};

// The answers so far, by kind, whoever counts them.
class Answers {
public:
    virtual ~Answers() = default;
    virtual std::map<std::string, int> Counted() = 0;
    int Total() {
        int total = 0;
        for (const auto& [kind, count] : Counted())
            total += count;
        return total;
    }
};

// The sounds played on the sound server, by the last word of their event id.
class SoundsPlayed final : public Answers {
public:
    SoundsPlayed() {
        loop_ = pa_threaded_mainloop_new();
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "burst_probe");
        pa_context_set_state_callback(context_, StateChanged, this);
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            Fail("cannot reach the sound server");
        pa_threaded_mainloop_lock(loop_);
        pa_threaded_mainloop_start(loop_);
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context_);
            if (state == PA_CONTEXT_READY)
                break;
            if (!PA_CONTEXT_IS_GOOD(state)) {
                pa_threaded_mainloop_unlock(loop_);
                Fail("the sound server refused the probe");
            }
            pa_threaded_mainloop_wait(loop_);
        }
        pa_context_set_subscribe_callback(context_, Event, this);
        pa_operation_unref(
            pa_context_subscribe(context_, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr));
        pa_threaded_mainloop_unlock(loop_);
    }
    ~SoundsPlayed() override {
        pa_threaded_mainloop_stop(loop_);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        pa_threaded_mainloop_free(loop_);
    }

    std::map<std::string, int> Counted() override {
        std::lock_guard lock(mutex_);
        return counted_;
    }

private:
    static void StateChanged(pa_context*, void* self) {
        pa_threaded_mainloop_signal(static_cast<SoundsPlayed*>(self)->loop_, 0);
    }
    static void Event(pa_context* context, pa_subscription_event_type_t type, uint32_t index,
                      void* self) {
        if ((type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_NEW)
            pa_operation_unref(pa_context_get_sink_input_info(context, index, Named, self));
    }
    static void Named(pa_context*, const pa_sink_input_info* info, int eol, void* data) {
        auto* self = static_cast<SoundsPlayed*>(data);
        if (!info && eol >= 0)
            return;                   // the end of a list that held it
        std::string kind = "unnamed"; // it ended before it was asked about
        if (info) {
            const char* id = pa_proplist_gets(info->proplist, PA_PROP_EVENT_ID);
            const std::string name = id ? id : "";
            kind = name.substr(name.rfind('-') + 1);
        }
        std::lock_guard lock(self->mutex_);
        ++self->counted_[kind];
    }

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    std::mutex mutex_;
    std::map<std::string, int> counted_;
};

// The words the program printed, one a line, into a file the probe reads again and again.
class WordsTold final : public Answers {
public:
    WordsTold() {
        char name[] = "/tmp/burst_probe.XXXXXX";
        fd_ = mkstemp(name);
        if (fd_ < 0)
            Fail("cannot make a file for the program's words");
        unlink(name);
    }
    ~WordsTold() override { close(fd_); }
    int Fd() const { return fd_; }

    std::map<std::string, int> Counted() override {
        std::map<std::string, int> counted;
        std::string all(size_t(lseek(fd_, 0, SEEK_END)), '\0');
        if (pread(fd_, all.data(), all.size(), 0) != ssize_t(all.size()))
            Fail("cannot read the program's words");
        for (size_t at = 0, end; (end = all.find('\n', at)) != std::string::npos; at = end + 1)
            ++counted[all.substr(at, end - at)];
        return counted;
    }

private:
    int fd_ = -1;
};

// The X server's own raw input, heard on a connection of its own: what it took in, before any
// window, grab or window manager had a say.
class ServerInput {
public:
    ServerInput() {
        display_ = XOpenDisplay(nullptr);
        int event, error, major = 2, minor = 2; // raw events in spite of grabs
        if (!display_ || !XQueryExtension(display_, "XInputExtension", &opcode_, &event, &error) ||
            XIQueryVersion(display_, &major, &minor) != Success)
            Fail("the X server has no XInput 2");
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_RawButtonPress);
        XISetMask(bits, XI_RawButtonRelease);
        XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
        XISelectEvents(display_, DefaultRootWindow(display_), &mask, 1);
        XSync(display_, False);
    }
    ~ServerInput() { XCloseDisplay(display_); }

    // Counts the left presses and releases taken in since the last call.
    std::pair<int, int> Taken() {
        int presses = 0, releases = 0;
        XSync(display_, False);
        while (XPending(display_)) {
            XEvent e;
            XNextEvent(display_, &e);
            XGenericEventCookie& cookie = e.xcookie;
            if (cookie.type != GenericEvent || cookie.extension != opcode_ ||
                !XGetEventData(display_, &cookie))
                continue;
            if (static_cast<XIRawEvent*>(cookie.data)->detail == 1) {
                presses += cookie.evtype == XI_RawButtonPress;
                releases += cookie.evtype == XI_RawButtonRelease;
            }
            XFreeEventData(display_, &cookie);
        }
        return {presses, releases};
    }

private:
    Display* display_ = nullptr;
    int opcode_ = 0;
};

struct Release {
    int x, y;
    const char* answer;
};

} // namespace

int main(int argc, char** argv) {
    Name = "burst_probe";
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto dashes = std::find(args.begin(), args.end(), "--");
    const auto option = [&](const char* name) { return std::find(args.begin(), dashes, name); };
    const auto number = [&](const char* name, double otherwise) {
        const auto at = option(name);
        return at != dashes && at + 1 != dashes ? std::atof((at + 1)->c_str()) : otherwise;
    };
    const int releases = int(number("--releases", 300));
    const double rate = number("--rate", 40);
    const bool told = option("--told") != dashes;
    if (dashes == args.end() || dashes + 1 == args.end() || releases <= 0 || rate <= 0)
        Fail("usage: burst_probe [--releases N] [--rate PER_SECOND] [--told] -- PROGRAM [ARGS...]");
    const std::vector<std::string> command(dashes + 1, args.end());

    Watch screen("sagebrand");
    std::unique_ptr<Answers> answers;
    int output = -1;
    if (told) {
        auto words = std::make_unique<WordsTold>();
        output = words->Fd();
        answers = std::move(words);
    } else {
        answers = std::make_unique<SoundsPlayed>();
    }
    program = Spawn(command, output);
    screen.PollMapped("the greeting", std::chrono::seconds(20));
    DismissGreeting(screen, "sagebrand");
    WaitForField(screen);

    const int bar = 29; // the magazine line's height, at the bottom
    const Release reload{20, screen.Height() - bar / 2, "reload"};
    const int missX = screen.Width() * 5 / 6, missY = screen.Height() * 3 / 4;
    // The sounds reach the server some time after the field: the first answer is waited for,
    // the reload sent again every second until it comes.
    const int before = answers->Total();
    for (int tries = 0; answers->Total() == before; ++tries) {
        if (tries == 10)
            Fail("the program did not answer a reload in 10 s");
        screen.MoveTo(reload.x, reload.y);
        screen.Button(true);
        screen.Button(false);
        for (const auto until = Clock::now() + std::chrono::seconds(1);
             Clock::now() < until && answers->Total() == before;) {
            screen.CheckRunning("the first answer");
            screen.Next(milliseconds(10));
        }
    }
    // The gunslingers never stand still for long: what is drawn meanwhile is let go by.
    for (const auto until = Clock::now() + milliseconds(300); Clock::now() < until;)
        screen.Next(until - Clock::now());
    const int warmUp = answers->Total() - before;
    const std::map<std::string, int> start = answers->Counted();

    // The round: a reload, five shots and a dry click at one spot.
    std::vector<Release> burst;
    std::map<std::string, int> expected;
    for (int shots = 5; int(burst.size()) < releases;) {
        const bool reloads = burst.size() % 7 == 0;
        const Release r = reloads ? reload : Release{missX, missY, shots > 0 ? "shot" : "click"};
        shots = reloads ? 5 : shots - 1;
        burst.push_back(r);
        ++expected[r.answer];
    }
    const auto period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
    ServerInput server;
    server.Taken(); // the first reload's
    const auto first = Clock::now() + milliseconds(50);
    for (size_t n = 0; n < burst.size(); ++n) {
        const auto press = first + n * period;
        screen.MoveTo(burst[n].x, burst[n].y);
        while (Clock::now() < press)
            screen.Next(press - Clock::now()); // what is drawn is let go by
        screen.Button(true);
        while (Clock::now() < press + period / 2)
            screen.Next(press + period / 2 - Clock::now());
        screen.Button(false);
        screen.CheckRunning("the end of the burst");
    }
    const auto sent = Clock::now();
    // The last answers may still be on their way; more than are due would show too.
    auto last = Clock::now();
    for (int seen = answers->Total();
         seen < before + warmUp + releases || Clock::now() - last < milliseconds(500);) {
        screen.Next(milliseconds(10));
        if (const int now = answers->Total(); now != seen) {
            seen = now;
            last = Clock::now();
        } else if (Clock::now() - last > std::chrono::seconds(2)) {
            break;
        }
    }

    const auto [presses, taken] = server.Taken();
    std::printf("sent=%d\nrate=%.1f\n", releases, releases / (Ms(sent - first) / 1000.0));
    std::printf("server_presses=%d\nserver_releases=%d\n", presses, taken);
    std::map<std::string, int> counted = answers->Counted();
    for (const auto& [kind, count] : start)
        counted[kind] -= count;
    for (const char* kind : kKinds) {
        std::printf("expected_%s=%d\n%s=%d\n", kind, expected[kind], kind, counted[kind]);
        counted.erase(kind);
    }
    for (const auto& [kind, count] : counted)
        if (count)
            std::printf("%s=%d\n", kind == "unnamed" ? "unnamed" : "other", count);
    std::fflush(stdout);
    kill(program, SIGTERM);
    waitpid(program, nullptr, 0);
    return 0;
}
