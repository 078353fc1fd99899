/*
 * Checks the program title made from a path and the text made for an error box. Each has its own
 * table of inputs and expected strings, and gtest runs one comparison per row.
 */
#include "ui/application.h"

#include <gtest/gtest.h>

namespace {

struct TitleCase {
    const char* path;
    const char* title;
};

class ProgramTitle : public ::testing::TestWithParam<TitleCase> {};

TEST_P(ProgramTitle, IsTheFileNameCutAtItsFirstDotWithTheRestInLowerCase) {
    EXPECT_EQ(ui::TitleFromProgramPath(GetParam().path), GetParam().title);
}

// A dot in a folder name doesn't cut, and the first letter keeps its case: "a" stays "a". A name
// that starts with its dot leaves nothing.
INSTANTIATE_TEST_SUITE_P(Paths, ProgramTitle,
                         ::testing::Values(TitleCase{"/usr/bin/sagebrand", "sagebrand"},
                                           TitleCase{"GAME.EXE", "Game"},
                                           TitleCase{"/opt/x.y/SageBrand.tar.gz", "Sagebrand"},
                                           TitleCase{"build/a", "a"},
                                           TitleCase{"/usr/bin/.hidden", ""}));

struct ErrorTextCase {
    const char* message;
    const char* shown;
};

class ErrorBox : public ::testing::TestWithParam<ErrorTextCase> {};

TEST_P(ErrorBox, AddsAFullStopOnlyAfterACharacterThatSortsAfterIt) {
    EXPECT_EQ(ui::ErrorBoxText(GetParam().message), GetParam().shown);
}

// The last character decides: '!', ')' and space sort before '.', while '/' comes directly after
// it and gets the stop. Empty text stays empty.
INSTANTIATE_TEST_SUITE_P(
    Texts, ErrorBox,
    ::testing::Values(
        ErrorTextCase{"File not found", "File not found."}, ErrorTextCase{"Done.", "Done."},
        ErrorTextCase{"Stop!", "Stop!"}, ErrorTextCase{"(see above)", "(see above)"},
        ErrorTextCase{"trailing ", "trailing "},
        ErrorTextCase{"'' is not a valid integer value", "'' is not a valid integer value."},
        ErrorTextCase{"I/O error 32", "I/O error 32."}, ErrorTextCase{"ends in /", "ends in /."},
        ErrorTextCase{"", ""}, ErrorTextCase{"Sk\xF3re", "Sk\xF3re."}));

} // namespace
