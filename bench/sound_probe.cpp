// Times a program's sound from outside it: the mouse button released with XTest on an X screen,
// the sound's onset seen on a PulseAudio null sink's monitor.
//
//   sound_probe [--greeting] [--releases N] [--monitor SOURCE] -- PROGRAM [ARGS...]
//
// Records SOURCE (default "game.monitor", of the server PULSE_SERVER names) from before PROGRAM
// starts, starts PROGRAM in the current folder, presses Enter on its first window with
// --greeting, waits for a window over most of the work area, points near that area's bottom
// right corner (the photograph, where no target comes) and releases the left button N times
// (default 10), 450 ms apart, so that no sound still plays when the next release comes. It prints
// one line per release heard, then how many were not:
//   onset_ms=T      from the release to the first sample of its sound louder than -30 dBFS
//   unheard=K       the releases with nothing heard within 400 ms
// Every figure counts the same way for every program: the monitor hears a sound when the sink
// mixes it, and a block's samples are dated by the moment the block arrived.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <pulse/simple.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr uint32_t kRate = 48000;             // the null sink's, and the game's sounds'
constexpr size_t kSampleBytes = 2;            // 16-bit samples
constexpr size_t kBlockSamples = kRate / 400; // 2.5 ms: the resolution of every onset
constexpr int kLoud = 1000;                   // about -30 dBFS; the null sink is silent at 0
constexpr auto kDeadline = 30s;               // for any one wait: a start on a loaded machine
constexpr auto kLook = 10ms;                  // between two looks while waiting
constexpr auto kPress = 50ms;                 // a quick player's click, pressed to released
constexpr auto kHeardWithin = 400ms;          // longer than any sound's onset takes
constexpr long kPropertyLongs = 1024;         // more than any client list or work area holds
constexpr int kFromCorner = 150;              // px: the photograph, where no target comes
constexpr int kExecFailed = 127;              // as a shell says a program did not start

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "sound_probe: %s\n", why.c_str());
    std::exit(1);
}

// The monitor's samples as they come, each block dated by its arrival.
class Recorder {
public:
    explicit Recorder(const char* source) {
        pa_sample_spec format{PA_SAMPLE_S16LE, kRate, 1};
        pa_buffer_attr attr{};
        attr.maxlength = uint32_t(-1);
        attr.fragsize = uint32_t(kBlockSamples * kSampleBytes);
        int error = 0;
        stream_ = pa_simple_new(nullptr, "sound_probe", PA_STREAM_RECORD, source, "monitor",
                                &format, nullptr, &attr, &error);
        if (!stream_)
            Fail(std::string("cannot record ") + source);
        thread_ = std::thread([this] { Read(); });
    }
    ~Recorder() {
        stop_ = true;
        thread_.join();
        pa_simple_free(stream_);
    }

    size_t Position() {
        std::lock_guard lock(mutex_);
        return samples_.size();
    }

    // When the first sample from `from` louder than kLoud was mixed, if it is in yet.
    std::optional<Clock::time_point> Onset(size_t from) {
        std::lock_guard lock(mutex_);
        for (size_t i = from; i < samples_.size(); ++i) {
            if (std::abs(int(samples_[i])) <= kLoud)
                continue;
            const auto& [arrived, end] = blocks_[i / kBlockSamples];
            const std::chrono::duration<double> before(double(end - i) / kRate);
            return arrived - std::chrono::duration_cast<Clock::duration>(before);
        }
        return std::nullopt;
    }

private:
    void Read() {
        std::vector<int16_t> block(kBlockSamples);
        while (!stop_) {
            int error = 0;
            if (pa_simple_read(stream_, block.data(), block.size() * kSampleBytes, &error) < 0)
                Fail("the recording stopped");
            const auto now = Clock::now();
            std::lock_guard lock(mutex_);
            samples_.insert(samples_.end(), block.begin(), block.end());
            blocks_.push_back({now, samples_.size()});
        }
    }

    pa_simple* stream_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<int16_t> samples_;
    std::vector<std::pair<Clock::time_point, size_t>> blocks_; // arrival, samples up to its end
};

std::vector<long> Property(Display* display, Window window, const char* name) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::vector<long> values;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, kPropertyLongs,
                           False, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 32)
        values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
    if (data)
        XFree(data);
    return values;
}

// The window manager's client windows, newest last.
std::vector<Window> Clients(Display* display) {
    std::vector<Window> clients;
    for (long w : Property(display, DefaultRootWindow(display), "_NET_CLIENT_LIST"))
        clients.push_back(Window(w));
    return clients;
}

template <class Probe> auto WaitFor(const char* what, Probe probe) {
    const auto deadline = Clock::now() + kDeadline;
    while (Clock::now() < deadline) {
        if (auto found = probe())
            return found;
        std::this_thread::sleep_for(kLook);
    }
    Fail(std::string("timed out waiting for ") + what);
}

void Activate(Display* display, Window window) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2; // from a pager: the request a user makes
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(display, False);
}

} // namespace

int main(int argc, char** argv) {
    bool greeting = false;
    int releases = 10;
    const char* monitor = "game.monitor";
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--"); ++i) {
        if (!std::strcmp(argv[i], "--greeting"))
            greeting = true;
        else if (!std::strcmp(argv[i], "--releases") && i + 1 < argc)
            releases = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--monitor") && i + 1 < argc)
            monitor = argv[++i];
    }
    if (i + 1 >= argc)
        Fail("usage: sound_probe [--greeting] [--releases N] [--monitor SOURCE] -- PROGRAM "
             "[ARGS...]");
    char** program = argv + i + 1;

    Display* display = XOpenDisplay(nullptr);
    // A window the probe looks at may be gone by the time it asks (the greeting, once answered).
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    int event, error, major, minor;
    if (!display || !XTestQueryExtension(display, &event, &error, &major, &minor))
        Fail("no X screen with the XTest extension");

    Recorder recorder(monitor);
    // The server's first block takes a while; the onsets are counted once blocks come steadily,
    // a fifth of a second of them.
    WaitFor("the monitor's first blocks", [&] { return recorder.Position() > kRate / 5; });

    const pid_t pid = fork();
    if (pid == 0) {
        execvp(program[0], program);
        _exit(kExecFailed);
    }

    if (greeting) {
        const Window box = WaitFor("the first window", [&]() -> std::optional<Window> {
                               const auto clients = Clients(display);
                               if (clients.empty())
                                   return std::nullopt;
                               return clients.back();
                           }).value();
        Activate(display, box);
        std::this_thread::sleep_for(200ms); // the box takes the focus
        const KeyCode enter = XKeysymToKeycode(display, XK_Return);
        XTestFakeKeyEvent(display, enter, True, 0);
        XTestFakeKeyEvent(display, enter, False, 0);
        XSync(display, False);
    }
    const std::vector<long> area = Property(display, DefaultRootWindow(display), "_NET_WORKAREA");
    if (area.size() < 4)
        Fail("the window manager publishes no work area");
    WaitFor("a window over the work area", [&]() -> std::optional<Window> {
        for (Window w : Clients(display)) {
            XWindowAttributes a;
            if (XGetWindowAttributes(display, w, &a) && a.map_state == IsViewable &&
                a.width * 5 >= area[2] * 4 && a.height * 5 >= area[3] * 4) // four fifths
                return w;
        }
        return std::nullopt;
    });
    // Whatever the program prepares after showing its window has long been done when a player
    // first shoots.
    std::this_thread::sleep_for(1500ms);
    XTestFakeMotionEvent(display, DefaultScreen(display), int(area[0] + area[2] - kFromCorner),
                         int(area[1] + area[3] - kFromCorner), 0);
    XSync(display, False);

    int unheard = 0;
    for (int n = 0; n < releases; ++n) {
        XTestFakeButtonEvent(display, 1, True, 0);
        XSync(display, False);
        std::this_thread::sleep_for(kPress);
        const size_t from = recorder.Position();
        const auto released = Clock::now();
        XTestFakeButtonEvent(display, 1, False, 0);
        XSync(display, False);
        std::this_thread::sleep_for(kHeardWithin);
        if (const auto onset = recorder.Onset(from))
            std::printf("onset_ms=%.1f\n",
                        std::chrono::duration<double, std::milli>(*onset - released).count());
        else
            ++unheard;
        std::fflush(stdout);
    }
    std::printf("unheard=%d\n", unheard);

    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    XCloseDisplay(display);
    return 0;
}
