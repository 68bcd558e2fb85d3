// What the stand-in logged of the reports that a late reader lost (the file that
// NORVELLIX_SIMULATOR_LOST_REPORTS names), for the tests that play a scenario to a
// control in real time: a call lost to a loaded machine is one whose message began
// while the host kept the control from reading for longer than the driver keeps
// reports. Such a call may be missing; nothing else may differ.
#pragma once

#include "backend/process_api.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace backend::testing {

// A run of lost reports: the first-sample times of its first and last, in seconds of
// the scenario's clock.
struct LostRun {
    double from = 0;
    double to = 0;
};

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

// Whether reports were lost as the message of a call whose burst began at `at` began:
// its seizure and marks last 0.4 s, and what a capture may miss of its message follows.
inline bool messageStartLost(const std::vector<LostRun>& lost, double at) {
    return std::any_of(lost.begin(), lost.end(), [&](const LostRun& run) {
        return run.to >= at + 0.38 && run.from <= at + 0.55;
    });
}

// An event a scenario makes a host expect, as the test writes it, and for a call the
// time its burst begins.
struct ExpectedEvent {
    std::string text;
    std::optional<double> callAt;
};

// "" when `heard` is `expected` but for calls missing where their message began while
// reports were lost; else what differs. Each excused call is added to `excused`.
inline std::string unexplainedEvents(const std::vector<std::string>& heard,
                                     const std::vector<ExpectedEvent>& expected,
                                     std::vector<std::string>& excused) {
    const auto lost = lostReports();
    std::size_t h = 0;
    for (const ExpectedEvent& e : expected) {
        if (h < heard.size() && heard[h] == e.text) {
            ++h;
        } else if (e.callAt && messageStartLost(lost, *e.callAt)) {
            excused.push_back(e.text);
        } else {
            return "expected \"" + e.text + "\" as event " + std::to_string(h + 1) + ", got " +
                   (h < heard.size() ? "\"" + heard[h] + "\"" : std::string("no more"));
        }
    }
    if (h < heard.size())
        return "expected no more events, got \"" + heard[h] + "\"";
    return "";
}

} // namespace backend::testing
