#include "runtime/random.h"

#include <chrono>

namespace runtime {

uint32_t RandSeed = 0;

void Randomize() {
    // The steady clock is the system's monotonic clock, counted in nanoseconds.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    RandSeed = uint32_t(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

int32_t Random(int32_t n) {
    RandSeed = RandSeed * 134775813u + 1u;
    return int32_t((uint64_t(uint32_t(n)) * RandSeed) >> 32);
}

} // namespace runtime
