// How a ReplacingWrite chooses between replacing the file and writing it in place.
#include "runtime/replacing_write.h"

#include "tests/runtime/save_rules.h"
#include "tests/support/fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

using runtime::ReplacingWrite;
using Reason = ReplacingWrite::InPlaceReason;
using support::ReadBytes;
using support::WriteBytes;
namespace fs = std::filesystem;

using ReplacingWriteChoice = support::ScratchTest;

TEST_F(ReplacingWriteChoice, ReplacesUnlessAReasonSaysOtherwise) {
    struct Case {
        const char* what;
        std::function<void()> make;
        Reason expected;
    };
    const Case cases[] = {
        {"a plain file", [] { WriteBytes("table.dat", "old\r\n"); }, Reason::None},
        {"no file yet", [] {}, Reason::None},
        {"a file with a second name",
         [] {
             WriteBytes("table.dat", "old\r\n");
             fs::create_hard_link("table.dat", "other.dat");
         },
         Reason::OtherNames},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // fs::remove gives false and raises nothing for a name that is absent, so the first round
        // may start in an empty folder, and the "no file yet" round really begins without one.
        fs::remove("table.dat");
        fs::remove("other.dat");
        c.make();
        ReplacingWrite write;
        write.Open("table.dat", runtime_tests::kSaveRules);
        EXPECT_EQ(write.WhyInPlace(), c.expected);
        EXPECT_EQ(write.InPlace(), c.expected != Reason::None);
        write.Write("new\r\n", 5);
        write.Commit();
        EXPECT_EQ(ReadBytes("table.dat"), "new\r\n");
        // The second name shows the new text only if the file was written where it stands; a new
        // file swapped in at table.dat would leave "old\r\n" under other.dat.
        if (c.expected == Reason::OtherNames) {
            EXPECT_EQ(ReadBytes("other.dat"), "new\r\n");
        }
    }
}

// In place, nothing reaches the file before the commit, and an abandoned write leaves it whole.
TEST_F(ReplacingWriteChoice, InPlaceTouchesNothingBeforeTheCommit) {
    WriteBytes("table.dat", "old table\r\n");
    fs::create_hard_link("table.dat", "other.dat");
    {
        ReplacingWrite write;
        write.Open("table.dat", runtime_tests::kSaveRules);
        // An ASSERT, since a write that replaces the file would leave table.dat alone at this
        // point too, and the checks below would then say nothing about writing in place.
        ASSERT_TRUE(write.InPlace());
        write.Write("new\r\n", 5);
        EXPECT_EQ(ReadBytes("table.dat"), "old table\r\n");
    }
    // The write went out of scope without a Commit, so its five bytes must be dropped. The old
    // text has eleven, so a partial overwrite would show as well.
    EXPECT_EQ(ReadBytes("table.dat"), "old table\r\n");
}

} // namespace
