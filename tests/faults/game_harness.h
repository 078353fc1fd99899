#pragma once

// One whole program per test, in a scratch folder the player may be given (see fault_harness.h):
// the application with both windows, every box answered at once and recorded, every draw of the
// targets 0 unless a test says otherwise, the clocks driven by hand.

#include "fault_harness.h"

#include "game/Unit1.h"
#include "highscore/Unit2.h"
#include "tests/support/whole_game.h"
#include "ui/testing.h"

namespace faults {

class GameHarness : public FaultTest, public support::WholeGame {
protected:
    GameHarness() {
        SetDraws([](int32_t) { return 0; });
    }
};

} // namespace faults
