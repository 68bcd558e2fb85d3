/*
 * Scrambles known values into every position of one report and checks that fillDetectionBuffer
 * reads only its own position's bytes, subtracts the zero level and sums the steps.
 */
#include "signalpath/line_activity.h"

#include <array>
#include <gtest/gtest.h>

namespace signalpath {
namespace {

// A report in which position p's sample of group g is 100 + 10p + g, except that
// position 3 alternates between 90 and 150.
std::array<RawSample, kSampleGroups * kLinePositions> report() {
    std::array<RawSample, kSampleGroups * kLinePositions> r{};
    for (int g = 0; g < kSampleGroups; ++g)
        for (int p = 1; p <= kLinePositions; ++p) {
            const int v = p == 3 ? (g % 2 == 0 ? 90 : 150) : 100 + 10 * p + g;
            r[kLinePositions * g + p - 1] = scramble(p, static_cast<SampleValue>(v));
        }
    return r;
}

TEST(LineActivity, EachPositionReadsItsOwnBytesLessItsZeroLevel) {
    const auto r = report();
    struct Case {
        int position, zeroLevel;
        int first, last; // entries 0 and 15 (and 16)
        int activity;
    };
    // Position 1 reads 110 to 125, so zero level 110 gives 0 and 15 and fifteen steps of 1;
    // position 3 swings by 60 on each of fifteen steps, 900 in all, and position 4 gives 140 - 200
    // = -60.
    const Case cases[] = {
        {1, 110, 0, 15, 15},
        {2, 0, 120, 135, 15},
        {3, 120, -30, 30, 15 * 60},
        {4, 200, -60, -45, 15},
    };
    for (const auto& c : cases) {
        DetectionBuffer b;
        // The -999 fill shows up as a mismatch if entry 0, 15 or 16 is left unwritten.
        b.fill(-999);
        EXPECT_EQ(fillDetectionBuffer(r, c.position, c.zeroLevel, b), c.activity)
            << "position " << c.position;
        EXPECT_EQ(b[0], c.first) << "position " << c.position;
        EXPECT_EQ(b[15], c.last) << "position " << c.position;
        EXPECT_EQ(b[16], b[15]) << "position " << c.position << ": entry 16 repeats entry 15";
    }
}

} // namespace
} // namespace signalpath
