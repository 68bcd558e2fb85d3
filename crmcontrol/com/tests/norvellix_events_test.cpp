// The events of the Norvellix control as a C++ host's sink receives them, with
// NORVELLIX_SIMULATOR naming a scenario of one device and two calls (of two calls
// in one capture for the host that freezes events in between, of lines that ring
// while their device is calibrated for the ringing tests, or another that a test
// names). Each test plays the scenario from its start, so each runs in a process of
// its own (one ctest entry per test). That releasing the control closes its devices
// is seen in norvellix_inprocess_test, where the simulated bus is the test's own.
#include "activex/tests/com_test_support.h"
#include "activex/text.h"
#include "backend/tests/lost_reports.h"
#include "crmcontrol/com/tests/norvellix_test_host.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <utility>

using namespace norvellix_test;
using activex::ComPtr;
using activex::testing::RecordingSink;

namespace {

class NorvellixEvents : public activex::testing::ComApartment {
protected:
    ComPtr<IDispatch> control;
    ComPtr<IConnectionPoint> cp;
    DWORD cookie = 0;

    // Creates and starts the control with the sink advised.
    void start(const ComPtr<RecordingSink>& sink) {
        ASSERT_EQ(CoCreateInstance(CLSID_Norvellix, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                   control.putVoid()),
                  S_OK);
        ASSERT_EQ(control.as<IConnectionPointContainer>()->FindConnectionPoint(DIID___Norvellix,
                                                                               cp.put()),
                  S_OK);
        ASSERT_EQ(cp->Advise(sink.get(), &cookie), S_OK);
        ASSERT_EQ(callMethod(control.get(), kG_Start), S_OK);
    }
    void stop() {
        ASSERT_EQ(callMethod(control.get(), kG_Stop), S_OK);
        cp->Unadvise(cookie);
        cp.reset();
        control.reset();
    }
    // start(), pumps for as long as a real-time scenario plays, stop().
    void playFor(const ComPtr<RecordingSink>& sink, DWORD ms) {
        ASSERT_NO_FATAL_FAILURE(start(sink));
        pumpUntil([] { return false; }, ms);
        stop();
    }
    // A sink of the control's events that has heard a real-time scenario play.
    ComPtr<RecordingSink> heardFor(DWORD ms) {
        auto sink = RecordingSink::make(DIID___Norvellix);
        playFor(sink, ms);
        return sink;
    }
    // start(), pumps until the sink has `count` calls, then `afterMs` longer, so that
    // a call too many shows, stop().
    void run(const ComPtr<RecordingSink>& sink, size_t count, DWORD afterMs = 0) {
        ASSERT_NO_FATAL_FAILURE(start(sink));
        EXPECT_TRUE(pumpUntil([&] { return sink->calls.size() >= count; }, kLimitMs))
            << "got " << sink->calls.size() << " events";
        if (afterMs > 0)
            pumpUntil([] { return false; }, afterMs);
        stop();
    }
};

// A call that a scenario plays: when its burst begins, on which line, with which
// number ("" for a call that carries none).
struct PlayedCall {
    double at;
    std::string line;
    std::string number;
};

// Each call with a number is raised once with it, or not at all where the host was
// late as its message began (its seizure and marks last 0.4 s, and what may be lost
// of its message follows); a call without one never; no other number ever.
void expectPlayedCalls(const std::vector<activex::testing::RecordedCall>& heard,
                       const std::string& serial, const std::vector<PlayedCall>& played) {
    const auto lost = backend::testing::lostReports();
    std::vector<std::string> raised;
    for (const auto& call : activex::testing::callsOf(heard, kOnCallerID)) {
        ASSERT_EQ(call.args.size(), 5u);
        EXPECT_EQ(call.args[0], serial);
        raised.push_back(call.args[1] + " " + call.args[4]);
    }
    for (const auto& call : played) {
        const std::string text = call.line + " " + call.number;
        const auto times = std::count(raised.begin(), raised.end(), text);
        if (call.number.empty() || times == 1)
            continue;
        if (times == 0 && backend::testing::messageStartLost(lost, call.at)) {
            std::cout << "[ skipped  ] line " << text << " at " << call.at
                      << " s: the host let the control read too late as its message began\n";
            continue;
        }
        ADD_FAILURE() << "line " << text << " at " << call.at << " s raised " << times << " times";
    }
    for (const auto& text : raised) {
        const bool sent = std::any_of(played.begin(), played.end(), [&](const PlayedCall& c) {
            return !c.number.empty() && c.line + " " + c.number == text;
        });
        EXPECT_TRUE(sent) << "raised " << text << ", which no caller sent on that line";
    }
}

// The events heard are those expected, but for calls lost to a loaded machine.
void expectEvents(const std::vector<activex::testing::RecordedCall>& heard,
                  const std::vector<backend::testing::ExpectedEvent>& expected) {
    backend::testing::expectEvents(eventTexts(heard), expected);
}

void expectCall(const activex::testing::RecordedCall& call, const std::string& serial,
                const std::string& line, const std::string& number) {
    EXPECT_EQ(call.id, kOnCallerID);
    ASSERT_EQ(call.args.size(), 5u);
    EXPECT_EQ(call.args[0], serial);
    EXPECT_EQ(call.args[1], line);
    EXPECT_FALSE(call.args[2].empty()) << "CallDate";
    EXPECT_FALSE(call.args[3].empty()) << "CallTime";
    EXPECT_EQ(call.args[4], number);
}

} // namespace

TEST_F(NorvellixEvents, ConnectionThenBothCalls) {
    auto sink = RecordingSink::make(DIID___Norvellix);
    run(sink, 3);
    ASSERT_GE(sink->calls.size(), 3u);
    EXPECT_EQ(sink->calls[0].id, kOnDeviceConnection);
    EXPECT_EQ(sink->calls[0].args, (std::vector<std::string>{"1a2b3c4d", "0"}));
    expectCall(sink->calls[1], "1a2b3c4d", "2", "5551234");
    expectCall(sink->calls[2], "1a2b3c4d", "3", "02125550199");
    EXPECT_EQ(sink->calls.size(), 3u);

    // The date and time are the host's, in the system's formats.
    wchar_t date[128] = {};
    GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, date, 128);
    EXPECT_EQ(sink->calls[2].args[2], activex::wideToUtf8(date));
}

TEST_F(NorvellixEvents, SerialAssignedByTheSinkReachesTheNextEvent) {
    auto sink = RecordingSink::make(DIID___Norvellix, [](DISPID id, DISPPARAMS& p) {
        if (id == kOnDeviceConnection) // DeviceSerialNumber_1 (arguments arrive reversed)
            activex::testing::assignBstrRef(p.rgvarg[1], "ABCDEFGH");
    });
    run(sink, 2);
    ASSERT_GE(sink->calls.size(), 2u);
    EXPECT_EQ(sink->calls[0].args[0], "1a2b3c4d");
    expectCall(sink->calls[1], "ABCDEFGH", "2", "5551234");
}

// With NORVELLIX_SIMULATOR naming a scenario of two calls in one capture: the host
// freezes the control's events in its handler of the first, so the second is raised
// while they are frozen; it reaches the host once, when the host thaws them.
TEST_F(NorvellixEvents, CallRaisedWhileFrozenArrivesOnceAtTheThaw) {
    activex::testing::FreezeInFirstHandler freezer(kOnCallerID);
    auto sink = RecordingSink::make(DIID___Norvellix, freezer.handler());
    ASSERT_NO_FATAL_FAILURE(start(sink));
    freezer.attach(control.get());
    ASSERT_TRUE(pumpUntil([&] { return freezer.frozen(); }, kLimitMs));
    ASSERT_EQ(activex::testing::callsOf(sink->calls, kOnCallerID).size(), 1u);
    expectCall(sink->calls.back(), "1a2b3c4d", "2", "5551234");

    EXPECT_EQ(freezer.thaw(), S_OK);
    const auto calls = activex::testing::callsOf(sink->calls, kOnCallerID);
    ASSERT_EQ(calls.size(), 2u) << "delivered as the host thaws events";
    expectCall(calls[1], "1a2b3c4d", "3", "02125550199");
    pumpUntil([] { return false; }, 1000);
    EXPECT_EQ(activex::testing::callsOf(sink->calls, kOnCallerID).size(), 2u) << "once";
    stop();
}

TEST_F(NorvellixEvents, HostReleasingTheControlInsideAnEventEndsItAfterTheTick) {
    // The handler of the connection lets go of everything it holds of the control.
    auto sink = RecordingSink::make(DIID___Norvellix, [&](DISPID, DISPPARAMS&) {
        cp->Unadvise(cookie);
        cp.reset();
        control.reset();
    });
    ASSERT_NO_FATAL_FAILURE(start(sink));
    ASSERT_TRUE(pumpUntil([&] { return !sink->calls.empty(); }, kLimitMs));
    EXPECT_FALSE(control);
    // The control is gone once its tick is over: no more events.
    pumpUntil([] { return false; }, 200);
    EXPECT_EQ(sink->calls.size(), 1u);
}

// Lines that ring while the device is calibrated, each at a phase of its own
// (scenarios/ringing-at-start.scn, in real time): every call after the ring is raised
// once.
TEST_F(NorvellixEvents, LinesRingingThroughCalibrationRaiseEveryLaterCall) {
    const auto sink = heardFor(13500);
    expectEvents(sink->calls, {{"OnDeviceConnection 1a2b3c4d 0", {}},
                               {"OnCallerID 1a2b3c4d 1 02125550101", 5},
                               {"OnCallerID 1a2b3c4d 2 02125550102", 7.5},
                               {"OnCallerID 1a2b3c4d 3 02125550103", 10},
                               {"OnCallerID 1a2b3c4d 4 02125550104", 12.5}});
}

// The second device's lines ring through calibration, the first one's are at rest
// (scenarios/ringing-second-device.scn, in real time).
TEST_F(NorvellixEvents, SecondDeviceRingingThroughCalibrationRaisesEveryLaterCall) {
    const auto sink = heardFor(6500);
    expectEvents(sink->calls, {{"OnDeviceConnection 1a2b3c4d 5e6f7a8b", {}},
                               {"OnCallerID 5e6f7a8b 1 03125550201", 1.5},
                               {"OnCallerID 5e6f7a8b 2 03125550202", 2.5},
                               {"OnCallerID 5e6f7a8b 3 03125550203", 3.5},
                               {"OnCallerID 5e6f7a8b 4 03125550204", 4.5},
                               {"OnCallerID 1a2b3c4d 1 03125550101", 5.5}});
}

// crmcontrol/tests/data/single-data-calls.scn: single-data messages, whose date and
// time come right before the number, at times that once ran into the number, and
// one multiple-data call. Each is raised once with the caller's number.
TEST_F(NorvellixEvents, SingleDataCallsAreRaisedWithTheirOwnNumbers) {
    auto sink = RecordingSink::make(DIID___Norvellix);
    run(sink, 7, 500);
    ASSERT_EQ(sink->calls.size(), 7u);
    EXPECT_EQ(sink->calls[0].id, kOnDeviceConnection);
    EXPECT_EQ(sink->calls[0].args, (std::vector<std::string>{"5d0c0001", "0"}));
    const std::pair<const char*, const char*> calls[] = {
        {"1", "5551234"},    {"2", "5551234"},     {"3", "3125550100"},
        {"4", "3125550100"}, {"1", "05321234567"}, {"2", "05321234567"},
    };
    for (std::size_t i = 0; i < std::size(calls); ++i)
        expectCall(sink->calls[i + 1], "5d0c0001", calls[i].first, calls[i].second);
}

// single_data_real_time.scenario: single-data calls at the pace of the host's timer
// (10 to 16 ms a tick here), whose captures begin inside the message when the line
// watch takes in only the report of its tick.
TEST_F(NorvellixEvents, SingleDataCallsInRealTimeAreRaisedWithTheirOwnNumbers) {
    const auto sink = heardFor(9500);
    ASSERT_FALSE(sink->calls.empty());
    EXPECT_EQ(eventTexts(sink->calls)[0], "OnDeviceConnection 5d0c0001 0");
    expectPlayedCalls(sink->calls, "5d0c0001",
                      {{1, "1", "5551234"},
                       {2, "2", "5551234"},
                       {3, "3", "3125550100"},
                       {4, "4", "3125550100"},
                       {5, "1", "05321234567"},
                       {6, "2", ""},
                       {7, "3", "05321234567"},
                       {8, "1", "3125550100"}});
}

// two_lines_half_second.scenario: a call half a second after another, on another line
// of the same device, three times in real time.
TEST_F(NorvellixEvents, ACallHalfASecondAfterAnotherOnASecondLineIsRaised) {
    const auto sink = heardFor(8000);
    expectPlayedCalls(sink->calls, "7a0c0002",
                      {{1, "1", "02125550101"},
                       {1.5, "2", "02125550102"},
                       {3.5, "3", "02125550103"},
                       {4, "4", "02125550104"},
                       {6, "2", "05321234561"},
                       {6.5, "1", "05321234562"}});
}

// noisy_line.scenario: line 1 never falls quiet. The control's ticks that held the host
// for a capture (a long dispatch of the timer's message) are the calls' and a few of
// the noise's, not one in every tick; the calls on the other lines are raised.
TEST_F(NorvellixEvents, ANoisyLineHoldsNeitherTheHostNorTheOtherLines) {
    auto sink = RecordingSink::make(DIID___Norvellix);
    ASSERT_NO_FATAL_FAILURE(start(sink));
    constexpr ULONGLONG kHeld = 150; // ms: a capture holds the thread for 224 ms
    int held = 0;
    ULONGLONG longest = 0;
    const ULONGLONG end = GetTickCount64() + 16000;
    while (GetTickCount64() < end) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            const ULONGLONG before = GetTickCount64();
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            const ULONGLONG took = GetTickCount64() - before;
            longest = std::max(longest, took);
            held += took >= kHeld ? 1 : 0;
        }
    }
    stop();
    std::cout << "[ measure  ] 16 s beside a noisy line: the host held " << held << " times for "
              << kHeld << " ms or more, longest " << longest << " ms\n";
    expectPlayedCalls(sink->calls, "7a0c0003",
                      {{3, "2", "02125550102"}, {8, "3", "5551234"}, {13, "4", "3125550100"}});
    EXPECT_LE(held, 3 + 5) << "the three calls' captures and a few of the noise's";
}

// replug_beside_second.scenario, in real time: the first of two devices pulled out
// and plugged back in while the second stays. The second goes on alone; the first
// is taken in again soon enough (the look for a second device counts time, whatever
// a tick of the timer lasts here) for its call 1.5 s after the plug to arrive.
TEST_F(NorvellixEvents, ADevicePluggedBackBesideAnotherIsTakenInAtOnceInRealTime) {
    const ULONGLONG created = GetTickCount64();
    std::vector<ULONGLONG> at;
    auto sink = RecordingSink::make(
        DIID___Norvellix, [&](DISPID, DISPPARAMS&) { at.push_back(GetTickCount64() - created); });
    playFor(sink, 12000);
    expectEvents(sink->calls, {{"OnDeviceConnection aaaa0001 bbbb0002", {}},
                               {"OnCallerID aaaa0001 1 5551234", 2},
                               {"OnDeviceDisconnected 0 0", {}},
                               {"OnDeviceConnection bbbb0002 0", {}},
                               {"OnDeviceConnection aaaa0001 bbbb0002", {}},
                               {"OnCallerID aaaa0001 1 02125550199", 7.5},
                               {"OnCallerID aaaa0001 1 3125550100", 9},
                               {"OnCallerID aaaa0001 1 05321234567", 11}});
    // When the host had each event, from the control's creation (the scenario's
    // start, within the few milliseconds that creation takes).
    std::cout << "[ measure  ] events at";
    for (const auto t : at)
        std::cout << " " << t;
    std::cout << " ms (the plug at 6000)\n";
}
