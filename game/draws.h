#pragma once

#include <cstdint>

// Where the targets' random draws come from: the run's generator, unless a script is set.
namespace game {

// A number in 0..n-1 for the targets.
int32_t Draw(int32_t n);

// While set, answers every draw instead of the generator.
using DrawHook = int32_t (*)(int32_t n);
extern DrawHook DrawScript;

} // namespace game
