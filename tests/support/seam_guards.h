#pragma once

// The seams a test, a fuzz target or a benchmark replaces, each held by a guard that puts the
// replacement in and takes it out again when it goes, also when a check fails midway: the next
// test then starts from the real box, the real draws, the real disk and the real sounds.

#include "game/draws.h"
#include "game/testing.h"
#include "runtime/testing/write_function.h"
#include "runtime/textfile.h"
#include "ui/message_box.h"
#include "ui/testing/testing.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace support {

// Boxes are answered at once by `answer`, none waits for a click.
class BoxAnswererGuard {
public:
    explicit BoxAnswererGuard(std::function<void(const ui::testing::BoxShown&)> answer) {
        ui::testing::SetBoxAnswerer(std::move(answer));
    }
    ~BoxAnswererGuard() { ui::testing::SetBoxAnswerer({}); }
    BoxAnswererGuard(const BoxAnswererGuard&) = delete;
    BoxAnswererGuard& operator=(const BoxAnswererGuard&) = delete;
};

// The targets' random draws come from `draw`.
class DrawsGuard {
public:
    explicit DrawsGuard(std::function<int32_t(int32_t n)> draw) { game::SetDraws(std::move(draw)); }
    ~DrawsGuard() { game::SetDraws({}); }
    DrawsGuard(const DrawsGuard&) = delete;
    DrawsGuard& operator=(const DrawsGuard&) = delete;
};

// Text files write through `write` (a full disk, a write cut short); without one, the real write
// is back as soon as the guard goes, whoever replaced it meanwhile.
class WriteFunctionGuard {
public:
    WriteFunctionGuard() = default;
    explicit WriteFunctionGuard(runtime::testing::WriteFunction write) {
        runtime::testing::SetWriteFunction(std::move(write));
    }
    ~WriteFunctionGuard() { runtime::testing::SetWriteFunction({}); }
    WriteFunctionGuard(const WriteFunctionGuard&) = delete;
    WriteFunctionGuard& operator=(const WriteFunctionGuard&) = delete;
};

// The sounds are heard by `play` instead of the sound server.
class SoundPlayerGuard {
public:
    explicit SoundPlayerGuard(std::function<void(const std::string& path)> play) {
        ui::testing::SetSoundPlayer(std::move(play));
    }
    ~SoundPlayerGuard() { ui::testing::SetSoundPlayer({}); }
    SoundPlayerGuard(const SoundPlayerGuard&) = delete;
    SoundPlayerGuard& operator=(const SoundPlayerGuard&) = delete;
};

} // namespace support
