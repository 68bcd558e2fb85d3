// The device link: finds up to two caller-ID devices among the HID interfaces, opens,
// reads and writes them and watches their presence. Its state is module-wide by design
// (every control on the host thread shares one device link), so it lives in this one
// object, whose public members carry the names the controls read and write.
#pragma once

#include "platform/api.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace devicelink {

// The CRM control and the recorder carry the same device link; the recorder opens
// Device2's reading handle with read and write access, opens no writing handle for it
// and never writes to it.
enum class Variant { CrmControl, Recorder };

// Identity of the caller-ID device.
inline constexpr std::uint16_t kVendorId = 0x04D8;
inline constexpr std::uint16_t kProductId = 0xC5A7;
// The presence scan counts interfaces whose path begins with this, compared
// case-sensitively (the platform writes the ids in lower case).
inline constexpr std::string_view kDevicePathPrefix = "\\\\?\\hid#vid_04d8&pid_c5a7";

inline constexpr std::size_t kReportBufferSize = 65; // report id and 64 payload bytes
// A device is refused when its reports would not fit the module's buffers: the read
// fills ReadBuffer_1 or ReadBuffer_2, the write sends report id 0 and OutputReportData.
inline constexpr std::uint16_t kMaxInputReportLength = kReportBufferSize;
inline constexpr std::uint16_t kMaxOutputReportLength = kReportBufferSize + 1;
inline constexpr platform::Dword kReadTimeoutMs = 500;
// The input reports the platform's HID driver keeps for a reader that has not read them
// yet (the latest 32, 64 ms of the device's stream); older ones are lost.
inline constexpr int kInputReportsKept = 32;

using ReportBuffer = std::array<std::uint8_t, kReportBufferSize>;

// Sees every check the device link makes after a platform call. The device link
// itself drops the result; this exists for diagnostics and tests.
class CheckObserver {
public:
    virtual ~CheckObserver() = default;
    virtual void checked(std::string_view context, platform::Dword errorCode) = 0;
};

// A reading or writing handle of the module state (ReadHandle_1, WriteHandle_2, ...):
// one record of the module's variable and of what the module holds open under it.
// `value` is the variable: the handle opened last, kept after the module has closed it,
// and set to -1 by the supervision when it forgets the device.
// `held` is the handle the module holds open and will close, -1 when it holds none; it
// stays held when the supervision sets `value` to -1, and is closed at the next close or
// when discovery opens a new handle in its place. A value is used for a read or a write
// only while the module holds it (`held` equals `value`), so a closed handle's value is
// never used or closed again. Close through CloseReadHandle1() and its kin, never with
// the platform's CloseHandle.
struct DeviceHandle {
    platform::Handle value = platform::kInvalidHandleValue;
    platform::Handle held = platform::kInvalidHandleValue;
};

// Device1's (1) or Device2's (2) variable of a pair named _1 and _2 (or 1 and 2), for
// code written once for both devices: ofDevice(d, link.ReadBuffer_1, link.ReadBuffer_2).
template <class T> T& ofDevice(int device, T& first, T& second) {
    return device == 1 ? first : second;
}

class HIDmodule {
public:
    HIDmodule(platform::Api& api, Variant variant, CheckObserver* observer = nullptr);
    // Closes what the module still holds open, ReadEvent included.
    ~HIDmodule();
    // Pending reads point into this object.
    HIDmodule(const HIDmodule&) = delete;
    HIDmodule& operator=(const HIDmodule&) = delete;

    // ---- Module state, shared by every user of the device link. Each variable has
    // this one name; code written once for both devices picks one with ofDevice. What the flags say
    // of a device's lifecycle (seen, detected, lost, calibrated, reported) and which step sets and
    // clears each: devicelink/tick.h. Interface path; "" when none or forgotten.
    std::string DevicePathName_1, DevicePathName_2;
    // The identity handle under which the device was accepted; discovery closes it
    // before it returns, so this is a record only and is never closed again.
    platform::Handle HIDHandle_1 = platform::kInvalidHandleValue;
    platform::Handle HIDHandle_2 = platform::kInvalidHandleValue;
    DeviceHandle ReadHandle_1, ReadHandle_2;
    DeviceHandle WriteHandle_1, WriteHandle_2;
    // Detected: the device is open ("detected" in devicelink/tick.h).
    bool DeviceDetected_1 = false, DeviceDetected_2 = false;
    // Seen: its path was among the present interfaces at the last presence scan, which
    // also counts MatchingDeviceCount ("seen" in devicelink/tick.h).
    bool Device1Seen = false, Device2Seen = false;
    // "0" when none; written by the supervision only.
    std::string DeviceSerialNumber_1 = "0", DeviceSerialNumber_2 = "0";
    ReportBuffer ReadBuffer_1{}, ReadBuffer_2{};
    std::int16_t MatchingDeviceCount = 0;
    ReportBuffer OutputReportData{};
    // Report lengths of the device accepted last; one record for both devices.
    platform::HidCaps Capabilities{};
    platform::Handle ReadEvent = platform::kNullHandle;
    platform::Overlapped ReadOverlapped{};

    // ---- Discovery and presence.
    // Opens the first caller-ID device as Device1, then always runs FindDevice2.
    void FindDevice1();
    // Opens a caller-ID device whose path differs from Device1's (or is Device2's).
    void FindDevice2();
    // Counts the present interfaces by path prefix (an interface that is not an open
    // device only when discovery would accept it) and sets the seen flags; keeps no
    // handle open; may forget Device2.
    void ScanDevicePresence();
    // Reads the report lengths of the candidate under test (its identity handle) into
    // Capabilities. False (and Capabilities unchanged) when they cannot be read or
    // would not fit.
    [[nodiscard]] bool ReadDeviceCapabilities(platform::Handle identity);

    // ---- Reports.
    void PrepareOverlappedRead();
    // One report into ReadBuffer_1 / ReadBuffer_2 within 500 ms, or the device marked lost.
    void ReadInputReport1();
    void ReadInputReport2();
    // Whether the last read's report was already waiting for it: the platform
    // completed the read as it started, from the reports the HID driver keeps for the
    // reader. False after a read that had to wait for its report, or failed.
    bool ReportWasWaiting = false;
    // Report id 0 and OutputReportData to Device1 / Device2 (the recorder's variant
    // writes nothing to Device2).
    void WriteOutputReport1();
    void WriteOutputReport2();
    // Whether a read of Device1 (1) or Device2 (2) can reach the device: the module
    // still holds its reading handle open. Without it a read fails, but only after
    // waiting out its whole limit.
    bool CanRead(int device) const;

    // ---- The platform's millisecond clock (on the simulated bus, the bus's own), for
    // the waits that a supervision counts in time rather than in ticks.
    platform::Dword GetTickCount() const { return api_.GetTickCount(); }

    // ---- Errors and diagnostics.
    // Looks up the message of the last platform error and drops it.
    void CheckApiResult(std::string_view context);
    std::string GetSystemErrorText(platform::Dword code);
    static std::string FormatBytesAsHex(const std::uint8_t* start, platform::Dword count);

    // ---- Closing, for the supervision and the termination. Each closes the handle
    // only while the module holds it open, so nothing is closed twice and a stale value
    // never reaches another object; the variables keep their values.
    void CloseReadHandle1();
    void CloseReadHandle2();
    void CloseWriteHandle1();
    void CloseWriteHandle2();
    // The four reading and writing handles, as the control's termination does.
    void CloseAllHandles();

    // ---- The supervision's forgetting of Device1 (1) or Device2 (2): its path is
    // cleared and its identity and reading handles are recorded as -1. Closing its
    // handles and clearing its flags and serial are the caller's steps.
    void ForgetDevice(int which);

    Variant variant() const { return variant_; }

private:
    struct Device;
    // The candidate under test: its identity handle and attribute record, one record for
    // all the candidates of a walk. Lives on the stack of the walk's procedure (for an
    // accepted device, until its reading and writing handles are open).
    struct Candidate;
    class DeviceInfoSet;

    Device device(int which);
    template <class OnCandidate, class AfterMember>
    void walkInterfaces(OnCandidate onCandidate, AfterMember afterMember);
    void openIdentity(Candidate& c, const std::string& path);
    static bool identityMatches(const Candidate& c);
    bool acceptable(Candidate& c, const std::string& path);
    // The candidate's report lengths, when they can be read and would fit.
    std::optional<platform::HidCaps> candidateCapabilities(platform::Handle identity);
    void closeIdentityHandle(Candidate& c);
    void findDevice(int which);
    void openDevice(const Device& d, Candidate& accepted);
    void readInputReport(const Device& d);
    void writeOutputReport(const Device& d);
    void scanDropsDevice2();
    void adopt(DeviceHandle& handle, platform::Handle opened);
    void release(DeviceHandle& handle);
    static platform::Handle usable(const DeviceHandle& handle);

    platform::Api& api_;
    const Variant variant_;
    CheckObserver* observer_;
    platform::Dword lastCheckedError_ = platform::kErrorSuccess;
};

} // namespace devicelink
