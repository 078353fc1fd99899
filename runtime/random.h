#pragma once

#include <cstdint>

namespace runtime {

// The one generator of the run. Each draw: seed := seed * 134775813 + 1 (mod 2^32), and the
// result is the upper 32 bits of n * seed, so the sequence is fixed by the seed alone.
extern uint32_t RandSeed;

// Seeds from the low 32 bits of a high-resolution monotonic clock.
void Randomize();

// An integer from 0 to n - 1.
int32_t Random(int32_t n);

} // namespace runtime
