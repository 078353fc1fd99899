// A disk that fails part-way through skore.dat while the game starts: what was read shows.
//
// The read(2) calls of the game's own code are routed through __wrap_read (the link wraps them),
// which fails, like a bad sector, every read of skore.dat that does not start at its first byte.
#include "game_harness.h"

#include <cerrno>
#include <climits>
#include <string>
#include <unistd.h>

namespace {
bool diskFails = false;
} // namespace

extern "C" ssize_t __real_read(int fd, void* data, size_t size);

extern "C" ssize_t __wrap_read(int fd, void* data, size_t size) {
    if (diskFails && ::lseek(fd, 0, SEEK_CUR) > 0) {
        char path[PATH_MAX];
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t n = ::readlink(link.c_str(), path, sizeof path - 1);
        const std::string name = "/skore.dat";
        if (n > ssize_t(name.size()) && std::string(path, size_t(n)).ends_with(name)) {
            errno = EIO;
            return -1;
        }
    }
    return __real_read(fd, data, size);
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

} // namespace
} // namespace faults
