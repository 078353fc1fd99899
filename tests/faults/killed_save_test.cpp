// A save of skore.dat killed with SIGKILL at any point: the file is then the old table or the
// new one, byte for byte, and the next save that goes through leaves nothing else behind.
#include "fault_harness.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <random>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <vector>

namespace faults {
namespace {

using Clock = std::chrono::steady_clock;

// What skore.dat held after a killed save.
enum class Found { Old, New, Other };

Found WhatIsThere() {
    const std::string bytes = ReadBytes(scorefile::kFileName);
    return bytes == kOldBytes ? Found::Old : bytes == kNewBytes ? Found::New : Found::Other;
}

// The temporary files a save leaves beside the table (hidden, ".skore.dat." and six more).
size_t Leftovers() {
    size_t count = 0;
    for (const std::string& name : Listing())
        count += name != scorefile::kFileName;
    return count;
}

[[noreturn]] void SaveTheNewTableAndExit() {
    _exit(Save(kNewTable) == SaveOutcome{} ? 0 : 2);
}

class KilledSave : public FaultTest {
protected:
    // After a killed save: the old or the new table, whole; then a save that goes through
    // puts the old one back and leaves nothing else behind.
    Found CheckAndRestore(const std::string& when) {
        const Found found = WhatIsThere();
        EXPECT_NE(found, Found::Other) << when << ": skore.dat holds "
                                       << ::testing::PrintToString(ReadBytes(scorefile::kFileName));
        leftovers_ += Leftovers() > 0;
        damaged_ += found == Found::Other;
        EXPECT_EQ(Save(kOldTable), SaveOutcome{}) << when;
        EXPECT_EQ(Listing(), std::vector<std::string>{scorefile::kFileName}) << when;
        EXPECT_EQ(ReadBytes(scorefile::kFileName), kOldBytes) << when;
        return found;
    }

    int leftovers_ = 0; // kills after which a temporary file was found
    int damaged_ = 0;   // kills after which skore.dat was neither table
};

bool IsRename(uint64_t nr) {
#ifdef SYS_rename
    if (nr == SYS_rename)
        return true;
#endif
#ifdef SYS_renameat2
    if (nr == SYS_renameat2)
        return true;
#endif
    return nr == SYS_renameat;
}

// How a traced save ended.
struct Traced {
    bool traceable = true;
    int stops = 0;         // system-call stops seen (entries and exits)
    bool finished = false; // it ran to its end
    bool renamed = false;  // its rename() had gone through when it was killed
};

// A save in a child that stops itself for its parent to trace. The child is killed at its
// `stopAt`-th stop at a system call (its entry or its exit), or runs to its end when it has
// fewer. The stops are not the same from one save to the next (mkostemp() asks the kernel for
// random bytes only now and then), so each run says itself whether its rename had happened.
Traced SaveTracedAndKilledAt(int stopAt) {
    Traced traced;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            _exit(3);
        ::raise(SIGSTOP);
        SaveTheNewTableAndExit();
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFSTOPPED(status)) {
        traced.traceable = false;
        return traced;
    }
    ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    int signal = 0;
    uint64_t call = 0; // the system call last entered
    for (;;) {
        ::ptrace(PTRACE_SYSCALL, pid, nullptr, signal);
        signal = 0;
        ::waitpid(pid, &status, 0);
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            traced.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            traced.renamed = traced.finished;
            return traced;
        }
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            signal = WSTOPSIG(status); // a signal of its own: passed on
            continue;
        }
        __ptrace_syscall_info info{};
        if (::ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) <= 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            traced.traceable = false;
            return traced;
        }
        if (info.op == PTRACE_SYSCALL_INFO_ENTRY)
            call = info.entry.nr;
        else if (info.op == PTRACE_SYSCALL_INFO_EXIT && IsRename(call) && info.exit.rval == 0)
            traced.renamed = true;
        if (traced.stops++ == stopAt) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return traced;
        }
    }
}

// Every point between two system calls of a save: the table on disk is the old one until the
// rename has gone through and the new one from then on, never anything else.
TEST_F(KilledSave, AtEverySystemCallOfTheSave) {
    WriteBytes(scorefile::kFileName, kOldBytes);
    const Traced whole = SaveTracedAndKilledAt(-1);
    if (!whole.traceable)
        GTEST_SKIP() << "a child process cannot be traced here (ptrace)";
    ASSERT_TRUE(whole.finished);
    ASSERT_EQ(WhatIsThere(), Found::New);
    ASSERT_EQ(Save(kOldTable), SaveOutcome{});

    int old = 0, fresh = 0, ended = 0;
    for (int stop = 0; stop < whole.stops + 2; ++stop) {
        const Traced killed = SaveTracedAndKilledAt(stop);
        ASSERT_TRUE(killed.traceable);
        ended += killed.finished;
        const std::string when = "killed at stop " + std::to_string(stop);
        const Found found = CheckAndRestore(when);
        EXPECT_EQ(found, killed.renamed ? Found::New : Found::Old) << when;
        old += found == Found::Old;
        fresh += found == Found::New;
    }
    EXPECT_GT(old, 10);
    EXPECT_GT(fresh, 10);
    std::printf("[ figures  ] %d kill points, one at each system-call stop of a save (%d): the "
                "old table after %d, the new one after %d (of which %d had ended); a temporary "
                "file left after %d, removed by the next save; damaged tables: %d\n",
                whole.stops + 2, whole.stops, old, fresh, ended, leftovers_, damaged_);
}

// The same at random moments within twice the time a save takes, as a power cut or an
// impatient player would choose them.
TEST_F(KilledSave, AtRandomMoments) {
    constexpr int kKills = 300;
    WriteBytes(scorefile::kFileName, kOldBytes);

    // A child that saves the new table, returned once it says it is about to start.
    auto startSave = []() -> pid_t {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return -1;
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            WriteAll(ready[1], "r");
            SaveTheNewTableAndExit();
        }
        ::close(ready[1]);
        char byte;
        const bool said = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        return said ? pid : -1;
    };
    // How long a save takes here, from the child's word "ready" to its end.
    std::vector<double> took;
    for (int i = 0; i < 9; ++i) {
        const pid_t pid = startSave();
        ASSERT_GT(pid, 0);
        const auto from = Clock::now();
        int status = 0;
        ::waitpid(pid, &status, 0);
        took.push_back(std::chrono::duration<double, std::micro>(Clock::now() - from).count());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        ASSERT_EQ(Save(kOldTable), SaveOutcome{});
    }
    std::sort(took.begin(), took.end());
    const double saveMicros = took[took.size() / 2];

    std::mt19937 random(20240611);
    std::uniform_real_distribution<double> when(0, 2 * saveMicros);
    int old = 0, fresh = 0, finished = 0;
    for (int i = 0; i < kKills; ++i) {
        const pid_t pid = startSave();
        ASSERT_GT(pid, 0);
        // Waits by watching the clock: the moment is the point, not a pause.
        const auto at = Clock::now() + std::chrono::duration<double, std::micro>(when(random));
        while (Clock::now() < at) {
        }
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        finished += WIFEXITED(status);
        const Found found = CheckAndRestore("kill " + std::to_string(i));
        old += found == Found::Old;
        fresh += found == Found::New;
    }
    EXPECT_EQ(old + fresh, kKills);
    std::printf("[ figures  ] %d kills within %.0f us of a save's start (a save takes %.0f us "
                "here): %d left the old table, %d the new one (of which %d had ended), a "
                "temporary file left after %d, removed by the next save; damaged tables: %d\n",
                kKills, 2 * saveMicros, saveMicros, old, fresh, finished, leftovers_, damaged_);
}

} // namespace
} // namespace faults
