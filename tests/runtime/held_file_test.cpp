// What a read and a save under a FileLock do when the name no longer leads to the locked file,
// and which links the reads and the save follow in a folder that everybody may write.
#include "runtime/file_lock.h"
#include "runtime/textfile.h"

#include "tests/runtime/save_rules.h"
#include "tests/support/fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using runtime::EInOutError;
using runtime::TextFile;
using support::Listing;
using support::ReadBytes;
using support::WriteBytes;

const std::string kOld = "Eva,300\r\n";
const std::string kOther = "Ivo,1\r\n";

// The error number an operation raised, 0 when it raised none.
int CodeOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const EInOutError& e) {
        return e.ErrorCode;
    }
    return 0;
}

int ReadUnder(const runtime::FileLock& lock) {
    TextFile f;
    runtime::AssignFile(f, "table.dat");
    return CodeOf([&] {
        runtime::Reset(f, lock);
        runtime::CloseFile(f);
    });
}

int SaveUnder(const runtime::FileLock& lock) {
    TextFile f;
    runtime::AssignFile(f, "table.dat");
    return CodeOf([&] {
        runtime::RewriteReplacing(f, runtime_tests::kSaveRules, lock);
        runtime::WriteLn(f, "Eva,400");
        runtime::CloseFile(f);
    });
}

using HeldFile = support::ScratchTest;

TEST_F(HeldFile, AReadAndASaveActOnlyOnTheLockedFile) {
    struct Case {
        const char* what;
        std::function<void()> change; // done to the name after the lock is taken
        int read, save;    // what each raises: 2 "File not found", 5 "File access denied"
        std::string table; // what the name leads to afterwards
    };
    const Case cases[] = {
        {"nothing changed", [] {}, 0, 0, "Eva,400\r\n"},
        {"moved aside, and a link to it at the name",
         [] {
             fs::rename("table.dat", "kept.dat");
             fs::create_symlink("kept.dat", "table.dat");
         },
         0, 0, "Eva,400\r\n"},
        {"another file at the name",
         [] {
             WriteBytes("other.dat", kOther);
             fs::rename("other.dat", "table.dat");
         },
         5, 5, kOther},
        {"a link to another file at the name",
         [] {
             WriteBytes("other.dat", kOther);
             fs::remove("table.dat");
             fs::create_symlink("other.dat", "table.dat");
         },
         5, 5, kOther},
        {"nothing at the name", [] { fs::remove("table.dat"); }, 2, 5, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : Listing())
            fs::remove(name);
        WriteBytes("table.dat", kOld);
        runtime::FileLock lock("table.dat");
        c.change();
        const std::vector<std::string> listing = Listing();
        EXPECT_EQ(ReadUnder(lock), c.read);
        EXPECT_EQ(SaveUnder(lock), c.save);
        EXPECT_EQ(ReadBytes("table.dat"), c.table);
        EXPECT_EQ(Listing(), listing); // no new file left
    }
}

// The kernel's rule for links in a sticky, world-writable folder, applied by the reads and the
// save alike: as root, a link of another user's there is refused, one of root's own or of the
// folder owner's is followed, and outside such a folder every link is followed.
TEST_F(HeldFile, LinksInAFolderEverybodyMayWriteAreFollowedByTheKernelsRule) {
    if (!support::RunningAsRoot())
        GTEST_SKIP() << "needs root, to give the links and the folder to another user";
    constexpr uid_t kOtherUser = 65534; // nobody
    struct Case {
        const char* what;
        mode_t folderMode;
        uid_t folderOwner, linkOwner;
        bool followed;
    };
    const Case cases[] = {
        {"another user's link in a sticky, world-writable folder", 01777, 0, kOtherUser, false},
        {"the process's own link there", 01777, kOtherUser, 0, true},
        {"the folder owner's link there", 01777, kOtherUser, kOtherUser, true},
        {"another user's link in a world-writable folder, not sticky", 0777, 0, kOtherUser, true},
        {"another user's link in a sticky folder only its owner writes", 01755, 0, kOtherUser,
         true},
    };
    fs::permissions(Dir(), fs::perms::all);
    WriteBytes("target.dat", kOld);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("shared");
        ASSERT_EQ(::mkdir("shared", 0700), 0);
        ASSERT_EQ(::chown("shared", c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(::chmod("shared", c.folderMode), 0);
        ASSERT_EQ(::symlink("../target.dat", "shared/table.dat"), 0);
        ASSERT_EQ(::lchown("shared/table.dat", c.linkOwner, c.linkOwner), 0);
        const int refused = c.followed ? 0 : 5;
        EXPECT_EQ(CodeOf([] {
                      TextFile f;
                      runtime::AssignFile(f, "shared/table.dat");
                      runtime::Reset(f);
                      runtime::CloseFile(f);
                  }),
                  refused);
        EXPECT_EQ(CodeOf([] { runtime::FileLock lock("shared/table.dat"); }), refused);
        EXPECT_EQ(CodeOf([] {
                      TextFile f;
                      runtime::AssignFile(f, "shared/table.dat");
                      runtime::RewriteReplacing(f, runtime_tests::kSaveRules);
                      runtime::WriteLn(f, "Eva,400");
                      runtime::CloseFile(f);
                  }),
                  refused);
        EXPECT_EQ(ReadBytes("target.dat"), c.followed ? "Eva,400\r\n" : kOld);
        EXPECT_EQ(Listing("shared"), std::vector<std::string>{"table.dat"});
        WriteBytes("target.dat", kOld);
    }
}

} // namespace
