// The replacing writer of skore.dat against disks that fill, file systems that refuse, and the
// temporary files that saves killed midway leave behind.
#include "fault_harness.h"

#include <cerrno>
#include <sched.h>
#include <string>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/xattr.h>
#include <vector>

namespace faults {
namespace {

using P = fs::perms;

// Five rows of 1500 bytes each: a table of more than 7 KB, written in 59 blocks of 128 bytes.
scorefile::Table BigTable() {
    scorefile::Table table;
    for (size_t r = 0; r < table.size(); ++r)
        table[r] = {std::string(1500, static_cast<char>('a' + r)), std::to_string(500 - r)};
    return table;
}

std::string BytesOf(const scorefile::Table& table) {
    std::string bytes;
    for (const auto& entry : table)
        bytes += scorefile::JoinEntry(entry) + "\r\n";
    return bytes;
}

// --- A disk that fills after any number of blocks (the write seam) ---------------------------

using WriterFaults = FaultTest;

TEST_F(WriterFaults, ADiskThatFillsAfterAnyBlockKeepsTheOldTable) {
    const scorefile::Table big = BigTable();
    const std::string bigBytes = BytesOf(big);
    const size_t blocks = (bigBytes.size() + 127) / 128;
    ASSERT_EQ(blocks, 59u);
    struct Case {
        const char* what;
        int err; // what the failing write says; 0: it writes half of the block and stops
    };
    const Case kinds[] = {{"no space", ENOSPC}, {"quota", EDQUOT}, {"a short write", 0}};
    for (const Case& kind : kinds) {
        for (size_t written = 0; written <= blocks; ++written) {
            SCOPED_TRACE(std::string(kind.what) + " after " + std::to_string(written) + " blocks");
            WriteBytes(scorefile::kFileName, kOldBytes);
            size_t calls = 0;
            runtime::testing::SetWriteFunction(
                [&](int fd, const void* data, size_t size) -> ssize_t {
                    if (calls++ < written)
                        return ::write(fd, data, size);
                    if (kind.err == 0)
                        return ::write(fd, data, size / 2);
                    errno = kind.err;
                    return -1;
                });
            const SaveOutcome outcome = Save(big);
            runtime::testing::SetWriteFunction({});
            if (written < blocks) {
                EXPECT_EQ(outcome, (SaveOutcome{101, "Disk full"}));
                EXPECT_EQ(ReadBytes(scorefile::kFileName), kOldBytes);
            } else {
                EXPECT_EQ(outcome, SaveOutcome{});
                EXPECT_EQ(ReadBytes(scorefile::kFileName), bigBytes);
            }
            EXPECT_EQ(Listing(), std::vector<std::string>{scorefile::kFileName});
        }
    }
}

// --- File systems of its own, in a child process --------------------------------------------

// What a child on its own small file system saw; `skip` says why there was none.
struct DiskReport {
    std::string skip;
    std::vector<std::string> lines;
};

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex.push_back(digits[c >> 4]);
        hex.push_back(digits[c & 15]);
    }
    return hex;
}

std::string Unhex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string Joined(const std::vector<std::string>& names) {
    std::string joined;
    for (const std::string& name : names)
        joined += (joined.empty() ? "" : " ") + name;
    return joined;
}

// Runs `work` in a child that has a tmpfs of `options` mounted on ./disk, in a mount namespace
// of its own (so the mount goes with the child), as its current directory. `work` reports lines;
// each is passed back hex-encoded.
DiskReport OnASmallDisk(const std::string& options,
                        const std::function<std::vector<std::string>(const std::string&)>& work) {
    fs::create_directory("disk");
    const std::string disk = fs::absolute("disk").string();
    const ChildResult child = RunInChild([&](int out) {
        auto refuse = [out](const std::string& what) {
            WriteAll(out, "skip " + what + ": " + std::strerror(errno) + "\n");
            ::_exit(0);
        };
        // Root (or whoever may mount) takes a mount namespace; anyone else may still get one
        // inside a user namespace of their own, where they are root, if the system allows it.
        if (::unshare(CLONE_NEWNS) != 0) {
            const std::string uid = std::to_string(::geteuid()), gid = std::to_string(::getegid());
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                refuse("no mount namespace of its own (unshare)");
            WriteBytes("/proc/self/setgroups", "deny");
            WriteBytes("/proc/self/uid_map", "0 " + uid + " 1");
            WriteBytes("/proc/self/gid_map", "0 " + gid + " 1");
        }
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            refuse("mounts cannot be made private");
        if (::mount("sagebrand", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
            refuse("no tmpfs may be mounted");
        if (::chdir(disk.c_str()) != 0)
            refuse("chdir");
        std::string report = "ok\n";
        for (const std::string& line : work(disk))
            report += Hex(line) + "\n";
        WriteAll(out, report);
    });
    DiskReport report;
    if (child.output.rfind("skip ", 0) == 0) {
        report.skip = child.output.substr(5);
        return report;
    }
    EXPECT_TRUE(child.exited && child.status == 0) << "the child ended with " << child.status;
    if (child.output.rfind("ok\n", 0) != 0) {
        ADD_FAILURE() << "the child said: " << child.output;
        return report;
    }
    size_t from = 3;
    for (size_t end; (end = child.output.find('\n', from)) != std::string::npos; from = end + 1)
        report.lines.push_back(Unhex(child.output.substr(from, end - from)));
    return report;
}

std::string Describe(const SaveOutcome& o) {
    return ::testing::PrintToString(o);
}

// Fills the disk with a file, then frees exactly one page of it: the next 4096 bytes written
// find room, the ones after them do not.
void FillLeavingOnePage() {
    const int fd = ::open("filler", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const std::string page(4096, 'f');
    off_t size = 0;
    for (ssize_t n; (n = ::write(fd, page.data(), page.size())) > 0;)
        size += n;
    if (::ftruncate(fd, (size / 4096 - 1) * 4096) != 0)
        std::perror("ftruncate");
    ::close(fd);
}

// A real disk with no room for the save, and then with room again: refused as "Disk full" with
// the old table whole under every name it has, then saved. Once replaced beside the old table
// (the save's usual way: one page is left, the new table needs more), once written in place (a
// table with a second name, grown past the one page it fills, on a disk with no page left):
// there the room is asked for before a byte changes.
struct FullDisk {
    const char* name;
    const char* options; // the small disk's
    scorefile::Table old, saved;
    bool secondName; // other.dat, a hard link, so that the table is written in place
    std::string whileFull, afterwards; // the disk's listing
};

class WriterOnAFullDisk : public FaultTest, public ::testing::WithParamInterface<FullDisk> {};

TEST_P(WriterOnAFullDisk, KeepsTheOldTableAndSavesOnceThereIsRoom) {
    const FullDisk& c = GetParam();
    ASSERT_LE(BytesOf(c.old).size(), 4096u);
    ASSERT_GT(BytesOf(c.saved).size(), 4096u);
    std::vector<std::string> names = {scorefile::kFileName};
    if (c.secondName)
        names.push_back("other.dat");
    const DiskReport report = OnASmallDisk(c.options, [&](const std::string&) {
        WriteBytes(scorefile::kFileName, BytesOf(c.old));
        if (c.secondName)
            fs::create_hard_link(scorefile::kFileName, "other.dat");
        FillLeavingOnePage();
        if (c.secondName)
            WriteBytes("last-page", std::string(4096, 'f')); // and that one too
        std::vector<std::string> lines = {Describe(Save(c.saved))};
        for (const std::string& name : names)
            lines.push_back(ReadBytes(name));
        lines.push_back(Joined(Listing()));
        fs::remove("filler");
        lines.push_back(Describe(Save(c.saved)));
        for (const std::string& name : names)
            lines.push_back(ReadBytes(name));
        lines.push_back(Joined(Listing()));
        return lines;
    });
    if (!report.skip.empty())
        GTEST_SKIP() << report.skip;
    const size_t perRound = names.size() + 2;
    ASSERT_EQ(report.lines.size(), 2 * perRound);
    EXPECT_EQ(report.lines[0], Describe({101, "Disk full"}));
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(report.lines[1 + i], BytesOf(c.old));
        EXPECT_EQ(report.lines[perRound + 1 + i], BytesOf(c.saved));
    }
    EXPECT_EQ(report.lines[perRound - 1], c.whileFull);
    EXPECT_EQ(report.lines[perRound], Describe({}));
    EXPECT_EQ(report.lines[2 * perRound - 1], c.afterwards);
}

FullDisk Replaced() {
    return {"Replaced", "size=32k,mode=0755", kOldTable,  BigTable(),
            false,      "filler skore.dat",   "skore.dat"};
}

// 4030 bytes in their one page, and a new entry that grows them past it.
FullDisk InPlace() {
    scorefile::Table old = kOldTable;
    for (scorefile::Entry& entry : old)
        entry.Name += std::string(entry.Name == "Eva" ? 795 : 797, '.');
    scorefile::Table grown = old;
    grown[4] = {"Nov\xE1k" + std::string(900, '.'), "100"};
    scorefile::SortEntries(grown);
    return {"InPlace",
            "size=64k,mode=0755",
            old,
            grown,
            true,
            "filler last-page other.dat skore.dat",
            "last-page other.dat skore.dat"};
}

INSTANTIATE_TEST_SUITE_P(Disks, WriterOnAFullDisk, ::testing::Values(Replaced(), InPlace()),
                         [](const ::testing::TestParamInfo<FullDisk>& info) {
                             return info.param.name;
                         });

TEST_F(WriterFaults, AReadOnlyFileSystemRefusesTheSaveEvenToRoot) {
    const DiskReport report = OnASmallDisk("size=64k,mode=0755", [](const std::string& disk) {
        WriteBytes(scorefile::kFileName, kOldBytes);
        fs::create_directory("empty");
        if (::mount("sagebrand", disk.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            return std::vector<std::string>{"remount: " + std::string(std::strerror(errno))};
        std::vector<std::string> lines = {Describe(Save(kNewTable)),
                                          ReadBytes(scorefile::kFileName), Joined(Listing())};
        // No file yet, in a read-only folder: nothing can be created.
        if (::chdir("empty") != 0)
            std::perror("chdir");
        lines.push_back(Describe(Save(kNewTable)));
        lines.push_back(Joined(Listing()));
        return lines;
    });
    if (!report.skip.empty())
        GTEST_SKIP() << report.skip;
    ASSERT_EQ(report.lines.size(), 5u) << report.lines[0];
    EXPECT_EQ(report.lines[0], Describe({5, "File access denied"}));
    EXPECT_EQ(report.lines[1], kOldBytes);
    EXPECT_EQ(report.lines[2], "empty skore.dat");
    EXPECT_EQ(report.lines[3], Describe({5, "File access denied"}));
    EXPECT_EQ(report.lines[4], "");
}

// --- What saves killed midway leave behind ---------------------------------------------------

// A file of the naming of a save's temporary beside `base`, with these six letters.
std::string TemporaryName(const std::string& letters, const std::string& base = "skore.dat") {
    return "." + base + scorefile::kSaveRules.Temporaries.Infix + letters;
}

// Puts the game's mark for an unfinished save on a file; false where the file system keeps no
// user attributes.
bool Mark(const std::string& path) {
    const char* mark = scorefile::kSaveRules.Temporaries.Mark.c_str();
    return ::setxattr(path.c_str(), mark, "1", 1, 0) == 0;
}

// Holds the lock a writer at work holds on its temporary file, which it has marked.
class LiveWriter {
public:
    explicit LiveWriter(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0) << path;
        EXPECT_TRUE(Mark(path)) << path;
    }
    ~LiveWriter() { ::close(fd_); }

private:
    int fd_;
};

TEST_F(WriterFaults, ASaveRemovesWhatKilledSavesLeftAndNothingElse) {
    if (WriteBytes("probe", ""), !Mark("probe"))
        GTEST_SKIP() << "no user attributes on this file system: " << std::strerror(errno);
    fs::remove("probe");
    struct Case {
        std::string name;
        std::function<void(const std::string&)> make;
        bool stale; // removed by the next save
    };
    auto file = [](const std::string& name) { WriteBytes(name, "Eva,1\r\n"); };
    auto marked = [file](const std::string& name) {
        file(name);
        Mark(name);
    };
    const Case cases[] = {
        {TemporaryName("a1B2c3"), marked, true},
        {TemporaryName("ZZZZZZ"), marked, true},
        // What a killed save of a table of mode 0200 leaves: it may only be opened to write.
        // Its mark can be read, and so the file proven stale, only by root; for the player it
        // stays, as every file not proven the game's does.
        {TemporaryName("000000"),
         [&](const std::string& name) {
             marked(name);
             fs::permissions(name, P::owner_write);
         },
         RunningAsRoot()},
        // Our naming, but not our mark: another program's, or a copy the player made.
        {TemporaryName("Ab12Cd"), file, false},
        // Our mark, but not our naming (another program's temporary naming, say an editor's).
        {".skore.dat.a1B2c3", marked, false},
        {TemporaryName("a1B2c3d"), marked, false},
        {TemporaryName("a1-2c3"), marked, false},
        {TemporaryName("a1B2c3").substr(1), marked, false},
        {TemporaryName("a1B2c3", "other.dat"), marked, false},
        {".skore.dat", marked, false},
        // Not plain files.
        {TemporaryName("folder"), [](const std::string& name) { fs::create_directory(name); },
         false},
        {TemporaryName("link01"),
         [](const std::string& name) { fs::create_symlink(".skore.dat.a1B2c3", name); }, false},
        {TemporaryName("fifo01"),
         [](const std::string& name) { ASSERT_EQ(::mkfifo(name.c_str(), 0644), 0); }, false},
    };
    const std::string live = TemporaryName("Live01");
    std::vector<std::string> kept = {live, scorefile::kFileName};
    for (const Case& c : cases) {
        c.make(c.name);
        if (!c.stale)
            kept.push_back(c.name);
    }
    std::sort(kept.begin(), kept.end());
    WriteBytes(scorefile::kFileName, kOldBytes);
    {
        // Another copy of the game, saving right now.
        LiveWriter writer(live);
        EXPECT_EQ(Save(kNewTable), SaveOutcome{});
        EXPECT_EQ(Listing(), kept);
    }
    EXPECT_EQ(ReadBytes(scorefile::kFileName), kNewBytes);
    EXPECT_EQ(ReadBytes(".skore.dat.a1B2c3"), "Eva,1\r\n"); // the link's target too
    // Once that writer is gone, its file is stale like the others.
    EXPECT_EQ(Save(kOldTable), SaveOutcome{});
    kept.erase(std::find(kept.begin(), kept.end(), live));
    EXPECT_EQ(Listing(), kept);
}

// The table a link points to is saved beside its target, and only our own stale files there
// go: a player's file that merely looks like a temporary of the target stays.
TEST_F(WriterFaults, ASaveThroughALinkTidiesBesideTheFileItReplaces) {
    fs::create_directory("saved");
    fs::create_directory("elsewhere");
    WriteBytes("elsewhere/notes.txt", kOldBytes);
    WriteBytes("elsewhere/.notes.txt.Ab12Cd", "the player's own\n");
    WriteBytes("elsewhere/" + TemporaryName("Ab12Cd", "notes.txt"), "another program's\n");
    fs::create_symlink("../elsewhere/notes.txt", "saved/link.txt");
    fs::create_symlink("saved/link.txt", scorefile::kFileName);
    const bool marks = Mark("elsewhere/.notes.txt.Ab12Cd");
    WriteBytes("elsewhere/" + TemporaryName("Xy12Zw", "notes.txt"), "Eva,1\r\n");
    Mark("elsewhere/" + TemporaryName("Xy12Zw", "notes.txt"));
    WriteBytes(TemporaryName("Xy12Zw"), "Eva,1\r\n"); // beside the link: not the table's
    Mark(TemporaryName("Xy12Zw"));
    EXPECT_EQ(Save(kNewTable), SaveOutcome{});
    EXPECT_EQ(ReadBytes("elsewhere/notes.txt"), kNewBytes);
    EXPECT_TRUE(fs::is_symlink(scorefile::kFileName));
    EXPECT_TRUE(fs::is_symlink("saved/link.txt"));
    std::vector<std::string> left = {".notes.txt.Ab12Cd", TemporaryName("Ab12Cd", "notes.txt"),
                                     "notes.txt"};
    if (!marks) // no marks here, so nothing is ever proven stale
        left.push_back(TemporaryName("Xy12Zw", "notes.txt"));
    std::sort(left.begin(), left.end());
    EXPECT_EQ(Listing("elsewhere"), left);
    EXPECT_EQ(ReadBytes("elsewhere/.notes.txt.Ab12Cd"), "the player's own\n");
    EXPECT_EQ(Listing(), (std::vector<std::string>{TemporaryName("Xy12Zw"), "elsewhere", "saved",
                                                   "skore.dat"}));
}

// A table the player may write but not read is still replaced, with its mode: its attributes
// are read without opening it.
TEST_F(WriterFaults, AWriteOnlyTableIsReplacedWithItsMode) {
    FolderForPlayer(fs::perms::owner_all);
    WriteBytes(scorefile::kFileName, kOldBytes);
    GiveToPlayer(scorefile::kFileName);
    fs::permissions(scorefile::kFileName, P::owner_write);
    struct stat before {};
    ASSERT_EQ(::stat(scorefile::kFileName, &before), 0);
    {
        ActingAsPlayer player;
        if (!player.Works())
            GTEST_SKIP() << "root cannot act as the player here";
        EXPECT_EQ(Save(kNewTable), SaveOutcome{});
    }
    struct stat after {};
    ASSERT_EQ(::stat(scorefile::kFileName, &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0200u);
    EXPECT_NE(after.st_ino, before.st_ino); // replaced, not written in place
    // Read back as its owner may, having given themselves the right to.
    fs::permissions(scorefile::kFileName, P::owner_read, fs::perm_options::add);
    EXPECT_EQ(ReadBytes(scorefile::kFileName), kNewBytes);
}

TEST_F(WriterFaults, AFailedSaveLeavesOthersFilesAlone) {
    WriteBytes(scorefile::kFileName, kOldBytes);
    WriteBytes(".skore.dat.a1B2c3", "Eva,1\r\n");
    runtime::testing::SetWriteFunction([](int, const void*, size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    });
    EXPECT_EQ(Save(kNewTable), (SaveOutcome{101, "Disk full"}));
    EXPECT_EQ(ReadBytes(scorefile::kFileName), kOldBytes);
    EXPECT_EQ(Listing(), (std::vector<std::string>{".skore.dat.a1B2c3", scorefile::kFileName}));
}

} // namespace
} // namespace faults
