/*
 * Test doubles and a driver for running the control on a simulated bus. RecordingEvents stores
 * every raised event with its arguments and the tick it came in, and lets tests count, filter or
 * list them. ScriptedLines builds each input report from per-position resting levels, played
 * sample segments and fixed 16-sample patterns, scrambled as a device sends them. ControlRig owns
 * the bus, link, events and host, and builds the control over them. Its tick loop stamps events
 * with the tick number, calls the control's timer and advances bus time. RigTest's teardown
 * terminates the control and checks the bus audit.
 */
#include "crmcontrol/tests/control_rig.h"

#include "signalpath/descramble.h"

#include <algorithm>

namespace crmcontrol::testing {

void RecordingEvents::OnCallerID(std::string& DeviceSerialNumber, std::string& LineNumber,
                                 std::string& CallDate, std::string& CallTime,
                                 std::string& PhoneNumber) {
    // The tick stored is the one runTicks set just before calling Timer1_Timer, so every event
    // raised during a tick carries that tick's number.
    records.push_back({"OnCallerID",
                       {DeviceSerialNumber, LineNumber, CallDate, CallTime, PhoneNumber},
                       currentTick});
    // The hook runs after the record is pushed, so a handler that counts events already sees its
    // own.
    if (onCallerID)
        onCallerID();
}

void RecordingEvents::OnDeviceConnection(std::string& DeviceSerialNumber_1,
                                         std::string& DeviceSerialNumber_2) {
    records.push_back(
        {"OnDeviceConnection", {DeviceSerialNumber_1, DeviceSerialNumber_2}, currentTick});
    if (onConnection)
        onConnection(DeviceSerialNumber_1, DeviceSerialNumber_2);
}

void RecordingEvents::OnDeviceDisconnected(std::string& DeviceSerialNumber_1,
                                           std::string& DeviceSerialNumber_2) {
    records.push_back(
        {"OnDeviceDisconnected", {DeviceSerialNumber_1, DeviceSerialNumber_2}, currentTick});
}

int RecordingEvents::count(const std::string& event) const {
    return static_cast<int>(std::count_if(records.begin(), records.end(),
                                          [&](const EventRecord& r) { return r.event == event; }));
}

std::vector<EventRecord> RecordingEvents::of(const std::string& event) const {
    std::vector<EventRecord> out;
    for (const auto& r : records)
        if (r.event == event)
            out.push_back(r);
    return out;
}

std::vector<std::vector<std::string>> RecordingEvents::sequence() const {
    std::vector<std::vector<std::string>> out;
    for (const auto& r : records) {
        out.push_back({r.event});
        out.back().insert(out.back().end(), r.args.begin(), r.args.end());
    }
    return out;
}

double FakeHost::Rnd() {
    // Fixed values are handed out in order, each once; after they run out the draws are uniform in
    // [0, 1).
    if (nextFixed < fixed.size())
        return fixed[nextFixed++];
    return std::uniform_real_distribution<double>(0.0, 1.0)(generator);
}

void ScriptedLines::fillInputReport(platform::Microseconds firstSample,
                                    std::span<std::uint8_t> report) {
    // A report carries 16 consecutive samples for each line position, starting at sample n0.
    const long n0 = sampleAt(firstSample);
    std::fill(report.begin(), report.end(), std::uint8_t{0});
    for (int p = 1; p <= 4; ++p) {
        const auto& pats = patterns_[p - 1];
        // Searching from the back makes the most recently added pattern win, and only one that
        // covers all 16 samples n0..n0+15; a pattern that covers part of the report is ignored.
        const auto pat = std::find_if(pats.rbegin(), pats.rend(), [&](const Pattern& x) {
            return n0 >= x.first && n0 + 15 <= x.last;
        });
        std::array<int, 16> values;
        values.fill(level[p - 1]);
        if (pat != pats.rend()) {
            values = pat->values;
        } else {
            // Played segments add to the resting level, and where segments overlap their samples
            // sum; only samples inside a segment's range count.
            for (const auto& s : segments_[p - 1]) {
                const long end = s.first + static_cast<long>(s.samples.size());
                if (end <= n0 || s.first > n0 + 15)
                    continue;
                for (int g = 0; g < 16; ++g)
                    if (n0 + g >= s.first && n0 + g < end)
                        values[g] += s.samples[n0 + g - s.first];
            }
        }
        for (int g = 0; g < 16; ++g) {
            const int v = std::clamp(values[g], 0, 255);
            // Sample g of position p goes to byte 4g+p, e.g. g=2, p=3 gives byte 11, so byte 0
            // stays 0; bytes past the report's end are dropped.
            const std::size_t at = 4 * g + p;
            if (at < report.size())
                report[at] = signalpath::scramble(p, static_cast<signalpath::SampleValue>(v));
        }
    }
}

void ScriptedLines::play(int position, long firstSample, std::vector<int> samples) {
    segments_[position - 1].push_back({firstSample, std::move(samples)});
}

void ScriptedLines::pattern(int position, long firstSample, long lastSample,
                            std::array<int, 16> values) {
    patterns_[position - 1].push_back({firstSample, lastSample, values});
}

ControlRig::ControlRig() : control(std::make_unique<CrmControl>(link, events, host)) {}

ControlRig::~ControlRig() = default;

ControlRig::Device ControlRig::addDevice(const std::string& instance, bool plugged) {
    auto source = std::make_unique<ScriptedLines>();
    Device d;
    d.lines = source.get();
    d.serial = instance;
    platform::DeviceDescription description;
    description.instanceId = instance;
    d.id = bus.addDevice(description, std::move(source), plugged);
    return d;
}

int ControlRig::runTicks(int n) {
    int ran = 0;
    for (int i = 0; i < n; ++i) {
        // Bus time advances by timerPeriod on every pass, even while the timer is off, so n counts
        // periods, and the return value counts only the ticks actually run.
        if (control->timerEnabled()) {
            events.currentTick = ++ticks;
            const auto start = bus.now();
            control->Timer1_Timer();
            // longestTick is the bus time spent inside one Timer1_Timer call.
            longestTick = std::max(longestTick, bus.now() - start);
            ++ran;
        }
        bus.advance(timerPeriod);
    }
    return ran;
}

bool ControlRig::tickUntil(const std::function<bool()>& done, int limit) {
    for (int i = 0; i < limit; ++i) {
        // done is tested only after a tick, never before the first one.
        runTicks(1);
        if (done())
            return true;
    }
    return false;
}

bool startAndConnect(ControlRig& rig, int limit) {
    rig.control->G_Start();
    // Taking the count first means a connection raised earlier does not satisfy the wait.
    const int before = rig.events.count("OnDeviceConnection");
    return rig.tickUntil([&] { return rig.events.count("OnDeviceConnection") > before; }, limit);
}

void RigTest::TearDown() {
    // The audit runs after termination, so it expects every device handle closed by then.
    rig.control->UserControl_Terminate();
    const auto audit = rig.bus.audit();
    EXPECT_TRUE(audit.misuse.empty()) << audit.describe();
    EXPECT_EQ(audit.openDeviceHandles(), 0) << audit.describe();
}

} // namespace crmcontrol::testing
