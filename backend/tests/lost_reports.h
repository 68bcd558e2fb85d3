// What the stand-in logged of the reports that a late reader lost (the file that
// NORVELLIX_SIMULATOR_LOST_REPORTS names), for the tests that play a scenario to a
// control in another process in real time; what such a loss excuses is
// platform/tests/lost_reports.h's.
#pragma once

#include "backend/process_api.h"
#include "platform/tests/lost_reports.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace backend::testing {

using platform::testing::ExpectedEvent;
using platform::testing::LostRun;
using platform::testing::messageStartLost;

inline std::vector<LostRun> lostReports() {
    std::vector<LostRun> runs;
    const char* path = std::getenv(kLostReportsVariable);
    std::ifstream log(path ? path : "");
    std::string word;
    long long device = 0, first = 0, last = 0;
    while (log >> word >> device >> first >> last)
        runs.push_back({static_cast<double>(first) / 1e6, static_cast<double>(last) / 1e6});
    return runs;
}

// The events heard are those expected, but for calls whose message began while the
// log has reports lost.
inline void expectEvents(const std::vector<std::string>& heard,
                         const std::vector<ExpectedEvent>& expected) {
    platform::testing::expectEventsButLostCalls(heard, expected, lostReports());
}

} // namespace backend::testing
