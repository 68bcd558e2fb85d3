// Caller-ID bursts of an independent transmitter, spandsp's CLASS ADSI transmitter
// (native builds only), for the tests that hold the stand-in and the decoders to it.
#pragma once

#include "standin/callerid_burst.h"

#include <cstdint>
#include <vector>

namespace standin::testing {

// The burst of a single- or multiple-data caller-ID message (a multiple-data one with
// the call's date and time, number and, unless empty, name) as 16-bit audio at 8000
// samples per second: spandsp's channel seizure, marks and message.
std::vector<std::int16_t> spandspBurst(MessageFormat format, const CallInfo& call);

} // namespace standin::testing
