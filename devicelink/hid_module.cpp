// The device link's walks over the HID interfaces, its reads and writes, and the
// error check that follows every platform call it makes.
#include "devicelink/hid_module.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace devicelink {

using namespace platform;

namespace {

constexpr Dword kShareReadWrite = kFileShareRead | kFileShareWrite;
constexpr Dword kPresentInterfaces = kDigcfPresent | kDigcfDeviceInterface;
// FormatMessageA's buffer: 128 characters and a terminating zero.
constexpr Dword kMessageBufferSize = 128;

// Passed to every CreateFileA and to CreateEventA: no descriptor, inheritable.
SecurityAttributes inheritable() {
    SecurityAttributes attributes{};
    attributes.nLength = 12;
    attributes.lpSecurityDescriptor = nullptr;
    attributes.bInheritHandle = 1;
    return attributes;
}

} // namespace

// What the procedures of Device1 and Device2, written once, need to know of the device
// beyond its variables (which they take with ofDevice(which, ..._1, ..._2)).
struct HIDmodule::Device {
    int which;
    const char* openReadContext;
    const char* openWriteContext;
    const char* closeReadContext;
    // The access of the reading handle: read only, except for the recorder's Device2,
    // whose reading handle is opened with read and write access.
    Dword readingAccess;
    // Whether the device gets a writing handle: not the recorder's Device2.
    bool opensWritingHandle;
};

struct HIDmodule::Candidate {
    Handle identity = kInvalidHandleValue;
    HidAttributes attributes{};
};

HIDmodule::HIDmodule(Api& api, Variant variant, CheckObserver* observer)
    : api_(api), variant_(variant), observer_(observer) {}

HIDmodule::~HIDmodule() {
    CloseAllHandles();
    if (ReadEvent != kNullHandle)
        api_.CloseHandle(ReadEvent);
}

HIDmodule::Device HIDmodule::device(int which) {
    if (which == 1)
        return {1,
                "CreateFile, ReadHandle_1",
                "CreateFile, WriteHandle_1",
                "CloseHandle (ReadHandle_1)",
                kGenericRead,
                true};
    const bool recorder = variant_ == Variant::Recorder;
    return {2,
            "CreateFile, ReadHandle_2",
            "CreateFile, WriteHandle_2",
            "CloseHandle (ReadHandle_2)",
            recorder ? kGenericRead | kGenericWrite : kGenericRead,
            !recorder};
}

// ---- Handles the module holds.

Handle HIDmodule::usable(const DeviceHandle& handle) {
    return handle.held != kInvalidHandleValue && handle.held == handle.value ? handle.value
                                                                             : kInvalidHandleValue;
}

// A new handle for a variable. The handle the module held under it before, if any, is
// no longer reachable through any variable, so it is closed rather than leaked.
void HIDmodule::adopt(DeviceHandle& handle, Handle opened) {
    release(handle);
    handle.value = opened;
    handle.held = opened;
}

// Closes on the supervision's behalf; the result is not checked, as the supervision
// ignores it. The variable keeps its value.
void HIDmodule::release(DeviceHandle& handle) {
    if (handle.held == kInvalidHandleValue)
        return;
    const Handle closing = handle.held;
    handle.held = kInvalidHandleValue;
    api_.CloseHandle(closing);
}

void HIDmodule::CloseReadHandle1() {
    release(ReadHandle_1);
}
void HIDmodule::CloseReadHandle2() {
    release(ReadHandle_2);
}
void HIDmodule::CloseWriteHandle1() {
    release(WriteHandle_1);
}
void HIDmodule::CloseWriteHandle2() {
    release(WriteHandle_2);
}

void HIDmodule::CloseAllHandles() {
    CloseReadHandle1();
    CloseReadHandle2();
    CloseWriteHandle1();
    CloseWriteHandle2();
}

void HIDmodule::ForgetDevice(int which) {
    ofDevice(which, DevicePathName_1, DevicePathName_2).clear();
    ofDevice(which, HIDHandle_1, HIDHandle_2) = kInvalidHandleValue;
    ofDevice(which, ReadHandle_1, ReadHandle_2).value = kInvalidHandleValue;
}

// ---- Walks.

// The device-information set of one walk: got (and checked) as the walk starts,
// released (and the release checked) as it ends.
class HIDmodule::DeviceInfoSet {
public:
    DeviceInfoSet(HIDmodule& link, const Guid& hidGuid) : link_(link) {
        set_ = link_.api_.SetupDiGetClassDevsA(&hidGuid, nullptr, kNullWindow, kPresentInterfaces);
        link_.CheckApiResult("SetupDiClassDevs");
    }
    ~DeviceInfoSet() {
        link_.api_.SetupDiDestroyDeviceInfoList(set_);
        link_.CheckApiResult("DestroyDeviceInfoList");
    }
    DeviceInfoSet(const DeviceInfoSet&) = delete;
    DeviceInfoSet& operator=(const DeviceInfoSet&) = delete;
    DevInfo get() const { return set_; }

private:
    HIDmodule& link_;
    DevInfo set_ = kInvalidDevInfo;
};

// The common part of the three walks: every present HID interface in enumeration
// order. onCandidate(path) tests one member and returns true to stop; afterMember()
// runs after every enumeration call, the one that ends the enumeration included.
// Everything a walk works with lives on its stack.
template <class OnCandidate, class AfterMember>
void HIDmodule::walkInterfaces(OnCandidate onCandidate, AfterMember afterMember) {
    bool endOfEnumeration = false;
    Guid hidGuid{};
    api_.HidD_GetHidGuid(&hidGuid);
    CheckApiResult("GetHidGuid");
    const DeviceInfoSet deviceInfoSet(*this, hidGuid);

    DeviceInterfaceData interfaceData{};
    std::vector<std::uint8_t> detailBuffer;
    std::string candidatePath;
    bool stop = false;
    for (Dword member = 0; !stop && !endOfEnumeration; ++member) {
        interfaceData.cbSize = kDeviceInterfaceDataSize;
        const bool enumerated = api_.SetupDiEnumDeviceInterfaces(deviceInfoSet.get(), nullptr,
                                                                 &hidGuid, member, &interfaceData);
        CheckApiResult("SetupDiEnumDeviceInterfaces");
        if (!enumerated) {
            endOfEnumeration = true;
        } else {
            Dword requiredSize = 0;
            api_.SetupDiGetDeviceInterfaceDetailA(deviceInfoSet.get(), &interfaceData, nullptr, 0,
                                                  &requiredSize, nullptr);
            CheckApiResult("SetupDiGetDeviceInterfaceDetail");
            // Room for the size field even when the size query failed; the size given
            // to the platform is what the buffer holds beyond its one spare byte.
            const std::size_t size = std::max<std::size_t>(std::size_t{requiredSize} + 1,
                                                           kDeviceInterfaceDetailPathOffset + 1);
            detailBuffer.assign(size, 0);
            const Dword sizeField = kDeviceInterfaceDetailDataSize;
            std::memcpy(detailBuffer.data(), &sizeField, sizeof sizeField);
            api_.SetupDiGetDeviceInterfaceDetailA(deviceInfoSet.get(), &interfaceData,
                                                  detailBuffer.data(), static_cast<Dword>(size - 1),
                                                  &requiredSize, nullptr);
            CheckApiResult(" Result of second call: ");
            // The path runs to its terminating zero (the spare byte guarantees one).
            const auto* first = detailBuffer.data() + kDeviceInterfaceDetailPathOffset;
            candidatePath.assign(reinterpret_cast<const char*>(first));
            stop = onCandidate(candidatePath);
        }
        afterMember();
    }
    // The set is released here, as deviceInfoSet goes out of scope.
}

// The candidate's identity handle (read and write access, as a reading and a writing
// handle will need) and its attributes.
void HIDmodule::openIdentity(Candidate& c, const std::string& path) {
    SecurityAttributes security = inheritable();
    c.identity = api_.CreateFileA(path.c_str(), kGenericRead | kGenericWrite, kShareReadWrite,
                                  &security, kOpenExisting, 0, kNullHandle);
    CheckApiResult("CreateFile");
    c.attributes.Size = kHidAttributesSize;
    api_.HidD_GetAttributes(c.identity, &c.attributes);
    CheckApiResult("HidD_GetAttributes");
}

bool HIDmodule::identityMatches(const Candidate& c) {
    return c.attributes.VendorID == kVendorId && c.attributes.ProductID == kProductId &&
           c.identity != kInvalidHandleValue;
}

void HIDmodule::closeIdentityHandle(Candidate& c) {
    if (c.identity == kInvalidHandleValue)
        return;
    api_.CloseHandle(c.identity);
    CheckApiResult("CloseHandle");
    c.identity = kInvalidHandleValue;
}

void HIDmodule::FindDevice1() {
    findDevice(1);
    FindDevice2();
}

void HIDmodule::FindDevice2() {
    findDevice(2);
}

// The walk of FindDevice1 (which = 1) or FindDevice2 (which = 2).
void HIDmodule::findDevice(int which) {
    const Device d = device(which);
    bool& detected = ofDevice(which, DeviceDetected_1, DeviceDetected_2);
    Candidate candidate;
    detected = false;
    walkInterfaces(
        [&](const std::string& path) {
            openIdentity(candidate, path);
            // Device2 must differ from Device1, unless it is the Device2 already known.
            const bool passes = identityMatches(candidate);
            const bool skipped =
                passes && which == 2 && path == DevicePathName_1 && path != DevicePathName_2;
            if (passes && !skipped && ReadDeviceCapabilities(candidate.identity)) {
                ofDevice(which, DevicePathName_1, DevicePathName_2) = path;
                ofDevice(which, HIDHandle_1, HIDHandle_2) = candidate.identity;
                detected = true;
                return true;
            }
            if (!skipped)
                detected = false;
            closeIdentityHandle(candidate);
            return false;
        },
        [] {});
    if (detected)
        openDevice(d, candidate);
}

// The reading handle, the overlapped record and the writing handle of an accepted
// device; then its identity handle is closed (its value stays as a record).
void HIDmodule::openDevice(const Device& d, Candidate& accepted) {
    const std::string& path = ofDevice(d.which, DevicePathName_1, DevicePathName_2);
    SecurityAttributes security = inheritable();
    const Handle reading =
        api_.CreateFileA(path.c_str(), d.readingAccess, kShareReadWrite, &security, kOpenExisting,
                         kFileFlagOverlapped, kNullHandle);
    CheckApiResult(d.openReadContext);
    adopt(ofDevice(d.which, ReadHandle_1, ReadHandle_2), reading);
    PrepareOverlappedRead();
    if (d.opensWritingHandle) {
        const Handle writing = api_.CreateFileA(path.c_str(), kGenericWrite, kShareReadWrite,
                                                &security, kOpenExisting, 0, kNullHandle);
        CheckApiResult(d.openWriteContext);
        adopt(ofDevice(d.which, WriteHandle_1, WriteHandle_2), writing);
    }
    closeIdentityHandle(accepted);
}

void HIDmodule::ScanDevicePresence() {
    Candidate candidate;
    MatchingDeviceCount = 0;
    Device1Seen = false;
    Device2Seen = false;
    walkInterfaces(
        [&](const std::string& path) {
            // An empty path (the detail call failed) names no device.
            if (path.empty())
                return false;
            const bool known = path == DevicePathName_1 || path == DevicePathName_2;
            // Another device counts only when discovery would accept it: one held by
            // another program, or one discovery refuses, would latch two-device mode
            // for a second device that never opens.
            if (path.starts_with(kDevicePathPrefix) && (known || acceptable(candidate, path)))
                ++MatchingDeviceCount;
            if (path == DevicePathName_1)
                Device1Seen = true;
            if (path == DevicePathName_2)
                Device2Seen = true;
            return false;
        },
        [&] {
            const bool device2Doubtful =
                DevicePathName_2 == DevicePathName_1 || ReadHandle_2.value == kInvalidHandleValue;
            if (device2Doubtful && MatchingDeviceCount == 1)
                scanDropsDevice2();
        });
}

// The presence scan's drop of Device2. Its writing handle stays as it is.
void HIDmodule::scanDropsDevice2() {
    Device2Seen = false;
    DevicePathName_2.clear();
    release(ReadHandle_2);
    DeviceDetected_2 = false;
}

// Discovery's test of a candidate that is not an open device, for the presence scan:
// its identity handle is opened and closed again, and Capabilities stays as it is.
bool HIDmodule::acceptable(Candidate& c, const std::string& path) {
    openIdentity(c, path);
    const bool accepted = identityMatches(c) && candidateCapabilities(c.identity).has_value();
    closeIdentityHandle(c);
    return accepted;
}

bool HIDmodule::ReadDeviceCapabilities(Handle identity) {
    const auto caps = candidateCapabilities(identity);
    if (caps)
        Capabilities = *caps;
    return caps.has_value();
}

std::optional<HidCaps> HIDmodule::candidateCapabilities(Handle identity) {
    PreparsedData data = kNullPreparsedData;
    const bool gotData = api_.HidD_GetPreparsedData(identity, &data);
    CheckApiResult("HidD_GetPreparsedData");
    if (!gotData || data == kNullPreparsedData)
        return std::nullopt; // the report lengths are unknown, so the device cannot be read
    HidCaps caps{};
    const NtStatus status = api_.HidP_GetCaps(data, &caps);
    CheckApiResult("HidP_GetCaps");
    api_.HidD_FreePreparsedData(data);
    CheckApiResult("HidD_FreePreparsedData");
    if (status != kHidpStatusSuccess)
        return std::nullopt;
    if (caps.InputReportByteLength > kMaxInputReportLength ||
        caps.OutputReportByteLength > kMaxOutputReportLength)
        return std::nullopt;
    return caps;
}

// ---- Reports.

void HIDmodule::PrepareOverlappedRead() {
    if (ReadEvent == kNullHandle) {
        SecurityAttributes security = inheritable();
        ReadEvent = api_.CreateEventA(&security, true, true, "");
    }
    CheckApiResult("CreateEvent");
    ReadOverlapped = Overlapped{};
    ReadOverlapped.Offset = 0;
    ReadOverlapped.OffsetHigh = 0;
    ReadOverlapped.hEvent = ReadEvent;
}

void HIDmodule::ReadInputReport1() {
    readInputReport(device(1));
}
void HIDmodule::ReadInputReport2() {
    readInputReport(device(2));
}

void HIDmodule::readInputReport(const Device& d) {
    // A handle the module no longer holds (closed by a time-out) is not used: the read
    // goes to the invalid handle and fails at once, touching no other object.
    DeviceHandle& handle = ofDevice(d.which, ReadHandle_1, ReadHandle_2);
    bool& detected = ofDevice(d.which, DeviceDetected_1, DeviceDetected_2);
    const Handle reading = usable(handle);
    const Dword length = std::min<Dword>(Capabilities.InputReportByteLength, kReportBufferSize);
    const bool started =
        api_.ReadFile(reading, ofDevice(d.which, ReadBuffer_1, ReadBuffer_2).data(), length,
                      nullptr, &ReadOverlapped);
    CheckApiResult("ReadFile");
    // A read that failed at once never reset the event, which is created signalled:
    // its wait proves nothing, and the read counts as timed out.
    const bool failedAtOnce = !started && lastCheckedError_ != kErrorIoPending;

    const Dword wait = api_.WaitForSingleObject(ReadEvent, kReadTimeoutMs);
    CheckApiResult("WaitForSingleObject");
    ReportWasWaiting = false;
    if (wait == kWaitObject0 && !failedAtOnce) {
        // The report is in the buffer; the transferred count is not examined.
        ReportWasWaiting = started;
    } else if (wait == kWaitTimeout || wait == kWaitObject0) {
        if (reading != kInvalidHandleValue) {
            api_.CancelIo(reading);
            CheckApiResult("CancelIo");
            handle.held = kInvalidHandleValue;
            api_.CloseHandle(reading);
            CheckApiResult(d.closeReadContext);
        }
        detected = false;
    } else {
        detected = false;
    }
    api_.ResetEvent(ReadEvent);
    CheckApiResult("ResetEvent");
}

bool HIDmodule::CanRead(int device) const {
    return usable(ofDevice(device, ReadHandle_1, ReadHandle_2)) != kInvalidHandleValue;
}

void HIDmodule::WriteOutputReport1() {
    writeOutputReport(device(1));
}

void HIDmodule::WriteOutputReport2() {
    if (variant_ == Variant::Recorder)
        return; // the recorder writes nothing to Device2
    writeOutputReport(device(2));
}

void HIDmodule::writeOutputReport(const Device& d) {
    const std::size_t n =
        std::min<std::size_t>(Capabilities.OutputReportByteLength, kMaxOutputReportLength);
    std::array<std::uint8_t, kMaxOutputReportLength> send{}; // byte 0: report id 0
    if (n > 1)
        std::copy_n(OutputReportData.begin(), n - 1, send.begin() + 1);
    Dword written = 0;
    api_.WriteFile(usable(ofDevice(d.which, WriteHandle_1, WriteHandle_2)), send.data(),
                   static_cast<Dword>(n), &written, nullptr);
    CheckApiResult("WriteFile");
}

// ---- Errors and diagnostics.

void HIDmodule::CheckApiResult(std::string_view context) {
    lastCheckedError_ = api_.GetLastError();
    // failure is only recorded, as everywhere in the device link
    (void)GetSystemErrorText(lastCheckedError_);
    if (observer_)
        observer_->checked(context, lastCheckedError_);
}

std::string HIDmodule::GetSystemErrorText(Dword code) {
    char buffer[kMessageBufferSize + 1] = {};
    const Dword n = api_.FormatMessageA(kFormatMessageFromSystem, nullptr, code, 0, buffer,
                                        kMessageBufferSize, nullptr);
    // Without its closing carriage return and line feed.
    if (n <= 2)
        return "";
    return std::string(buffer, std::min(n, kMessageBufferSize) - 2);
}

std::string HIDmodule::FormatBytesAsHex(const std::uint8_t* start, Dword count) {
    std::string text;
    text.reserve(std::size_t{count} * 3);
    for (Dword i = 0; i < count; ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02X ", start[i]);
        text += byte;
    }
    return text;
}

} // namespace devicelink
