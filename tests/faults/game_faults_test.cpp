// "ADD" when skore.dat may not or cannot be read or written: the error box says why, in the words
// of the table of I/O errors, the file (or what a link points to) keeps the old table byte for
// byte, no temporary file is left, the player stays in the table on screen (unless the table
// could not even be read), and once the fault is gone a second press writes the table.
#include "game_harness.h"

#include <cerrno>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace faults {
namespace {

const std::vector<std::string> kOldRows = {"Eva|300", "Ivo|250", "Jana|90", "Peter|80", "Zuzka|60"};
const std::vector<std::string> kRowsWithNovak = {"Eva|300", "Ivo|250", "Nov\xE1k|100", "Jana|90",
                                                 "Peter|80"};

ssize_t FailWith(int err) {
    errno = err;
    return -1;
}

// A fault made after the game is over and before "ADD", and taken away again before the retry.
struct Fault {
    std::string what;
    // Makes the fault; gives a reason when this machine cannot make it.
    std::function<std::optional<std::string>(FaultTest&)> make;
    std::function<void(FaultTest&)> undo;
    bool asPlayer; // the save runs with the player's file-system rights
    std::string box;
    std::string watched;                        // the file that must keep the old table
    std::string savedTo = scorefile::kFileName; // where the retry's table goes
    // What the table on screen shows meanwhile: the player, unless the table could not be read.
    std::vector<std::string> onScreen = kRowsWithNovak;
};

void PrintTo(const Fault& fault, std::ostream* out) {
    *out << fault.what;
}

class GameFaults : public GameHarness {
public:
    // Reaches into the fixture for the cases below.
    std::optional<std::string> Immutable(const std::string& path) {
        return Folder().MakeImmutable(path);
    }
    void ClearImmutable() { Folder().ClearImmutable(); }
    void PlayerFolder(fs::perms perms) { FolderForPlayer(perms); }
};

std::optional<std::string> PlayerReadOnlyFile(FaultTest&, const std::string& path) {
    GiveToPlayer(path);
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    return std::nullopt;
}

// Every write fails with err.
runtime::testing::WriteFunction FailingWith(int err) {
    return [err](int, const void*, size_t) { return FailWith(err); };
}

// The disk answers the save's writes through `write` until the retry, which finds the real disk.
Fault DiskFault(std::string what, runtime::testing::WriteFunction write, std::string box) {
    return {std::move(what),
            [write](FaultTest&) {
                runtime::testing::SetWriteFunction(write);
                return std::optional<std::string>();
            },
            [](FaultTest&) { runtime::testing::SetWriteFunction({}); },
            false,
            std::move(box),
            scorefile::kFileName};
}

std::vector<Fault> Faults() {
    using P = fs::perms;
    const P rw = P::owner_read | P::owner_write | P::group_read | P::others_read;
    const P rwx = P::owner_all | P::group_read | P::group_exec | P::others_read | P::others_exec;
    return {
        {"ReadOnlyFile",
         [=](FaultTest& s) {
             static_cast<GameFaults&>(s).PlayerFolder(rwx);
             return PlayerReadOnlyFile(s, scorefile::kFileName);
         },
         [=](FaultTest&) { fs::permissions(scorefile::kFileName, rw); }, true,
         "File access denied.", scorefile::kFileName},
        {"ImmutableFile",
         [](FaultTest& s) { return static_cast<GameFaults&>(s).Immutable(scorefile::kFileName); },
         [](FaultTest& s) { static_cast<GameFaults&>(s).ClearImmutable(); }, false,
         "File access denied.", scorefile::kFileName},
        // The table was moved aside and a folder took its name.
        {"FolderOfThatName",
         [](FaultTest&) {
             fs::rename(scorefile::kFileName, "kept.dat");
             fs::create_directory(scorefile::kFileName);
             return std::optional<std::string>();
         },
         [](FaultTest&) {
             fs::remove(scorefile::kFileName);
             fs::rename("kept.dat", scorefile::kFileName);
         },
         false, "File access denied.", "kept.dat", scorefile::kFileName, kOldRows},
        {"LinkToAReadOnlyFile",
         [=](FaultTest& s) {
             static_cast<GameFaults&>(s).PlayerFolder(rwx);
             fs::create_directory("saved");
             GiveToPlayer("saved");
             fs::rename(scorefile::kFileName, "saved/table.dat");
             fs::create_symlink("saved/table.dat", scorefile::kFileName);
             return PlayerReadOnlyFile(s, "saved/table.dat");
         },
         [=](FaultTest&) { fs::permissions("saved/table.dat", rw); }, true, "File access denied.",
         "saved/table.dat", "saved/table.dat"},
        // A link that points at itself: the name can never be resolved.
        {"LinkInACircle",
         [](FaultTest&) {
             fs::rename(scorefile::kFileName, "kept.dat");
             fs::create_symlink(scorefile::kFileName, scorefile::kFileName);
             return std::optional<std::string>();
         },
         [](FaultTest&) {
             fs::remove(scorefile::kFileName);
             fs::rename("kept.dat", scorefile::kFileName);
         },
         false, "Invalid filename.", "kept.dat", scorefile::kFileName, kOldRows},
        DiskFault("DiskFull", FailingWith(ENOSPC), "Disk full."),
        DiskFault(
            "DiskTakesHalf",
            [](int fd, const void* data, size_t size) { return ::write(fd, data, size / 2); },
            "Disk full."),
        DiskFault("QuotaUsedUp", FailingWith(EDQUOT), "Disk full."),
        DiskFault("DiskFails", FailingWith(EIO), "I/O error 1117."),
    };
}

class SaveRefused : public GameFaults, public ::testing::WithParamInterface<Fault> {};

TEST_P(SaveRefused, KeepsTheOldTableSaysWhyAndWritesItOnceTheFaultIsGone) {
    const Fault& fault = GetParam();
    WriteBytes(scorefile::kFileName, kOldBytes);
    Start();
    PlayToTheEnd(100);
    ASSERT_TRUE(EntryOffered());
    const std::vector<std::string> boxesBefore = BoxLog();

    if (const auto cannot = fault.make(*this))
        GTEST_SKIP() << *cannot;
    const std::vector<std::string> listing = Listing();
    {
        std::optional<ActingAsPlayer> player;
        if (fault.asPlayer) {
            player.emplace();
            if (!player->Works())
                GTEST_SKIP() << "root cannot take the player's file-system ids (uid " << kPlayerUid
                             << ") here";
        }
        Add("Nov\xE1k");
    }

    std::vector<std::string> expected = boxesBefore;
    expected.push_back("error: " + fault.box);
    EXPECT_EQ(BoxLog(), expected);
    EXPECT_EQ(ReadBytes(fault.watched), kOldBytes);
    EXPECT_EQ(Listing(), listing);
    if (fs::exists("saved")) {
        EXPECT_EQ(Listing("saved"), std::vector<std::string>{"table.dat"});
    }
    // The player is in the table on screen (when it could be read), and may press again.
    EXPECT_EQ(TableRows(), fault.onScreen);
    EXPECT_TRUE(EntryUsable());

    fault.undo(*this);
    Form2->Button1->Click();
    ui::testing::FinishOffThreadWork();
    EXPECT_EQ(BoxLog(), expected); // no further box
    EXPECT_EQ(ReadBytes(fault.savedTo), kNewBytes);
    EXPECT_EQ(TableRows(), kRowsWithNovak); // entered once
    EXPECT_FALSE(EntryUsable());
    if (fs::is_symlink(scorefile::kFileName)) {
        EXPECT_EQ(fs::read_symlink(scorefile::kFileName), "saved/table.dat");
    }
    if (fs::exists("saved")) {
        EXPECT_EQ(Listing("saved"), std::vector<std::string>{"table.dat"});
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, SaveRefused, ::testing::ValuesIn(Faults()),
                         [](const auto& info) { return info.param.what; });

// A table that is the player's and may be written: saved, with its owner and mode kept, also
// through a link. What a player may do, the game does.
TEST_F(GameFaults, APlayersOwnTableIsSavedThroughALinkWithItsModeKept) {
    WriteBytes(scorefile::kFileName, kOldBytes);
    Start();
    PlayToTheEnd(100);
    fs::create_directory("saved");
    fs::rename(scorefile::kFileName, "saved/table.dat");
    fs::create_symlink("saved/table.dat", scorefile::kFileName);
    fs::permissions("saved/table.dat", fs::perms::owner_read | fs::perms::owner_write);
    GiveToPlayer("saved/table.dat");
    GiveToPlayer("saved");
    FolderForPlayer(fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                    fs::perms::others_read | fs::perms::others_exec);
    {
        ActingAsPlayer player;
        if (!player.Works())
            GTEST_SKIP() << "root cannot take the player's file-system ids here";
        Add("Nov\xE1k");
    }
    EXPECT_EQ(Boxes().size(), 2u) << BoxLog().back();
    EXPECT_EQ(ReadBytes("saved/table.dat"), kNewBytes);
    EXPECT_EQ(fs::read_symlink(scorefile::kFileName), "saved/table.dat");
    struct stat st {};
    ASSERT_EQ(::stat("saved/table.dat", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    if (RunningAsRoot()) {
        EXPECT_EQ(st.st_uid, kPlayerUid);
    }
    EXPECT_EQ(Listing("saved"), std::vector<std::string>{"table.dat"});
}

} // namespace
} // namespace faults
