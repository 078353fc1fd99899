#pragma once

// The GoogleTest fixtures the suites build on: a scratch folder per test, the whole program in
// one, and the window layer's application alone in one.

#include "tests/support/scratch_folder.h"
#include "tests/support/seam_guards.h"
#include "tests/support/whole_game.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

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

// A fresh application of the window layer per test, without the game's windows, with every box
// answered at once and recorded.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        answerer_.emplace([this](const ui::testing::BoxShown& box) {
            boxes.push_back(box);
            if (onBox)
                onBox(box);
        });
        app = std::make_unique<ui::TApplication>();
        app->Initialize();
    }
    void TearDown() override {
        answerer_.reset();
        app.reset();
    }

    std::unique_ptr<ui::TApplication> app;
    std::vector<ui::testing::BoxShown> boxes;
    std::function<void(const ui::testing::BoxShown&)> onBox;

private:
    std::optional<BoxAnswererGuard> answerer_;
};

} // namespace support
