// A save that waits: on the table's lock held by another process, on a folder whose server has
// stopped answering. Meanwhile the windows' event loop runs (a timer fires), "ADD" starts no
// second save, a save that cannot finish is reported when the system reports it, and closing the
// high-score window ends the game, the table then the old one or the new one, whole.
#include "game_harness.h"
#include "runtime/testing/write_function.h"
#include "ui/off_thread.h"

#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <vector>

namespace faults {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Whether "ADD"'s turn at the file is still on its way.
bool SaveOnItsWay() {
    return !ui::WaitForOffThreadWork(milliseconds(0));
}

// What the event loop did while a save waited.
struct Wait {
    int ticks = 0;         // a 5 ms timer's ticks while waiting() held
    Clock::duration gap{}; // the longest time between two of them
    bool gaveUp = false;   // still waiting after the deadline
};

// Runs the event loop until waiting() no longer holds, ticking a timer and calling onTick with
// each tick's number meanwhile. The deadline is only for a real other process that never answers.
Wait TickWhile(const std::function<bool()>& waiting,
               const std::function<void(int tick)>& onTick = {}) {
    Wait wait;
    QEventLoop loop;
    QTimer timer;
    Clock::time_point last = Clock::now();
    const Clock::time_point giveUp = last + std::chrono::seconds(30);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        wait.gap = std::max(wait.gap, now - last);
        last = now;
        if (!waiting())
            return loop.quit();
        if (now > giveUp) {
            wait.gaveUp = true;
            return loop.quit();
        }
        ++wait.ticks;
        if (onTick)
            onTick(wait.ticks);
    });
    timer.start(5);
    loop.exec();
    return wait;
}

void PrintFigures(const char* what, const Wait& wait) {
    std::printf("[ figures  ] %s: %d ticks, longest gap between two %lld ms\n", what, wait.ticks,
                (long long)std::chrono::duration_cast<milliseconds>(wait.gap).count());
}

// Another process holding the table's lock from its construction until LetGo.
class LockHolder {
public:
    LockHolder() {
        int held[2], letGo[2];
        if (::pipe2(held, O_CLOEXEC) != 0 || ::pipe2(letGo, O_CLOEXEC) != 0)
            return;
        std::fflush(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(held[0]);
            ::close(letGo[1]);
            const int fd = ::open(scorefile::kFileName, O_RDONLY);
            char c = 'L';
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(held[1], &c, 1) != 1)
                ::_exit(1);
            while (::read(letGo[0], &c, 1) < 0 && errno == EINTR) {
            } // until the other end is closed
            ::_exit(0);
        }
        ::close(held[1]);
        ::close(letGo[0]);
        letGo_ = letGo[1];
        char c;
        holding_ = pid_ > 0 && ::read(held[0], &c, 1) == 1;
        ::close(held[0]);
    }
    ~LockHolder() { LetGo(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool Holding() const { return holding_; }
    void LetGo() {
        if (letGo_ >= 0)
            ::close(std::exchange(letGo_, -1));
        if (pid_ > 0)
            ::waitpid(std::exchange(pid_, -1), nullptr, 0);
    }

private:
    pid_t pid_ = -1;
    int letGo_ = -1;
    bool holding_ = false;
};

struct LockCase {
    const char* what;
    bool letGoDuringTheWait;
    std::vector<std::string> newBoxes;
    const std::string* bytes; // the file after the press
};

void PrintTo(const LockCase& c, std::ostream* out) {
    *out << c.what;
}

class LockHeld : public GameHarness, public ::testing::WithParamInterface<LockCase> {};

TEST_P(LockHeld, TheWindowsAnswerWhileTheSaveWaitsAndOnePressIsOneSave) {
    const LockCase& c = GetParam();
    WriteScoreFile(kOldBytes);
    Start();
    PlayToTheEnd(100);
    const std::vector<std::string> before = BoxLog();
    LockHolder holder;
    ASSERT_TRUE(holder.Holding());

    Form2->Edit1->SetText("Nov\xE1k");
    Form2->Button1->Click();
    EXPECT_FALSE(EntryUsable()) << "the name box and ADD are not disabled while the save waits";
    const Wait wait = TickWhile(SaveOnItsWay, [&](int tick) {
        if (tick != 1)
            return;
        // The player presses again, and the handler is even called again: no second save.
        Form2->Button1->Click();
        Form2->Button1Click(Form2->Button1);
        if (c.letGoDuringTheWait)
            holder.LetGo();
    });
    ui::testing::FinishOffThreadWork();
    PrintFigures(c.what, wait);

    EXPECT_FALSE(wait.gaveUp);
    EXPECT_GE(wait.ticks, 1) << "the event loop did not run while the save waited";
    std::vector<std::string> expected = before;
    expected.insert(expected.end(), c.newBoxes.begin(), c.newBoxes.end());
    EXPECT_EQ(BoxLog(), expected);
    EXPECT_EQ(ScoreFileBytes(), *c.bytes);
    EXPECT_EQ(Listing(), std::vector<std::string>{"skore.dat"});
    if (c.bytes == &kNewBytes) {
        EXPECT_FALSE(EntryUsable());
        return;
    }
    // The holder went on after all: the next press saves the player, once.
    EXPECT_TRUE(EntryUsable());
    holder.LetGo();
    Add("Nov\xE1k");
    EXPECT_EQ(BoxLog(), expected);
    EXPECT_EQ(ScoreFileBytes(), kNewBytes);
    EXPECT_FALSE(EntryUsable());
}

INSTANTIATE_TEST_SUITE_P(
    Holders, LockHeld,
    ::testing::Values(LockCase{"LetsGoDuringTheWait", true, {}, &kNewBytes},
                      LockCase{"KeepsItPastTheWait", false, {"error: I/O error 32."}, &kOldBytes}),
    [](const auto& info) { return std::string(info.param.what); });

// The folder's server stops answering at one step of the save, and answers again only when told:
// then the step goes on, or fails with the error the system then gives.
enum class Step { Opening, Writing };

class StoppedServer {
public:
    explicit StoppedServer(Step step) : step_(step) {
        if (step == Step::Writing)
            runtime::testing::SetWriteFunction(
                [this](int fd, const void* data, size_t size) -> ssize_t {
                    if (const int err = Stop()) {
                        errno = err;
                        return -1;
                    }
                    return ::write(fd, data, size);
                });
        else
            runtime::testing::SetSaveOpeningFunction([this] { Stop(); });
    }
    // Once the save that stopped has been let go and is over, the real disk is back.
    ~StoppedServer() {
        Answer(EIO);
        ui::WaitForOffThreadWork();
        runtime::testing::SetWriteFunction({});
        runtime::testing::SetSaveOpeningFunction({});
    }
    StoppedServer(const StoppedServer&) = delete;
    StoppedServer& operator=(const StoppedServer&) = delete;

    bool Stopped() {
        std::lock_guard lock(mutex_);
        return stopped_;
    }
    // The stopped step goes on (0), or fails with err; the steps after it go on.
    void Answer(int err) {
        std::lock_guard lock(mutex_);
        if (answered_)
            return;
        answered_ = true;
        err_ = err;
        changed_.notify_all();
    }

private:
    // Waits at the first call until answered; its error then, 0 for the calls after it.
    int Stop() {
        std::unique_lock lock(mutex_);
        if (stopped_)
            return 0;
        stopped_ = true;
        changed_.wait(lock, [this] { return answered_; });
        return step_ == Step::Writing ? err_ : 0;
    }

    Step step_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopped_ = false, answered_ = false;
    int err_ = 0;
};

struct LostServer {
    const char* what;
    int err;
    std::string box;
};

void PrintTo(const LostServer& c, std::ostream* out) {
    *out << c.what;
}

class ServerStops : public GameHarness, public ::testing::WithParamInterface<LostServer> {};

// The errors a player meets on a network folder whose server went away while the save waited:
// shown once the system gives them, the table kept; the next press saves the player once.
TEST_P(ServerStops, TheWindowsAnswerUntilTheSystemReportsTheLostServer) {
    const LostServer& c = GetParam();
    WriteScoreFile(kOldBytes);
    Start();
    PlayToTheEnd(100);
    const std::vector<std::string> before = BoxLog();
    {
        StoppedServer server(Step::Writing);
        Form2->Edit1->SetText("Nov\xE1k");
        Form2->Button1->Click();
        const Wait reaching = TickWhile([&] { return !server.Stopped(); });
        ASSERT_FALSE(reaching.gaveUp);
        const Wait wait = TickWhile(SaveOnItsWay, [&](int tick) {
            if (tick == 1)
                Form2->Button1Click(Form2->Button1); // no second save
            if (tick == 3)
                server.Answer(c.err);
        });
        ui::testing::FinishOffThreadWork();
        PrintFigures(c.what, wait);
        EXPECT_GE(wait.ticks, 3);
    }
    std::vector<std::string> expected = before;
    expected.push_back("error: " + c.box);
    EXPECT_EQ(BoxLog(), expected);
    EXPECT_EQ(ScoreFileBytes(), kOldBytes);
    EXPECT_EQ(Listing(), std::vector<std::string>{"skore.dat"});
    EXPECT_TRUE(EntryUsable());

    Add("Nov\xE1k");
    EXPECT_EQ(BoxLog(), expected);
    EXPECT_EQ(ScoreFileBytes(), kNewBytes);
    EXPECT_FALSE(EntryUsable());
}

INSTANTIATE_TEST_SUITE_P(Errors, ServerStops,
                         ::testing::Values(LostServer{"Sshfs", ENOTCONN, "I/O error 107."},
                                           LostServer{"NfsSoft", EIO, "I/O error 1117."},
                                           LostServer{"NfsSoftTimedOut", ETIMEDOUT,
                                                      "I/O error 110."}),
                         [](const auto& info) { return std::string(info.param.what); });

struct Closing {
    const char* what;
    Step step;
    bool answersAfterTheClose;
    const std::string* bytes; // the file once the program has ended
};

void PrintTo(const Closing& c, std::ostream* out) {
    *out << c.what;
}

class ClosedWhileTheSaveWaits : public FaultTest, public ::testing::WithParamInterface<Closing> {};

// The player closes the high-score window while the server holds the save: the program ends, as
// the program's entry ends it, whether or not the server answers again, and nothing waits for the
// save that cannot go on. The table is then the old one or the new one, whole.
TEST_P(ClosedWhileTheSaveWaits, TheProgramEndsWithTheTableWhole) {
    const Closing& c = GetParam();
    WriteBytes(scorefile::kFileName, kOldBytes);
    const ChildResult child = RunInChild([&c](int out) {
        ::alarm(30); // a program that does not end fails the test rather than stall it
        std::string report;
        {
            support::WholeGame game;
            game.SetDraws([](int32_t) { return 0; });
            game.Start();
            game.PlayToTheEnd(100);
            // Never let go when the server does not answer: the save stays stopped to the end.
            auto* server = new StoppedServer(c.step);
            Form2->Edit1->SetText("Nov\xE1k");
            Form2->Button1->Click();
            int ticksStopped = 0;
            QTimer timer;
            QObject::connect(&timer, &QTimer::timeout, [&] {
                if (!server->Stopped() || ++ticksStopped != 3)
                    return;
                ui::testing::SendCloseKey(*Form2);
                if (c.answersAfterTheClose)
                    server->Answer(0);
            });
            timer.start(5);
            game.App().Run();
            report += "ticks " + std::to_string(std::min(ticksStopped, 3)) + "\n";
            report += "boxes " + std::to_string(game.Boxes().size()) + "\n";
            if (c.answersAfterTheClose)
                delete server;
        }
        report += ReadBytes(scorefile::kFileName) + "\n";
        for (const std::string& name : Listing())
            report += name + "\n";
        WriteAll(out, report);
        std::exit(0); // as the program's entry ends: every static and Qt's go, the save maybe not
    });
    ASSERT_TRUE(child.exited) << "the program was ended by signal " << child.status;
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.output, "ticks 3\nboxes 2\n" + *c.bytes + "\nskore.dat\n");
    EXPECT_EQ(ReadBytes(scorefile::kFileName), *c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ClosedWhileTheSaveWaits,
    ::testing::Values(Closing{"AtTheOpeningNeverAnswering", Step::Opening, false, &kOldBytes},
                      Closing{"AtTheOpeningAnsweringAfterTheClose", Step::Opening, true,
                              &kNewBytes},
                      Closing{"AtTheWriteNeverAnswering", Step::Writing, false, &kOldBytes},
                      Closing{"AtTheWriteAnsweringAfterTheClose", Step::Writing, true, &kNewBytes}),
    [](const auto& info) { return std::string(info.param.what); });

} // namespace
} // namespace faults
