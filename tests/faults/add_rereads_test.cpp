// "ADD" enters the player into the table as it stands in the file when the button is pressed,
// not as the high-score window showed it: another game of the same player may have saved since.
#include "game_harness.h"

#include <string>
#include <sys/stat.h>
#include <vector>

namespace faults {
namespace {

using AddRereads = GameHarness;

TEST_F(AddRereads, AnotherGamesEntrySavedMeanwhileIsKept) {
    WriteBytes(scorefile::kFileName, kOldBytes);
    Start();
    PlayToTheEnd(100);
    // The other game, started at the same time, saved its player first.
    WriteBytes(scorefile::kFileName, "Eva,300\r\nIvo,250\r\nB,95\r\nJana,90\r\nPeter,80\r\n");
    Add("A");
    EXPECT_EQ(Boxes().size(), 2u) << BoxLog().back();
    EXPECT_EQ(ReadBytes(scorefile::kFileName),
              "Eva,300\r\nIvo,250\r\nA,100\r\nB,95\r\nJana,90\r\n");
    EXPECT_EQ(TableRows(),
              (std::vector<std::string>{"Eva|300", "Ivo|250", "A|100", "B|95", "Jana|90"}));
    EXPECT_FALSE(EntryUsable());
}

TEST_F(AddRereads, APlayerNoLongerAboveRow5IsShownTheTableAndNotEntered) {
    WriteBytes(scorefile::kFileName, kOldBytes);
    Start();
    PlayToTheEnd(100);
    const std::string raised = "Eva,300\r\nIvo,250\r\nJana,120\r\nPeter,110\r\nZuzka,100\r\n";
    WriteBytes(scorefile::kFileName, raised);
    Add("A");
    EXPECT_EQ(Boxes().size(), 2u) << BoxLog().back();
    EXPECT_EQ(ReadBytes(scorefile::kFileName), raised);
    EXPECT_EQ(TableRows(), (std::vector<std::string>{"Eva|300", "Ivo|250", "Jana|120", "Peter|110",
                                                     "Zuzka|100"}));
    EXPECT_FALSE(EntryUsable());
}

// A table the player may write in a folder the player may not: written in place, with no box,
// directly or through a link.
TEST_F(FaultTest, AWritableTableInAFolderThePlayerMayNotWriteIsSaved) {
    if (!RunningAsRoot())
        GTEST_SKIP() << "needs root, to hand the folder and the table to the player";
    using P = fs::perms;
    const P rx = P::owner_read | P::owner_exec | P::group_read | P::group_exec | P::others_read |
                 P::others_exec;
    for (const bool throughALink : {false, true}) {
        SCOPED_TRACE(throughALink ? "through a link" : "directly");
        const std::string table = throughALink ? "saved/table.dat" : scorefile::kFileName;
        fs::permissions(Dir(), P::owner_all);
        if (throughALink) {
            fs::create_directory("saved");
            WriteBytes(table, kOldBytes);
            fs::create_symlink(table, scorefile::kFileName);
        } else {
            WriteBytes(table, kOldBytes);
        }
        support::WholeGame game;
        game.SetDraws([](int32_t) { return 0; });
        game.Start();
        game.PlayToTheEnd(100);
        GiveToPlayer(table);
        if (throughALink) {
            GiveToPlayer("saved");
            fs::permissions("saved", rx);
        } else {
            FolderForPlayer(rx);
        }
        {
            ActingAsPlayer player;
            if (!player.Works())
                GTEST_SKIP() << "root cannot take the player's file-system ids here";
            game.Add("Nov\xE1k");
        }
        EXPECT_EQ(game.Boxes().size(), 2u) << game.BoxLog().back();
        EXPECT_EQ(ReadBytes(table), kNewBytes);
        EXPECT_FALSE(support::WholeGame::EntryUsable());
        fs::permissions(Dir(), P::owner_all);
        if (throughALink)
            fs::permissions("saved", P::owner_all);
        fs::remove_all("saved");
        fs::remove(scorefile::kFileName);
    }
}

} // namespace
} // namespace faults
