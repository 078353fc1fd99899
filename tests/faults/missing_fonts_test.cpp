// Fonts the machine lacks: the game's font is the first that has every letter of its texts; a
// letter the best font lacks comes from another that has it; with no font that has them, the
// game still plays and says once on the standard error which font it looks for and which
// package brings it.
#include "game_harness.h"

#include "ui/font.h"

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace faults {
namespace {

struct FontCase {
    std::string what;
    std::vector<std::string> preferred, installed;
    std::map<std::string, std::u32string> draws; // the letters each family has
    std::vector<std::string> chosen;
};

void PrintTo(const FontCase& c, std::ostream* out) {
    *out << c.what;
}

const std::u32string kLetters = U"SkoreCasóČ";

class FontChoice : public ::testing::TestWithParam<FontCase> {};

TEST_P(FontChoice, TakesTheFamiliesThatDrawEveryLetter) {
    const FontCase& c = GetParam();
    const auto has = [&](const std::string& family, char32_t letter) {
        const auto it = c.draws.find(family);
        return it != c.draws.end() && it->second.find(letter) != std::u32string::npos;
    };
    EXPECT_EQ(ui::ChooseFamilies(c.preferred, c.installed, kLetters, has), c.chosen);
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, FontChoice,
    ::testing::Values(
        FontCase{"ThePreferredOneHasThemAll",
                 {"Liberation Sans", "DejaVu Sans"},
                 {"DejaVu Sans", "Liberation Sans"},
                 {{"Liberation Sans", kLetters}, {"DejaVu Sans", kLetters}},
                 {"Liberation Sans"}},
        FontCase{"APreferredOneLacksALetter",
                 {"Liberation Sans", "DejaVu Sans"},
                 {"Liberation Sans", "DejaVu Sans"},
                 {{"Liberation Sans", U"SkoreCasó"}, {"DejaVu Sans", kLetters}},
                 {"DejaVu Sans"}},
        FontCase{"AnotherInstalledOneHasThemAll",
                 {"Liberation Sans"},
                 {"Ubuntu", "Cantarell"},
                 {{"Ubuntu", U"SkoreCas"}, {"Cantarell", kLetters}},
                 {"Cantarell"}},
        // None has them all: the one lacking least, and for what it lacks the first that has it.
        FontCase{"EachLetterFromAFontThatHasIt",
                 {"Liberation Sans"},
                 {"Liberation Sans", "Symbols", "Caron Sans", "Accent Sans"},
                 {{"Liberation Sans", U"SkoreCas"},
                  {"Symbols", U"ó"},
                  {"Caron Sans", U"Č"},
                  {"Accent Sans", U"óČ"}},
                 {"Liberation Sans", "Symbols", "Caron Sans"}},
        FontCase{"NoFontAtAll", {"Liberation Sans"}, {}, {}, {}}),
    [](const ::testing::TestParamInfo<FontCase>& info) { return info.param.what; });

// Every letter of code page 1250's Slovak alphabet is one the game must draw.
TEST(GameLetters, HoldTheSlovakLetters) {
    const std::u32string letters = ui::GameLetters();
    for (char32_t letter : std::u32string(U"áäčďéíĺľňóôŕšťúýžÁÄČĎÉÍĹĽŇÓÔŔŠŤÚÝŽ"))
        EXPECT_NE(letters.find(letter), std::u32string::npos) << uint32_t(letter);
    EXPECT_EQ(letters.find(U' '), std::u32string::npos);
}

using MissingFonts = GameHarness;

// fontconfig given no font folder at all: a whole game and "ADD", and the one line.
TEST_F(MissingFonts, AGameWithoutAnyFontSaysOnceWhatToInstall) {
    WriteBytes("fonts.conf", "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                             "<fontconfig><cachedir>" +
                                 (Dir() / "font-cache").string() + "</cachedir></fontconfig>\n");
    WriteScoreFile(kOldBytes);
    const ChildResult child = RunInChild([&](int out) {
        ::setenv("FONTCONFIG_FILE", (Dir() / "fonts.conf").c_str(), 1);
        ::dup2(out, STDERR_FILENO);
        support::WholeGame game;
        game.SetDraws([](int32_t) { return 0; });
        game.Start();
        ui::testing::Grab(*Form1);
        game.PlayToTheEnd(100);
        game.Add("Nov\xE1k");
        ui::testing::Grab(*Form2);
        WriteAll(out, "played\n");
    });
    ASSERT_TRUE(child.exited && child.status == 0) << child.status << "\n" << child.output;
    std::vector<std::string> said;
    std::istringstream in(child.output);
    for (std::string line; std::getline(in, line);)
        if (line.find("font") != std::string::npos && line.rfind("faults_font_tests: ", 0) == 0)
            said.push_back(line);
    EXPECT_EQ(said,
              std::vector<std::string>{
                  "faults_font_tests: no installed font has every letter of the game; it "
                  "looks for Liberation Sans, which the package fonts-liberation brings"})
        << child.output;
    EXPECT_NE(child.output.find("played\n"), std::string::npos);
    EXPECT_EQ(ReadBytes(scorefile::kFileName), kNewBytes);
}

} // namespace
} // namespace faults
