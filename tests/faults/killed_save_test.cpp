// A save of skore.dat killed with SIGKILL at any point: the game then reads the old table or the
// new one, and the next save that goes through leaves nothing else behind. Both ways of saving:
// replaced, and written in place (a second name links to the table); a short table and one of
// about a page.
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

// The other name of the table, when it is written in place.
constexpr const char* kOtherName = "other.dat";

// A save that is killed: the tables before and after, and how the file is written.
struct Sweep {
    std::string what;
    bool inPlace;
    scorefile::Table oldTable, newTable;
};

void PrintTo(const Sweep& sweep, std::ostream* out) {
    *out << sweep.what;
}

std::string BytesOf(const scorefile::Table& table) {
    std::string bytes;
    for (const scorefile::Entry& entry : table)
        bytes += scorefile::JoinEntry(entry) + "\r\n";
    return bytes;
}

// Rows whose names are padded to make a table of about `size` bytes.
scorefile::Table Padded(const scorefile::Table& table, size_t size) {
    scorefile::Table padded = table;
    const size_t each = (size - BytesOf(table).size()) / 5;
    for (scorefile::Entry& entry : padded)
        entry.Name += std::string(each, entry.Name[0]);
    return padded;
}

// A page of old table, 4030 bytes, and a new one that grows past the page.
const scorefile::Table kOldPage = Padded(kOldTable, 4030);
const scorefile::Table kNewPage = [] {
    scorefile::Table table = kOldPage;
    table[4] = {"Nov\xE1k" + std::string(900, 'N'), "100"};
    scorefile::SortEntries(table);
    return table;
}();

// What skore.dat held after a killed save, as the next game reads it.
enum class Found { Old, New, Other };

class KilledSave : public FaultTest, public ::testing::WithParamInterface<Sweep> {
protected:
    void SetUp() override {
        WriteBytes(scorefile::kFileName, BytesOf(GetParam().oldTable));
        if (GetParam().inPlace)
            fs::create_hard_link(scorefile::kFileName, kOtherName);
    }

    [[noreturn]] static void SaveTheNewTableAndExit() {
        _exit(Save(GetParam().newTable) == SaveOutcome{} ? 0 : 2);
    }

    // The table as the next game reads it: its first line and its five entries.
    static Found AsTheGameReadsIt() {
        runtime::TextFile f;
        try {
            const std::string first = scorefile::ReadFirstLine(f);
            const scorefile::Table entries = scorefile::ReadEntries(f);
            for (const scorefile::Table* t : {&GetParam().oldTable, &GetParam().newTable})
                if (entries == *t && first == scorefile::JoinEntry((*t)[0]))
                    return t == &GetParam().oldTable ? Found::Old : Found::New;
        } catch (const runtime::EInOutError&) {
        }
        return Found::Other;
    }

    // After a killed save: the old or the new table as the game reads it; then a save that goes
    // through puts the old one back and leaves nothing else behind.
    Found CheckAndRestore(const std::string& when) {
        const Found found = AsTheGameReadsIt();
        const std::string bytes = ReadBytes(scorefile::kFileName);
        // What is left, and said: a write of more than a page killed between two of its pages.
        const bool split = found == Found::Other && IsSplitAtAPage(bytes);
        pageSplits_ += split;
        EXPECT_TRUE(found != Found::Other || split)
            << when << ": skore.dat holds " << ::testing::PrintToString(bytes);
        // Read as the new table, but not its bytes alone: the old ones beyond its end.
        staleTails_ += found == Found::New && bytes != BytesOf(GetParam().newTable);
        leftovers_ += Leftovers() > 0;
        damaged_ += found == Found::Other;
        const std::string oldBytes = BytesOf(GetParam().oldTable);
        EXPECT_EQ(Save(GetParam().oldTable), SaveOutcome{}) << when;
        EXPECT_EQ(Listing(), Expected()) << when;
        EXPECT_EQ(ReadBytes(scorefile::kFileName), oldBytes) << when;
        if (GetParam().inPlace) {
            EXPECT_EQ(ReadBytes(kOtherName), oldBytes) << when;
        }
        return found;
    }

    // Whether the file is the new table's first pages over the old one's, as an in-place write
    // of more than a page leaves when it is killed between two of its pages.
    static bool IsSplitAtAPage(const std::string& bytes) {
        const std::string fresh = BytesOf(GetParam().newTable);
        const std::string old = BytesOf(GetParam().oldTable);
        const size_t page = size_t(::sysconf(_SC_PAGESIZE));
        if (!GetParam().inPlace || fresh.size() <= page)
            return false;
        for (size_t written = page; written < fresh.size(); written += page) {
            const std::string rest = old.size() > written ? old.substr(written) : "";
            if (bytes == fresh.substr(0, written) + rest)
                return true;
        }
        return false;
    }

    static std::vector<std::string> Expected() {
        if (GetParam().inPlace)
            return {kOtherName, scorefile::kFileName};
        return {scorefile::kFileName};
    }

    // The temporary files a save leaves beside the table.
    static size_t Leftovers() { return Listing().size() - Expected().size(); }

    int leftovers_ = 0;  // kills after which a temporary file was found
    int damaged_ = 0;    // kills after which the game would read neither table
    int staleTails_ = 0; // kills after which the new table had old bytes after it
    int pageSplits_ = 0; // kills after which the first pages were new and the rest old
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
    bool renamed = false;  // its rename() (or, in place, its write) had gone through
};

bool IsWrite(uint64_t nr) {
    return nr == SYS_write || nr == SYS_pwrite64;
}

// A save in a child that stops itself for its parent to trace. The child is killed at its
// `stopAt`-th stop at a system call (its entry or its exit), or runs to its end when it has
// fewer. The stops are not the same from one save to the next (mkostemp() asks the kernel for
// random bytes only now and then), so each run says itself whether its rename had happened.
Traced SaveTracedAndKilledAt(int stopAt, bool inPlace, void (*save)()) {
    Traced traced;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            _exit(3);
        ::raise(SIGSTOP);
        save();
        _exit(4);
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
        else if (info.op == PTRACE_SYSCALL_INFO_EXIT &&
                 (inPlace ? IsWrite(call) && info.exit.rval > 0
                          : IsRename(call) && info.exit.rval == 0))
            traced.renamed = true;
        if (traced.stops++ == stopAt) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return traced;
        }
    }
}

// Every point between two system calls of a save: the table is the old one until the rename (in
// place: the write) has gone through and the new one from then on, never anything else.
TEST_P(KilledSave, AtEverySystemCallOfTheSave) {
    const bool inPlace = GetParam().inPlace;
    const Traced whole = SaveTracedAndKilledAt(-1, inPlace, SaveTheNewTableAndExit);
    if (!whole.traceable)
        GTEST_SKIP() << "a child process cannot be traced here (ptrace)";
    ASSERT_TRUE(whole.finished);
    ASSERT_EQ(AsTheGameReadsIt(), Found::New);
    ASSERT_EQ(Save(GetParam().oldTable), SaveOutcome{});

    int old = 0, fresh = 0, ended = 0;
    for (int stop = 0; stop < whole.stops + 2; ++stop) {
        const Traced killed = SaveTracedAndKilledAt(stop, inPlace, SaveTheNewTableAndExit);
        ASSERT_TRUE(killed.traceable);
        ended += killed.finished;
        const std::string when = "killed at stop " + std::to_string(stop);
        const Found found = CheckAndRestore(when);
        EXPECT_EQ(found, killed.renamed ? Found::New : Found::Old) << when;
        old += found == Found::Old;
        fresh += found == Found::New;
    }
    EXPECT_GT(old, 5);
    EXPECT_GT(fresh, 2);
    std::printf("[ figures  ] %s: %d kill points, one at each system-call stop of a save (%d): "
                "the old table after %d, the new one after %d (of which %d had ended, %d with "
                "old bytes after it); a temporary file left after %d, removed by the next save; "
                "damaged tables: %d\n",
                GetParam().what.c_str(), whole.stops + 2, whole.stops, old, fresh, ended,
                staleTails_, leftovers_, damaged_);
}

// The same at random moments within twice the time a save takes, as a power cut or an
// impatient player would choose them.
TEST_P(KilledSave, AtRandomMoments) {
    constexpr int kKills = 300;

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
        ASSERT_EQ(Save(GetParam().oldTable), SaveOutcome{});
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
    EXPECT_EQ(old + fresh + pageSplits_, kKills);
    std::printf("[ figures  ] %s: %d kills within %.0f us of a save's start (a save takes %.0f "
                "us here): %d left the old table, %d the new one (of which %d had ended, %d "
                "with old bytes after it), %d cut between two pages of the write, a temporary "
                "file left after %d, removed by the next save; damaged otherwise: %d\n",
                GetParam().what.c_str(), kKills, 2 * saveMicros, saveMicros, old, fresh, finished,
                staleTails_, pageSplits_, leftovers_, damaged_ - pageSplits_);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, KilledSave,
    ::testing::Values(Sweep{"Replaced", false, kOldTable, kNewTable},
                      Sweep{"InPlace", true, kOldTable, kNewTable},
                      Sweep{"ReplacedPage", false, kOldPage, kNewPage},
                      Sweep{"InPlacePage", true, kOldPage, kNewPage},
                      // In place, shorter than before: cut to its length after the write.
                      Sweep{"InPlaceShrinking", true, kNewTable, kOldTable}),
    [](const ::testing::TestParamInfo<Sweep>& info) { return info.param.what; });

} // namespace
} // namespace faults
