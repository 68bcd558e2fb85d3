/*
 * Turns one report's bytes for a line into zero-corrected samples and sums their neighbouring
 * differences.
 */
#include "signalpath/line_activity.h"

#include <cstdlib>

namespace signalpath {

int fillDetectionBuffer(ReportSamples report, int position, int zeroLevel, DetectionBuffer& b) {
    for (int g = 0; g < kSampleGroups; ++g)
        b[g] = descramble(position, report[kLinePositions * g + position - 1]) - zeroLevel;
    // The copy makes the final difference zero, so the activity counts only the report's own
    // sixteen samples.
    b[kSampleGroups] = b[kSampleGroups - 1];
    int activity = 0;
    for (int j = 0; j < kSampleGroups; ++j)
        activity += std::abs(b[j + 1] - b[j]);
    return activity;
}

} // namespace signalpath
