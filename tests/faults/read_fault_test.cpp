// A disk that fails part-way through skore.dat while the game starts: what was read shows. And a
// table far too large, at game over: refused before a byte of it is read.
//
// The read(2) calls of the game's own code are routed through __wrap_read (the link wraps them),
// which counts the bytes read of skore.dat and can fail, like a bad sector, every read of it that
// does not start at its first byte.
#include "game_harness.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {
bool diskFails = false;
size_t bytesOfTheTable = 0; // read so far
} // namespace

extern "C" ssize_t __real_read(int fd, void* data, size_t size);

namespace {
bool IsTheTable(int fd) {
    char path[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), path, sizeof path - 1);
    const std::string name = "/skore.dat";
    return n > ssize_t(name.size()) && std::string(path, size_t(n)).ends_with(name);
}
} // namespace

extern "C" ssize_t __wrap_read(int fd, void* data, size_t size) {
    const bool table = IsTheTable(fd);
    if (diskFails && table && ::lseek(fd, 0, SEEK_CUR) > 0) {
        errno = EIO;
        return -1;
    }
    const ssize_t n = __real_read(fd, data, size);
    if (table && n > 0)
        bytesOfTheTable += size_t(n);
    return n;
}

namespace faults {
namespace {

class ReadFault : public GameHarness {
protected:
    void TearDown() override {
        diskFails = false;
        GameHarness::TearDown();
    }
};

TEST_F(ReadFault, PartWayThroughTheTableKeepsTheRowsReadBeforeIt) {
    // Rows 1 and 2 lie in the first block the game reads; row 3 runs on past it.
    const std::string row3 = "Jana" + std::string(100 * 1024, 'a') + ",90\r\n";
    WriteBytes("skore.dat", "Eva,300\r\nIvo,250\r\n" + row3 + "Peter,80\r\nZuzka,60\r\n");
    diskFails = true;

    Start();

    const runtime::EInOutError ioError(runtime::EInOutError::CodeForErrno(EIO));
    const std::string failure = "error: " + ui::ErrorBoxText(ioError.what());
    EXPECT_EQ(BoxLog(), (std::vector<std::string>{"message: Vela stastia !", failure}));
    EXPECT_EQ(Form1->Label3->Caption(), "Highscore: Eva,300"); // the first line reads whole
    EXPECT_EQ(TableRows(), (std::vector<std::string>{"Eva|300", "Ivo|250", "|", "|", "|"}));
    EXPECT_EQ(Form2->StringGrid1->Cells(0, 5), "5");
    EXPECT_FALSE(Form2->Visible());
}

// A 3 GB sparse skore.dat: the start-up reads stop at the bound, and at game over the
// read-through refuses it with the same error before reading any of it, so the windows answer
// again at once instead of after the whole file.
TEST_F(ReadFault, AHugeTableAtGameOverIsRefusedBeforeAByteIsRead) {
    const int fd = ::open(scorefile::kFileName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t(3) << 30), 0);
    ::close(fd);

    const auto started = std::chrono::steady_clock::now();
    Start();
    const std::chrono::duration<double> startUp = std::chrono::steady_clock::now() - started;
    const std::string tooLarge = "error: " + ui::ErrorBoxText(runtime::EInOutError(27).what());
    EXPECT_EQ(BoxLog(), (std::vector<std::string>{"message: Vela stastia !", tooLarge, tooLarge}));
    bytesOfTheTable = 0;
    const auto from = std::chrono::steady_clock::now();
    PlayToTheEnd(100);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - from;
    EXPECT_EQ(bytesOfTheTable, 0u);
    EXPECT_EQ(BoxLog().back(), tooLarge);
    EXPECT_EQ(BoxLog().size(), 5u); // the score box before it
    EXPECT_FALSE(Form2->Visible());
    std::printf("[ figures  ] a 3 GB sparse table: the start-up (two reads to the bound, the "
                "windows made) %.3f s, the game over answered after %.3f s\n",
                startUp.count(), took.count());
}

} // namespace
} // namespace faults
