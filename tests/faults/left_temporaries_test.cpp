// A save whose network folder went away could not remove its new file, and the file stays on the
// server with the save's naming but without its mark: such folders (sshfs, a FAT stick through
// FUSE) keep no extended attributes. Once the folder answers again, the next save removes it, and
// only it.
#include "fat_stick.h"
#include "fault_harness.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/file.h>
#include <sys/xattr.h>
#include <vector>

namespace faults {
namespace {

using LeftTemporaries = FaultTest;

struct Planted {
    std::string name;
    bool lockedByALiveWriter;
    bool removed;
};

TEST_F(LeftTemporaries, TheNextSaveRemovesWhatASaveOnAFolderWithoutAttributesLeft) {
    FatStick stick;
    if (!stick.Skip().empty())
        GTEST_SKIP() << stick.Skip();
    const std::vector<Planted> planted = {
        {".skore.dat.sagebrand-save-Ab12Cd", false, true},  // the server went away
        {".skore.dat.sagebrand-save-Xy34Zw", true, false},  // a save at work
        {".skore.dat.sagebrand-save-Ab12C", false, false},  // not the naming
        {".other.dat.sagebrand-save-Ab12Cd", false, false}, // another table's
    };
    WriteBytes("stick/skore.dat", kOldBytes);
    std::vector<int> held;
    for (const Planted& p : planted) {
        const std::string path = "stick/" + p.name;
        WriteBytes(path, kNewBytes.substr(0, 20)); // part of a table, as a write cut off leaves
        ASSERT_NE(::getxattr(path.c_str(), "user.sagebrand.unfinished-save", nullptr, 0), 0);
        ASSERT_TRUE(errno == EOPNOTSUPP || errno == ENOTSUP) << std::strerror(errno);
        if (p.lockedByALiveWriter) {
            const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::flock(fd, LOCK_EX), 0);
            held.push_back(fd);
        }
    }

    const ChildResult child = RunInChild([](int out) {
        if (::chdir("stick") != 0)
            ::_exit(3);
        WriteAll(out, ::testing::PrintToString(Save(kNewTable)));
    });
    for (const int fd : held)
        ::close(fd);

    ASSERT_TRUE(child.exited && child.status == 0) << child.status;
    EXPECT_EQ(child.output, "saved");
    EXPECT_EQ(ReadBytes("stick/skore.dat"), kNewBytes);
    std::vector<std::string> expected = {"skore.dat"};
    for (const Planted& p : planted)
        if (!p.removed)
            expected.push_back(p.name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Listing("stick"), expected);
}

} // namespace
} // namespace faults
