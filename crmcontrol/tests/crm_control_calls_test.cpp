// Calls end to end: the stand-in's caller-ID devices play bursts on their lines
// (over a little line noise) and the calls reach the host as OnCallerID with the
// device's serial, the line, the host's date and time and the number.
#include "crmcontrol/tests/capture_fixture.h"
#include "crmcontrol/tests/control_rig.h"
#include "standin/callerid_burst.h"
#include "standin/scenario.h"
#include "standin/tests/scenario_text.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <tuple>

namespace crmcontrol::testing {
namespace {

using Args = std::vector<std::string>;

struct PlannedCall {
    std::size_t device; // index into the scenario's devices
    int line;           // 1..4
    double atSeconds;   // burst start after plug-in
    std::string number;
    standin::MessageFormat format = standin::MessageFormat::SingleData;
};

// prefix, the digit k, suffix (appended piece by piece: GCC 12 warns falsely on
// literal + string at -O3).
std::string withDigit(const char* prefix, int k, const char* suffix) {
    std::string s(prefix);
    s += static_cast<char>('0' + k);
    s += suffix;
    return s;
}

class CallsTest : public RigTest {
protected:
    // Devices named by their instance ids, every line at level 128 with noise.
    void install(const std::vector<std::string>& instances, const std::vector<PlannedCall>& calls) {
        standin::Scenario s;
        for (const auto& instance : instances) {
            standin::ScenarioDevice d;
            d.name = instance;
            d.description.instanceId = instance;
            for (auto& line : d.lines)
                line = {128, 1.5};
            s.devices.push_back(d);
        }
        for (const auto& c : calls) {
            standin::CallInfo info;
            info.dateTime = "12100930";
            info.number = c.number;
            s.signals.push_back({c.device, c.line,
                                 static_cast<std::int64_t>(c.atSeconds * kSamplesPerSecond),
                                 standin::synthesizeBurst(c.format, info)});
        }
        standin::installScenario(rig.bus, s);
    }

    bool untilCalls(int n, int limit = 6000) {
        return rig.tickUntil([&] { return rig.events.count("OnCallerID") >= n; }, limit);
    }
};

TEST_F(CallsTest, ACallOnEachLineOfTwoDevicesIsRaisedOnceWithItsSerialAndLine) {
    const std::vector<std::string> serials = {"aaaa0001", "bbbb0002"};
    std::vector<PlannedCall> calls;
    for (int k = 1; k <= kLineCount; ++k)
        calls.push_back(
            {static_cast<std::size_t>((k - 1) / kLinesPerDevice), (k - 1) % kLinesPerDevice + 1,
             1.0 + 1.5 * (k - 1), withDigit("021255501", k, "0"),
             k % 2 ? standin::MessageFormat::SingleData : standin::MessageFormat::MultipleData});
    install(serials, calls);
    ASSERT_TRUE(startAndConnect(rig));

    for (int k = 1; k <= kLineCount; ++k) {
        const auto& c = calls[k - 1];
        rig.host.time = withDigit("09:30:1", k, "");
        ASSERT_TRUE(untilCalls(k)) << "line " << k;
        const auto raised = rig.events.of("OnCallerID");
        ASSERT_EQ(raised.size(), static_cast<std::size_t>(k)) << "line " << k;
        EXPECT_EQ(raised.back().args, (Args{serials[c.device], std::to_string(c.line), "10.12.2026",
                                            rig.host.time, c.number}))
            << "line " << k;
    }
    // The rest of the last burst raises nothing more.
    rig.runTicks(1000);
    EXPECT_EQ(rig.events.count("OnCallerID"), kLineCount);
    EXPECT_EQ(rig.events.count("OnDeviceDisconnected"), 0);
}

TEST_F(CallsTest, ACallTwoSecondsAfterPlugInIsRaised) {
    install({"1a2b3c4d"}, {{0, 1, 2.0, "05321234567"}});
    platform::Microseconds raisedAt{0};
    rig.events.onCallerID = [&] { raisedAt = rig.bus.now(); };
    rig.control->G_Start();
    ASSERT_TRUE(untilCalls(1));
    const auto call = rig.events.of("OnCallerID")[0];
    EXPECT_EQ(call.args, (Args{"1a2b3c4d", "1", "10.12.2026", "09:30:15", "05321234567"}));
    const auto connection = rig.events.of("OnDeviceConnection").at(0);
    std::cout << "[ measure  ] ticks from plug-in to OnCallerID: " << call.tick
              << " (OnDeviceConnection in tick " << connection.tick << "; raised at "
              << raisedAt.count() / 1000 << " ms of bus time)\n";
    ::testing::Test::RecordProperty("TicksToCallerID", static_cast<int>(call.tick));
    rig.runTicks(1000);
    EXPECT_EQ(rig.events.count("OnCallerID"), 1);
}

// Where the control's captures start, for every phase of the message's first start
// bit in its report, and which of them raise a 13-digit multiple-data number: its
// frame ends so close to the end of a capture that the two latest starts miss it.
TEST(CallsAlignment, CapturesStartAfterTheFirstStartBitAndRaiseThirteenDigits) {
    const std::string number = "9053212345678";
    standin::CallInfo info;
    info.dateTime = "12250930";
    info.number = number;
    const standin::Signal burst =
        standin::synthesizeBurst(standin::MessageFormat::MultipleData, info);
    // Seizure and mark: 480 bits of 6 2/3 samples before the message.
    constexpr long kMessageStart = 3200;
    int raised = 0;
    for (int phase = 0; phase < kReportPhases; ++phase) {
        ControlRig rig;
        const auto d = rig.addDevice("1a2b3c4d");
        // Reports start at multiples of 16 samples.
        d.lines->play(1, kSamplesPerSecond + phase, std::vector<int>(burst.begin(), burst.end()));
        ASSERT_TRUE(startAndConnect(rig));
        const auto commands = rig.outputCount(d);
        ASSERT_TRUE(rig.tickUntil([&] { return rig.outputCount(d) > commands; }, 2000));
        // The first capture, zero-corrected by its decoder, against the burst.
        const auto& capture = rig.control->line(1).CaptureBuffer;
        long start = -1;
        for (long s = kMessageStart - 64; s <= kMessageStart + 64 && start < 0; ++s)
            if (std::equal(capture.begin(), capture.begin() + 64, burst.begin() + s))
                start = s;
        EXPECT_EQ(kMessageStart - start, controlLead(phase)) << "phase " << phase;

        rig.runTicks(1000);
        const auto calls = rig.events.of("OnCallerID");
        EXPECT_EQ(calls.size(), phase == 7 || phase == 8 ? 0u : 1u) << "phase " << phase;
        for (const auto& call : calls)
            EXPECT_EQ(call.args[4], number) << "phase " << phase;
        raised += static_cast<int>(calls.size());
        rig.control->UserControl_Terminate();
    }
    EXPECT_EQ(raised, 14);
}

// The control raises what a line's decoders found: the event carries the serial of
// the line's device, the line's number on it, the host's date and time and the
// number; the other lines' stages are left as they are (a handler may reset the
// control meanwhile).
TEST(CrmControlRaise, CarriesTheSerialLineDateTimeAndNumberAndLeavesTheOtherLines) {
    struct Case {
        int line;
        bool twoDevices;
        bool resetInHandler;
        const char* serial;
        const char* lineNumber;
    };
    const Case cases[] = {
        {1, false, false, "0000a1b2", "1"}, {2, false, false, "0000a1b2", "2"},
        {2, true, false, "0000a1b2", "2"},  {4, true, false, "0000a1b2", "4"},
        {5, true, false, "0000c3d4", "1"},  {5, true, true, "0000c3d4", "1"},
        {6, true, false, "0000c3d4", "2"},  {8, true, false, "0000c3d4", "4"},
    };
    standin::CallInfo info;
    info.dateTime = "12100930";
    info.number = "0123";
    const standin::Signal burst =
        standin::synthesizeBurst(standin::MessageFormat::MultipleData, info);
    for (const auto& c : cases) {
        const std::string name = "line " + std::to_string(c.line) +
                                 (c.twoDevices ? " of two devices" : " of one device") +
                                 (c.resetInHandler ? ", reset in the handler" : "");
        ControlRig rig;
        const auto first = rig.addDevice("0000a1b2");
        std::optional<ControlRig::Device> second;
        if (c.twoDevices)
            second = rig.addDevice("0000c3d4");
        const auto& device = c.line <= kLinesPerDevice ? first : *second;
        device.lines->play((c.line - 1) % kLinesPerDevice + 1, kSamplesPerSecond,
                           std::vector<int>(burst.begin(), burst.end()));
        rig.host.date = "10.12.2026";
        rig.host.time = "10:01:41";
        rig.events.onCallerID = [&] {
            if (c.resetInHandler)
                rig.control->G_Reset();
        };
        ASSERT_TRUE(startAndConnect(rig)) << name;
        ASSERT_TRUE(rig.tickUntil([&] { return rig.events.count("OnCallerID") > 0; }, 3000))
            << name;
        const auto calls = rig.events.of("OnCallerID");
        ASSERT_EQ(calls.size(), 1u) << name;
        EXPECT_EQ(calls[0].args, (Args{c.serial, c.lineNumber, "10.12.2026", "10:01:41", "0123"}))
            << name;
        // As the raising tick ends: the other lines, quiet, are waiting for a mark.
        for (int j = 1; j <= kLineCount; ++j)
            EXPECT_FALSE(rig.control->line(j).LineStage) << name << ": line " << j;
        rig.control->UserControl_Terminate();
    }
}

// Single-data messages carry their date and time right before the number: each
// call is raised once with the caller's number, whatever its length and the time of
// the call, and the multiple-data call among them as ever.
TEST_F(CallsTest, SingleDataCallsAreRaisedWithTheirOwnNumbers) {
    std::string error;
    ASSERT_TRUE(standin::installScenarioFile(
        rig.bus, std::string(NORVELLIX_CRM_TEST_DATA_DIR) + "/single-data-calls.scn", error))
        << error;
    rig.control->G_Start();
    ASSERT_TRUE(untilCalls(6, 12000)) << "got " << rig.events.count("OnCallerID") << " calls";
    rig.runTicks(1000);
    std::vector<Args> calls;
    for (const auto& call : rig.events.of("OnCallerID"))
        calls.push_back({call.args[1], call.args[4]});
    const std::vector<Args> expected = {
        {"1", "5551234"},     // 08:15
        {"2", "5551234"},     // 10:15
        {"3", "3125550100"},  // 09:30
        {"4", "3125550100"},  // 09:31
        {"1", "05321234567"}, // 08:15
        {"2", "05321234567"}, // multiple data
    };
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(rig.events.count("OnDeviceConnection"), 1);
    EXPECT_EQ(rig.events.count("OnDeviceDisconnected"), 0);
}

// Calls at the pace of a host's timer: every 1 ms as asked, or every 10 or 15.6 ms as a
// 1 ms timer ticks on Windows and under Wine. A capture that begins late keeps the
// number provable as long as it holds a single-data message's date and time, or a
// multiple-data message's calling-number parameter: then the call is raised once with
// the caller's number, else not at all; a private call is never raised.
struct PacedCall {
    standin::MessageFormat format;
    const char* dateTime;
    const char* number;
    const char* name;
    // The latest sample of the message at which a capture may begin and still prove
    // the number (-1: never raised).
    int provableUpTo;
};

// The first date-and-time digit begins 20 bits (133 samples) into a single-data
// message; the calling-number parameter 120 bits (800 samples) into a multiple-data one.
constexpr int kSingleDataProvable = 130;
constexpr int kMultipleDataProvable = 795;

const PacedCall kPacedCalls[] = {
    {standin::MessageFormat::SingleData, "12100815", "5551234", "", kSingleDataProvable},
    {standin::MessageFormat::SingleData, "12101440", "5551234", "", kSingleDataProvable},
    {standin::MessageFormat::SingleData, "12100930", "3125550100", "", kSingleDataProvable},
    {standin::MessageFormat::SingleData, "12101705", "3125550100", "", kSingleDataProvable},
    {standin::MessageFormat::SingleData, "12100815", "05321234567", "", kSingleDataProvable},
    {standin::MessageFormat::SingleData, "12100815", "P", "", -1},
    {standin::MessageFormat::MultipleData, "12100815", "5551234", "", kMultipleDataProvable},
    {standin::MessageFormat::MultipleData, "12100815", "3125550100", "", kMultipleDataProvable},
    {standin::MessageFormat::MultipleData, "12100815", "02125550123", "", kMultipleDataProvable},
    {standin::MessageFormat::MultipleData, "12100815", "5551234", "AYSE YILMAZ",
     kMultipleDataProvable},
    {standin::MessageFormat::MultipleData, "12100815", "3125550100", "AYSE YILMAZ",
     kMultipleDataProvable},
    {standin::MessageFormat::MultipleData, "12100815", "02125550123", "AYSE YILMAZ",
     kMultipleDataProvable},
};

// Where a capture began in the burst: the sample whose 64 values its buffer starts with
// (the decoder left them zero-corrected; the line rests at its level), or -1.
long captureStart(const LineState& line, const standin::Signal& burst) {
    for (long s = 0; s + 64 <= static_cast<long>(burst.size()); ++s)
        if (std::equal(line.CaptureBuffer.begin(), line.CaptureBuffer.begin() + 64,
                       burst.begin() + s))
            return s;
    return -1;
}

TEST(CallsAtTheWindowsTimerPace, RaiseTheCallersNumberWhereTheCaptureProvesItAndNoOther) {
    constexpr long kCallAt = kSamplesPerSecond / 2;
    constexpr int kPhases = 16;
    const standin::BurstLayout layout;
    const long messageStart = std::lround((layout.seizureBits + layout.markBits) * 20 / 3.0);
    for (const auto period : {1000, 10000, 15600}) {
        for (const PacedCall& c : kPacedCalls) {
            standin::CallInfo info;
            info.dateTime = c.dateTime;
            info.number = c.number;
            info.name = c.name;
            const standin::Signal burst = standin::synthesizeBurst(c.format, info);
            const std::string call = std::string(c.number) + " " + c.dateTime +
                                     (*c.name ? " with a name" : "") + ", " +
                                     std::to_string(period) + " us a tick";
            int provable = 0;
            for (int k = 0; k < kPhases; ++k) {
                ControlRig rig;
                rig.timerPeriod = std::chrono::microseconds(period);
                const auto d = rig.addDevice("1a2b3c4d");
                // Start samples spread over a 15.6 ms tick's 125 samples.
                d.lines->play(1, kCallAt + 8 * k, std::vector<int>(burst.begin(), burst.end()));
                rig.control->G_Start();
                long firstCapture = -1;
                const auto end = std::chrono::microseconds(
                    (kCallAt + static_cast<long>(burst.size())) * 125 + 300000);
                for (std::size_t commands = rig.outputCount(d); rig.bus.now() < end;) {
                    rig.runTicks(1);
                    if (firstCapture < 0 && rig.outputCount(d) > commands)
                        firstCapture = captureStart(rig.control->line(1), burst) - messageStart;
                    commands = rig.outputCount(d);
                }
                const auto calls = rig.events.of("OnCallerID");
                const std::string at = call + ", phase " + std::to_string(k) +
                                       ", first capture at " + std::to_string(firstCapture);
                ASSERT_NE(firstCapture, -1 - messageStart) << at << ": no capture found";
                for (const auto& raised : calls)
                    EXPECT_EQ(raised.args[4], c.number) << at;
                if (firstCapture <= c.provableUpTo) {
                    ++provable;
                    EXPECT_EQ(calls.size(), 1u) << at;
                } else {
                    EXPECT_LE(calls.size(), 1u) << at;
                }
                rig.control->UserControl_Terminate();
            }
            std::cout << "[ measure  ] " << call << ": " << provable << " of " << kPhases
                      << " captures held the number whole\n";
        }
    }
}

// Many calls on the four lines of a device while the host's timer ticks every 15.6 ms
// and now and then stalls (a busy host, a modal box, a loaded machine): a tick that
// comes later than the driver keeps reports (32, 64 ms) lets the line watch miss what
// came meanwhile, and a call whose message began then may be lost, but none is raised
// with another number, and none twice.
struct StallPlan {
    double share;  // of the ticks that come late
    int longestMs; // a late tick comes 16 ms to this after the one before
};

struct CallTally {
    int right = 0, wrong = 0, lost = 0, twice = 0;
};

// `count` calls, single- and multiple-data messages of several numbers at several
// times, one after another on lines 1 to 4 of a device, each at a phase of its own.
void callsThroughStalls(const StallPlan& plan, int count, std::mt19937& rng, CallTally& tally) {
    ControlRig rig;
    rig.timerPeriod = std::chrono::microseconds(15600);
    const auto d = rig.addDevice("1a2b3c4d");
    struct Placed {
        int line;
        long from, to; // samples
        std::string number;
    };
    std::vector<Placed> placed;
    const char* const numbers[] = {"5551234", "3125550100", "05321234567", "02125550123"};
    long at = kSamplesPerSecond;
    for (int i = 0; i < count; ++i) {
        standin::CallInfo info;
        info.number = numbers[rng() % 4];
        info.dateTime = "1210" + std::to_string(10 + rng() % 14) + "15";
        const auto format =
            rng() % 2 ? standin::MessageFormat::SingleData : standin::MessageFormat::MultipleData;
        const standin::Signal burst = standin::synthesizeBurst(format, info);
        const int line = i % kLinesPerDevice + 1;
        d.lines->play(line, at, std::vector<int>(burst.begin(), burst.end()));
        placed.push_back({line, at, at + static_cast<long>(burst.size()), info.number});
        at += static_cast<long>(burst.size()) + kSamplesPerSecond / 2 + rng() % 125;
    }
    std::vector<long> raisedAt;
    rig.events.onCallerID = [&] { raisedAt.push_back(sampleAt(rig.bus.now())); };
    rig.control->G_Start();
    std::bernoulli_distribution late(plan.share);
    std::uniform_int_distribution<int> lateMs(16, plan.longestMs);
    const auto end = std::chrono::microseconds((at + kSamplesPerSecond) * 125);
    while (rig.bus.now() < end) {
        if (late(rng))
            rig.bus.advance(std::chrono::milliseconds(lateMs(rng)) - rig.timerPeriod);
        rig.runTicks(1);
    }
    rig.control->UserControl_Terminate();

    std::vector<int> raisedOf(placed.size(), 0);
    const auto calls = rig.events.of("OnCallerID");
    for (std::size_t r = 0; r < calls.size(); ++r) {
        // The call on that line whose burst was playing up to a second before.
        const int line = std::stoi(calls[r].args[1]);
        const auto it = std::find_if(placed.begin(), placed.end(), [&](const Placed& p) {
            return p.line == line && raisedAt[r] >= p.from &&
                   raisedAt[r] <= p.to + kSamplesPerSecond;
        });
        if (it == placed.end() || it->number != calls[r].args[4]) {
            ++tally.wrong;
            ADD_FAILURE() << "line " << line << " raised " << calls[r].args[4] << " at sample "
                          << raisedAt[r];
            continue;
        }
        ++raisedOf[static_cast<std::size_t>(it - placed.begin())];
    }
    for (const int n : raisedOf) {
        (n == 0 ? tally.lost : tally.right) += 1;
        tally.twice += n > 1 ? 1 : 0;
    }
}

TEST(CallsAtTheWindowsTimerPace, StalledTicksLoseFewCallsAndMisreadNone) {
    struct Case {
        StallPlan plan;
        std::optional<double> mostLost; // of the calls
    };
    const Case cases[] = {{{0.05, 150}, 0.05}, {{0.10, 300}, std::nullopt}};
    constexpr int kDevices = 8;
    constexpr int kCallsEach = 50;
    for (const Case& c : cases) {
        std::mt19937 rng(11);
        CallTally t;
        for (int i = 0; i < kDevices; ++i)
            callsThroughStalls(c.plan, kCallsEach, rng, t);
        const std::string plan = std::to_string(static_cast<int>(c.plan.share * 100)) +
                                 "% of the ticks 16 to " + std::to_string(c.plan.longestMs) +
                                 " ms late";
        std::cout << "[ measure  ] " << plan << ": " << t.right << " right, " << t.wrong
                  << " wrong, " << t.lost << " lost of " << kDevices * kCallsEach << "\n";
        EXPECT_EQ(t.wrong, 0) << plan;
        EXPECT_EQ(t.twice, 0) << plan;
        if (c.mostLost) {
            EXPECT_LE(t.lost, *c.mostLost * kDevices * kCallsEach) << plan;
        }
    }
}

// Two callers half a second apart on two lines of one device, at every pace of the
// host's timer: the second call's line is watched as any other while the first is
// raised, so both are raised, each once.
TEST(CallsOnTwoLines, ACallHalfASecondAfterAnotherOnASecondLineIsRaisedToo) {
    constexpr int kPhases = 16;
    standin::CallInfo first;
    first.dateTime = "12100815";
    first.number = "02125550101";
    standin::CallInfo second = first;
    second.number = "02125550102";
    const standin::Signal a = standin::synthesizeBurst(standin::MessageFormat::MultipleData, first);
    const standin::Signal b =
        standin::synthesizeBurst(standin::MessageFormat::MultipleData, second);
    for (const auto period : {1000, 10000, 15600}) {
        for (int k = 0; k < kPhases; ++k) {
            ControlRig rig;
            rig.timerPeriod = std::chrono::microseconds(period);
            const auto d = rig.addDevice("1a2b3c4d");
            const long at = kSamplesPerSecond / 2 + 8 * k;
            d.lines->play(1, at, std::vector<int>(a.begin(), a.end()));
            d.lines->play(2, at + kSamplesPerSecond / 2, std::vector<int>(b.begin(), b.end()));
            rig.control->G_Start();
            rig.tickUntil([&] { return rig.bus.now() >= std::chrono::milliseconds(2500); }, 5000);
            std::vector<std::string> calls;
            for (const auto& c : rig.events.of("OnCallerID"))
                calls.push_back(c.args[1] + " " + c.args[4]);
            EXPECT_EQ(calls, (std::vector<std::string>{"1 02125550101", "2 02125550102"}))
                << period << " us a tick, phase " << k;
            rig.control->UserControl_Terminate();
        }
    }
}

// A line whose level never falls quiet (line noise; on a real line also a modem or fax
// carrier) passes the mark test now and then and then triggers a capture that finds no
// message: it triggers again only once it has shown the mark anew, so it does not hold
// the host's thread in captures, and the calls on the device's quiet lines are raised as
// on a quiet device.
TEST(CallsBesideANoisyLine, AreRaisedAndTheNoisyLineCapturesSeldom) {
    for (const double noise : {8.0, 10.0}) {
        ControlRig rig;
        rig.timerPeriod = std::chrono::microseconds(15600);
        standin::Scenario s;
        standin::ScenarioDevice device;
        device.name = "A";
        device.description.instanceId = "1a2b3c4d";
        device.lines = {{{128, noise}, {128, 1}, {128, 1}, {128, 1}}};
        s.devices.push_back(device);
        for (const auto& [line, seconds, number] :
             {std::tuple{2, 5, "02125550102"}, std::tuple{3, 12, "5551234"}}) {
            standin::CallInfo info;
            info.dateTime = "12100930";
            info.number = number;
            s.signals.push_back(
                {0, line, seconds * kSamplesPerSecond,
                 standin::synthesizeBurst(standin::MessageFormat::MultipleData, info)});
        }
        standin::installScenario(rig.bus, s);
        rig.control->G_Start();
        int longTicks = 0;
        for (std::size_t commands = 0; rig.bus.now() < std::chrono::seconds(20);) {
            rig.runTicks(1);
            const auto now = rig.bus.outputReports(0).size();
            longTicks += now > commands && commands > 0 ? 1 : 0;
            commands = now;
        }
        std::vector<std::string> calls;
        for (const auto& c : rig.events.of("OnCallerID"))
            calls.push_back(c.args[1] + " " + c.args[4]);
        const std::string at = "noise of rms " + std::to_string(noise);
        EXPECT_EQ(calls, (std::vector<std::string>{"2 02125550102", "3 5551234"})) << at;
        std::cout << "[ measure  ] line 1 with " << at << ": " << longTicks
                  << " captures in 20 s\n";
        EXPECT_LE(longTicks, 2 + 6) << at << ": the two calls' captures and a few of the noise's";
        rig.control->UserControl_Terminate();
    }
}

// The example scenario that runs on the virtual clock, as NORVELLIX_SIMULATOR
// would load it.
TEST_F(CallsTest, TheFastScenarioFileRaisesItsCalls) {
    std::string error;
    ASSERT_TRUE(standin::installScenarioFile(
        rig.bus, std::string(NORVELLIX_SCENARIOS_DIR) + "/fast-two-calls.scn", error))
        << error;
    rig.control->G_Start();
    ASSERT_TRUE(untilCalls(2));
    rig.runTicks(500);
    EXPECT_EQ(rig.events.records.size(), 3u);
    EXPECT_EQ(rig.events.of("OnDeviceConnection").at(0).args, (Args{"0c0ffee0", "0"}));
    const auto calls = rig.events.of("OnCallerID");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].args, (Args{"0c0ffee0", "1", "10.12.2026", "09:30:15", "05321234567"}));
    EXPECT_EQ(calls[1].args, (Args{"0c0ffee0", "3", "10.12.2026", "09:30:15", "5551234"}));
}

// Lines that ring while their device is calibrated, each at a phase of its own: once
// the ring is over they have their resting levels, and each of the calls after it is
// raised once with its number; the lines at rest keep the level calibration gave them.
// The scenario files run on the virtual clock here (the control reads both devices on
// one thread).
TEST(CallsAfterRinging, LinesRingingThroughCalibrationRaiseEveryLaterCall) {
    struct Case {
        const char* file;
        std::vector<Args> events; // names and arguments, OnCallerID without date and time
        std::array<int, kLineCount> restingLevels;
    };
    const Case cases[] = {
        {"ringing-at-start.scn",
         {{"OnDeviceConnection", "1a2b3c4d", "0"},
          {"OnCallerID", "1a2b3c4d", "1", "02125550101"},
          {"OnCallerID", "1a2b3c4d", "2", "02125550102"},
          {"OnCallerID", "1a2b3c4d", "3", "02125550103"},
          {"OnCallerID", "1a2b3c4d", "4", "02125550104"}},
         {128, 126, 131, 124, 0, 0, 0, 0}},
        {"ringing-second-device.scn",
         {{"OnDeviceConnection", "1a2b3c4d", "5e6f7a8b"},
          {"OnCallerID", "5e6f7a8b", "1", "03125550201"},
          {"OnCallerID", "5e6f7a8b", "2", "03125550202"},
          {"OnCallerID", "5e6f7a8b", "3", "03125550203"},
          {"OnCallerID", "5e6f7a8b", "4", "03125550204"},
          {"OnCallerID", "1a2b3c4d", "1", "03125550101"}},
         {127, 128, 128, 128, 129, 125, 132, 123}},
    };
    for (const Case& c : cases) {
        ControlRig rig;
        std::ifstream in(std::string(NORVELLIX_SCENARIOS_DIR) + "/" + c.file);
        std::stringstream text;
        text << in.rdbuf();
        ASSERT_EQ(standin::testing::installScenarioText(
                      rig.bus, text.str(),
                      [](standin::Scenario& s) { s.mode = platform::ClockMode::Fast; }),
                  "")
            << c.file;
        const auto seen = [&] {
            std::vector<Args> out;
            for (const auto& r : rig.events.records) {
                Args e{r.event};
                if (r.event == "OnCallerID")
                    e.insert(e.end(), {r.args[0], r.args[1], r.args[4]});
                else
                    e.insert(e.end(), r.args.begin(), r.args.end());
                out.push_back(e);
            }
            return out;
        };
        rig.control->G_Start();
        // The scenario's last call is over by 14 s of bus time.
        rig.tickUntil([&] { return rig.bus.now() > std::chrono::seconds(14); }, 20000);
        EXPECT_EQ(seen(), c.events) << c.file;
        for (int k = 1; k <= kLineCount; ++k)
            EXPECT_EQ(rig.control->ZeroLevel(k), c.restingLevels[k - 1])
                << c.file << ": line " << k;
        rig.control->UserControl_Terminate();
    }
}

// The demo started about 1.5 s after the control's creation, while its first call's
// line rings (from 1 s to 3 s), so that the line is calibrated at a crest of the ring
// (in the tick of 1.512 s): that call is raised too, and so is every later one.
TEST_F(CallsTest, TheDemoStartedWhileALineRingsRaisesEveryCall) {
    std::ifstream in(std::string(NORVELLIX_SCENARIOS_DIR) + "/demo.scn");
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_EQ(
        standin::testing::installScenarioText(
            rig.bus, text.str(), [](standin::Scenario& s) { s.mode = platform::ClockMode::Fast; }),
        "");
    rig.runTicks(1489);
    rig.control->G_Start();
    rig.tickUntil([&] { return rig.bus.now() > std::chrono::seconds(30); }, 40000);
    std::vector<std::string> calls;
    for (const auto& c : rig.events.of("OnCallerID"))
        calls.push_back(c.args[0] + " " + c.args[1] + " " + c.args[4]);
    EXPECT_EQ(calls, (std::vector<std::string>{"1a2b3c4d 1 02125550123", "5e6f7a8b 4 05321234567",
                                               "1a2b3c4d 2 3125550100", "5e6f7a8b 1 4441122",
                                               "1a2b3c4d 1 05059876543"}));
}

} // namespace
} // namespace crmcontrol::testing
