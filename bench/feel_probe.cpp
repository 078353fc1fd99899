// Times what a player feels, from outside the program (screen_watch.h: XTEST in, DAMAGE out).
// Window states are polled from the X server every millisecond.
//
//   feel_probe greeting [--name NAME] -- PROGRAM [ARGS...]
//       mapped_ms   from starting the process to its first window (named NAME, default
//                   "sagebrand") being mapped on screen
//   feel_probe shots --target X,Y,SIZE [--hits N] [--name NAME] -- PROGRAM [ARGS...]
//       mapped_ms   as above; then Enter dismisses the box and, once the field is painted:
//       hit_ms      from a button release over the gunslinger that starts at X,Y (SIZE pixels
//                   square, stepping 10 px right every 100 ms) to its rectangle repainted for
//                   the last time before it stands still (it is gone); with --hits N (up to
//                   4), N hits in all, each after the first on the next gunslinger of that
//                   size to step
//       hit_missed  a hit whose release reached the program after the gunslinger had stepped
//                   away, or fell on another gunslinger standing over it: no time; the next
//                   gunslinger is tried instead
//       hit_again   a hit timed after which another gunslinger was shown in its row within the
//                   wait (its repaint is not the hit's)
//       miss_ms     four times, each followed by a reload: from a release over the photograph
//                   where no gunslinger ever goes to the magazine line repainted
//       reload_ms   four times, each after a miss: from a release over the magazine line to its
//                   repainting
//       late_whole  how many times, more than 50 ms after the field's first frame and until
//                   the hit is timed, half the screen or more was drawn again (the photograph
//                   coming after the field)
//   feel_probe clock [--name NAME] [--for SECONDS] -- PROGRAM [ARGS...]
//       step_ms     every interval between two steps of the gunslingers on screen (a step seen
//                   alone after a pause with none on screen is not an interval)
//       gaps        how many pauses were left out so
//       game_s      from pressing Enter on the greeting to the score box being mapped; with
//                   --for, the steps are watched that long instead (a program without a score
//                   box, such as the floor) and there is no game_s
//
// Positions are screen pixels; the program's main window covers the screen (openbox, no panel).
// Each release comes just after a step has been seen, so that the next step is far off and the
// repaint that follows is the release's.
//
// How a hit is timed. A hit goes unmeasured (hit_missed) when its release reaches the program
// after the gunslinger has stepped away, or falls on another gunslinger standing over it; the
// bench leaves those out, and its starts keep a row at 100 hits or more when a fifth go so. A
// gunslinger shown again in the hit one's row, within the quarter second the probe waits for the
// row to stand still, is another one's repaint: it comes at a later tick, half a tick or more
// after the answer, and repaints its own place only, where a step repaints the old place too. So
// the hit is timed at the answer's last repaint, and such hits are counted (hit_again). Releases
// come only right after a step: a repaint of a gunslinger's own place alone may be one whose time
// is up, and a release there falls on the photograph while the one shown in its place at the next
// tick would be timed as the hit, a tick late.
#include "screen_watch.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using namespace probe;
using std::chrono::milliseconds;

// One hit on a gunslinger of the target's size: in the target's row when `row` is given, else
// in any (the floor's other pictures, or the game's gunslinger shown again elsewhere). Waits for
// one to step, releases over its middle at once, and prints the time to its rectangle repainted
// for the last time before it stands still (it is gone). False when there was no gunslinger to
// hit, or the release missed it.
bool HitOne(Watch& screen, const Box& target, std::optional<int> row, bool first) {
    const int steps = 10; // pixels a gunslinger steps to the right every tick
    // A step repaints its old and new places as one rectangle, its right edge where the
    // gunslinger now ends. Right after it the gunslinger stands still for a tick: it is pressed
    // and released in its middle. A repaint of a gunslinger's own place alone tells nothing:
    // one shown and one whose time is up look the same, and a release where one has gone falls
    // on the photograph, while the gunslinger shown there at the next tick would be timed as
    // the hit, a tick late.
    const auto comes = [&](const Drawn& d) {
        return d.box.h == target.h && d.box.w == target.w + steps && (!row || d.box.y == *row);
    };
    std::optional<Drawn> step;
    for (const auto until = Clock::now() + milliseconds(first ? 1000 : 3000); !step;) {
        screen.CheckRunning("a gunslinger");
        const auto left = until - Clock::now();
        if (left <= Clock::duration::zero()) {
            if (first)
                Fail("no step of the gunslinger");
            return false;
        }
        const auto d = screen.Next(std::min<Clock::duration>(left, milliseconds(50)));
        if (d && comes(*d))
            step = d;
    }
    const int y = step->box.y, left = step->box.x + step->box.w - target.w;
    screen.MoveTo(left + target.w / 2, y + target.h / 2);
    screen.Button(true);
    const auto released = screen.Button(false);
    if (Ms(released - step->when) > 30) {
        if (first)
            Fail("the release came too long after the step to be sure of the gunslinger's place");
        return false;
    }
    // The gunslinger's own repaints: its row and height (the others have other rows or sizes),
    // where it stood or further on; the game shows a gunslinger hit again further left.
    const auto its = [&](const Drawn& d) {
        return d.box.y == y && d.box.h == target.h && d.box.x >= left;
    };
    // A gunslinger on screen steps every tick; one that was hit stands no more. Its last repaint
    // before it has been still for a while is the hit's (on a busy machine a step may come
    // first, or in the same repaint).
    // It keeps stepping when the release missed it after all (the program answered so late
    // that it had walked away, or another gunslinger stood over it and took the shot), and is
    // gone only once its time is up: more repaints than a step and the hit, and that hit has no
    // time, and says so.
    // A gunslinger shown again in the same row within the wait is another one: it comes at a
    // later tick, long after the answer's repaints, which follow one another at once, and it
    // repaints its own place only, where a step repaints the old place too. From then on the
    // row's repaints are the new one's; the hit is timed at the answer's last, and counted as
    // one followed by another gunslinger (hit_again).
    std::optional<Drawn> hit;
    int repaints = 0;
    bool shownAgain = false;
    const auto quiet = milliseconds(250);
    const auto sameAnswer = milliseconds(50); // half a tick
    for (const auto until = Clock::now() + milliseconds(1000);;) {
        const auto d = screen.Next(milliseconds(10));
        if (d && its(*d)) {
            if (hit && !shownAgain && d->when - hit->when > sameAnswer && d->box.w == target.w)
                shownAgain = true;
            if (!shownAgain) {
                hit = *d;
                ++repaints;
            }
        } else if (hit && Clock::now() - hit->when > quiet) {
            break;
        }
        if (Clock::now() > until) {
            if (!hit && first)
                Fail("the gunslinger was never repainted after the release");
            if (!hit)
                return false; // what looked like a step was part of another repaint
            hit.reset();
            break;
        }
    }
    if (!hit || repaints > 2) {
        std::printf("hit_missed=1\n");
        return false;
    }
    if (shownAgain)
        std::printf("hit_again=1\n");
    std::printf("hit_ms=%.2f\n", Ms(hit->when - released));
    return true;
}

void Shots(Watch& screen, Box target, int hits) {
    const int bar = 29; // the magazine line's height, at the bottom
    const Box magazine{0, screen.Height() - bar, screen.Width(), bar};
    // Each try takes a shot of the five, and the misses below want one left: the magazine is
    // reloaded (untimed) before a try that would leave none. A try can find no gunslinger after
    // all (a repaint where two overlap is cut into rectangles, one of which may look like a
    // gunslinger's), so there are more tries than hits asked for.
    int shots = 5;
    for (int tries = 0, timed = 0; timed < hits && tries < 3 * hits; ++tries) {
        if (shots < 2) {
            screen.MoveTo(20, screen.Height() - bar / 2);
            screen.Drain(milliseconds(20));
            screen.Button(true);
            screen.Button(false);
            screen.WaitFor(magazine, milliseconds(1000), "the magazine line reloaded");
            shots = 5;
        }
        --shots;
        timed +=
            HitOne(screen, target, tries == 0 ? std::optional(target.y) : std::nullopt, tries == 0);
    }
    // The field's first frame may come as two rectangles a few milliseconds apart (the window
    // mapped, then painted); what comes well after it is drawn again.
    const auto& large = screen.LargeRepaints();
    const auto late = std::count_if(large.begin(), large.end(), [&](Clock::time_point t) {
        return t - large.front() > milliseconds(50);
    });
    std::printf("late_whole=%d\n", int(late));

    // Misses where no gunslinger ever goes (right of every path, below the highest ones), each
    // followed by a reload, a release over the magazine line: as many reloads as misses, so that
    // a reload's p99 is not simply the slowest of one a start. Each changes what the magazine
    // line reads, so each repaints it.
    const int missX = screen.Width() * 5 / 6, missY = screen.Height() * 3 / 4;
    const auto release = [&](int x, int y, const char* name, const char* what) {
        screen.MoveTo(x, y);
        screen.Drain(milliseconds(20));
        screen.Button(true);
        const auto sent = screen.Button(false);
        const Drawn drawn = screen.WaitFor(magazine, milliseconds(1000), what);
        std::printf("%s=%.2f\n", name, Ms(drawn.when - sent));
    };
    for (int round = 0; round < 4; ++round) {
        release(missX, missY, "miss_ms", "the magazine line");
        release(20, screen.Height() - bar / 2, "reload_ms", "the reloaded magazine line");
    }
}

void Clocks(Watch& screen, Clock::time_point dismissed, std::optional<int> forSeconds) {
    const int topBar = 29, bottomBars = 53;
    const Box photo{0, topBar, screen.Width(), screen.Height() - topBar - bottomBars};
    const int tick = 100, limit = 220; // a step repaints a gunslinger's old and new places
    std::optional<Clock::time_point> last;
    int gaps = 0;
    const auto scoreBox = [&](const Box& b) { return b.w < 800 && b.h < 400; };
    for (;;) {
        // The windows are asked after with --for too, so that both kinds of run load the X
        // server alike.
        const bool boxMapped = screen.Mapped(scoreBox).has_value();
        if (forSeconds && Clock::now() - dismissed > std::chrono::seconds(*forSeconds))
            break;
        if (!forSeconds && boxMapped) {
            std::printf("game_s=%.3f\n", Ms(Clock::now() - dismissed) / 1000.0);
            break;
        }
        screen.CheckRunning("the score box");
        if (Clock::now() - dismissed > std::chrono::seconds(75))
            Fail("no score box 75 s after the greeting");
        // The drawing of one millisecond, then the windows are looked at again.
        const auto until = Clock::now() + milliseconds(1);
        while (auto d = screen.Next(until - Clock::now())) {
            const Box& b = d->box;
            if (!b.Meets(photo) || b.w > limit || b.h > limit)
                continue;
            if (last && Ms(d->when - *last) < tick / 2.0)
                continue; // the same step's other rectangles
            if (last) {
                const double interval = Ms(d->when - *last);
                if (interval < tick * 1.5)
                    std::printf("step_ms=%.2f\n", interval);
                else
                    ++gaps;
            }
            last = d->when;
        }
    }
    std::printf("gaps=%d\n", gaps);
}

} // namespace

int main(int argc, char** argv) {
    Name = "feel_probe";
    if (argc < 2)
        Fail("usage: feel_probe greeting|shots|clock [options] -- PROGRAM [ARGS...]");
    const std::string mode = argv[1];
    std::string name = "sagebrand";
    std::optional<Box> target;
    std::optional<int> forSeconds;
    int hits = 1;
    int i = 2;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (!std::strcmp(argv[i], "--name") && i + 1 < argc) {
            name = argv[++i];
        } else if (!std::strcmp(argv[i], "--target") && i + 1 < argc) {
            Box b{};
            if (std::sscanf(argv[++i], "%d,%d,%d", &b.x, &b.y, &b.w) != 3)
                Fail("--target takes X,Y,SIZE");
            b.h = b.w;
            target = b;
        } else if (!std::strcmp(argv[i], "--hits") && i + 1 < argc) {
            hits = std::atoi(argv[++i]);
            if (hits < 1 || hits > 4)
                Fail("--hits takes 1 to 4");
        } else if (!std::strcmp(argv[i], "--for") && i + 1 < argc) {
            forSeconds = std::atoi(argv[++i]);
            if (*forSeconds <= 0)
                Fail("--for takes a number of seconds");
        } else {
            Fail(std::string("unknown option ") + argv[i]);
        }
    }
    if (i + 1 >= argc)
        Fail("no program given after --");
    if (mode != "greeting" && mode != "shots" && mode != "clock")
        Fail("unknown mode " + mode);
    if (mode == "shots" && !target)
        Fail("shots needs --target");
    const std::vector<std::string> command(argv + i + 1, argv + argc);

    Watch screen(name);
    const auto start = Clock::now();
    program = Spawn(command);
    const auto mapped = screen.PollMapped("the box", std::chrono::seconds(20));
    std::printf("mapped_ms=%.1f\n", Ms(mapped - start));
    if (mode != "greeting") {
        const auto dismissed = DismissGreeting(screen, name);
        WaitForField(screen); // and the greeting gone
        if (mode == "shots")
            Shots(screen, *target, hits);
        else
            Clocks(screen, dismissed, forSeconds);
    }
    std::fflush(stdout);
    kill(program, SIGTERM);
    waitpid(program, nullptr, 0);
    return 0;
}
