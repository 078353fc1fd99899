// skore.dat as something the game cannot use as its table, or a table the replacing write
// cannot simply replace: pipes, sockets and devices are refused at once, a table too large to
// keep is refused before it takes the memory, and a table that may be written but not replaced
// (mounted on its own, in a folder the player may not write, linked under another name, with
// extended attributes a new file cannot be given) is written in place.
#include "fault_harness.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/xattr.h>

#include <sstream>

namespace faults {
namespace {

// Runs `work` in a child that must answer within the deadline; gives what it wrote, or nullopt
// when it had not finished by then (it is killed, so the suite goes on).
std::optional<std::string> WithinDeadline(std::chrono::seconds deadline,
                                          const std::function<std::string()>& work) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return "pipe failed";
    // Pending stdio output is flushed before the fork; otherwise the child would start with its
    // own copy of it, which could then be printed twice.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // Only the returned text reaches the parent. An assertion that fails inside work() is
        // recorded in the child's copy of the test state and is lost when _exit ends it, so
        // callers must put whatever they want checked into the string.
        WriteAll(fds[1], work());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string out;
    // One deadline covers the whole answer: each turn of the loop waits only for what is left of
    // it, so a child that trickles out bytes gets no extra time.
    const auto giveUp = std::chrono::steady_clock::now() + deadline;
    bool finished = false;
    while (!finished) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            giveUp - std::chrono::steady_clock::now());
        pollfd p = {fds[0], POLLIN, 0};
        // The time left is tested first because poll takes a negative timeout as "wait without
        // end". A result of 0 from poll means the time ran out with nothing to read.
        if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) == 0)
            break;
        char buffer[4096];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // read gives 0 once no write end of the pipe is open. That is why the parent closed its
        // own copy of fds[1] above: with it open, the child's exit would not be seen and each run
        // would last until the deadline.
        if (n <= 0)
            finished = true;
        else
            out.append(buffer, size_t(n));
    }
    ::close(fds[0]);
    // The kill has to come before waitpid, which would otherwise block for as long as the hung
    // child does. The wait is needed in both cases, so that no zombie is left.
    if (!finished)
        ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Tested before the signal, since a child killed for being late also ended by one and would be
    // reported as a crash instead of a timeout.
    if (!finished)
        return std::nullopt;
    // A crash closes the pipe just as a normal exit does, so it gets here as finished. Its partial
    // output is dropped for this text, which makes the caller's comparison fail with the signal
    // number.
    if (!WIFEXITED(status))
        return "the child died of signal " + std::to_string(WTERMSIG(status));
    return out;
}

// Turns what work() does into text that can cross the pipe: "done", or for an I/O error its code
// and message, as in "5 File access denied". The handler for EInOutError stands first so that the
// general one does not take it and lose the code.
template <typename Work> std::string Outcome(Work work) {
    try {
        work();
    } catch (const runtime::EInOutError& e) {
        return std::to_string(e.ErrorCode) + " " + e.what();
    } catch (const std::exception& e) {
        return std::string("not an I/O error: ") + e.what();
    }
    return "done";
}

// What each of the game's uses of the file makes of it, one line each.
std::string EveryUse() {
    // The same file object goes through all five uses, so each one also shows whether the refusal
    // before it left the object fit to be used again.
    runtime::TextFile f;
    std::string lines;
    lines += Outcome([&] { scorefile::ReadFirstLine(f); }) + "\n";
    lines += Outcome([&] { scorefile::ReadEntries(f); }) + "\n";
    lines += Outcome([&] { scorefile::ReadThrough(f); }) + "\n";
    // The lock object lives only until the end of the lambda, so it is destroyed before WriteTable
    // gets the same file object.
    lines += Outcome([&] { scorefile::LockedTable locked(f); }) + "\n";
    lines += Outcome([&] { scorefile::WriteTable(f, kNewTable); }) + "\n";
    return lines;
}

constexpr std::chrono::seconds kDeadline{20};

using OddFiles = FaultTest;

// Each kind fails a careless reader in its own way: opening a pipe for reading waits for a writer,
// /dev/zero has no end, /dev/full refuses writes for lack of space, and /dev/null reads as empty
// and swallows what is written. Hence the child and the deadline around the uses.
TEST_F(OddFiles, APipeASocketOrADeviceIsRefusedAtOnce) {
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"a pipe", [] { ASSERT_EQ(::mkfifo(scorefile::kFileName, 0666), 0); }},
        {"a socket",
         [] {
             const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::strcpy(address.sun_path, scorefile::kFileName);
             ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
             ASSERT_EQ(::listen(s, 1), 0); // left open: a live socket
         }},
        {"a link to /dev/full", [] { fs::create_symlink("/dev/full", scorefile::kFileName); }},
        {"a link to /dev/zero", [] { fs::create_symlink("/dev/zero", scorefile::kFileName); }},
        {"a link to /dev/null", [] { fs::create_symlink("/dev/null", scorefile::kFileName); }},
    };
    const std::string refused = "5 File access denied\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // mkfifo, bind and symlink all fail if the name exists, so the last case's entry must go
        // first. For a link, remove takes the link and not the device; on the first pass there is
        // nothing to remove, which is no error.
        fs::remove(scorefile::kFileName);
        c.make();
        const std::optional<std::string> uses = WithinDeadline(kDeadline, EveryUse);
        ASSERT_TRUE(uses.has_value()) << "hung";
        EXPECT_EQ(*uses, refused + refused + refused + refused + refused);
        // The odd file must still be there under its name, with no temporary file beside it from
        // the refused write.
        EXPECT_EQ(Listing(), std::vector<std::string>{scorefile::kFileName});
    }
}

// A sparse file reads as zeros without taking any room on the disk.
void MakeSparse(off_t size) {
    const int fd = ::open(scorefile::kFileName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // A failed ASSERT returns from this helper only; the calling test carries on with whatever
    // file there is.
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
}

TEST_F(OddFiles, ATableTooLargeToKeepIsRefused) {
    const size_t bound = scorefile::kLargestTable;
    struct Case {
        const char* what;
        std::function<void()> make;
        // The three differ because the reads go to different depths. With bound + 1 line breaks,
        // the first line and the entries are done long before the limit, and only the read-through
        // meets it.
        std::string firstLine, entries, readThrough; // outcome of each read
    };
    const std::string tooLarge = "27 I/O error 27";
    const Case cases[] = {
        {"1 GB of zeros, no line break", [] { MakeSparse(off_t(1) << 30); }, tooLarge, tooLarge,
         tooLarge},
        {"a first line one byte too long",
         [&] { WriteBytes(scorefile::kFileName, std::string(bound + 1, 'a') + "\r\n"); }, tooLarge,
         tooLarge, tooLarge},
        {"a first line as long as may be",
         [&] { WriteBytes(scorefile::kFileName, std::string(bound, 'a') + "\r\nIvo,1\r\n"); },
         "done", tooLarge, tooLarge},
        // The most lines a read-through passes, and one byte more.
        {"line breaks only, as many as may be",
         [&] { WriteBytes(scorefile::kFileName, std::string(bound, '\n')); }, "done", "done",
         "done"},
        {"line breaks only, one too many",
         [&] { WriteBytes(scorefile::kFileName, std::string(bound + 1, '\n')); }, "done", "done",
         tooLarge},
        {"five lines that together are too long",
         [&] {
             // Each line fits alone but the five together do not, whatever the bound's remainder
             // by 5. With a bound of 12, say, a line would be 12 / 5 + 1 = 3 bytes and five of
             // them 15. So the first line is done and the entries are refused.
             const std::string line(bound / 5 + 1, 'b');
             WriteBytes(scorefile::kFileName,
                        line + "\n" + line + "\n" + line + "\n" + line + "\n" + line + "\n");
         },
         "done", tooLarge, tooLarge},
        {"a 50 MB first line and four rows",
         [] {
             // Long but allowed: this case counts on kLargestTable being above 50,000,000 bytes.
             WriteBytes(scorefile::kFileName, std::string(50'000'000, 'c') + ",1\r\n" + kOldBytes);
         },
         "done", "done", "done"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        // Each read stops at the bound: on a slow disk that takes a while, but never for ever.
        const std::optional<std::string> report = WithinDeadline(std::chrono::seconds(180), [] {
            runtime::TextFile f;
            std::string lines;
            const auto start = std::chrono::steady_clock::now();
            lines += Outcome([&] { scorefile::ReadFirstLine(f); }) + "\n";
            lines += Outcome([&] { scorefile::ReadEntries(f); }) + "\n";
            const auto from = std::chrono::steady_clock::now();
            lines += Outcome([&] { scorefile::ReadThrough(f); }) + "\n";
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - from;
            const std::chrono::duration<double> twoReads = from - start;
            rusage usage{};
            ::getrusage(RUSAGE_SELF, &usage);
            // The report has six lines: the three outcomes, the peak memory in MB (Linux gives
            // ru_maxrss in KB), the seconds of the read-through, then those of the first two
            // reads. The indexes used below depend on this order.
            return lines + std::to_string(usage.ru_maxrss / 1024) + "\n" +
                   std::to_string(took.count()) + "\n" + std::to_string(twoReads.count()) + "\n";
        });
        ASSERT_TRUE(report.has_value()) << "hung";
        std::vector<std::string> lines;
        std::istringstream in(*report);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        // Guards the indexes below. A crashed child gives a single line of text, which is shown
        // here as the reason.
        ASSERT_EQ(lines.size(), 6u) << *report;
        EXPECT_EQ(lines[0], c.firstLine);
        EXPECT_EQ(lines[1], c.entries);
        EXPECT_EQ(lines[2], c.readThrough);
        // What it cost is a figure, not a check: the sanitizers' builds use more.
        std::printf("[ figures  ] %s: peak %s MB, the first line and the entries %s s, the "
                    "read-through %s s\n",
                    c.what, lines[3].c_str(), lines[5].c_str(), lines[4].c_str());
        fs::remove(scorefile::kFileName);
    }
}

// --- Written in place -----------------------------------------------------------------------

struct FileId {
    dev_t dev;
    ino_t ino;
    nlink_t links;
    mode_t mode;
};

// Taken before and after a save to tell writing in place from replacing: a new file renamed over
// the name would bring its own inode. The mask drops the file type, so a regular file's 0100664
// becomes 0664.
FileId IdOf(const std::string& path) {
    struct stat st {};
    // EXPECT and not ASSERT, since ASSERT can only be used in a function that returns void. If
    // stat fails, the result is all zeros.
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return {st.st_dev, st.st_ino, st.st_nlink, st.st_mode & 07777};
}

TEST_F(OddFiles, ATableUnderAnotherNameTooIsWrittenInPlaceSoBothNamesSeeIt) {
    WriteBytes(scorefile::kFileName, kOldBytes);
    ASSERT_EQ(::link(scorefile::kFileName, "copy.dat"), 0);
    const FileId before = IdOf(scorefile::kFileName);
    // A default SaveOutcome stands for a save that went through; it prints as "saved".
    EXPECT_EQ(Save(kNewTable), SaveOutcome{});
    EXPECT_EQ(ReadBytes(scorefile::kFileName), kNewBytes);
    // Both names lead to one inode. Had the save renamed a new file over the first name, copy.dat
    // would still hold the old bytes and the link count would have dropped to 1.
    EXPECT_EQ(ReadBytes("copy.dat"), kNewBytes);
    const FileId after = IdOf(scorefile::kFileName);
    EXPECT_EQ(after.ino, before.ino);
    EXPECT_EQ(after.links, 2u);
    EXPECT_EQ(Listing(), (std::vector<std::string>{"copy.dat", scorefile::kFileName}));
    // A shorter table is cut to its length.
    EXPECT_EQ(Save(kOldTable), SaveOutcome{});
    EXPECT_EQ(ReadBytes("copy.dat"), kOldBytes);
}

TEST_F(OddFiles, ASharedTableThePlayerMayWriteButNotReplaceIsWrittenInPlace) {
    if (!RunningAsRoot())
        GTEST_SKIP() << "needs root, to give the table and the folder to different owners";
    struct Case {
        const char* what;
        uid_t folderOwner; // the table is root's, writable by the player's group
    };
    const Case cases[] = {
        {"in a folder only its owner writes", 0},
        {"in the player's folder, where a new file would be the player's", kPlayerUid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(scorefile::kFileName, kOldBytes);
        ASSERT_EQ(::chown(scorefile::kFileName, 0, kPlayerGid), 0);
        ASSERT_EQ(::chmod(scorefile::kFileName, 0664), 0);
        // With mode 0755 only the folder's owner can create files in it. In the first case the
        // player therefore cannot put a new file beside the table; in the second he can, but it
        // would belong to him and no longer to root.
        ASSERT_EQ(::chown(".", c.folderOwner, c.folderOwner == 0 ? 0 : kPlayerGid), 0);
        ASSERT_EQ(::chmod(".", 0755), 0);
        const FileId before = IdOf(scorefile::kFileName);
        SaveOutcome outcome;
        {
            // The player's identity is held for this block only. The chown that gives the folder
            // back to root further down needs root's rights again.
            ActingAsPlayer player;
            if (!player.Works())
                GTEST_SKIP() << "root cannot take the player's file-system ids here";
            outcome = Save(kNewTable);
        }
        EXPECT_EQ(outcome, SaveOutcome{});
        EXPECT_EQ(ReadBytes(scorefile::kFileName), kNewBytes);
        const FileId after = IdOf(scorefile::kFileName);
        EXPECT_EQ(after.ino, before.ino);
        EXPECT_EQ(after.mode, 0664u);
        struct stat st {};
        ASSERT_EQ(::stat(scorefile::kFileName, &st), 0);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_gid, kPlayerGid);
        EXPECT_EQ(Listing(), std::vector<std::string>{scorefile::kFileName});
        ASSERT_EQ(::chown(".", 0, 0), 0);
        fs::remove(scorefile::kFileName);
    }
}

TEST_F(OddFiles, ATableMountedOnItsOwnIsWrittenInPlace) {
    fs::create_directory("volume");
    WriteBytes("volume/table.dat", kOldBytes);
    // A bind mount of a file needs an existing file to be mounted on; this empty one is it.
    WriteBytes(scorefile::kFileName, "");
    // The mounting is done in a child because unshare changes the calling process: the test
    // process keeps its own view, and the namespace vanishes with the child.
    const std::optional<std::string> report = WithinDeadline(kDeadline, [] {
        if (::unshare(CLONE_NEWNS) != 0)
            return std::string("skip no mount namespace of its own: ") + std::strerror(errno);
        // Must come between unshare and the bind mount. Where the mounts are shared, as on many
        // systems, the new mount would otherwise spread back to the namespace the tests run in.
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("skip mounts cannot be made private: ") + std::strerror(errno);
        // The kernel refuses to rename over a mount point, so from here on the table can be
        // written but not replaced.
        if (::mount("volume/table.dat", scorefile::kFileName, nullptr, MS_BIND, nullptr) != 0)
            return std::string("skip no bind mount: ") + std::strerror(errno);
        const SaveOutcome first = Save(kNewTable);
        // Two entries are expected, the folder "volume" and the table; a temporary file left by
        // the save would make three.
        const std::string listing = Listing().size() == 2 ? "listing ok" : "listing changed";
        return ::testing::PrintToString(first) + "\n" + listing + "\n";
    });
    ASSERT_TRUE(report.has_value()) << "hung";
    // rfind with position 0 looks at the start of the text only, and substr(5) cuts off the five
    // characters of "skip ". Any other unexpected text, such as a crash, goes on to fail the
    // comparison.
    if (report->rfind("skip ", 0) == 0)
        GTEST_SKIP() << report->substr(5);
    EXPECT_EQ(*report, "saved\nlisting ok\n");
    // The mount went with the child; what it wrote is in the mounted file.
    EXPECT_EQ(ReadBytes("volume/table.dat"), kNewBytes);
    // Seen from outside the child, the covered file is still empty: the save went to the file
    // mounted over it.
    EXPECT_EQ(ReadBytes(scorefile::kFileName), "");
    EXPECT_EQ(Listing("volume"), std::vector<std::string>{"table.dat"});
}

// A POSIX ACL as the kernel stores it: owner rw, user 1234 rw, group r, mask rw, others r.
std::string AccessAcl() {
    std::string acl;
    // Lowest byte first, as the format wants on any machine: 1234 is 0x04D2 and becomes D2 04 00
    // 00.
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            acl.push_back(char(v >> (8 * i)));
    };
    // An entry takes 8 bytes: tag and permissions of 2 each and an id of 4. With the 4-byte
    // version in front, the five entries make 4 + 5 * 8 = 44 bytes.
    auto entry = [&](uint16_t tag, uint16_t perm, uint32_t id) {
        acl.push_back(char(tag));
        acl.push_back(char(tag >> 8));
        acl.push_back(char(perm));
        acl.push_back(char(perm >> 8));
        put32(id);
    };
    put32(2);                   // version
    entry(0x01, 6, UINT32_MAX); // owner
    // The kernel takes the entries only in this order, and a named user makes the mask entry
    // compulsory. The mask limits that user: 6 & 6 leaves read and write. Entries that name nobody
    // carry UINT32_MAX as their id.
    entry(0x02, 6, 1234);       // a named user
    entry(0x04, 4, UINT32_MAX); // group
    entry(0x10, 6, UINT32_MAX); // mask
    entry(0x20, 4, UINT32_MAX); // others
    return acl;
}

std::string Attribute(const std::string& path, const char* name) {
    char value[256];
    const ssize_t n = ::getxattr(path.c_str(), name, value, sizeof value);
    // The value has no terminator, so its length comes from n. One longer than the buffer makes
    // getxattr fail and shows up as "none: " with the error; the ACL's 44 bytes fit well.
    return n < 0 ? std::string("none: ") + std::strerror(errno) : std::string(value, size_t(n));
}

TEST_F(OddFiles, ExtendedAttributesAndAnAclStayWithTheTable) {
    WriteBytes(scorefile::kFileName, kOldBytes);
    const std::string acl = AccessAcl();
    // The length 4 leaves out the terminator, so that Attribute later gives exactly "kept". The ||
    // stops at the first call that fails, so errno in the skip message belongs to that call.
    if (::setxattr(scorefile::kFileName, "user.sagebrand", "kept", 4, 0) != 0 ||
        ::setxattr(scorefile::kFileName, "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "this file system takes no extended attributes or ACLs: "
                     << std::strerror(errno);
    // Taken after the ACL is set, because setting it changes the mode: the group bits then show
    // the mask, giving 0664 here although the group's own entry is read only.
    const FileId before = IdOf(scorefile::kFileName);
    EXPECT_EQ(Save(kNewTable), SaveOutcome{});
    EXPECT_EQ(ReadBytes(scorefile::kFileName), kNewBytes);
    EXPECT_EQ(Attribute(scorefile::kFileName, "user.sagebrand"), "kept");
    // Compared byte for byte, since the mode alone would not show that the named user's entry was
    // lost.
    EXPECT_EQ(Attribute(scorefile::kFileName, "system.posix_acl_access"), acl);
    EXPECT_EQ(IdOf(scorefile::kFileName).mode, before.mode);
    EXPECT_EQ(Listing(), std::vector<std::string>{scorefile::kFileName});
}

} // namespace
} // namespace faults
