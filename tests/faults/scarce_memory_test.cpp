// Memory and threads the game cannot have: a photograph whose pixels cannot be had when it is
// decoded or stretched for the field's paint, a picture thread that cannot start, an error box
// that cannot be made, a thread of Qt's own that cannot start. The game never aborts nor waits
// for ever: the error box says what failed and the game goes on, or, where the box cannot be
// shown or the failure comes back with the next paint, one line on the standard error ends the
// game with status 1. skore.dat keeps its old table unless the player's "ADD" saved the new one.
#include "game_harness.h"

#include <QGuiApplication>
#include <QScreen>
#include <QThread>

#include <cstdio>
#include <new>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace faults {
namespace {

using ui::testing::MemoryFault;

constexpr uint32_t kWhite = 0xFFFFFFFF; // the field's own colour, where no picture is drawn

struct Scarcity {
    std::string what;
    bool threads;       // picture threads start
    bool memory;        // picture memory runs short at all
    MemoryFault fault;  // how
    int failing;        // buffers that fail once the game is up (negative: every one)
    std::string output; // the boxes seen, what the game did, and its last line on stderr
    int status;         // how the game ended
    std::string table;  // skore.dat afterwards
    // Failures outside every game handler, in the layer's own handling of an event: queued calls
    // that run out of memory before the first paints.
    int escaping = 0;
};

void PrintTo(const Scarcity& c, std::ostream* out) {
    *out << c.what;
}

// The lines of the child's output that are the game's own, Qt's warnings left out.
std::string GameLines(const std::string& output) {
    std::string lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        for (const char* start :
             {"box: ", "photograph drawn", "played", "went on", "faults_memory_tests: "})
            if (line.rfind(start, 0) == 0) {
                lines += line + "\n";
                break;
            }
    return lines;
}

// Every draw 0; the game's error boxes and the child's standard error told to the parent.
void Watch(support::WholeGame& game, int out) {
    ::dup2(out, STDERR_FILENO);
    game.SetDraws([](int32_t) { return 0; });
    game.SetOnBox([out](const support::SeenBox& box) {
        if (box.Kind == ui::testing::BoxKind::Error)
            WriteAll(out, "box: " + box.Text + "\n");
    });
}

const std::string kJpegBox = "box: JPEG: Insufficient memory for the picture.\n";
const std::string kPlayed = "photograph drawn\nplayed\n";

class ScarceMemory : public GameHarness, public ::testing::WithParamInterface<Scarcity> {};

// The game's first paints under the scarcity, then, if it is still running, a whole game and
// "ADD".
TEST_P(ScarceMemory, IsSaidAndNeverAborts) {
    const Scarcity& c = GetParam();
    WriteScoreFile(kOldBytes);
    const ChildResult child = RunInChild([&](int out) {
        support::WholeGame game;
        Watch(game, out);
        ui::testing::FailPictureThreads(!c.threads);
        game.Start();
        // The worker's copy at the start is for the work area, not for this field: the field's
        // first paint makes its own, and the memory runs short only for that.
        ui::testing::FinishPictureWork();
        if (c.memory)
            ui::testing::FailPictureMemory(c.fault, 0, c.failing);
        for (int i = 0; i < c.escaping; ++i)
            ui::testing::RunSoon([] { throw std::bad_alloc(); });
        for (int paint = 0; paint < 3; ++paint) {
            ui::testing::Grab(*Form1);
            ui::testing::ProcessEvents();
        }
        if (ui::testing::Grab(*Form1).At(kPhotoX, kPhotoY) != kWhite)
            WriteAll(out, "photograph drawn\n");
        game.PlayToTheEnd(100);
        game.Add("Nov\xE1k");
        WriteAll(out, "played\n");
    });
    EXPECT_TRUE(child.exited) << "ended by signal " << child.status;
    EXPECT_EQ(child.status, c.status);
    EXPECT_EQ(GameLines(child.output), c.output);
    EXPECT_EQ(ReadBytes(scorefile::kFileName), c.table);
    EXPECT_EQ(Listing(), std::vector<std::string>{scorefile::kFileName});
}

const std::string kOutOfMemoryLine = "faults_memory_tests: Out of memory.\n";

INSTANTIATE_TEST_SUITE_P(
    Pictures, ScarceMemory,
    ::testing::Values(
        // The copy for the field's size is made in its first paint: a buffer withheld there is
        // the decoder's error, a throwing allocation "Out of memory".
        Scarcity{"PaintWithheldOnce", true, true, MemoryFault::Withheld, 1, kJpegBox + kPlayed, 0,
                 kNewBytes},
        Scarcity{"PaintThrowsOnce", true, true, MemoryFault::Thrown, 1,
                 "box: Out of memory.\n" + kPlayed, 0, kNewBytes},
        // Every paint fails: said once in the box, and the game ends with the next.
        Scarcity{"EveryPaintThrows", true, true, MemoryFault::Thrown, -1,
                 "box: Out of memory.\n" + kOutOfMemoryLine, 1, kOldBytes},
        Scarcity{"EveryPaintWithheld", true, true, MemoryFault::Withheld, -1,
                 kJpegBox + "faults_memory_tests: JPEG: Insufficient memory for the picture.\n", 1,
                 kOldBytes},
        // No picture thread: the copies are made on the windows' thread, the game is the same.
        Scarcity{"NoThread", false, false, MemoryFault::Withheld, 0, kPlayed, 0, kNewBytes},
        Scarcity{"NoThreadAndEveryPaintThrows", false, true, MemoryFault::Thrown, -1,
                 "box: Out of memory.\n" + kOutOfMemoryLine, 1, kOldBytes},
        // Said in the box once the event is over, and the game goes on; a second before that
        // box is up would only come back at once, and ends the game.
        Scarcity{"AnEventThrows", true, false, MemoryFault::Thrown, 0,
                 "box: Out of memory.\n" + kPlayed, 0, kNewBytes, 1},
        Scarcity{"TwoEventsThrowBeforeTheBox", true, false, MemoryFault::Thrown, 0,
                 kOutOfMemoryLine, 1, kOldBytes, 2}),
    [](const ::testing::TestParamInfo<Scarcity>& info) { return info.param.what; });

// The worker's decode at the start fails: the field's first paint, which takes the worker's
// copy, says so in the box, and the next paint makes its own copy.
TEST_F(ScarceMemory, AWorkersDecodeThatFailsIsSaidAtThePaint) {
    WriteScoreFile(kOldBytes);
    const ChildResult child = RunInChild([&](int out) {
        support::WholeGame game;
        Watch(game, out);
        ui::testing::FailPictureMemory(MemoryFault::Withheld, 0, 1);
        game.Start();
        ui::testing::FinishPictureWork();
        const QSize area = QGuiApplication::primaryScreen()->availableSize();
        ui::testing::SetClientSize(*Form1, area.width(), area.height());
        for (int paint = 0; paint < 3; ++paint) {
            ui::testing::Grab(*Form1);
            ui::testing::ProcessEvents();
        }
        if (ui::testing::Grab(*Form1).At(area.width() - 80, 100) != kWhite)
            WriteAll(out, "photograph drawn\n");
    });
    EXPECT_TRUE(child.exited && child.status == 0) << child.status;
    EXPECT_EQ(GameLines(child.output), kJpegBox + "photograph drawn\n");
    EXPECT_EQ(ReadBytes(scorefile::kFileName), kOldBytes);
}

// A handler whose allocation fails shows "Out of memory." and the game goes on; an error box
// that cannot itself be made ends the game with one line.
TEST_F(ScarceMemory, AHandlerThatRunsOutOfMemory) {
    WriteScoreFile(kOldBytes);
    for (const bool boxFails : {false, true}) {
        const ChildResult child = RunInChild([&](int out) {
            ::dup2(out, STDERR_FILENO);
            support::WholeGame game;
            int draws = 0;
            game.SetDraws([&](int32_t) -> int32_t {
                if (++draws == 1)
                    throw std::bad_alloc();
                return 0;
            });
            game.SetOnBox([out, boxFails](const support::SeenBox& box) {
                if (box.Kind != ui::testing::BoxKind::Error)
                    return;
                if (boxFails)
                    throw std::bad_alloc();
                WriteAll(out, "box: " + box.Text + "\n");
            });
            game.Start();
            for (int i = 0; i < 30; ++i)
                Form1->Timer2->Fire();
            game.PlayToTheEnd(100);
            game.Add("Nov\xE1k");
            WriteAll(out, "played\n");
        });
        SCOPED_TRACE(boxFails ? "the box fails too" : "the box is shown");
        EXPECT_TRUE(child.exited) << "ended by signal " << child.status;
        EXPECT_EQ(child.status, boxFails ? 1 : 0);
        EXPECT_EQ(GameLines(child.output),
                  boxFails ? kOutOfMemoryLine : "box: Out of memory.\nplayed\n");
        EXPECT_EQ(ReadBytes(scorefile::kFileName), boxFails ? kOldBytes : kNewBytes);
        WriteScoreFile(kOldBytes);
    }
}

// A thread of Qt's own that cannot start (here: a stack larger than the address space left) would
// be waited for for ever: the game ends with one line instead, its table untouched.
TEST_F(ScarceMemory, AQtThreadThatCannotStartEndsTheGame) {
    WriteScoreFile(kOldBytes);
    const ChildResult child = RunInChild([&](int out) {
        ::dup2(out, STDERR_FILENO);
        support::WholeGame game;
        game.SetDraws([](int32_t) { return 0; });
        game.Start();
        QThread* thread = QThread::create([] {});
        thread->setStackSize(64u << 20);
        // Room for everything but that stack.
        long pages = 0;
        if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        const rlim_t room = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (16u << 20);
        const rlimit limit{room, room};
        if (pages == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0)
            ::_exit(3);
        thread->start();
        WriteAll(out, "went on\n");
    });
    EXPECT_TRUE(child.exited) << "ended by signal " << child.status;
    EXPECT_EQ(child.status, 1);
    // Qt's own warning comes first; the game's line is the last.
    EXPECT_EQ(GameLines(child.output), "faults_memory_tests: Out of system resources.\n")
        << child.output;
    EXPECT_EQ(ReadBytes(scorefile::kFileName), kOldBytes);
}

} // namespace
} // namespace faults
