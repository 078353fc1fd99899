#include "runtime/random.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

TEST(Random, DrawsTheFixedSequenceOfASeed) {
    struct Draw {
        int32_t n;
        uint32_t seedAfter;
        int32_t expected;
    };
    // From seed 0, each step is seed := seed * 134775813 + 1 (mod 2^32), then n * seed >> 32:
    //   0 * 134775813 + 1 = 1;                      100 * 1 >> 32 = 0
    //   1 * 134775813 + 1 = 134775814;              100 * 134775814 = 13477581400
    //                                               = 3 * 2^32 + 592679512, so 3
    //   134775814 * 134775813 + 1 = 18164519904586783
    //   = 4229256 * 2^32 + 3698175007;              100 * 3698175007 = 369817500700
    //                                               = 86 * 2^32 + 450313244, so 86
    //   3698175007 * 134775813 + 1 (mod 2^32) = 870078620;
    //                                               1000 * 870078620 = 870078620000
    //                                               = 202 * 2^32 + 2495226208, so 202
    //   870078620 * 134775813 + 1 (mod 2^32) = 1172187917;
    //                                               7 * 1172187917 = 8205315419
    //                                               = 1 * 2^32 + 3910348123, so 1
    const Draw draws[] = {
        {100, 1u, 0},        {100, 134775814u, 3}, {100, 3698175007u, 86}, {1000, 870078620u, 202},
        {7, 1172187917u, 1},
    };
    runtime::RandSeed = 0;
    for (const Draw& d : draws) {
        EXPECT_EQ(runtime::Random(d.n), d.expected);
        EXPECT_EQ(runtime::RandSeed, d.seedAfter);
    }
}

TEST(Random, KeepsTheFullProductOfALargeRangeAndAWrappedSeed) {
    // (2^32 - 1) * 134775813 + 1 = -134775813 + 1 = 2^32 - 134775812 = 4160191484 (mod 2^32);
    // (2^31 - 1) * 4160191484 / 2^32 = 2080095742 - 4160191484 / 2^32 = 2080095741.03..., so
    // 2080095741: wrong in the last digit if the product were cut to 32 bits or rounded.
    runtime::RandSeed = 0xFFFFFFFFu;
    EXPECT_EQ(runtime::Random(INT32_MAX), 2080095741);
    EXPECT_EQ(runtime::RandSeed, 4160191484u);
}

uint32_t MonotonicLow32() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

TEST(Randomize, SeedsFromTheLowBitsOfTheMonotonicClock) {
    // The seed must be a clock reading taken between the two around it (counted modulo 2^32,
    // so a wrap of the low bits in between does no harm).
    const uint32_t before = MonotonicLow32();
    runtime::Randomize();
    const uint32_t seed = runtime::RandSeed;
    const uint32_t after = MonotonicLow32();
    EXPECT_LE(seed - before, after - before) << before << " <= " << seed << " <= " << after;
}

} // namespace
