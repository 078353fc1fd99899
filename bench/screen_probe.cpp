// Times a program's start on an X screen by watching the screen itself, from outside the program:
//
//   screen_probe [--dismiss-after MS] [--cpu SECONDS [--maps FILE]] -- PROGRAM [ARGS...]
//
// Starts PROGRAM (in the current folder) and prints, one "name=value" per line:
//   greeting_ms     from starting the process to its box painted at the screen's centre
// with --dismiss-after, MS after the box showed, Enter is pressed (xdotool) and it prints
//   first_paint_ms  from pressing Enter to the first pixels of the main window (its bottom bars)
//   first_frame_ms  from pressing Enter to the first pixels of the playing field's photograph,
//                   left of the box
// with --cpu (after the first frame), it waits one second, then
//   cpu_percent     processor time of the program (all threads) over SECONDS, in % of one core
//   peak_rss_mb     its peak resident memory (VmHWM), in MiB
//   rss_mb          its resident memory at the end (VmRSS), in MiB
// and with --maps, writes to FILE each of the program's mappings with 1 MiB or more resident
// then, largest first: "MiB kind name" (kind anon, file or shared: the buffers it holds).
// Then it ends the program. The probe polls small parts of the screen every millisecond; it takes
// no screenshot of the whole screen.
#include "probe_process.h"

#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <optional>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace probe;

void Run(const std::vector<std::string>& args) {
    int status = 0;
    waitpid(Spawn(args), &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        Fail(args[0] + " " + args[1] + " failed");
}

QImage Grab(QScreen* screen, const QRect& r) {
    return screen->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
}

bool Uniform(const QImage& image) {
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != first)
                return false;
    return true;
}

int Count(const QImage& image, QRgb colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return n;
}

// Polls the region until done(what it shows) holds; returns when, or fails after 20 s.
template <class Done>
Clock::time_point WaitFor(QScreen* screen, const QRect& region, const char* what, Done done) {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    for (;;) {
        const QImage now = Grab(screen, region);
        const auto when = Clock::now();
        if (done(now))
            return when;
        if (when > deadline)
            Fail(std::string("timed out waiting for ") + what);
        if (waitpid(program, nullptr, WNOHANG) == program) {
            program = 0;
            Fail(std::string("the program ended before ") + what);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The processor time of a process, all its threads (those already ended too), in seconds. Read
// from the process's CPU clock, which counts in nanoseconds: utime and stime in /proc/<pid>/stat
// count in clock ticks of 10 ms, and a 20 s reading of half a percent is only ten of them.
double CpuSeconds(pid_t pid) {
    clockid_t clock;
    timespec time{};
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &time) != 0)
        Fail("cannot read the program's processor time");
    return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
}

// A field of /proc/<pid>/status in kB, as MiB.
double StatusMb(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field + ":", 0) == 0)
            return std::stod(line.substr(field.size() + 1)) / 1024.0;
    Fail("no " + field + " for the program");
}

// The mappings of a process with at least 1 MiB resident, from /proc/<pid>/smaps.
void WriteMaps(pid_t pid, const std::string& path) {
    struct Map {
        double mb;
        std::string kind, name;
    };
    std::vector<Map> maps;
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
    std::string name, kind;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first.find('-') != std::string::npos && first.back() != ':') { // a mapping's header
            std::string perms, offset, device, inode;
            words >> perms >> offset >> device >> inode;
            name.clear();
            std::getline(words >> std::ws, name);
            kind = perms.find('s') != std::string::npos ? "shared" : inode != "0" ? "file" : "anon";
            if (name.empty())
                name.push_back('-'); // no name: anonymous memory
        } else if (first == "Rss:") {
            double kb = 0;
            words >> kb;
            if (kb >= 1024)
                maps.push_back({kb / 1024.0, kind, name});
        }
    }
    std::sort(maps.begin(), maps.end(), [](const Map& a, const Map& b) { return a.mb > b.mb; });
    std::ofstream out(path);
    for (const Map& m : maps)
        out << std::fixed << std::setprecision(1) << m.mb << " " << m.kind << " " << m.name << "\n";
}

} // namespace

int main(int argc, char** argv) {
    Name = "screen_probe";
    std::optional<int> dismissAfter;
    std::optional<int> cpuSeconds;
    std::string mapsFile;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (!std::strcmp(argv[i], "--dismiss-after") && i + 1 < argc)
            dismissAfter = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--cpu") && i + 1 < argc)
            cpuSeconds = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--maps") && i + 1 < argc)
            mapsFile = argv[++i];
        else
            Fail(std::string("unknown option ") + argv[i]);
    }
    if (i + 1 >= argc)
        Fail("usage: screen_probe [--dismiss-after MS] [--cpu SECONDS [--maps FILE]] -- PROGRAM "
             "[ARGS...]");
    if (cpuSeconds && !dismissAfter)
        Fail("--cpu needs --dismiss-after");
    const std::vector<std::string> command(argv + i + 1, argv + argc);

    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        Fail("no screen");
    const QRect area = screen->geometry();
    // The middle of the screen, where a box opens: it is on screen once its face (the window
    // colour of the style, which the window manager's frame does not use) fills a good part of
    // a box. And a square of the photograph, left of the box and clear of the bars and of every
    // place a gunslinger appears on the left: painted once it shows something other than before,
    // with texture (a window not painted yet shows one flat colour).
    const QRect boxRegion(area.center().x() - 120, area.center().y() - 80, 240, 160);
    const QRgb face = QGuiApplication::palette().color(QPalette::Window).rgb();
    const QRect fieldRegion(area.x() + 8, area.center().y() + area.height() / 5, 16, 16);
    const QImage fieldBefore = Grab(screen, fieldRegion);
    // And a square of the bottom bars at the left, where no text goes: the window's first paint.
    const QRect barRegion(area.x() + 8, area.y() + area.height() - 20, 16, 8);
    const QImage barBefore = Grab(screen, barRegion);
    if (Count(Grab(screen, boxRegion), face) > 0)
        Fail("the middle of the screen is not clear");

    const auto start = Clock::now();
    program = Spawn(command);
    const auto greeting = WaitFor(screen, boxRegion, "the box",
                                  [&](const QImage& now) { return Count(now, face) >= 4000; });
    std::printf("greeting_ms=%.1f\n", Ms(greeting - start));

    if (dismissAfter) {
        std::this_thread::sleep_until(greeting + std::chrono::milliseconds(*dismissAfter));
        // The box gets the keyboard first (not timed), then Enter is pressed; the time runs from
        // just before xdotool starts, so it includes xdotool's own start.
        Run({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^sagebrand$",
             "windowactivate", "--sync"});
        const auto dismissed = Clock::now();
        Run({"xdotool", "key", "Return"});
        std::optional<Clock::time_point> painted;
        const auto frame =
            WaitFor(screen, fieldRegion, "the playing field", [&](const QImage& now) {
                if (!painted && Grab(screen, barRegion) != barBefore)
                    painted = Clock::now();
                return now != fieldBefore && !Uniform(now);
            });
        std::printf("first_paint_ms=%.1f\n", Ms(painted.value_or(frame) - dismissed));
        std::printf("first_frame_ms=%.1f\n", Ms(frame - dismissed));
    }

    if (cpuSeconds) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double before = CpuSeconds(program);
        std::this_thread::sleep_for(std::chrono::seconds(*cpuSeconds));
        const double used = CpuSeconds(program) - before;
        std::printf("cpu_percent=%.2f\n", 100.0 * used / *cpuSeconds);
        std::printf("peak_rss_mb=%.1f\n", StatusMb(program, "VmHWM"));
        std::printf("rss_mb=%.1f\n", StatusMb(program, "VmRSS"));
        if (!mapsFile.empty())
            WriteMaps(program, mapsFile);
    }
    std::fflush(stdout);

    kill(program, SIGTERM);
    waitpid(program, nullptr, 0);
    return 0;
}
