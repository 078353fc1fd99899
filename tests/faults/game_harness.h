#pragma once

// The whole game of tests/support/game_test.h, in a scratch folder the player may be given (see
// fault_harness.h).

#include "fault_harness.h"

#include "tests/support/game_test.h"

namespace faults {

using GameHarness = BasicGameTest<FaultTest>;

} // namespace faults
