#pragma once

// The GoogleTest fixtures the suites build on: a scratch folder per test, and the whole program
// in one.

#include "tests/support/scratch_folder.h"
#include "tests/support/seam_guards.h"
#include "tests/support/whole_game.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace support {

// Every test runs in a fresh scratch folder, and writes to the real disk again after it,
// whatever it put in the write seam.
class ScratchTest : public ::testing::Test {
protected:
    const std::filesystem::path& Dir() const { return folder_.Path(); }
    ScratchFolder& Folder() { return folder_; }

private:
    ScratchFolder folder_;
    WriteFunctionGuard realWrites_;
};

// The whole program in the scratch folder, gone before the folder is (bases go in reverse).
class WholeGameTest : public ScratchTest, public WholeGame {};

} // namespace support
