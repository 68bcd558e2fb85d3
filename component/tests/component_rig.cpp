/*
 * A test fixture that runs the component on a simulated bus, with a message pump acting as its
 * user-interface thread. RecordingHost logs every callback in order as an Event and can run an
 * optional hook inside each of them. ComponentRig adds devices, creates the component, and drives
 * the pump through settle, act or pumpUntil. TearDown then checks the bus audit once the component
 * is gone.
 */
#include "component/tests/component_rig.h"

#include "hidcontroller/bindings.h"
#include "standin/callerid_burst.h"
#include "standin/callerid_device.h"

namespace component::testing {

void RecordingHost::OnCallerID(const CallerIdRecord& call) {
    // The event is logged before the hook runs, so a hook that reads events already sees this
    // call.
    events.push_back({"OnCallerID", call.DevSerialNo, call});
    if (onCall)
        onCall(call);
}
void RecordingHost::OnDeviceConnection(const std::string& DevSerialNo) {
    events.push_back({"OnDeviceConnection", DevSerialNo, {}});
    if (onConnection)
        onConnection();
}
void RecordingHost::OnDeviceDisconnected(const std::string& DevSerialNo) {
    events.push_back({"OnDeviceDisconnected", DevSerialNo, {}});
}

int RecordingHost::count(const std::string& name) const {
    // The count comes from filtering with of, so it always equals of(name).size().
    return static_cast<int>(of(name).size());
}

std::vector<Event> RecordingHost::of(const std::string& name) const {
    std::vector<Event> out;
    for (const Event& e : events)
        if (e.name == name)
            out.push_back(e);
    return out;
}

void ComponentRig::TearDown() {
    component.reset();
    // Messages posted while the component is destroyed must run before the audit, or the audit
    // could still find them open.
    pump.runPending();
    const platform::Audit a = bus.audit();
    EXPECT_TRUE(a.clean()) << a.describe();
    EXPECT_EQ(a.loadedModuleReferences, 0) << "a library is still bound";
    EXPECT_FALSE(hidcontroller::processBindings().hid.IsHidBound());
}

platform::DeviceId ComponentRig::addDevice(std::optional<std::u16string> serial,
                                           const std::vector<PlacedCall>& calls,
                                           platform::DeviceDescription d) {
    std::array<standin::LineSignal, standin::kLinesPerDevice> lines;
    for (const PlacedCall& c : calls) {
        standin::CallInfo info{"12250930", c.number, ""};
        lines[c.line - 1].place(c.firstSample, standin::synthesizeBurst(c.format, info));
    }
    d.serialString = std::move(serial);
    return bus.addDevice(std::move(d), std::make_unique<standin::CallerIdDeviceSource>(lines));
}

void ComponentRig::create() {
    // One RecordingHost serves as both the event sink and the host.
    component = std::make_unique<TNorvellix_Component>(api, pump, host, host);
    settle();
}

bool ComponentRig::pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return pump.runUntil(done, limit);
}

void ComponentRig::settle() {
    // The loop stops after a pass that dispatches nothing, or after at most 20 passes, so messages
    // that keep reposting cannot hang the test.
    for (int i = 0; i < 20 && pump.runPending() > 0; ++i) {
    }
}

void ComponentRig::act(platform::DeviceId d, platform::DeviceAction a) {
    bus.apply(d, a);
    settle();
}

void ComponentRig::expectEvents(
    const std::vector<std::string>& heard,
    const std::vector<platform::testing::ExpectedEvent>& expected) const {
    platform::testing::expectEventsButLostCalls(heard, expected, lostReports.runs());
}

std::vector<platform::OutputReport> ComponentRig::startCommands(platform::DeviceId d) const {
    std::vector<platform::OutputReport> out;
    for (platform::OutputReport& r : bus.outputReports(d))
        if (standin::isStartCommand(r.bytes))
            out.push_back(std::move(r));
    return out;
}

} // namespace component::testing
