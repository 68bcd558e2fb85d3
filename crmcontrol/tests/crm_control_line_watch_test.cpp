// The line watch of a connected CRM control: activity, the two-stage test, the
// capture with its start command, and which lines are read and captured.
#include "crmcontrol/tests/control_rig.h"
#include "standin/callerid_device.h"

#include <climits>
#include <gtest/gtest.h>

namespace crmcontrol::testing {
namespace {

using Values = std::array<int, 16>;

constexpr int kLevel = 128;

Values around(int level, const std::array<int, 16>& x) {
    Values v{};
    for (int g = 0; g < 16; ++g)
        v[g] = level + x[g];
    return v;
}

// One report's worth of the 1200 Hz mark tone and of the 2200 Hz space tone.
const Values kMark =
    around(kLevel, {0, 81, 95, 31, -59, -100, -59, 31, 95, 81, 0, -81, -95, -31, 59, 100});
const Values kSpace =
    around(kLevel, {0, 99, -31, -89, 59, 71, -81, -45, 95, 16, -100, 16, 95, -45, -81, 71});
const Values kQuiet = around(kLevel, {});

class LineWatchTest : public RigTest {
protected:
    void SetUp() override {
        a = rig.addDevice("aaaa0001");
        ASSERT_TRUE(startAndConnect(rig));
    }
    // From the next report on, line `position` of `d` gives these values.
    void play(const ControlRig::Device& d, int position, const Values& v) {
        d.lines->pattern(position, sampleAt(rig.bus.now()), LONG_MAX, v);
    }
    // Ticks until the line's state shows the pattern arrived.
    bool until(const std::function<bool()>& done) { return rig.tickUntil(done, 40); }
    const LineState& line(int k) const { return rig.control->line(k); }

    ControlRig::Device a;
};

TEST_F(LineWatchTest, ActivityIsTheSumOfDifferencesAndActiveOnlyAboveTheThreshold) {
    struct Case {
        const char* name;
        Values values;
        int activity;
    };
    Values alternating7{}, step100{};
    for (int g = 0; g < 16; ++g) {
        alternating7[g] = kLevel + (g % 2 ? 7 : 0);
        step100[g] = g == 0 ? 20 : 120;
    }
    const Case cases[] = {
        {"constant", kQuiet, 0},
        {"alternating by 7 (15 x 7)", alternating7, 105},
        {"one step of exactly 100", step100, 100},
    };
    for (const auto& c : cases) {
        // Each case starts from a set stage, which a quiet report clears.
        play(a, 1, kMark);
        ASSERT_TRUE(until([&] { return line(1).LineStage; })) << c.name;
        const auto commands = rig.outputCount(a);
        play(a, 1, c.values);
        ASSERT_TRUE(until([&] { return line(1).LineActivity == c.activity; }))
            << c.name << ": expected activity " << c.activity << ", got " << line(1).LineActivity;
        const bool active = c.activity > 100;
        // Quiet, the stage is cleared; active without the mark, the tone test runs and
        // a capture follows, after which the line is watched anew.
        EXPECT_EQ(rig.outputCount(a), commands + (active ? 1 : 0)) << c.name;
        EXPECT_FALSE(line(1).LineStage) << c.name;
        EXPECT_FALSE(line(1).CaptureTrigger) << c.name;
    }
}

TEST_F(LineWatchTest, DetectionBufferHoldsZeroCorrectedSamplesAndRepeatsTheLast) {
    Values ramp{};
    for (int g = 0; g < 16; ++g)
        ramp[g] = kLevel - 8 + g;
    play(a, 3, ramp);
    ASSERT_TRUE(until([&] { return line(3).DetectionBuffer[0] == -8; }));
    for (int g = 0; g < 16; ++g)
        EXPECT_EQ(line(3).DetectionBuffer[g], g - 8) << "sample " << g;
    EXPECT_EQ(line(3).DetectionBuffer[16], 7);
    EXPECT_EQ(line(3).LineActivity, 15);
}

// The mark, then a report without it, on an active line: one capture, in the tick
// that read that report, after a fresh start command. The line is then watched anew:
// staying active without the mark (line noise, a modem's carrier) it captures no more,
// and it triggers again once it has shown the mark again.
TEST_F(LineWatchTest, MarkThenNoMarkTriggersOneCaptureAndTheLineIsWatchedAnew) {
    const auto commands = rig.outputCount(a);
    play(a, 2, kMark);
    ASSERT_TRUE(until([&] { return line(2).LineStage; }));
    EXPECT_FALSE(line(2).CaptureTrigger);
    EXPECT_EQ(rig.outputCount(a), commands) << "no capture on the mark";

    play(a, 2, kSpace);
    ASSERT_TRUE(until([&] { return rig.outputCount(a) > commands; }));
    EXPECT_EQ(rig.outputCount(a), commands + 1);
    const auto last = rig.bus.outputReports(a.id).back().bytes;
    EXPECT_TRUE(standin::isStartCommand(last));
    // The line's decoder has turned the captured bytes into zero-corrected values.
    for (int g = 0; g < 16; ++g)
        EXPECT_EQ(line(2).CaptureBuffer[g], kSpace[g] - kLevel) << "group " << g;
    EXPECT_EQ(line(2).CaptureBuffer[kCaptureSamples], 0) << "entry 1792 stays unused";
    EXPECT_FALSE(line(2).CaptureTrigger);
    EXPECT_FALSE(line(2).LineStage);

    rig.runTicks(20);
    EXPECT_EQ(rig.outputCount(a), commands + 1) << "no capture while it stays without the mark";
    play(a, 2, kMark);
    ASSERT_TRUE(until([&] { return line(2).LineStage; }));
    play(a, 2, kSpace);
    ASSERT_TRUE(until([&] { return rig.outputCount(a) > commands + 1; }));
    play(a, 2, kQuiet);
    rig.runTicks(20);
    EXPECT_EQ(rig.outputCount(a), commands + 2);
    EXPECT_FALSE(line(2).LineStage);
}

// A tick of the 1 ms timer comes every 15.6 ms on Windows: the line watch still takes
// in every report, so a mark that gives way for a single report (2 ms) before the line
// goes quiet triggers its capture, wherever that report falls in the tick.
TEST_F(LineWatchTest, AtTheWindowsTimerPaceEveryReportIsWatched) {
    rig.timerPeriod = std::chrono::microseconds(15600);
    constexpr long kReport = 16; // samples
    for (int phase = 0; phase < 8; ++phase) {
        const long base = (sampleAt(rig.bus.now()) / kReport + 8) * kReport;
        const long space = base + (20 + phase) * kReport;
        a.lines->pattern(2, base, LONG_MAX, kMark);
        a.lines->pattern(2, space, space + kReport - 1, kSpace);
        a.lines->pattern(2, space + kReport, LONG_MAX, kQuiet);
        const auto commands = rig.outputCount(a);
        const auto end = std::chrono::microseconds((space + 200 * kReport) * 125);
        ASSERT_TRUE(rig.tickUntil([&] { return rig.bus.now() >= end; }, 1000));
        EXPECT_EQ(rig.outputCount(a), commands + 1) << "phase " << phase;
        EXPECT_FALSE(line(2).LineStage) << "phase " << phase;
    }
}

// A device that falls silent during a capture costs one read time-out, not one per
// captured report; the supervision then reports the loss once.
TEST_F(LineWatchTest, ADeviceLostWhileCapturingCostsOneTimeOut) {
    play(a, 1, kMark);
    ASSERT_TRUE(until([&] { return line(1).LineStage; }));
    const auto commands = rig.outputCount(a);
    play(a, 1, kSpace);
    // Silent 50 ms into the capture that the space sets off.
    rig.bus.schedule(rig.bus.now() + std::chrono::milliseconds(50), a.id,
                     platform::DeviceAction::GoSilent);
    rig.longestTick = {};
    ASSERT_TRUE(until([&] { return rig.outputCount(a) > commands; }));
    EXPECT_FALSE(rig.link.DeviceDetected_1);
    EXPECT_LT(rig.longestTick, std::chrono::seconds(1));
    rig.bus.apply(a.id, platform::DeviceAction::Resume);
    rig.runTicks(5);
    EXPECT_EQ(rig.events.count("OnDeviceDisconnected"), 1);
}

TEST_F(LineWatchTest, ARedrawnFillerGoesOutBeforeEachCapture) {
    const auto first = rig.bus.outputReports(a.id).back().bytes;
    play(a, 1, kMark);
    ASSERT_TRUE(until([&] { return line(1).LineStage; }));
    play(a, 1, kSpace);
    ASSERT_TRUE(until([&] { return rig.bus.outputReports(a.id).back().bytes != first; }));
    const auto capture = rig.bus.outputReports(a.id).back().bytes;
    EXPECT_TRUE(std::equal(first.begin(), first.begin() + 12, capture.begin()));
    EXPECT_TRUE(std::equal(first.begin() + 57, first.end(), capture.begin() + 57));
    EXPECT_FALSE(std::equal(first.begin() + 12, first.begin() + 57, capture.begin() + 12));
}

using TwoDeviceLineWatchTest = RigTest;

TEST_F(TwoDeviceLineWatchTest, ATriggerOnLine6CapturesBothDevices) {
    const auto a = rig.addDevice("aaaa0001");
    const auto b = rig.addDevice("bbbb0002");
    ASSERT_TRUE(startAndConnect(rig));
    const auto ca = rig.outputCount(a), cb = rig.outputCount(b);
    const long from = sampleAt(rig.bus.now());
    b.lines->pattern(2, from, LONG_MAX, kMark);
    a.lines->pattern(4, from, LONG_MAX, kSpace); // Device1's line 4 carries space only
    ASSERT_TRUE(rig.tickUntil([&] { return rig.control->line(6).LineStage; }, 40));
    b.lines->pattern(2, sampleAt(rig.bus.now()), LONG_MAX, kSpace);
    ASSERT_TRUE(rig.tickUntil([&] { return rig.outputCount(b) > cb; }, 40));
    EXPECT_EQ(rig.outputCount(a), ca + 1);
    EXPECT_EQ(rig.outputCount(b), cb + 1);
    // Both lines were captured and decoded (the decoder leaves zero-corrected values).
    for (int g = 0; g < 16; ++g) {
        EXPECT_EQ(rig.control->line(6).CaptureBuffer[g], kSpace[g] - kLevel) << "group " << g;
        EXPECT_EQ(rig.control->line(4).CaptureBuffer[g], kSpace[g] - kLevel) << "group " << g;
    }
}

// With two devices the watch stops as soon as a read of either had to wait: a tick of
// the 1 ms timer reads a report of each and waits for at most one of them, rather than
// going on for the other device's report that came meanwhile, again and again.
TEST_F(TwoDeviceLineWatchTest, ATickCatchesUpWithBothDevicesAndEnds) {
    rig.addDevice("aaaa0001");
    rig.addDevice("bbbb0002");
    ASSERT_TRUE(startAndConnect(rig));
    rig.longestTick = {};
    rig.runTicks(500);
    EXPECT_LE(rig.longestTick, 2 * platform::kReportInterval);
}

} // namespace
} // namespace crmcontrol::testing
