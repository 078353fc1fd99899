// Tables where players keep them that are not the usual home folder: a FAT stick through FUSE,
// whose files have no Unix owner or mode of their own, and a folder deeper than any whole path
// the system takes (PATH_MAX).
#include "fat_stick.h"
#include "fault_harness.h"

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace faults {
namespace {

std::string Joined(const std::vector<std::string>& names) {
    std::string joined;
    for (const std::string& name : names)
        joined += (joined.empty() ? "" : " ") + name;
    return joined;
}

// Bytes on one line of a report: CR and LF written as \r and \n.
std::string OneLine(const std::string& bytes) {
    std::string line;
    for (char c : bytes)
        line += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    return line;
}

using ForeignDisks = FaultTest;

TEST_F(ForeignDisks, AFatStickThroughFuseSaves) {
    FatStick stick;
    if (!stick.Skip().empty())
        GTEST_SKIP() << stick.Skip();
    WriteBytes("stick/skore.dat", kOldBytes);
    // The stick really keeps no modes: the save must not need one.
    ASSERT_NE(::chmod("stick/skore.dat", 0600), 0);
    const ChildResult child = RunInChild([](int out) {
        if (::chdir("stick") != 0)
            ::_exit(3);
        const SaveOutcome first = Save(kNewTable);
        const std::string afterFirst = ReadBytes(scorefile::kFileName);
        const SaveOutcome second = Save(kOldTable);
        WriteAll(out, ::testing::PrintToString(first) + "\n" + OneLine(afterFirst) + "\n" +
                          ::testing::PrintToString(second) + "\n" +
                          OneLine(ReadBytes(scorefile::kFileName)) + "\n" + Joined(Listing()));
    });
    ASSERT_TRUE(child.exited && child.status == 0) << child.status;
    EXPECT_EQ(child.output,
              "saved\n" + OneLine(kNewBytes) + "\nsaved\n" + OneLine(kOldBytes) + "\nskore.dat");
}

// A folder path of 4500 characters, more than PATH_MAX: the table is found from the current
// folder, and saved from it, both replaced and in place.
TEST_F(ForeignDisks, AFolderDeeperThanAnyWholePathSaves) {
    constexpr size_t kDepth = 4500;
    static_assert(kDepth > PATH_MAX);
    const ChildResult child = RunInChild([](int out) {
        const std::string level(250, 'd');
        size_t depth = fs::current_path().string().size();
        int levels = 0;
        while (depth <= kDepth) {
            if (::mkdir(level.c_str(), 0755) != 0 || ::chdir(level.c_str()) != 0)
                ::_exit(3);
            depth += level.size() + 1;
            ++levels;
        }
        std::string report = std::to_string(depth) + "\n";
        WriteBytes(scorefile::kFileName, kOldBytes);
        report += ::testing::PrintToString(Save(kNewTable)) + "\n";
        report += OneLine(ReadBytes(scorefile::kFileName)) + "\n";
        // A second name: written in place.
        if (::link(scorefile::kFileName, "other.dat") != 0)
            ::_exit(4);
        report += ::testing::PrintToString(Save(kOldTable)) + "\n";
        report += OneLine(ReadBytes("other.dat")) + "\n" + Joined(Listing()) + "\n";
        // Down again, taking everything made: no whole path reaches that deep to remove it.
        ::unlink(scorefile::kFileName);
        ::unlink("other.dat");
        for (; levels > 0; --levels)
            if (::chdir("..") != 0 || ::rmdir(level.c_str()) != 0)
                ::_exit(5);
        WriteAll(out, report);
    });
    ASSERT_TRUE(child.exited && child.status == 0) << child.status;
    std::vector<std::string> lines;
    for (size_t from = 0, end; (end = child.output.find('\n', from)) != std::string::npos;
         from = end + 1)
        lines.push_back(child.output.substr(from, end - from));
    ASSERT_EQ(lines.size(), 6u) << child.output;
    EXPECT_GT(std::stoul(lines[0]), kDepth);
    EXPECT_EQ(lines[1], "saved");
    EXPECT_EQ(lines[2], OneLine(kNewBytes));
    EXPECT_EQ(lines[3], "saved");
    EXPECT_EQ(lines[4], OneLine(kOldBytes));
    EXPECT_EQ(lines[5], "other.dat skore.dat");
    EXPECT_EQ(Listing(), std::vector<std::string>{});
}

} // namespace
} // namespace faults
