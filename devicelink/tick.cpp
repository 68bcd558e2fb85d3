// The supervision tick's report reads.
#include "devicelink/tick.h"

namespace devicelink {

bool readReportInTick(HIDmodule& link, int device, LostThisTick& lost) {
    // `device` must be 1 or 2. Through these references, this tick's mark and the module's own
    // detected flag change in place.
    bool& gone = lost[device - 1];
    bool& detected = ofDevice(device, link.DeviceDetected_1, link.DeviceDetected_2);
    if (!gone && !link.CanRead(device)) {
        detected = false;
        gone = true;
    }
    if (gone)
        return false;
    const bool before = detected;
    if (device == 1)
        link.ReadInputReport1();
    else
        link.ReadInputReport2();
    // The device is lost if this read cleared a detected flag that was set, or if its time-out
    // closed the reading handle.
    gone = (before && !detected) || !link.CanRead(device);
    return !gone;
}

} // namespace devicelink
