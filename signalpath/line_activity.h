// One report of a device as the line watches of the CRM control, the recorder and the
// caller-ID component take it: each line's samples corrected by its zero level, and
// the line's activity over them, which decides whether the tone tests run at all.
#pragma once

#include "signalpath/tone.h"
#include "signalpath/zero_level.h"

#include <tuple>

namespace signalpath {

static_assert(std::tuple_size_v<DetectionBuffer> == kSampleGroups + 1);

// Fills b with the samples of the line at `position` (1..4) in `report` less its zero
// level, entry 16 a copy of entry 15, and returns the line's activity: the sum of the
// absolute differences of neighbouring entries.
int fillDetectionBuffer(ReportSamples report, int position, int zeroLevel, DetectionBuffer& b);

} // namespace signalpath
