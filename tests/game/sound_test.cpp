// Which release makes which sound: a round fired, the hammer on an empty chamber, the cylinder
// turned, or nothing; heard through the window layer's sound seam instead of a sound server.
#include "tests/support/game_test.h"

namespace {

using Button = ui::testing::AnyButton;

// The tests compare these strings whole with the path handed to the player, so each must match the
// game's own spelling exactly.
const std::string kShot = ":/sounds/shot.wav";
const std::string kDryClick = ":/sounds/click.wav";
const std::string kReload = ":/sounds/reload.wav";

// The guard's callback appends each path to a list instead of playing it. Played() hands that list
// over and leaves it empty, so a second call reports only what sounded after the first.
class SoundTest : public GameTest {
protected:
    // The sounds played since the last call, in order.
    std::vector<std::string> Played() { return std::exchange(played_, {}); }

private:
    std::vector<std::string> played_;
    // After played_, so that the real player is back before the list goes.
    support::SoundPlayerGuard player_{[this](const std::string& path) { played_.push_back(path); }};
};

enum class Where { Target1, Photo, MagazineLine, HighScoreLine, StatusLine };

// `what` becomes the last part of the test's name, so it must be unique within the suite and hold
// only letters, digits and underscores.
struct SoundCase {
    const char* what;
    int32_t shotsBefore;
    Where where;
    Button button;
    std::vector<std::string> sounds;
};

// SoundTest already derives from the Test class, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class ReleaseSound : public SoundTest, public ::testing::WithParamInterface<SoundCase> {};

TEST_P(ReleaseSound, IsTheSoundOfWhatTheReleaseDid) {
    const SoundCase& c = GetParam();
    WriteScoreFile(kFiveEntries);
    Start();
    // This has to follow Start(), which sets Shots to 5 and would overwrite the case's value.
    Shots = c.shotsBefore;
    const int32_t scoreBefore = Score;

    switch (c.where) {
    case Where::Target1:
        // Counted from the target's present corner: at its starting place (504, 288) the click
        // lands on (544, 328).
        Click(Form1->Image2->Left() + 40, Form1->Image2->Top() + 40, c.button);
        break;
    case Where::Photo:
        Click(kPhotoX, kPhotoY, c.button);
        break;
    case Where::MagazineLine:
        Click(kMagazineX, kMagazineY, c.button);
        break;
    case Where::HighScoreLine:
        Click(kHighScoreX, kHighScoreY, c.button);
        break;
    case Where::StatusLine:
        // The status line covers y 0 to 28, so y 10 is well inside it.
        Click(640, 10, c.button);
        break;
    }

    EXPECT_EQ(Played(), c.sounds);
    // The sound goes with what the release did, never instead of it.
    if (c.where == Where::Target1) {
        // A hit that fires adds 10; a dry click on the same spot must leave the score as it was.
        EXPECT_EQ(Score - scoreBefore, c.sounds == std::vector{kShot} ? 10 : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Releases, ReleaseSound,
    ::testing::Values(
        SoundCase{"HitFromFull", 5, Where::Target1, Button::Left, {kShot}},
        SoundCase{"HitWithTheLastShot", 1, Where::Target1, Button::Left, {kShot}},
        SoundCase{"HitOnAnEmptyMagazine", 0, Where::Target1, Button::Left, {kDryClick}},
        SoundCase{"HitWellPastEmpty", -3, Where::Target1, Button::Left, {kDryClick}},
        SoundCase{"HitWithTheRightButton", 3, Where::Target1, Button::Right, {kShot}},
        SoundCase{"MissFromFull", 5, Where::Photo, Button::Left, {kShot}},
        SoundCase{"MissWithTheLastShot", 1, Where::Photo, Button::Left, {kShot}},
        SoundCase{"MissOnAnEmptyMagazine", 0, Where::Photo, Button::Left, {kDryClick}},
        SoundCase{"MissWellPastEmpty", -4, Where::Photo, Button::Middle, {kDryClick}},
        SoundCase{"MagazineLineReloads", 2, Where::MagazineLine, Button::Left, {kReload}},
        SoundCase{
            "MagazineLineReloadsAFullMagazine", 5, Where::MagazineLine, Button::Left, {kReload}},
        SoundCase{"HighScoreLineReloads", 0, Where::HighScoreLine, Button::Right, {kReload}},
        SoundCase{"StatusLineIsSilent", 3, Where::StatusLine, Button::Left, {}},
        SoundCase{"SideButtonIsSilent", 3, Where::Photo, Button::Back, {}}),
    [](const ::testing::TestParamInfo<SoundCase>& info) { return info.param.what; });

TEST_F(SoundTest, StartAndPlayMakeNoSoundUntilAButtonComesUp) {
    WriteScoreFile(kFiveEntries);
    Start();
    // Target 1 times out on tick 21, so 40 ticks take in at least one departure.
    Ticks(40); // targets come, drift and time out
    // Five of the 61 seconds: the clock stays far from its end.
    Seconds(5);
    EXPECT_EQ(Played(), std::vector<std::string>{});
    // A press alone is not a shot: the release is.
    Press(kPhotoX, kPhotoY);
    EXPECT_EQ(Played(), std::vector<std::string>{});
    Release(kPhotoX, kPhotoY);
    EXPECT_EQ(Played(), std::vector{kShot});
}

TEST_F(SoundTest, AMagazineFiredEmptyThenReloaded) {
    WriteScoreFile(kFiveEntries);
    Start();
    // Five rounds bring Shots from 5 to 0, so clicks six and seven find the chamber empty.
    for (int i = 0; i < 7; ++i)
        Click(kPhotoX, kPhotoY);
    Click(kMagazineX, kMagazineY);
    Click(kPhotoX, kPhotoY);
    // The extra parentheses keep the macro from splitting its argument at the commas inside the
    // braces.
    EXPECT_EQ(Played(), (std::vector{kShot, kShot, kShot, kShot, kShot, kDryClick, kDryClick,
                                     kReload, kShot}));
}

TEST_F(SoundTest, EveryReleaseOfADoubleClickFires) {
    WriteScoreFile(kFiveEntries);
    Start();
    using ui::testing::MouseAction;
    // Sent one by one because Click() knows only Press and Release, while here the second press
    // arrives as a DoubleClick.
    ui::testing::SendMouse(*Form1, MouseAction::Press, Button::Left, kPhotoX, kPhotoY);
    ui::testing::SendMouse(*Form1, MouseAction::Release, Button::Left, kPhotoX, kPhotoY);
    ui::testing::SendMouse(*Form1, MouseAction::DoubleClick, Button::Left, kPhotoX, kPhotoY);
    ui::testing::SendMouse(*Form1, MouseAction::Release, Button::Left, kPhotoX, kPhotoY);
    EXPECT_EQ(Played(), (std::vector{kShot, kShot}));
}

} // namespace
