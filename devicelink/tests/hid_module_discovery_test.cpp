// Discovery and presence: which devices the walks accept, in which order, what they
// open and close, and when the presence scan forgets Device2.
#include "devicelink/tests/link_fixture.h"

#include <gtest/gtest.h>

namespace devicelink::testing {
namespace {

using platform::kInvalidHandleValue;

using DiscoveryTest = LinkTest;

// With one caller-ID device, FindDevice1 takes it as Device1 and then walks again for Device2.
// That walk meets only Device1's own path and skips it, so Device2 keeps an empty path and invalid
// handles.
TEST_F(DiscoveryTest, OneDeviceBecomesDevice1AndDevice2StaysUndetected) {
    const auto a = addCallerId(1);
    link->FindDevice1();

    EXPECT_TRUE(link->DeviceDetected_1);
    EXPECT_EQ(link->DevicePathName_1, path(a));
    EXPECT_NE(link->ReadHandle_1.value, kInvalidHandleValue);
    EXPECT_NE(link->WriteHandle_1.value, kInvalidHandleValue);
    EXPECT_NE(link->HIDHandle_1, kInvalidHandleValue);
    // The default simulated device reports 65-byte input and output reports, and Capabilities
    // takes these lengths from the accepted device.
    EXPECT_EQ(link->Capabilities.InputReportByteLength, 65);
    EXPECT_EQ(link->Capabilities.OutputReportByteLength, 65);
    EXPECT_NE(link->ReadEvent, platform::kNullHandle);
    // Reads wait on this one event through ReadOverlapped, so discovery must both create it and
    // place it in the overlapped structure.
    EXPECT_EQ(link->ReadOverlapped.hEvent, link->ReadEvent);

    EXPECT_FALSE(link->DeviceDetected_2);
    EXPECT_EQ(link->DevicePathName_2, "");
    EXPECT_EQ(link->ReadHandle_2.value, kInvalidHandleValue);
    EXPECT_EQ(link->WriteHandle_2.value, kInvalidHandleValue);
    // The identity handles (Device1's, and FindDevice2's skipped one) are closed;
    // the reading and writing handles remain.
    EXPECT_EQ(openHandlesOf(a), 2);
}

// Each run starts from closed handles, so the assignment comes from enumeration order alone.
// Exactly two open handles per device (reading and writing) on every run shows that no run leaks
// into the next.
TEST_F(DiscoveryTest, TwoDevicesAreAssignedInEnumerationOrderOnEveryRun) {
    const auto a = addCallerId(1);
    const auto b = addCallerId(2);
    for (int run = 0; run < 3; ++run) {
        link->CloseAllHandles();
        link->FindDevice1();
        ASSERT_TRUE(link->DeviceDetected_1 && link->DeviceDetected_2) << "run " << run;
        EXPECT_EQ(link->DevicePathName_1, path(a)) << "run " << run;
        EXPECT_EQ(link->DevicePathName_2, path(b)) << "run " << run;
        EXPECT_EQ(openHandlesOf(a), 2) << "run " << run;
        EXPECT_EQ(openHandlesOf(b), 2) << "run " << run;
    }
}

// The foreign device is opened only to read its attributes. Because no device is accepted, no read
// event is created and the bus ends with no open handle.
TEST_F(DiscoveryTest, NoDevicePresentOpensNothing) {
    addForeign(0x046D, 0xC077);
    link->FindDevice1();
    EXPECT_FALSE(link->DeviceDetected_1);
    EXPECT_FALSE(link->DeviceDetected_2);
    EXPECT_EQ(link->ReadHandle_1.value, kInvalidHandleValue);
    EXPECT_EQ(link->ReadEvent, platform::kNullHandle);
    EXPECT_EQ(bus.audit().openDeviceHandles(), 0);
}

// FindDevice2 accepts a device carrying Device1's path only when it is also Device2's.
TEST_F(DiscoveryTest, FindDevice2ReacceptsDevicePathName2) {
    const auto a = addCallerId(1);
    const struct {
        std::string knownDevice2;
        bool accepted;
    } cases[] = {{path(a), true}, {"", false}};
    // Each case starts from closed handles, so openHandlesOf counts only what this FindDevice2
    // opened: two when the device is accepted and none when it is skipped.
    for (const auto& c : cases) {
        link->CloseAllHandles();
        link->DevicePathName_1 = path(a);
        link->DevicePathName_2 = c.knownDevice2;
        link->FindDevice2();
        EXPECT_EQ(link->DeviceDetected_2, c.accepted)
            << "Device2 known as '" << c.knownDevice2 << "'";
        // Accepted or not, FindDevice2 leaves DevicePathName_2 as the case set it.
        EXPECT_EQ(link->DevicePathName_2, c.knownDevice2);
        EXPECT_EQ(openHandlesOf(a), c.accepted ? 2 : 0);
    }
}

// After Device1 goes, the remaining device is both Device1 and (still) Device2.
TEST_F(DiscoveryTest, RemainingDeviceIsReacceptedAsDevice2AfterDevice1Goes) {
    // The first discovery makes a Device1 and b Device2. After a is unplugged and everything is
    // closed, b becomes Device1, and the next walk meets b under the Device2 path it already
    // holds, so it is accepted again.
    const auto a = addCallerId(1);
    const auto b = addCallerId(2);
    link->FindDevice1();
    bus.apply(a, platform::DeviceAction::Unplug);
    link->CloseAllHandles();
    link->FindDevice1();
    EXPECT_EQ(link->DevicePathName_1, path(b));
    EXPECT_TRUE(link->DeviceDetected_2);
    EXPECT_EQ(link->DevicePathName_2, path(b));
}

// sameVendor shares the caller-ID device's vendor id (0x04D8, as in the interface paths below) but
// has another product id, so it is rejected like the keyboard.
TEST_F(DiscoveryTest, ForeignDeviceIsOpenedOnlyForItsIdentity) {
    const auto keyboard = addForeign(0x046D, 0xC077);
    const auto sameVendor = addForeign(0x04D8, 0x000A);
    const auto a = addCallerId(1);
    link->FindDevice1();

    EXPECT_EQ(link->DevicePathName_1, path(a));
    for (const auto foreign : {keyboard, sameVendor}) {
        // Each foreign device must appear in exactly two CreateFileA calls, one per walk, each
        // with flags 0, and neither handle may stay open.
        const auto opens = api.callsNamed("CreateFileA");
        int opened = 0;
        for (const auto& c : opens)
            if (c.path == path(foreign)) {
                ++opened;
                EXPECT_EQ(c.flags, 0u) << "only identity handles are opened on " << path(foreign);
            }
        EXPECT_EQ(opened, 2) << "one identity handle per walk on " << path(foreign);
        EXPECT_EQ(openHandlesOf(foreign), 0);
    }
}

// heldExclusively makes the simulated open fail, so discovery passes over the busy device and
// takes the next one.
TEST_F(DiscoveryTest, CandidateThatCannotBeOpenedIsRejected) {
    platform::DeviceDescription held;
    held.heldExclusively = true;
    const auto busy = addCallerId(1, held);
    const auto free = addCallerId(2);
    link->FindDevice1();
    EXPECT_EQ(link->DevicePathName_1, path(free));
    // Device2 stays undetected because busy is refused again by FindDevice2 and free is already
    // Device1.
    EXPECT_FALSE(link->DeviceDetected_2);
    EXPECT_EQ(openHandlesOf(busy), 0);
}

// A device whose reports would not fit the module's buffers is refused like a foreign
// one; a fitting device after it is still found, and Capabilities keeps its lengths.
TEST_F(DiscoveryTest, DeviceWithOversizedReportsIsRefused) {
    // The cases bracket the limits: an input length of 65 fits and 66 does not, and an output
    // length of 66 fits and 67 does not.
    const struct {
        std::uint16_t input, output;
        bool accepted;
    } cases[] = {{66, 65, false}, {65, 67, false}, {65, 66, true}, {64, 65, true}};
    for (const auto& c : cases) {
        // Each case gets its own bus and api, so the final audit covers only that case's devices.
        platform::SimulatedBus caseBus;
        platform::SimulatedApi caseApi{caseBus};
        platform::DeviceDescription d;
        d.inputReportLength = c.input;
        d.outputReportLength = c.output;
        const auto odd = caseBus.addDevice(d, std::make_unique<TaggedSource>(1));
        const auto normal = caseBus.addDevice({}, std::make_unique<TaggedSource>(2));
        {
            HIDmodule caseLink{caseApi, Variant::CrmControl};
            caseLink.FindDevice1();
            // When the odd device is refused, the normal device enumerated after it becomes
            // Device1.
            const auto want =
                c.accepted ? caseBus.interfacePath(odd) : caseBus.interfacePath(normal);
            EXPECT_EQ(caseLink.DevicePathName_1, want) << c.input << "/" << c.output;
            EXPECT_EQ(caseBus.audit().devices.at(odd).openHandles, c.accepted ? 2 : 0)
                << c.input << "/" << c.output;
            EXPECT_LE(caseLink.Capabilities.InputReportByteLength, kMaxInputReportLength);
            EXPECT_LE(caseLink.Capabilities.OutputReportByteLength, kMaxOutputReportLength);
        }
        // This check runs after the link's scope has ended, so the audit also covers what the link
        // released when destroyed.
        EXPECT_TRUE(caseBus.audit().clean()) << caseBus.audit().describe();
    }
}

// Once the reading handle's value is forgotten, discovery runs twice more, and the device still
// has only its two handles open. Repeated discovery must therefore not pile up handles on the same
// device.
TEST_F(DiscoveryTest, RediscoveryClosesTheHandlesItReplaces) {
    const auto a = addCallerId(1);
    link->FindDevice1();
    // The supervision forgets the reading handle's value without closing it.
    link->ReadHandle_1.value = kInvalidHandleValue;
    link->FindDevice1();
    link->FindDevice1();
    EXPECT_EQ(openHandlesOf(a), 2);
}

// In the recorder variant, Device2 gets one handle only. The last CreateFileA opens Device2's
// reading handle with read and write access and the overlapped flag, and no writing handle is
// opened for it.
TEST_F(DiscoveryTest, RecorderOpensDevice2ForReadingOnly) {
    link = makeLink(Variant::Recorder);
    addCallerId(1);
    const auto b = addCallerId(2);
    link->FindDevice1();
    ASSERT_TRUE(link->DeviceDetected_2);
    EXPECT_NE(link->WriteHandle_1.value, kInvalidHandleValue);
    EXPECT_EQ(link->WriteHandle_2.value, kInvalidHandleValue);
    EXPECT_EQ(openHandlesOf(b), 1);
    const auto opens = api.callsNamed("CreateFileA");
    ASSERT_FALSE(opens.empty());
    const auto& reading = opens.back();
    EXPECT_EQ(reading.handle, link->ReadHandle_2.value);
    EXPECT_EQ(reading.access, platform::kGenericRead | platform::kGenericWrite);
    EXPECT_EQ(reading.flags, platform::kFileFlagOverlapped);
}

TEST_F(DiscoveryTest, ChecksEveryPlatformCallWithItsContext) {
    const auto keyboard = addForeign(0x046D, 0xC077);
    const auto a = addCallerId(1);
    (void)keyboard;
    (void)a;
    link->FindDevice1();

    // These are the three contexts logged for each enumerated interface, kept as the module writes
    // them.
    const std::vector<std::string> member = {"SetupDiEnumDeviceInterfaces",
                                             "SetupDiGetDeviceInterfaceDetail",
                                             " Result of second call: "};
    // Opening an identity handle and reading its attributes happens for every interface, accepted
    // or not.
    const std::vector<std::string> identity = {"CreateFile", "HidD_GetAttributes"};
    // These calls come only for an accepted device: the preparsed data is fetched, read for caps,
    // and freed before the walk goes on.
    const std::vector<std::string> caps = {"HidD_GetPreparsedData", "HidP_GetCaps",
                                           "HidD_FreePreparsedData"};
    std::vector<std::string> want;
    auto add = [&](const std::vector<std::string>& part) {
        want.insert(want.end(), part.begin(), part.end());
    };
    // FindDevice1: the keyboard is rejected, the caller-ID device accepted.
    add({"GetHidGuid", "SetupDiClassDevs"});
    // The rejected keyboard's identity handle is closed right after its attributes are read.
    add(member), add(identity), add({"CloseHandle"});
    add(member), add(identity), add(caps);
    // The accepted device's identity handle is closed last, after its reading handle, the event
    // and its writing handle are in place.
    add({"DestroyDeviceInfoList", "CreateFile, ReadHandle_1", "CreateEvent",
         "CreateFile, WriteHandle_1", "CloseHandle"});
    // FindDevice2: the keyboard is rejected, Device1 skipped, the enumeration ends.
    add({"GetHidGuid", "SetupDiClassDevs"});
    add(member), add(identity), add({"CloseHandle"});
    add(member), add(identity), add({"CloseHandle"});
    // The final enumeration call finds no further interface and ends the walk, after which the
    // info list is destroyed.
    add({"SetupDiEnumDeviceInterfaces", "DestroyDeviceInfoList"});
    EXPECT_EQ(log.contexts, want);

    log.contexts.clear();
    link->ScanDevicePresence();
    // The presence scan only enumerates: one member entry for each of the keyboard and the device,
    // with no open at all, then the ending call and the list's destruction.
    want = {"GetHidGuid", "SetupDiClassDevs"};
    add(member), add(member);
    add({"SetupDiEnumDeviceInterfaces", "DestroyDeviceInfoList"});
    EXPECT_EQ(log.contexts, want);
}

// ---- The presence scan.

using PresenceTest = LinkTest;

// Discovery accepts by vendor and product attributes, whatever the path's letter case. The scan
// compares path prefixes case-sensitively, so the upper-case Device1 is left out of the count, yet
// Device1Seen is set because it is matched by its full path.
TEST_F(PresenceTest, CountsByPathPrefixInExactLetterCase) {
    // A caller-ID device whose path is written in upper case.
    platform::DeviceDescription upper;
    upper.interfacePath = "\\\\?\\HID#VID_04D8&PID_C5A7#7&1234&0&0000#"
                          "{4d1e55b2-f16f-11cf-88cb-001111000030}";
    const auto shouting = addCallerId(1, upper);
    addForeign(0x046D, 0xC077);
    addCallerId(2);

    link->FindDevice1();
    EXPECT_EQ(link->DevicePathName_1, path(shouting)) << "discovery goes by attributes";
    ASSERT_TRUE(link->DeviceDetected_2);

    link->ScanDevicePresence();
    EXPECT_EQ(link->MatchingDeviceCount, 1) << "only Device2's path has the prefix";
    EXPECT_TRUE(link->Device1Seen);
    EXPECT_TRUE(link->Device2Seen);
}

// An interface with the prefix that is not an open device counts only when discovery
// would accept it: one held elsewhere, one whose reports would not fit, or one whose
// ids are not the caller-ID device's could never become Device2. Testing it opens an
// identity handle, closed at once, and leaves Capabilities to the open devices.
TEST_F(PresenceTest, CountsAnotherDeviceOnlyWhenDiscoveryWouldAcceptIt) {
    // Builds a default DeviceDescription and applies one change to it.
    const auto described = [](auto change) {
        platform::DeviceDescription d;
        change(d);
        return d;
    };
    // count is always one for Device1, plus one when the other device would be accepted by
    // discovery. Short 9-byte reports still fit, and a path carrying the caller-ID ids does not
    // help a device whose attributes differ.
    const struct {
        const char* what;
        platform::DeviceDescription other;
        int count;
    } cases[] = {
        {"readable", {}, 2},
        {"held exclusively", described([](auto& d) { d.heldExclusively = true; }), 1},
        {"long input reports", described([](auto& d) { d.inputReportLength = 66; }), 1},
        {"long output reports", described([](auto& d) { d.outputReportLength = 67; }), 1},
        {"short reports",
         described([](auto& d) { d.inputReportLength = d.outputReportLength = 9; }), 2},
        {"foreign ids under the prefix", described([](auto& d) {
             d.vendorId = 0x1234;
             d.interfacePath = platform::interfacePathFor(0x04D8, 0xC5A7, "0000abcd");
         }),
         1},
    };
    // Placing the other device before and after Device1 in enumeration shows that the result does
    // not depend on order.
    for (const bool otherFirst : {false, true}) {
        for (const auto& c : cases) {
            const std::string what = std::string(c.what) + (otherFirst ? ", enumerated first" : "");
            platform::SimulatedBus caseBus;
            platform::SimulatedApi caseApi{caseBus};
            const auto add = [&](const platform::DeviceDescription& d) {
                return caseBus.addDevice(d, std::make_unique<TaggedSource>(1));
            };
            // Devices are added in enumeration order, and candidate names whichever id holds the
            // other device.
            const auto other = otherFirst ? add(c.other) : 0;
            const auto first = add({});
            const auto second = otherFirst ? 0 : add(c.other);
            const auto candidate = otherFirst ? other : second;
            {
                HIDmodule caseLink{caseApi, Variant::CrmControl};
                // Only Device1's path is set and no discovery runs, so nothing is open and
                // Device2's path is empty, which is why Device2Seen must stay false.
                caseLink.DevicePathName_1 = caseBus.interfacePath(first);
                // Preset so the check below can show that testing the candidate did not overwrite
                // the open device's lengths.
                caseLink.Capabilities.InputReportByteLength = 65;
                caseLink.ScanDevicePresence();
                EXPECT_EQ(caseLink.MatchingDeviceCount, c.count) << what;
                EXPECT_TRUE(caseLink.Device1Seen) << what;
                EXPECT_FALSE(caseLink.Device2Seen) << what;
                EXPECT_EQ(caseLink.Capabilities.InputReportByteLength, 65) << what;
                EXPECT_EQ(caseBus.audit().devices.at(candidate).openHandles, 0) << what;
                EXPECT_EQ(caseBus.audit().devices.at(first).handlesOpened, 0)
                    << what << ": Device1 is counted by its path";
            }
            EXPECT_TRUE(caseBus.audit().clean()) << what << ": " << caseBus.audit().describe();
        }
    }
}

// The second device's different product id keeps its path out of the prefix, so the recorder
// counts just one interface, as the control would.
TEST_F(PresenceTest, RecorderScansForTheSamePrefix) {
    link = makeLink(Variant::Recorder);
    addCallerId(1);
    platform::DeviceDescription other;
    other.productId = 0x7A4C;
    addCallerId(2, other);
    link->ScanDevicePresence();
    EXPECT_EQ(link->MatchingDeviceCount, 1);
}

TEST_F(PresenceTest, SeenFlagsFollowThePathsAlone) {
    const auto a = addCallerId(1);
    const auto b = addCallerId(2);
    // c is added and unplugged at once, so discovery sees only a and b.
    const auto c = addCallerId(3, {}); // plugged later
    bus.apply(c, platform::DeviceAction::Unplug);
    link->FindDevice1();

    link->ScanDevicePresence();
    EXPECT_EQ(link->MatchingDeviceCount, 2);
    EXPECT_TRUE(link->Device1Seen);
    EXPECT_TRUE(link->Device2Seen);

    // Device1 gone: not seen, whatever the count.
    bus.apply(a, platform::DeviceAction::Unplug);
    bus.apply(c, platform::DeviceAction::Plug);
    // The count stays at two (b and c), yet Device1Seen is false: the seen flags compare paths
    // with DevicePathName_1 and DevicePathName_2, not with the count.
    link->ScanDevicePresence();
    EXPECT_EQ(link->MatchingDeviceCount, 2);
    EXPECT_FALSE(link->Device1Seen);
    EXPECT_TRUE(link->Device2Seen);
    EXPECT_EQ(link->DevicePathName_2, path(b));
    // The four open handles are the reading and writing handles of a and b. a's stay open after
    // its unplug, since the scan closes nothing.
    EXPECT_EQ(bus.audit().openDeviceHandles(), 4) << "the scan opens nothing";
}

// When the scan forgets Device2: with one counted interface, once Device2 is the
// same as Device1 or its reading handle is -1 (and then even while a second device
// still follows in the enumeration).
TEST_F(PresenceTest, ForgetsDevice2ByItsRules) {
    // SetToNone writes kInvalidHandleValue into ReadHandle_2.value without closing the handle.
    enum class Handle2 { Kept, SetToNone };
    const struct {
        const char* what;
        bool unplugDevice2;
        Handle2 handle2;
        bool forgotten;
        bool seen2;
        int count;
    } cases[] = {
        {"one device, ReadHandle_2 -1", true, Handle2::SetToNone, true, false, 1},
        {"one device, ReadHandle_2 kept", true, Handle2::Kept, false, false, 1},
        {"two devices, ReadHandle_2 -1", false, Handle2::SetToNone, true, false, 2},
        {"two devices, ReadHandle_2 kept", false, Handle2::Kept, false, true, 2},
    };
    for (const auto& c : cases) {
        platform::SimulatedBus caseBus;
        platform::SimulatedApi caseApi{caseBus};
        caseBus.addDevice({}, std::make_unique<TaggedSource>(1));
        const auto b = caseBus.addDevice({}, std::make_unique<TaggedSource>(2));
        {
            HIDmodule caseLink{caseApi, Variant::CrmControl};
            caseLink.FindDevice1();
            ASSERT_TRUE(caseLink.DeviceDetected_2) << c.what;
            const auto pathB = caseLink.DevicePathName_2;
            // Unplugging b leaves a single counted interface, and Device2Seen is false because its
            // path is gone.
            if (c.unplugDevice2)
                caseBus.apply(b, platform::DeviceAction::Unplug);
            if (c.handle2 == Handle2::SetToNone)
                caseLink.ReadHandle_2.value = kInvalidHandleValue;
            caseLink.ScanDevicePresence();

            // In the "one device, kept" case the count is one, but Device2 differs from Device1
            // and keeps its reading handle, so it is not forgotten.
            EXPECT_EQ(caseLink.MatchingDeviceCount, c.count) << c.what;
            EXPECT_EQ(caseLink.Device2Seen, c.seen2) << c.what;
            EXPECT_EQ(caseLink.DeviceDetected_2, !c.forgotten) << c.what;
            EXPECT_EQ(caseLink.DevicePathName_2, c.forgotten ? "" : pathB) << c.what;
            EXPECT_TRUE(caseLink.DeviceDetected_1) << c.what;
            // A forgotten Device2 loses its reading handle, never its writing handle.
            EXPECT_EQ(caseBus.audit().devices.at(b).openHandles, c.forgotten ? 1 : 2) << c.what;
        }
        EXPECT_TRUE(caseBus.audit().clean()) << c.what << ": " << caseBus.audit().describe();
    }
}

// FindDevice2 accepts Device1's path here because it is also Device2's. The scan then forgets
// Device2 for being the same as Device1, even with a valid reading handle.
TEST_F(PresenceTest, ForgetsDevice2ThatIsDevice1) {
    const auto a = addCallerId(1);
    link->DevicePathName_1 = path(a);
    link->DevicePathName_2 = path(a);
    link->FindDevice2();
    ASSERT_TRUE(link->DeviceDetected_2);
    link->ScanDevicePresence();
    EXPECT_FALSE(link->DeviceDetected_2);
    EXPECT_EQ(link->DevicePathName_2, "");
    EXPECT_FALSE(link->Device2Seen);
    EXPECT_TRUE(link->Device1Seen);
}

// Device2's reading handle closed by a time-out keeps its value; when the scan then
// forgets Device2 it closes nothing (the fixture's audit would show a second close).
TEST_F(PresenceTest, ForgettingATimedOutDevice2ClosesNothingTwice) {
    const auto a = addCallerId(1);
    link->DevicePathName_1 = path(a);
    link->DevicePathName_2 = path(a);
    link->FindDevice2();
    ASSERT_TRUE(link->DeviceDetected_2);
    // GoSilent makes the next read run out its time limit. That closes Device2's reading handle
    // and clears DeviceDetected_2, but the handle's value stays.
    bus.apply(a, platform::DeviceAction::GoSilent);
    link->ReadInputReport2();
    ASSERT_FALSE(link->DeviceDetected_2);
    ASSERT_NE(link->ReadHandle_2.value, kInvalidHandleValue);

    // Counting CloseHandle calls around the scan shows that forgetting Device2 issues no close for
    // the already closed reading handle.
    const auto closesBefore = api.callsNamed("CloseHandle").size();
    link->ScanDevicePresence();
    EXPECT_EQ(link->DevicePathName_2, "");
    EXPECT_EQ(api.callsNamed("CloseHandle").size(), closesBefore);
}

} // namespace
} // namespace devicelink::testing
