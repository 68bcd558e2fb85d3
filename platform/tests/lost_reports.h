// Reports that a late reader lost, as the simulated bus tells of them, for the tests
// that play calls to a reader in real time: a call lost to a loaded machine is one
// whose message began while the reader was kept from reading for longer than the
// driver keeps reports. Such a call may be missing; nothing else may differ.
#pragma once

#include "platform/simulated_bus.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::testing {

// A run of lost reports: the first-sample times of its first and last, in seconds of
// the bus clock.
struct LostRun {
    double from = 0;
    double to = 0;
};

// Whether reports were lost as the message of a call whose burst began at `at` began:
// its seizure and marks last 0.4 s, and what a capture may miss of its message follows.
inline bool messageStartLost(const std::vector<LostRun>& lost, double at) {
    return std::any_of(lost.begin(), lost.end(), [&](const LostRun& run) {
        return run.to >= at + 0.38 && run.from <= at + 0.55;
    });
}

// An event a test expects, as the test writes it, and for a call the time its burst
// begins.
struct ExpectedEvent {
    std::string text;
    std::optional<double> callAt;
};

// "" when `heard` is `expected` but for calls missing where their message began while
// reports were lost; else what differs. Each excused call is added to `excused`.
inline std::string unexplainedEvents(const std::vector<std::string>& heard,
                                     const std::vector<ExpectedEvent>& expected,
                                     const std::vector<LostRun>& lost,
                                     std::vector<std::string>& excused) {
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

// The events heard are those expected, but for calls lost to a loaded machine; each
// call so excused is named on the test's output.
inline void expectEventsButLostCalls(const std::vector<std::string>& heard,
                                     const std::vector<ExpectedEvent>& expected,
                                     const std::vector<LostRun>& lost) {
    std::vector<std::string> excused;
    EXPECT_EQ(unexplainedEvents(heard, expected, lost, excused), "");
    for (const auto& text : excused)
        std::cout << "[ skipped  ] " << text
                  << ": the reader was served too late as its message began\n";
}

// The runs of reports that readers of a bus in the same process lost, from its making
// on (the bus tells of them on whatever thread produced the reports).
class LostReportLog {
public:
    explicit LostReportLog(SimulatedBus& bus)
        : bus_(bus), listener_(bus.addLostReportListener(
                         [this](DeviceId, Microseconds first, Microseconds last) {
                             std::lock_guard lock(mutex_);
                             runs_.push_back({static_cast<double>(first.count()) / 1e6,
                                              static_cast<double>(last.count()) / 1e6});
                         })) {}
    ~LostReportLog() { bus_.removeLostReportListener(listener_); }
    LostReportLog(const LostReportLog&) = delete;
    LostReportLog& operator=(const LostReportLog&) = delete;

    std::vector<LostRun> runs() const {
        std::lock_guard lock(mutex_);
        return runs_;
    }

private:
    SimulatedBus& bus_;
    mutable std::mutex mutex_;
    std::vector<LostRun> runs_;
    int listener_;
};

} // namespace platform::testing
