/*
 * Gives a test an initialized application whose boxes are collected in order in `boxes`, each then
 * passed to `onBox` if that is set.
 */
#pragma once

#include "ui/application.h"
#include "ui/testing.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// A fresh application per test, with every box answered at once and recorded.
class AppFixture : public ::testing::Test {
protected:
    void SetUp() override {
        app = std::make_unique<ui::TApplication>();
        app->Initialize();
        ui::testing::SetBoxAnswerer([this](const ui::testing::BoxShown& box) {
            boxes.push_back(box);
            if (onBox)
                onBox(box);
        });
    }
    void TearDown() override {
        // The answerer captures this fixture, so it must not stay installed after the test.
        ui::testing::SetBoxAnswerer({});
        app.reset();
    }

    std::unique_ptr<ui::TApplication> app;
    std::vector<ui::testing::BoxShown> boxes;
    std::function<void(const ui::testing::BoxShown&)> onBox;
};
