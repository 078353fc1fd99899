// "ADD" on a table written in place (a second name links to it) while the kernel fails one of
// the save's calls: the real program's calls, failed by strace's fault injection. After the
// error box the file holds the old table byte for byte (or, where even the old bytes could not
// go back, the new one), and the next press leaves the player in the table once.
#include "game_harness.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace faults {
namespace {

// Where the traced child plays: the folder the parent has made ready.
constexpr const char* kFolderVariable = "SAGEBRAND_TRACED_FOLDER";
constexpr const char* kOtherName = "other.dat";

std::string Joined(const std::vector<std::string>& lines) {
    std::string joined;
    for (const std::string& line : lines)
        joined += line + "\n";
    return joined;
}

// A word the shell takes as it stands, spaces and all: the clone may be anywhere.
std::string ShellWord(const std::string& word) {
    std::string quoted = "'";
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The game the parent runs under strace: over at 100, "ADD" pressed twice, and after each press
// the last box, the rows and the file written down for the parent.
class TracedChild : public ::testing::Test, public support::WholeGame {
protected:
    void SetUp() override {
        const char* folder = std::getenv(kFolderVariable);
        if (folder == nullptr)
            GTEST_SKIP() << "only run by TracedSave under strace";
        ASSERT_EQ(::chdir(folder), 0);
        SetDraws([](int32_t) { return 0; });
    }
    void WriteDown(const std::string& press) {
        WriteBytes(press + ".box", BoxLog().back());
        WriteBytes(press + ".boxes", std::to_string(Boxes().size()));
        WriteBytes(press + ".rows", Joined(TableRows()));
        WriteBytes(press + ".file", ReadBytes(scorefile::kFileName));
    }
};

TEST_F(TracedChild, DISABLED_PressesAddTwice) {
    Start();
    PlayToTheEnd(100);
    Add("Nov\xE1k");
    WriteDown("first");
    Add("Nov\xE1k");
    WriteDown("second");
}

struct Injection {
    std::string what;
    std::vector<std::string> inject; // strace's -e inject=... rules
    std::string oldBytes;
    std::string box;
    bool oldStays = true; // false: the old bytes could not go back, so the new ones stay
};

void PrintTo(const Injection& injection, std::ostream* out) {
    *out << injection.what;
}

// A table whose row 5 is long, so that the new table is shorter and is cut to its length.
const std::string kLongRow5 =
    "Eva,300\r\nIvo,250\r\nJana,90\r\nPeter,80\r\nZuzka" + std::string(40, 'z') + ",60\r\n";
const std::string kDeviceError = "error: I/O error 1117.";
const std::string kDiskFullBox = "error: Disk full.";

std::vector<Injection> Injections() {
    return {
        {"FsyncFails", {"fsync:error=EIO:when=1"}, kOldBytes, kDeviceError},
        {"WriteFindsTheDiskFull", {"write:error=ENOSPC:when=1"}, kOldBytes, kDiskFullBox},
        {"NoRoomToGrow", {"fallocate:error=ENOSPC:when=1"}, kOldBytes, kDiskFullBox},
        {"CuttingFails", {"ftruncate:error=EIO:when=1"}, kLongRow5, kDeviceError},
        {"FsyncFailsAndTheOldBytesCannotGoBack",
         {"fsync:error=EIO:when=1", "pwrite64:error=EIO"},
         kOldBytes,
         kDeviceError,
         false},
    };
}

class TracedSave : public FaultTest, public ::testing::WithParamInterface<Injection> {};

TEST_P(TracedSave, LeavesTheOldTableAndThePlayerOnceAfterTheRetry) {
    if (std::system("command -v strace >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace is not installed";
    const Injection& c = GetParam();
    WriteBytes(scorefile::kFileName, c.oldBytes);
    fs::create_hard_link(scorefile::kFileName, kOtherName);
    const std::string table = fs::canonical(scorefile::kFileName).string();

    // Only the calls on the table are traced (-P), so only they fail.
    std::string command = "strace -f -qq -o strace.log -P " + ShellWord(table);
    for (const std::string& rule : c.inject)
        command += " -e inject=" + rule;
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    command.append(" ")
        .append(ShellWord(self))
        .append(
            " --gtest_also_run_disabled_tests --gtest_filter=TracedChild.DISABLED_PressesAddTwice"
            " >child.log 2>&1");
    ::setenv(kFolderVariable, Dir().c_str(), 1);
    // In the sanitizers' build: LeakSanitizer cannot look for leaks in a traced process.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string ownOptions = sanitizer ? sanitizer : "";
    ::setenv("ASAN_OPTIONS", (ownOptions + ":detect_leaks=0").c_str(), 1);
    const int status = std::system(command.c_str());
    if (sanitizer)
        ::setenv("ASAN_OPTIONS", ownOptions.c_str(), 1);
    else
        ::unsetenv("ASAN_OPTIONS");
    ::unsetenv(kFolderVariable);
    if (!fs::exists("first.box")) {
        if (ReadBytes("strace.log").find("ptrace") != std::string::npos)
            GTEST_SKIP() << "strace cannot trace here: " << ReadBytes("strace.log");
        FAIL() << "the child ended with " << status << ":\n" << ReadBytes("child.log");
    }
    EXPECT_EQ(status, 0) << ReadBytes("child.log");

    const std::string rows = "Eva|300\nIvo|250\nNov\xE1k|100\nJana|90\nPeter|80\n";
    EXPECT_EQ(ReadBytes("first.box"), c.box);
    EXPECT_EQ(ReadBytes("first.file"), c.oldStays ? c.oldBytes : kNewBytes);
    EXPECT_EQ(ReadBytes("first.rows"), rows); // the player on screen meanwhile
    // The second press: saved, the player in the table once, and no new box.
    EXPECT_EQ(ReadBytes("second.boxes"), ReadBytes("first.boxes"));
    EXPECT_EQ(ReadBytes("second.file"), kNewBytes);
    EXPECT_EQ(ReadBytes("second.rows"), rows);
    EXPECT_EQ(ReadBytes(kOtherName), kNewBytes); // still the same file under both names
}

INSTANTIATE_TEST_SUITE_P(Faults, TracedSave, ::testing::ValuesIn(Injections()),
                         [](const ::testing::TestParamInfo<Injection>& info) {
                             return info.param.what;
                         });

} // namespace
} // namespace faults
