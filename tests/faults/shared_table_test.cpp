// Two games of one player saving one table: "ADD" takes its turn at the file for its whole
// read, change and write, so neither entry is lost, whatever the order and the timing.
#include "fault_harness.h"

#include <chrono>
#include <sys/file.h>

namespace faults {
namespace {

using Clock = std::chrono::steady_clock;

// "ADD" of one game, as the high-score window does it, without the window.
SaveOutcome AddToTheFile(const scorefile::Entry& player) {
    runtime::TextFile f;
    try {
        scorefile::LockedTable locked(f);
        scorefile::Table table = locked.Entries();
        if (!scorefile::Enter(table, player))
            return {-1, "not entered"};
        locked.Write(table);
    } catch (const runtime::EInOutError& e) {
        return {e.ErrorCode, e.what()};
    }
    return {};
}

// A game started now: it waits for the word, then `delay` of busy time, then presses "ADD".
struct Game {
    pid_t pid = -1;
    int go = -1;
};

Game StartGame(const scorefile::Entry& player, std::chrono::microseconds delay) {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    std::fflush(nullptr);
    Game game;
    game.pid = ::fork();
    if (game.pid == 0) {
        ::close(fds[1]);
        char word;
        if (::read(fds[0], &word, 1) != 1)
            ::_exit(3);
        const Clock::time_point until = Clock::now() + delay;
        while (Clock::now() < until) {
        }
        ::_exit(AddToTheFile(player) == SaveOutcome{} ? 0 : 2);
    }
    ::close(fds[0]);
    game.go = fds[1];
    return game;
}

int Finish(const Game& game) {
    int status = 0;
    ::waitpid(game.pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

using SharedTable = FaultTest;

TEST_F(SharedTable, TwoGamesSavingAtOnceEachKeepTheOthersEntry) {
    const std::string both = "Eva,300\r\nIvo,250\r\nA,100\r\nB,95\r\nJana,90\r\n";
    constexpr int kRuns = 200;
    int lost = 0;
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        WriteBytes(scorefile::kFileName, kOldBytes);
        // Who starts first alternates; the other follows 0 to 3.6 ms later, in 0.4 ms steps (a
        // save takes about 2 ms), so the saves meet at every point of each other.
        const auto lag = std::chrono::microseconds(400 * (run / 2 % 10));
        const bool aFirst = run % 2 == 0;
        const Game a = StartGame({"A", "100"}, aFirst ? std::chrono::microseconds(0) : lag);
        const Game b = StartGame({"B", "95"}, aFirst ? lag : std::chrono::microseconds(0));
        WriteAll(a.go, "g");
        WriteAll(b.go, "g");
        ::close(a.go);
        ::close(b.go);
        EXPECT_EQ(Finish(a), 0);
        EXPECT_EQ(Finish(b), 0);
        const std::string bytes = ReadBytes(scorefile::kFileName);
        lost += bytes != both;
        EXPECT_EQ(bytes, both);
        EXPECT_EQ(Listing(), std::vector<std::string>{scorefile::kFileName});
    }
    std::printf("[ figures  ] %d runs of two games saving at once, %d lost an entry\n", kRuns,
                lost);
}

TEST_F(SharedTable, APlayerNoLongerAboveRow5LeavesTheFileAsItIs) {
    // Meanwhile other games raised the fifth entry to 100.
    const std::string raised = "Eva,300\r\nIvo,250\r\nJana,120\r\nPeter,110\r\nZuzka,100\r\n";
    WriteBytes(scorefile::kFileName, raised);
    EXPECT_EQ(AddToTheFile({"A", "100"}), (SaveOutcome{-1, "not entered"}));
    EXPECT_EQ(ReadBytes(scorefile::kFileName), raised);
    EXPECT_EQ(AddToTheFile({"A", "101"}), SaveOutcome{});
    EXPECT_EQ(ReadBytes(scorefile::kFileName),
              "Eva,300\r\nIvo,250\r\nJana,120\r\nPeter,110\r\nA,101\r\n");
}

TEST_F(SharedTable, AGameHoldingTheFileIsWaitedForAndNeverForever) {
    WriteBytes(scorefile::kFileName, kOldBytes);
    // Another process that holds the lock for 100 ms, then lets go: waited for.
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    std::fflush(nullptr);
    const pid_t holder = ::fork();
    if (holder == 0) {
        const int fd = ::open(scorefile::kFileName, O_RDONLY | O_CLOEXEC);
        ::flock(fd, LOCK_EX);
        WriteAll(ready[1], "h");
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(100);
        while (Clock::now() < until) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    char word;
    ASSERT_EQ(::read(ready[0], &word, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(AddToTheFile({"A", "100"}), SaveOutcome{});
    int status = 0;
    ::waitpid(holder, &status, 0);
    EXPECT_EQ(ReadBytes(scorefile::kFileName),
              "Eva,300\r\nIvo,250\r\nA,100\r\nJana,90\r\nPeter,80\r\n");

    // One that never lets go: after a bounded wait, the box says another process holds it.
    WriteBytes(scorefile::kFileName, kOldBytes);
    const int held = ::open(scorefile::kFileName, O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(AddToTheFile({"A", "100"}), (SaveOutcome{32, "I/O error 32"}));
    const auto waited = Clock::now() - start;
    ::close(held);
    EXPECT_GE(waited, runtime::FileLock::kLockWait);
    EXPECT_EQ(ReadBytes(scorefile::kFileName), kOldBytes);
}

} // namespace
} // namespace faults
