// What the CRM control's and the recorder's supervision ticks share: the guard
// against a tick entered again (a form's timer handler may let the window
// process messages, a recording or a host's event handler, which can fire the
// timer while the tick still runs), the tick's report reads, and the one account of a
// device's lifecycle (seen, detected, calibrated, lost, reported) that both read.
#pragma once

#include "devicelink/hid_module.h"

#include <array>

namespace devicelink {

// Marks a tick as running for its lifetime. Construct it only after checking
// that the flag is clear; a tick entered again returns at once.
class TickGuard {
public:
    explicit TickGuard(bool& inTick) : inTick_(inTick) { inTick_ = true; }
    ~TickGuard() { inTick_ = false; }
    TickGuard(const TickGuard&) = delete;
    TickGuard& operator=(const TickGuard&) = delete;

private:
    bool& inTick_;
};

// ---- A device's lifecycle, written down once; the readers of its flags point here.
// "link" is devicelink/hid_module.cpp, "CRM" crmcontrol/crm_control.cpp, "recorder"
// recorder/recorder_form.cpp; a step named alone is in both supervisions.
//
// detected    The device is open: a walk accepted it and opened its handles.
//             In: link DeviceDetected_1, DeviceDetected_2.
//             Set: link FindDevice1 / FindDevice2 when they accept it.
//             Cleared: the walk as it starts; a read that fails (link ReadInputReport1/2,
//             and readReportInTick below for a device it cannot read); the presence
//             scan's drop of Device2; CRM SuperviseDevice1 (Device1 held back in
//             two-device mode until Device2 is open), LeaveTwoDeviceMode, G_Reset.
// readable    The module still holds the device's reading handle open.
//             In: link ReadHandle_1, ReadHandle_2 (DeviceHandle), read as CanRead(d).
//             Set: the walk that opens the device.
//             Cleared: a read's time-out; CloseReadHandle1/2 (LatchTwoDevices,
//             FallBackToOneDevice, CRM LeaveTwoDeviceMode, termination); the scan's drop
//             of Device2.
// seen        The device's path was among the present interfaces at the last scan.
//             In: link Device1Seen, Device2Seen; with them link MatchingDeviceCount, the
//             interfaces of the device's type counted by that scan.
//             Set: link ScanDevicePresence only (run by SuperviseDevice1 while Device1 is
//             not seen, and by CRM LatchTwoDevices when its second-device look is due).
//             Cleared: the scan; every step that rediscovers (LatchTwoDevices,
//             FallBackToOneDevice, SuperviseDevice1, CRM SuperviseDevice2 and
//             LeaveTwoDeviceMode); CRM G_Reset. The count: CRM LeaveTwoDeviceMode (1),
//             the not-connected step (0: CRM SuperviseConnection, recorder NotConnected).
// once open   Device1 was detected in some tick; only then is "not seen" a loss.
//             In: Device1WasDetected (CRM SupervisionState, recorder member).
//             Set: SuperviseDevice1, every tick that finds Device1 detected. Never cleared.
// first sight Device1 is seen and its serial not yet derived: the serials come from the
//             paths and the start command goes out (FirstSight).
//             In: link DeviceSerialNumber_1 == "0" (DeviceSerialNumber_2 for Device2).
//             Set back to "0": on load; LatchTwoDevices; SuperviseDevice1 (Device1 lost);
//             the not-connected step; CRM FallBackToOneDevice, LeaveTwoDeviceMode, G_Reset;
//             Device2's alone: CRM SuperviseDevice2, and CalibrateAndReportConnection
//             when Device2's read fails (it is reported absent).
// calibrated  The connection's zero levels were taken, in the eleventh tick that finds
//             Device1 known (CalibrationDelayTicks counts to it).
//             In: CalibrationDone (CRM SupervisionState, recorder member).
//             Set: CRM SuperviseConnection, recorder KnownDevice.
//             Cleared: the not-connected step; CRM LatchTwoDevices (what it was is kept in
//             CalibratedBeforeTakeIn, and LeaveTwoDeviceMode may restore it), G_Reset.
// lost        The supervision finds a device it had open no longer detected (or Device1
//             no longer seen): it forgets it (ForgetDevice, serial "0", seen flags False)
//             and runs discovery again. No flag of its own: it is "detected" False, and
//             for Device2 in the CRM control, Device2WasDetected True (set while Device2
//             is open, cleared when its loss is handled).
//             Within a tick, LostThisTick below: set by readReportInTick when a read
//             fails or the device cannot be read, cleared as every tick starts; the
//             tick makes no further read of that device.
// reported    CRM only: the host was told of the connection (OnDeviceConnection, in
//             CalibrateAndReportConnection) and is told of its loss once
//             (OnDeviceDisconnected, RaiseDisconnected).
//             In: CRM DeviceStarted (set in every connected tick; a loss raises the
//             disconnection only while it is set), Device2Reported (the connection named
//             Device2), StartedDevicePath and LossReportedPath (no second disconnection
//             for the same device before it connects again).
//             The recorder reports nothing to a host: it shows the connection in its
//             window (recorder/recorder_form.h says how its supervision differs).

// Per device (1, 2), whether this tick has lost it ("lost" above); cleared as
// a tick starts, before any of its reads (calibration, line watch, capture).
using LostThisTick = std::array<bool, 2>;

// Reads the next input report of `device`, unless this tick has lost it or the
// device is already marked lost (its reading handle closed by a time-out, or
// never opened): such a read would only wait out its 500 ms and fail, changing
// nothing but the detected flag, so the flag is cleared at once and the buffer's
// content stands for the report. So no tick waits more than one read limit for a
// device. False when the device is lost for the rest of the tick.
bool readReportInTick(HIDmodule& link, int device, LostThisTick& lost);

} // namespace devicelink
