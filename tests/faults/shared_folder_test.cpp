// "ADD" with skore.dat in a folder that every user may write and only owners may delete from
// (mode 1777, as /tmp), where another user may plant a link or change the name between the lock
// and the write. The game runs as a throwaway player, another throwaway user plays the other
// side; the player's own file beside the table is the one such a link would point at. Whatever
// the other user does, that file keeps its bytes and no new file is left in either folder; only
// a link the player made is followed, as it always is.
#include "game_harness.h"

#include <cstdlib>
#include <grp.h>
#include <pwd.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace faults {
namespace {

// A user made for the test and removed with it.
class ThrowawayUser {
public:
    explicit ThrowawayUser(const std::string& role)
        : name_("sgb-" + role + "-" + std::to_string(::getpid())) {
        const std::string add = "useradd --system --no-create-home --user-group --shell "
                                "/usr/sbin/nologin " +
                                name_ + " >/dev/null 2>&1";
        made_ = std::system(add.c_str()) == 0;
        if (const passwd* entry = made_ ? ::getpwnam(name_.c_str()) : nullptr) {
            uid_ = entry->pw_uid;
            gid_ = entry->pw_gid;
        } else {
            made_ = false;
        }
    }
    ~ThrowawayUser() {
        if (made_ && std::system(("userdel " + name_ + " >/dev/null 2>&1").c_str()) != 0)
            ADD_FAILURE() << "the throwaway user " << name_ << " could not be removed";
    }
    ThrowawayUser(const ThrowawayUser&) = delete;
    ThrowawayUser& operator=(const ThrowawayUser&) = delete;

    bool Made() const { return made_; }
    uid_t Uid() const { return uid_; }
    gid_t Gid() const { return gid_; }

private:
    std::string name_;
    bool made_ = false;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

const std::string kVictimBytes = support::kFiveEntries;
const std::string kCannotBecomeThePlayer = "cannot become the player\n";
const std::string kGreeting = "message: Vela stastia !";
const std::string kScore = "message: Skore :100";
const std::string kDenied = "error: File access denied.";
const std::string kLinkToVictim = "../home/victim.txt";
constexpr mode_t kSticky = S_ISVTX | 0777; // as /tmp
constexpr mode_t kOpen = 0777;             // anybody may also delete or rename anything

// Who owns the shared folder, and who changes the name in it while the player saves.
enum class Owner { Root, Other };
enum class Swap { None, AsTheSaveOpens, AsTheTableIsWritten };

struct Case {
    std::string what;
    Owner folderOwner;
    mode_t folderMode;
    // Makes skore.dat in the shared folder before the game starts.
    std::function<void(const ThrowawayUser& player, const ThrowawayUser& other)> plant;
    Swap swap;
    std::function<void()> swapTo; // run as the other user
    int presses;                  // of "ADD", when it is offered
    std::vector<std::string> boxes;
    std::string tableAfter; // what reading the name gives at the end
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.what;
}

void Own(const std::string& path, const ThrowawayUser& user) {
    ASSERT_EQ(::lchown(path.c_str(), user.Uid(), user.Gid()), 0) << path;
}

// What the other user puts at the name: the old name goes in one rename, as `ln -sf` does it.
void SwapInLink(const std::string& target) {
    ASSERT_EQ(::symlink(target.c_str(), ".swap"), 0);
    ASSERT_EQ(::rename(".swap", scorefile::kFileName), 0);
}

void SwapInFile(const std::string& bytes) {
    WriteBytes(".swap", bytes);
    ASSERT_EQ(::chmod(".swap", 0666), 0);
    ASSERT_EQ(::rename(".swap", scorefile::kFileName), 0);
}

const std::string kOthersTable = "Eva,1\r\nIvo,1\r\nJana,1\r\nPeter,1\r\nZuzka,1\r\n";
const std::string kOthersTableWithNovak = "Nov\xE1k,100\r\nEva,1\r\nIvo,1\r\nJana,1\r\nPeter,1\r\n";

// What skore.dat in the shared folder is before the game starts.
void OthersTable(const ThrowawayUser&, const ThrowawayUser& other) {
    WriteBytes(scorefile::kFileName, kOldBytes);
    ASSERT_EQ(::chmod(scorefile::kFileName, 0666), 0);
    Own(scorefile::kFileName, other);
}
void PlayersTable(const ThrowawayUser& player, const ThrowawayUser&) {
    WriteBytes(scorefile::kFileName, kOldBytes);
    Own(scorefile::kFileName, player);
}
void OthersLinkToVictim(const ThrowawayUser&, const ThrowawayUser& other) {
    ASSERT_EQ(::symlink(kLinkToVictim.c_str(), scorefile::kFileName), 0);
    Own(scorefile::kFileName, other);
}
void PlayersLinkToTable(const ThrowawayUser& player, const ThrowawayUser&) {
    WriteBytes("../home/table.dat", kOldBytes);
    Own("../home/table.dat", player);
    ASSERT_EQ(::symlink("../home/table.dat", scorefile::kFileName), 0);
    Own(scorefile::kFileName, player);
}

// What the other user puts at the name meanwhile.
void LinkToVictim() {
    SwapInLink(kLinkToVictim);
}
void OthersFile() {
    SwapInFile(kOthersTable);
}

std::vector<Case> Cases() {
    const std::vector<std::string> everyRead = {kGreeting, kDenied, kDenied, kScore, kDenied};
    const std::vector<std::string> refusedOnce = {kGreeting, kScore, kDenied};
    const std::vector<std::string> refusedTwice = {kGreeting, kScore, kDenied, kDenied};
    const std::vector<std::string> saved = {kGreeting, kScore};
    return {
        // Refused at every read, as the kernel refuses it where fs.protected_symlinks is set
        // (both reads of the start, then the one at game over): no "ADD" is offered.
        {"AnotherUsersLinkPlantedBeforeTheStart", Owner::Root, kSticky, OthersLinkToVictim,
         Swap::None, nullptr, 0, everyRead, kVictimBytes},
        // The lock and the read found the other user's table; the write would have followed the
        // link. The next press takes the lock anew and is refused at the link.
        {"AnotherUsersLinkSwappedInAsTheSaveOpens", Owner::Root, kSticky, OthersTable,
         Swap::AsTheSaveOpens, LinkToVictim, 2, refusedTwice, kVictimBytes},
        // Where anybody may rename anything, the kernel follows anybody's link, but the file
        // at the name is no longer the one the lock holds: as the save opens, the link is not
        // followed; as the table is written, the new table never takes the name.
        {"AnotherUsersLinkSwappedInAsTheSaveOpensInAnOpenFolder", Owner::Root, kOpen, PlayersTable,
         Swap::AsTheSaveOpens, LinkToVictim, 1, refusedOnce, kVictimBytes},
        {"AnotherUsersLinkSwappedInAsTheTableIsWrittenInAnOpenFolder", Owner::Root, kOpen,
         PlayersTable, Swap::AsTheTableIsWritten, LinkToVictim, 1, refusedOnce, kVictimBytes},
        // Another file took the name: refused, and the next press saves to what the name is then.
        {"AnotherFileSwappedInAsTheSaveOpens", Owner::Other, kSticky, OthersTable,
         Swap::AsTheSaveOpens, OthersFile, 2, refusedOnce, kOthersTableWithNovak},
        // The player's own link is followed, into the player's own folder.
        {"ThePlayersOwnLink", Owner::Root, kSticky, PlayersLinkToTable, Swap::None, nullptr, 1,
         saved, kNewBytes},
    };
}

// The two users' sides of the game, in a child process: the game runs as the player, and the
// other user changes the name when the save opens or writes.
class TwoUsers {
public:
    TwoUsers(const ThrowawayUser& player, const ThrowawayUser& other)
        : player_(player), other_(other) {}

    // Drops root for the player, keeping it as the saved id only, so that the other user's turn
    // can still be taken.
    bool BecomePlayer() const {
        return ::setgroups(0, nullptr) == 0 && ::setresgid(player_.Gid(), player_.Gid(), 0) == 0 &&
               ::setresuid(player_.Uid(), player_.Uid(), 0) == 0;
    }
    void AsOther(const std::function<void()>& act) const {
        Switch(other_);
        act();
        Switch(player_);
    }

private:
    static void Switch(const ThrowawayUser& to) {
        if (::seteuid(0) != 0 || ::setegid(to.Gid()) != 0 || ::seteuid(to.Uid()) != 0)
            std::abort();
    }
    const ThrowawayUser& player_;
    const ThrowawayUser& other_;
};

class SharedFolder : public FaultTest, public ::testing::WithParamInterface<Case> {};

TEST_P(SharedFolder, NeverWritesThePlayersOtherFileNorLeavesANewFile) {
    const Case& c = GetParam();
    if (!RunningAsRoot())
        GTEST_SKIP() << "needs root, to make the two users and hand them the folders";
    ThrowawayUser player("player");
    ThrowawayUser other("other");
    if (!player.Made() || !other.Made())
        GTEST_SKIP() << "no throwaway user can be made here (useradd)";

    fs::permissions(Dir(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    fs::create_directory("home");
    Own("home", player);
    WriteBytes("home/victim.txt", kVictimBytes);
    Own("home/victim.txt", player);
    fs::create_directory("shared");
    ASSERT_EQ(::chmod("shared", c.folderMode), 0);
    if (c.folderOwner == Owner::Other)
        Own("shared", other);
    fs::current_path("shared");
    c.plant(player, other);
    const std::vector<std::string> homeBefore = Listing("../home");

    const TwoUsers users(player, other);
    const ChildResult child = RunInChild([&](int out) {
        if (!users.BecomePlayer()) {
            WriteAll(out, kCannotBecomeThePlayer);
            return;
        }
        bool swapped = false;
        auto swapOnce = [&] {
            if (!std::exchange(swapped, true))
                users.AsOther(c.swapTo);
        };
        if (c.swap == Swap::AsTheSaveOpens)
            runtime::testing::SetSaveOpeningFunction(swapOnce);
        if (c.swap == Swap::AsTheTableIsWritten)
            runtime::testing::SetWriteFunction([&](int fd, const void* data, size_t size) {
                swapOnce();
                return ::write(fd, data, size);
            });
        support::WholeGame game;
        game.SetDraws([](int32_t) { return 0; });
        game.Start();
        game.PlayToTheEnd(100);
        for (int press = 0; press < c.presses && game.EntryOffered(); ++press)
            game.Add("Nov\xE1k");
        for (const std::string& box : game.BoxLog())
            WriteAll(out, box + "\n");
    });
    fs::current_path(Dir());
    ASSERT_TRUE(child.exited && child.status == 0) << child.status << "\n" << child.output;
    if (child.output == kCannotBecomeThePlayer)
        GTEST_SKIP() << "root cannot take the throwaway user's ids here";

    std::vector<std::string> seen;
    std::istringstream lines(child.output);
    for (std::string line; std::getline(lines, line);)
        seen.push_back(line);
    EXPECT_EQ(seen, c.boxes);

    EXPECT_EQ(ReadBytes("home/victim.txt"), kVictimBytes);
    EXPECT_EQ(Listing("home"), homeBefore);
    EXPECT_EQ(Listing("shared"), std::vector<std::string>{scorefile::kFileName});
    EXPECT_EQ(ReadBytes("shared/" + std::string(scorefile::kFileName)), c.tableAfter);
}

INSTANTIATE_TEST_SUITE_P(Faults, SharedFolder, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.what; });

} // namespace
} // namespace faults
