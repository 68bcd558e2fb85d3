// The platform calls served from the simulated bus, with the platform's contracts:
// record sizes, the two-step detail call, access and sharing, overlapped reads and
// their completion routines, last errors and their message texts, modules, version.
#include "platform/simulated_state.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace platform {

namespace {

using State = SimulatedBus::State;

// Folds only the bytes A to Z, so "HID.DLL" becomes "hid.dll". Every other byte passes through
// unchanged.
std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The size test runs first, so no lowered copies are built when the lengths already differ.
// CreateFileA matches device paths through this.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && lowerAscii(a) == lowerAscii(b);
}

// Turns an overlapped request's status word into the last error that GetOverlappedResult reports.
// Any status other than the three named here becomes the general device failure.
Dword errorOf(std::uintptr_t status) {
    switch (status) {
    case kStatusSuccess:
        return kErrorSuccess;
    case kStatusCancelled:
        return kErrorOperationAborted;
    case kStatusDeviceNotConnected:
        return kErrorDeviceNotConnected;
    default:
        return kErrorGenFailure;
    }
}

// The libraries a process can load, with their exports (a subset of the platform's:
// every entry the controller binds, and the SetupAPI neighbours of those it calls).
struct Library {
    // LoadLibraryA lowers the requested name and adds the extension before comparing, so an entry
    // here must be lower case to be found.
    const char* name; // lower case
    // GetProcAddress searches these by exact, case-sensitive comparison. An export's position in
    // this list also fixes the value that call hands out.
    std::vector<const char*> exports;
};

// Built once, on first use, as a function-local static. The order of the libraries fixes each
// module's index, and GetProcAddress encodes that index in its result.
const std::vector<Library>& libraries() {
    static const std::vector<Library> all = {
        {"setupapi.dll",
         {"SetupDiGetClassDevsA",
          "SetupDiGetClassDevsW",
          "SetupDiGetClassDevsExA",
          "SetupDiGetClassDevsExW",
          "SetupDiEnumDeviceInfo",
          "SetupDiEnumDeviceInterfaces",
          "SetupDiGetDeviceInterfaceDetailA",
          "SetupDiGetDeviceInterfaceDetailW",
          "SetupDiGetDeviceRegistryPropertyA",
          "SetupDiGetDeviceRegistryPropertyW",
          "SetupDiSetDeviceRegistryPropertyA",
          "SetupDiSetDeviceRegistryPropertyW",
          "SetupDiDestroyDeviceInfoList",
          "SetupDiCreateDeviceInfoList",
          "SetupDiCreateDeviceInterfaceA",
          "SetupDiCreateDeviceInterfaceW",
          "SetupDiOpenDeviceInterfaceA",
          "SetupDiOpenDeviceInterfaceW",
          "SetupDiGetDeviceInterfaceAlias",
          "SetupDiDeleteDeviceInterfaceData",
          "SetupDiRemoveDeviceInterface",
          "SetupDiInstallDeviceInterfaces",
          "SetupDiCreateDeviceInterfaceRegKeyA",
          "SetupDiCreateDeviceInterfaceRegKeyW",
          "SetupDiOpenDeviceInterfaceRegKey",
          "SetupDiDeleteDeviceInterfaceRegKey",
          "SetupDiGetDeviceInstanceIdA",
          "SetupDiGetDeviceInstanceIdW",
          "SetupDiOpenDevRegKey",
          "SetupDiGetClassDescriptionA",
          "SetupDiGetClassDescriptionW",
          "SetupDiCallClassInstaller",
          "SetupOpenInfFileA",
          "SetupOpenInfFileW",
          "SetupCloseInfFile",
          "SetupFindFirstLineA",
          "SetupFindFirstLineW",
          "SetupFindNextLine",
          "SetupGetStringFieldA",
          "SetupGetStringFieldW",
          "SetupGetIntField",
          "SetupOpenFileQueue",
          "SetupCloseFileQueue",
          "SetupQueueCopyA",
          "SetupQueueCopyW",
          "SetupCommitFileQueueA",
          "SetupCommitFileQueueW",
          "SetupCreateDiskSpaceListA",
          "SetupCreateDiskSpaceListW",
          "SetupDestroyDiskSpaceList",
          "SetupOpenLog",
          "SetupCloseLog",
          "SetupLogErrorA",
          "SetupLogErrorW"}},
        {"hid.dll",
         {"HidD_Hello",
          "HidD_GetHidGuid",
          "HidD_GetPreparsedData",
          "HidD_FreePreparsedData",
          "HidD_GetConfiguration",
          "HidD_SetConfiguration",
          "HidD_FlushQueue",
          "HidD_GetFeature",
          "HidD_SetFeature",
          "HidD_GetNumInputBuffers",
          "HidD_SetNumInputBuffers",
          "HidD_GetAttributes",
          "HidD_GetManufacturerString",
          "HidD_GetProductString",
          "HidD_GetSerialNumberString",
          "HidD_GetPhysicalDescriptor",
          "HidD_GetIndexedString",
          "HidD_GetInputReport",
          "HidD_SetOutputReport",
          "HidP_GetCaps",
          "HidP_GetLinkCollectionNodes",
          "HidP_GetButtonCaps",
          "HidP_GetValueCaps",
          "HidP_GetSpecificButtonCaps",
          "HidP_GetSpecificValueCaps",
          "HidP_GetData",
          "HidP_SetData",
          "HidP_MaxDataListLength",
          "HidP_GetUsages",
          "HidP_GetUsagesEx",
          "HidP_SetUsages",
          "HidP_UnsetUsages",
          "HidP_MaxUsageListLength",
          "HidP_GetUsageValue",
          "HidP_GetScaledUsageValue",
          "HidP_GetUsageValueArray",
          "HidP_SetUsageValue",
          "HidP_SetScaledUsageValue",
          "HidP_SetUsageValueArray",
          "HidP_UsageListDifference",
          "HidP_TranslateUsagesToI8042ScanCodes",
          "HidP_GetExtendedAttributes",
          "HidP_InitializeReportForID"}},
        {"kernel32.dll",
         {"CancelIo", "CloseHandle", "CreateEventA", "CreateFileA", "FormatMessageA", "FreeLibrary",
          "GetLastError", "GetOverlappedResult", "GetProcAddress", "GetTickCount", "GetVersionExA",
          "LoadLibraryA", "ReadFile", "ReadFileEx", "ResetEvent", "SleepEx", "WaitForSingleObject",
          "WriteFile"}},
    };
    return all;
}

// Exports that the platform's HID library gained with later versions.
bool exportExistsOn(const PlatformVersion& v, std::string_view name) {
    // Only the NT platform family has the four later exports. For example, on NT 5.0
    // HidD_GetInputReport is absent because it needs 5.1, while HidP_GetExtendedAttributes is
    // present.
    const bool nt = v.platformId == kVerPlatformWin32Nt;
    if (name == "HidD_GetInputReport" || name == "HidD_SetOutputReport")
        return nt && (v.major > 5 || (v.major == 5 && v.minor >= 1));
    if (name == "HidP_GetExtendedAttributes" || name == "HidP_InitializeReportForID")
        return nt && v.major >= 5;
    // Every other name counts as present on every version. Whether a library exports the name at
    // all has already been checked against libraries().
    return true;
}

// Each text keeps its trailing CR LF, and FormatMessageA copies it unchanged.
std::string_view systemMessage(Dword code) {
    switch (code) {
    case kErrorSuccess:
        return "The operation completed successfully.\r\n";
    case kErrorFileNotFound:
        return "The system cannot find the file specified.\r\n";
    case kErrorAccessDenied:
        return "Access is denied.\r\n";
    case kErrorInvalidHandle:
        return "The handle is invalid.\r\n";
    case kErrorInvalidData:
        return "The data is invalid.\r\n";
    case kErrorGenFailure:
        return "A device attached to the system is not functioning.\r\n";
    case kErrorSharingViolation:
        return "The process cannot access the file because it is being used by another "
               "process.\r\n";
    case kErrorInvalidParameter:
        return "The parameter is incorrect.\r\n";
    case kErrorInsufficientBuffer:
        return "The data area passed to a system call is too small.\r\n";
    case kErrorModNotFound:
        return "The specified module could not be found.\r\n";
    case kErrorProcNotFound:
        return "The specified procedure could not be found.\r\n";
    case kWaitTimeout:
        return "The wait operation timed out.\r\n";
    case kErrorNoMoreItems:
        return "No more data is available.\r\n";
    case kErrorOperationAborted:
        return "The I/O operation has been aborted because of either a thread exit or an "
               "application request.\r\n";
    case kErrorIoIncomplete:
        return "Overlapped I/O event is not in a signaled state.\r\n";
    case kErrorIoPending:
        return "Overlapped I/O operation is in progress.\r\n";
    case kErrorInvalidFlags:
        return "Invalid flags.\r\n";
    case kErrorDeviceNotConnected:
        return "The device is not connected.\r\n";
    case kErrorInvalidUserBuffer:
        return "The supplied user buffer is not valid for the requested operation.\r\n";
    default:
        // An empty view marks an unknown code. No listed text is empty, so the caller can test
        // with empty().
        return {};
    }
}

// Copies a UTF-16 text (and its terminator, when it fits) into a byte buffer.
void copyWide(const std::u16string& text, bool terminate, void* buffer, Dword length) {
    // Writes two bytes per unit, low byte first. Once a unit does not fit whole, `at` stops
    // advancing, so that unit and every later one are skipped.
    auto* out = static_cast<std::uint8_t*>(buffer);
    Dword at = 0;
    auto put = [&](char16_t c) {
        // Example: with length 5 and text "AB", A and B fill bytes 0 to 3. The terminator would
        // need bytes 4 and 5, so it is dropped and byte 4 is left untouched.
        if (at + 2 > length)
            return;
        out[at++] = static_cast<std::uint8_t>(c & 0xFF);
        out[at++] = static_cast<std::uint8_t>(c >> 8);
    };
    for (char16_t c : text)
        put(c);
    if (terminate)
        put(u'\0');
}

// A registry value as the property call returns it: its type code and its raw bytes.
struct Property {
    Dword type = 0;
    std::string bytes; // with terminators
};

std::optional<Property> deviceProperty(const SimulatedDevice& d, Dword code) {
    // Each ID is printed as four upper-case hex digits per number. With vendor 0x1234, product
    // 0x5678 and version 0x0100, the first hardware ID is HID\VID_1234&PID_5678&REV_0100.
    char ids[48];
    std::snprintf(ids, sizeof ids, "HID\\VID_%04X&PID_%04X", d.description.vendorId,
                  d.description.productId);
    char rev[16];
    std::snprintf(rev, sizeof rev, "&REV_%04X", d.description.versionNumber);
    using namespace std::string_literals;
    switch (code) {
    case kSpdrpDeviceDesc:
        // The s suffix builds a std::string whose length comes from the whole literal. Embedded
        // and trailing NULs therefore stay in `bytes`, where a plain char pointer would stop at
        // the first.
        return Property{kRegSz, "HID-compliant device\0"s};
    case kSpdrpHardwareId:
        // A multi-string: the ID with its revision, the ID without it, then two fixed IDs. Each is
        // NUL-ended, and a second NUL closes the list.
        return Property{kRegMultiSz, std::string(ids) + rev + '\0' + ids + '\0' +
                                         "HID_DEVICE_UP:FF00_U:0001\0HID_DEVICE\0\0"s};
    case kSpdrpClass:
        return Property{kRegSz, "HIDClass\0"s};
    case kSpdrpClassGuid:
        return Property{kRegSz, "{745a17a0-74d3-11d0-b6fe-00a0c90f57da}\0"s};
    case kSpdrpMfg:
        return Property{kRegSz, "(Standard system devices)\0"s};
    case kSpdrpEnumeratorName:
        return Property{kRegSz, "HID\0"s};
    // The caller reports any other property code as invalid data.
    default:
        return std::nullopt;
    }
}

// A value that is not (or no longer) what the call needs: the misuse when it was
// handed out once (`whenGone`) or never (0 and -1 are no misuse: they are what failed
// calls return); the last error says the handle is invalid.
void refuseValue(State& s, std::intptr_t value, ValueKind kind, MisuseKind whenGone,
                 const char* call) {
    if (s.wasIssued(value, kind))
        s.recordMisuse(whenGone, call, value);
    else if (value != 0 && value != -1)
        s.recordMisuse(MisuseKind::UseOfUnknownHandle, call, value);
    // The invalid-handle error is set in every case, including 0 and -1, for which no misuse is
    // recorded.
    s.setLastError(kErrorInvalidHandle);
}

// The live device handle behind `h`, or null with the last error set (and misuse
// recorded for a closed or unknown value).
FileObject* deviceFile(State& s, Handle h, const char* call, MisuseKind whenClosed) {
    const auto value = static_cast<std::intptr_t>(h);
    const auto it = s.objects.find(value);
    if (it == s.objects.end()) {
        refuseValue(s, value, ValueKind::Kernel, whenClosed, call);
        return nullptr;
    }
    // Events live in the same table. An event handle found here has no file, so it fails with
    // invalid handle but records no misuse, because its value is live.
    if (!it->second.file) {
        s.setLastError(kErrorInvalidHandle);
        return nullptr;
    }
    return it->second.file.get();
}

// As deviceFile, and the device must still be there.
FileObject* connectedFile(State& s, Handle h, const char* call,
                          MisuseKind whenClosed = MisuseKind::OtherUseOfClosedHandle) {
    FileObject* f = deviceFile(s, h, call, whenClosed);
    // A handle that still exists, but whose device fileIsLive rejects, gets device-not-connected
    // instead of invalid-handle.
    if (f && !s.fileIsLive(*f)) {
        s.setLastError(kErrorDeviceNotConnected);
        return nullptr;
    }
    return f;
}

// The file of a HidD_ call on an open, connected device whose arguments are
// `valid`; none, with the last error set, otherwise.
FileObject* hidCallFile(State& s, Handle h, const char* call, bool valid) {
    // The handle checks come first. A bad handle passed with bad arguments therefore reports
    // invalid handle, not invalid parameter.
    FileObject* f = connectedFile(s, h, call);
    if (f && !valid) {
        s.setLastError(kErrorInvalidParameter);
        return nullptr;
    }
    return f;
}

// Hands the oldest queued report of `f` to the caller's buffer.
void takeReport(FileObject& f, std::uint8_t* out) {
    // Requires a non-empty queue, and every caller tests for that first. The callers have also
    // checked that the buffer holds at least inputReportLength bytes.
    std::copy(f.queue.front().begin(), f.queue.front().end(), out);
    f.queue.pop_front();
}

// A quiet lookup for the optional event of an overlapped read or write. Unlike eventFor, it sets
// no error and records no misuse, and a file handle yields null.
std::shared_ptr<EventObject> eventOf(State& s, Handle h) {
    const auto it = s.objects.find(static_cast<std::intptr_t>(h));
    if (it == s.objects.end())
        return nullptr;
    return it->second.event;
}

// The event of a call that takes one; none, with the last error set (and a
// closed handle's use recorded), when `h` is no event.
std::shared_ptr<EventObject> eventFor(State& s, Handle h, const char* call) {
    const auto value = static_cast<std::intptr_t>(h);
    const auto it = s.objects.find(value);
    // A found object without an event, such as a file, records no misuse and only sets invalid
    // handle. For a missing value, refuseValue has already set that same error.
    if (it == s.objects.end() || !it->second.event) {
        if (it == s.objects.end())
            refuseValue(s, value, ValueKind::Kernel, MisuseKind::OtherUseOfClosedHandle, call);
        s.setLastError(kErrorInvalidHandle);
        return nullptr;
    }
    return it->second.event;
}

// The preparsed data behind `data`; none (its misuse recorded as `whenGone`) when
// it was never handed out or is freed.
const PreparsedObject* preparsedOf(State& s, PreparsedData data, MisuseKind whenGone,
                                   const char* call) {
    const auto value = static_cast<std::intptr_t>(data);
    const auto it = s.preparsed.find(value);
    if (it == s.preparsed.end()) {
        refuseValue(s, value, ValueKind::Preparsed, whenGone, call);
        return nullptr;
    }
    // Only the value's presence is checked. HidP_GetCaps then reads the device's description
    // without asking whether the device is still plugged.
    return &it->second;
}

DeviceSet* deviceSet(State& s, DevInfo set, const char* call) {
    const auto value = static_cast<std::intptr_t>(set);
    const auto it = s.sets.find(value);
    // A destroyed set passed to any call other than destroy ends up here and is recorded as a use
    // of a closed handle.
    if (it == s.sets.end()) {
        refuseValue(s, value, ValueKind::Set, MisuseKind::OtherUseOfClosedHandle, call);
        return nullptr;
    }
    return &it->second;
}

// Checks in order: a null record is an invalid parameter, and a wrong size field is an invalid
// user buffer. The entry is then matched by DevInst alone, so any record naming a device that
// belongs to this set is accepted.
const SetEntry* setEntryOf(State& s, DeviceSet& set, const DeviceInfoData* info) {
    if (!info) {
        s.setLastError(kErrorInvalidParameter);
        return nullptr;
    }
    if (info->cbSize != kDeviceInfoDataSize) {
        s.setLastError(kErrorInvalidUserBuffer);
        return nullptr;
    }
    for (const SetEntry& e : set.entries)
        if (e.devInst == info->DevInst)
            return &e;
    s.setLastError(kErrorInvalidParameter);
    return nullptr;
}

} // namespace

// Keeps only a reference, so the bus must outlive this object.
SimulatedApi::SimulatedApi(SimulatedBus& bus) : bus_(bus) {}

// ---- SetupAPI

DevInfo SimulatedApi::SetupDiGetClassDevsA(const Guid* ClassGuid, const char* Enumerator, Window,
                                           Dword Flags) {
    // Every entry point that touches bus state starts with a BusCall. Calls that wait hand its
    // lock() to waitUntil.
    BusCall call(*bus_.state_);
    State& s = *bus_.state_;
    if (!(Flags & kDigcfDeviceInterface)) {
        s.setLastError(kErrorInvalidFlags); // only interface sets are simulated
        return kInvalidDevInfo;
    }
    // The class GUID is required. A null or empty enumerator is accepted, and any other enumerator
    // is refused.
    if (!ClassGuid || (Enumerator && *Enumerator)) {
        s.setLastError(kErrorInvalidParameter);
        return kInvalidDevInfo;
    }
    DeviceSet set;
    // Any other class still gives a valid but empty set. Enumerating it then fails with
    // no-more-items at index 0.
    if (*ClassGuid == kHidInterfaceClassGuid)
        for (DeviceId id = 0; id < s.devices.size(); ++id) {
            const SimulatedDevice& d = s.devices[id];
            // With DIGCF_PRESENT, only plugged devices are listed. Without it, unplugged ones are
            // listed too, and their entries are marked not present.
            if (d.plugged || !(Flags & kDigcfPresent))
                set.entries.push_back({id, d.path, d.devInst, d.plugged});
        }
    // The value is issued under the set kind, which refuseValue consults when a destroyed set
    // comes back.
    const std::intptr_t value = s.newValue(ValueKind::Set);
    s.sets.emplace(value, std::move(set));
    return DevInfo{value};
}

bool SimulatedApi::SetupDiEnumDeviceInterfaces(DevInfo DeviceInfoSet,
                                               const DeviceInfoData* DeviceInfo,
                                               const Guid* InterfaceClassGuid, Dword MemberIndex,
                                               DeviceInterfaceData* DeviceInterface) {
    BusCall call(*bus_.state_);
    State& s = *bus_.state_;
    DeviceSet* set = deviceSet(s, DeviceInfoSet, "SetupDiEnumDeviceInterfaces");
    if (!set)
        return false;
    if (!InterfaceClassGuid || !DeviceInterface) {
        s.setLastError(kErrorInvalidParameter);
        return false;
    }
    if (DeviceInterface->cbSize != kDeviceInterfaceDataSize) {
        s.setLastError(kErrorInvalidUserBuffer);
        return false;
    }
    // MemberIndex counts only the entries that pass the DeviceInfo filter. With entries A, B and
    // C, and a filter matching B and C, index 1 returns C.
    Dword seen = 0;
    if (*InterfaceClassGuid == kHidInterfaceClassGuid)
        for (std::size_t i = 0; i < set->entries.size(); ++i) {
            const SetEntry& e = set->entries[i];
            if (DeviceInfo && DeviceInfo->DevInst != e.devInst)
                continue;
            if (seen++ != MemberIndex)
                continue;
            DeviceInterface->InterfaceClassGuid = *InterfaceClassGuid;
            // Present entries are flagged active. An unplugged entry, listed when DIGCF_PRESENT
            // was not given, gets Flags 0.
            DeviceInterface->Flags = e.present ? kSpintActive : 0;
            // Holds the entry's index plus one, so 0 means the record was not filled here. The
            // detail and property calls read it back to find the entry.
            DeviceInterface->Reserved = i + 1;
            return true;
        }
    // Also reached for a class GUID other than HID, whatever the index.
    s.setLastError(kErrorNoMoreItems);
    return false;
}

bool SimulatedApi::SetupDiGetDeviceInterfaceDetailA(DevInfo DeviceInfoSet,
                                                    const DeviceInterfaceData* DeviceInterface,
                                                    std::uint8_t* Detail, Dword DetailSize,
                                                    Dword* RequiredSize,
                                                    DeviceInfoData* DeviceInfo) {
    BusCall call(*bus_.state_);
    State& s = *bus_.state_;
    DeviceSet* set = deviceSet(s, DeviceInfoSet, "SetupDiGetDeviceInterfaceDetailA");
    if (!set)
        return false;
    if (!DeviceInterface) {
        s.setLastError(kErrorInvalidParameter);
        return false;
    }
    if (DeviceInterface->cbSize != kDeviceInterfaceDataSize) {
        s.setLastError(kErrorInvalidUserBuffer);
        return false;
    }
    // Refuses a record that enumeration never filled, or one whose index lies past this set's end.
    // A record from another set passes if the index fits, and then names this set's entry at that
    // index.
    if (DeviceInterface->Reserved == 0 || DeviceInterface->Reserved > set->entries.size()) {
        s.setLastError(kErrorInvalidParameter);
        return false;
    }
    const SetEntry& e = set->entries[DeviceInterface->Reserved - 1];
    // The two-step contract. Either there is no buffer and size 0, which is the size query, or a
    // buffer at least as large as the fixed detail header. A buffer with size 0, or a size without
    // a buffer, is refused.
    if ((Detail == nullptr) != (DetailSize == 0) ||
        (Detail && DetailSize < kDeviceInterfaceDetailDataSize) ||
        (DeviceInfo && DeviceInfo->cbSize != kDeviceInfoDataSize)) {
        s.setLastError(kErrorInvalidUserBuffer);
        return false;
    }
    if (Detail) {
        Dword sizeField = 0;
        // The caller must have stored the detail record's size in its first field. memcpy reads
        // that field because Detail is a byte pointer with no alignment promise.
        std::memcpy(&sizeField, Detail, sizeof sizeField);
        if (sizeField != kDeviceInterfaceDetailDataSize) {
            s.setLastError(kErrorInvalidUserBuffer);
            return false;
        }
    }
    // The path offset plus the path and its NUL. A 40-character path therefore needs the offset
    // plus 41 bytes.
    const auto required = static_cast<Dword>(kDeviceInterfaceDetailPathOffset + e.path.size() + 1);
    // The required size and the device record are filled before the buffer check. The bufferless
    // first call of the two-step pattern still gets both, with insufficient buffer as its error.
    if (RequiredSize)
        *RequiredSize = required;
    if (DeviceInfo) {
        DeviceInfo->ClassGuid = kHidInterfaceClassGuid;
        DeviceInfo->DevInst = e.devInst;
        DeviceInfo->Reserved = DeviceInterface->Reserved;
    }
    if (!Detail || DetailSize < required) {
        s.setLastError(kErrorInsufficientBuffer);
        return false;
    }
    // Copies the path's NUL too. The bytes before the path offset, including the size field, stay
    // as the caller wrote them.
    std::memcpy(Detail + kDeviceInterfaceDetailPathOffset, e.path.c_str(), e.path.size() + 1);
    return true;
}

bool SimulatedApi::SetupDiGetDeviceRegistryPropertyA(DevInfo DeviceInfoSet,
                                                     const DeviceInfoData* DeviceInfo,
                                                     Dword PropertyCode, Dword* RegDataType,
                                                     std::uint8_t* Buffer, Dword BufferSize,
                                                     Dword* RequiredSize) {
    BusCall call(*bus_.state_);
    State& s = *bus_.state_;
    DeviceSet* set = deviceSet(s, DeviceInfoSet, "SetupDiGetDeviceRegistryPropertyA");
    if (!set)
        return false;
    const SetEntry* e = setEntryOf(s, *set, DeviceInfo);
    if (!e)
        return false;
    // Only set membership is checked, so an unplugged entry listed without DIGCF_PRESENT still
    // answers its properties.
    const auto property = deviceProperty(s.devices[e->device], PropertyCode);
    if (!property) {
        s.setLastError(kErrorInvalidData);
        return false;
    }
    // The size includes the embedded terminators. For example, the class property "HIDClass" with
    // its NUL gives 9.
    const auto size = static_cast<Dword>(property->bytes.size());
    if (RequiredSize)
        *RequiredSize = size;
    if (RegDataType)
        *RegDataType = property->type;
    // The same two-step contract as the detail call: the size and the type are written before the
    // buffer is checked.
    if (!Buffer || BufferSize < size) {
        s.setLastError(kErrorInsufficientBuffer);
        return false;
    }
    std::memcpy(Buffer, property->bytes.data(), size);
    return true;
}

bool SimulatedApi::SetupDiDestroyDeviceInfoList(DevInfo DeviceInfoSet) {
    BusCall call(*bus_.state_);
    State& s = *bus_.state_;
    const auto value = static_cast<std::intptr_t>(DeviceInfoSet);
    const auto it = s.sets.find(value);
    // A second destroy of the same set finds nothing here and is recorded as a destroy of a
    // destroyed set.
    if (it == s.sets.end()) {
        refuseValue(s, value, ValueKind::Set, MisuseKind::DestroyOfDestroyedSet,
                    "SetupDiDestroyDeviceInfoList");
        return false;
    }
    s.sets.erase(it);
    return true;
}

// ---- HID

void SimulatedApi::HidD_GetHidGuid(Guid* HidGuid) {
    // Touches no bus state and sets no last error. A null pointer is ignored.
    if (HidGuid)
        *HidGuid = kHidInterfaceClassGuid;
}

bool SimulatedApi::HidD_GetAttributes(Handle h, HidAttributes* Attributes) {
    BusCall call(*bus_.state_);
    State& s = *bus_.state_;
    FileObject* f = hidCallFile(s, h, "HidD_GetAttributes", Attributes != nullptr);
    if (!f)
        return false;
    const DeviceDescription& d = s.devices[f->device].description;
    // Size is always written with the record's own size, and the caller's value there is not read.
    Attributes->Size = kHidAttributesSize;
    Attributes->VendorID = d.vendorId;
    Attributes->ProductID = d.productId;
    Attributes->VersionNumber = d.versionNumber;
    return true;
}

bool SimulatedApi::HidD_GetPreparsedData(Handle h, PreparsedData* Data) {
    BusCall call(*bus_.state_);
    State& s = *bus_.state_;
    FileObject* f = hidCallFile(s, h, "HidD_GetPreparsedData", Data != nullptr);
    if (!f)
        return false;
    // Each call issues a new value, even for the same handle, and raises the device's held count.
    // HidD_FreePreparsedData lowers it, so the count tells how many values are still unfreed.
    const std::intptr_t value =
        s.newValue(ValueKind::Preparsed, static_cast<std::int32_t>(f->device));
    s.preparsed.emplace(value, PreparsedObject{f->device});
    ++s.devices[f->device].preparsedHeld;
    *Data = PreparsedData{value};
    return true;
}

bool SimulatedApi::HidD_FreePreparsedData(PreparsedData Data) {
    BusCall call(*bus_.state_);
    State& s = *bus_.state_;
    const PreparsedObject* p =
        preparsedOf(s, Data, MisuseKind::FreeOfFreedPreparsedData, "HidD_FreePreparsedData");
    // A bad value reports invalid parameter, which replaces the invalid-handle error that
    // refuseValue set.
    if (!p) {
        s.setLastError(kErrorInvalidParameter);
        return false;
    }
    // Lowers the count on the device the data was made for, whether or not that device is still
    // plugged.
    --s.devices[p->device].preparsedHeld;
    s.preparsed.erase(static_cast<std::intptr_t>(Data));
    return true;
}

NtStatus SimulatedApi::HidP_GetCaps(PreparsedData Data, HidCaps* Capabilities) {
    BusCall call(*bus_.state_);
    State& s = *bus_.state_;
    if (Data == kNullPreparsedData) { // the platform's call would read through it
        s.recordMisuse(MisuseKind::NilPreparsedData, "HidP_GetCaps", 0);
        return kHidpStatusInvalidPreparsedData;
    }
    const PreparsedObject* p =
        preparsedOf(s, Data, MisuseKind::OtherUseOfClosedHandle, "HidP_GetCaps");
    // A null Capabilities fails with the same status as bad data, and no last error is set.
    if (!p || !Capabilities)
        return kHidpStatusInvalidPreparsedData;
    const DeviceDescription& d = s.devices[p->device].description;
    *Capabilities = HidCaps{};
    // Every field not set below keeps the zero from the reset just before.
    Capabilities->Usage = 0x0001;
    Capabilities->UsagePage = 0xFF00; // vendor-defined
    // The report lengths come from the device's description. ReadFile refuses buffers shorter than
    // the input length, and WriteFile refuses any length other than the output length.
    Capabilities->InputReportByteLength = d.inputReportLength;
    Capabilities->OutputReportByteLength = d.outputReportLength;
    Capabilities->NumberLinkCollectionNodes = 1;
    Capabilities->NumberInputValueCaps = 1;
    Capabilities->NumberInputDataIndices = 1;
    Capabilities->NumberOutputValueCaps = 1;
    Capabilities->NumberOutputDataIndices = 1;
    return kHidpStatusSuccess;
}

bool SimulatedApi::HidD_GetProductString(Handle h, void* Buffer, Dword BufferLength) {
    BusCall call(*bus_.state_);
    State& s = *bus_.state_;
    FileObject* f = hidCallFile(s, h, "HidD_GetProductString", Buffer != nullptr);
    if (!f)
        return false;
    // Still returns true when the name only partly fits: the caller gets the units that fit, and
    // no terminator if there is no room for it.
    copyWide(s.devices[f->device].description.productString, true, Buffer, BufferLength);
    return true;
}

bool SimulatedApi::HidD_GetSerialNumberString(Handle h, void* Buffer, Dword BufferLength) {
    BusCall call(*bus_.state_);
    State& s = *bus_.state_;
    // Uses connectedFile rather than hidCallFile, so a missing serial string gets the same
    // invalid-parameter answer as a null buffer, after the handle checks.
    FileObject* f = connectedFile(s, h, "HidD_GetSerialNumberString");
    if (!f)
        return false;
    const auto& serial = s.devices[f->device].description.serialString;
    if (!Buffer || !serial) {
        s.setLastError(kErrorInvalidParameter); // what the platform answers without one
        return false;
    }
    copyWide(*serial, true, Buffer, BufferLength);
    return true;
}

bool SimulatedApi::HidD_GetIndexedString(Handle h, Dword StringIndex, void* Buffer,
                                         Dword BufferLength) {
    BusCall call(*bus_.state_);
    State& s = *bus_.state_;
    // Only index 0 is served. Any other index fails as an invalid parameter.
    FileObject* f = hidCallFile(s, h, "HidD_GetIndexedString", Buffer && StringIndex == 0);
    if (!f)
        return false;
    // String 0 is the language list: identifiers only, no terminator.
    const auto& languages = s.devices[f->device].description.languages;
    // Each language identifier becomes one UTF-16 unit, written low byte first.
    copyWide(std::u16string(languages.begin(), languages.end()), false, Buffer, BufferLength);
    return true;
}

bool SimulatedApi::HidD_SetNumInputBuffers(Handle h, Dword NumberBuffers) {
    BusCall call(*bus_.state_);
    State& s = *bus_.state_;
    FileObject* f =
        hidCallFile(s, h, "HidD_SetNumInputBuffers",
                    NumberBuffers >= kMinInputBuffers && NumberBuffers <= kMaxInputBuffers);
    if (!f)
        return false;
    f->inputBuffers = NumberBuffers;
    // Shrinking drops the oldest reports and keeps the newest. With 5 queued and 2 buffers, the 3
    // oldest go.
    while (f->queue.size() > NumberBuffers)
        f->queue.pop_front();
    return true;
}

bool SimulatedApi::HidD_GetNumInputBuffers(Handle h, Dword* NumberBuffers) {
    BusCall call(*bus_.state_);
    State& s = *bus_.state_;
    FileObject* f = hidCallFile(s, h, "HidD_GetNumInputBuffers", NumberBuffers != nullptr);
    if (!f)
        return false;
    *NumberBuffers = f->inputBuffers;
    return true;
}

// ---- files

Handle SimulatedApi::CreateFileA(const char* FileName, Dword DesiredAccess, Dword ShareMode,
                                 SecurityAttributes*, Dword CreationDisposition,
                                 Dword FlagsAndAttributes, Handle) {
    BusCall call(*bus_.state_);
    State& s = *bus_.state_;
    // Only opening an existing path is simulated. Any other creation disposition fails as an
    // invalid parameter.
    if (!FileName || CreationDisposition != kOpenExisting) {
        s.setLastError(kErrorInvalidParameter);
        return kInvalidHandleValue;
    }
    // Only plugged devices can be opened. Paths match without regard to case, and the first
    // plugged device whose path matches is used.
    const auto found = std::find_if(s.devices.begin(), s.devices.end(), [&](const auto& d) {
        return d.plugged && equalsIgnoringCase(d.path, FileName);
    });
    if (found == s.devices.end()) {
        s.setLastError(kErrorFileNotFound);
        return kInvalidHandleValue;
    }
    const auto id = static_cast<DeviceId>(found - s.devices.begin());
    auto file = std::make_shared<FileObject>();
    file->device = id;
    file->generation = found->generation;
    file->read = DesiredAccess & kGenericRead;
    file->write = DesiredAccess & kGenericWrite;
    file->share = ShareMode;
    file->overlapped = FlagsAndAttributes & kFileFlagOverlapped;
    if (file->read || file->write) {
        // Sharing: only opens that read or write take part, as with the platform's files.
        bool conflict = found->description.heldExclusively;
        for (const auto& [value, o] : s.objects) {
            // Opens whose device fileIsLive rejects no longer take part in sharing.
            if (!o.file || o.file->device != id || !s.fileIsLive(*o.file))
                continue;
            const FileObject& other = *o.file;
            if (!other.read && !other.write)
                continue;
            // Each live open is checked both ways: the new access against its share mode, and its
            // access against the new share mode. An existing read open sharing read and write
            // blocks a new read open that shares only write, because the existing open reads.
            conflict = conflict || (file->read && !(other.share & kFileShareRead)) ||
                       (file->write && !(other.share & kFileShareWrite)) ||
                       (other.read && !(ShareMode & kFileShareRead)) ||
                       (other.write && !(ShareMode & kFileShareWrite));
        }
        if (conflict) {
            s.setLastError(kErrorSharingViolation);
            return kInvalidHandleValue;
        }
    }
    const std::intptr_t value = s.newValue(ValueKind::Kernel, static_cast<std::int32_t>(id));
    s.objects.emplace(value, KernelObject{nullptr, std::move(file)});
    // openHandles counts the handles open now, and CloseHandle lowers it. handlesOpened is not
    // lowered there.
    ++found->openHandles;
    ++found->handlesOpened;
    return Handle{value};
}

bool SimulatedApi::ReadFile(Handle File, void* Buffer, Dword ToRead, Dword* Read,
                            Overlapped* Overlap) {
    BusCall call(*bus_.state_);
    State& s = *bus_.state_;
    // Zeroed first, so every failure below reports 0 bytes read.
    if (Read)
        *Read = 0;
    // The handle and the connection are checked before access. A read on a removed device reports
    // not-connected even if it was opened without read access.
    FileObject* f = connectedFile(s, File, "ReadFile", MisuseKind::ReadOnClosedHandle);
    if (!f)
        return false;
    const Dword length = s.devices[f->device].description.inputReportLength;
    if (!f->read) {
        s.setLastError(kErrorAccessDenied);
        return false;
    }
    // The buffer must hold at least one whole input report. A larger buffer still receives exactly
    // the report length.
    if (!Buffer || ToRead < length) {
        s.setLastError(kErrorInvalidUserBuffer);
        return false;
    }
    // Set only once every argument check has passed, so a refused read leaves it unchanged.
    f->hasBeenRead = true;
    auto* out = static_cast<std::uint8_t*>(Buffer);
    if (f->overlapped) {
        if (!Overlap) {
            s.setLastError(kErrorInvalidParameter);
            return false;
        }
        auto event = eventOf(s, Overlap->hEvent);
        if (event)
            event->signalled = false; // the platform resets the event as the read starts
        // A report already queued completes at once: true, success status, the report length, and
        // the event set.
        if (!f->queue.empty()) {
            takeReport(*f, out);
            Overlap->Internal = kStatusSuccess;
            Overlap->InternalHigh = length;
            if (event)
                event->signalled = true;
            if (Read)
                *Read = length;
            return true;
        }
        // Otherwise the request waits in the file's pending list with the caller's OVERLAPPED,
        // buffer, thread and event. The call returns false with I/O pending, and the result is
        // collected through GetOverlappedResult or the event.
        Overlap->Internal = kStatusPending;
        Overlap->InternalHigh = 0;
        f->pending.push_back(
            PendingRead{Overlap, out, nullptr, std::this_thread::get_id(), event, {}, {}});
        s.setLastError(kErrorIoPending);
        return false;
    }
    // A blocking read waits for the next report, without a time limit.
    if (f->queue.empty()) {
        // Whoever completes the entry reports back through these shared flags. waitUntil gets the
        // call's lock and no deadline, so only the entry's completion ends the wait, by a report
        // or by an abort from CancelIo or CloseHandle.
        auto done = std::make_shared<bool>(false);
        auto error = std::make_shared<Dword>(kErrorSuccess);
        f->pending.push_back(
            PendingRead{nullptr, out, nullptr, std::this_thread::get_id(), nullptr, done, error});
        s.waitUntil(
            call.lock(), [&] { return *done; }, std::nullopt);
        // An abort leaves its error here, for example operation-aborted, and the read fails with
        // it.
        if (*error != kErrorSuccess) {
            s.setLastError(*error);
            return false;
        }
    } else {
        takeReport(*f, out);
    }
    if (Read)
        *Read = length;
    return true;
}

bool SimulatedApi::ReadFileEx(Handle File, void* Buffer, Dword ToRead, Overlapped* Overlap,
                              CompletionRoutine Routine) {
    BusCall call(*bus_.state_);
    State& s = *bus_.state_;
    FileObject* f = connectedFile(s, File, "ReadFileEx", MisuseKind::ReadOnClosedHandle);
    if (!f)
        return false;
    const Dword length = s.devices[f->device].description.inputReportLength;
    if (!f->read) {
        s.setLastError(kErrorAccessDenied);
        return false;
    }
    // A read with a completion routine needs an overlapped open, an OVERLAPPED and a routine. Any
    // missing one is an invalid parameter.
    if (!f->overlapped || !Overlap || !Routine) {
        s.setLastError(kErrorInvalidParameter);
        return false;
    }
    if (!Buffer || ToRead < length) {
        s.setLastError(kErrorInvalidUserBuffer);
        return false;
    }
    f->hasBeenRead = true;
    auto* out = static_cast<std::uint8_t*>(Buffer);
    Overlap->Internal = kStatusPending;
    Overlap->InternalHigh = 0;
    // No event is involved; the routine is the only sign of completion.
    PendingRead read{Overlap, out, Routine, std::this_thread::get_id(), nullptr, {}, {}};
    if (!f->queue.empty()) {
        // Even a report at hand completes through the routine, in an alertable wait.
        takeReport(*f, out);
        s.complete(read, kStatusSuccess, kErrorSuccess, length);
        return true;
    }
    // Unlike ReadFile, a pending read returns true here and sets no last error.
    f->pending.push_back(read);
    return true;
}

bool SimulatedApi::WriteFile(Handle File, const void* Buffer, Dword ToWrite, Dword* Written,
                             Overlapped* Overlap) {
    BusCall call(*bus_.state_);
    State& s = *bus_.state_;
    // Zeroed first, so every failure below reports 0 bytes written.
    if (Written)
        *Written = 0;
    FileObject* f = connectedFile(s, File, "WriteFile", MisuseKind::WriteOnClosedHandle);
    if (!f)
        return false;
    SimulatedDevice& d = s.devices[f->device];
    if (!f->write) {
        s.setLastError(kErrorAccessDenied);
        return false;
    }
    if (f->overlapped && !Overlap) {
        s.setLastError(kErrorInvalidParameter);
        return false;
    }
    // The write must be exactly the device's output report length. Shorter and longer writes both
    // fail.
    if (!Buffer || ToWrite != d.description.outputReportLength) {
        s.setLastError(kErrorInvalidParameter);
        return false;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(Buffer);
    // Every accepted write is logged with the bus time before the device's source sees it.
    d.outputs.push_back(OutputReport{s.clockNow(), {bytes, bytes + ToWrite}});
    // Streaming is compared before and after the source handles the report, so only the write that
    // starts streaming moves the schedule.
    const bool wasStreaming = d.streaming();
    if (d.source)
        d.source->outputReport({bytes, ToWrite});
    if (!wasStreaming && d.streaming()) {
        // Rounds the clock down to a report-interval boundary but never moves nextReport earlier.
        // At 1234 µs with an interval of 1000 µs, nextReport becomes at least 1000.
        d.nextReport = std::max(d.nextReport, (s.clockNow() / kReportInterval) * kReportInterval);
        // Wakes the threads that wait on the bus state, so they see the new schedule.
        s.changed.notify_all();
    }
    // Writes always finish at once. An OVERLAPPED, even on a non-overlapped open, gets success,
    // and its event, if any, is set.
    if (Overlap) {
        Overlap->Internal = kStatusSuccess;
        Overlap->InternalHigh = ToWrite;
        if (auto event = eventOf(s, Overlap->hEvent))
            event->signalled = true;
    }
    if (Written)
        *Written = ToWrite;
    return true;
}

bool SimulatedApi::GetOverlappedResult(Handle File, Overlapped* Overlap, Dword* Transferred,
                                       bool Wait) {
    BusCall call(*bus_.state_);
    State& s = *bus_.state_;
    if (Transferred)
        *Transferred = 0;
    // Only the handle's existence is checked, not its connection. The result of a read whose
    // device has since gone can still be collected.
    if (!deviceFile(s, File, "GetOverlappedResult", MisuseKind::OtherUseOfClosedHandle))
        return false;
    if (!Overlap) {
        s.setLastError(kErrorInvalidParameter);
        return false;
    }
    // With Wait false, a pending request fails with I/O incomplete and Transferred stays 0. With
    // Wait true, the call waits without a deadline until the completer changes Internal.
    if (Overlap->Internal == kStatusPending) {
        if (!Wait) {
            s.setLastError(kErrorIoIncomplete);
            return false;
        }
        s.waitUntil(
            call.lock(), [&] { return Overlap->Internal != kStatusPending; }, std::nullopt);
    }
    if (Transferred)
        *Transferred = static_cast<Dword>(Overlap->InternalHigh);
    // A finished failure passes through errorOf. For example, a cancelled status reports
    // operation-aborted.
    if (Overlap->Internal != kStatusSuccess) {
        s.setLastError(errorOf(Overlap->Internal));
        return false;
    }
    return true;
}

bool SimulatedApi::CancelIo(Handle File) {
    BusCall call(*bus_.state_);
    State& s = *bus_.state_;
    // Uses deviceFile, not connectedFile, so pending reads can be cancelled after the device has
    // gone.
    FileObject* f = deviceFile(s, File, "CancelIo", MisuseKind::OtherUseOfClosedHandle);
    if (!f)
        return false;
    s.abortPending(*f, kErrorOperationAborted, true); // the calling thread's I/O only
    return true;
}

bool SimulatedApi::CloseHandle(Handle Object) {
    BusCall call(*bus_.state_);
    State& s = *bus_.state_;
    if (Object == kInvalidHandleValue)
        return true; // the platform's pseudo-handle of the process: nothing to close
    const auto value = static_cast<std::intptr_t>(Object);
    const auto it = s.objects.find(value);
    if (it == s.objects.end()) {
        refuseValue(s, value, ValueKind::Kernel, MisuseKind::CloseOfClosedHandle, "CloseHandle");
        return false;
    }
    // Closing a file first aborts its pending reads on every thread, unlike CancelIo, so blocked
    // readers wake with operation-aborted. An event has no file and is only dropped.
    if (const auto& file = it->second.file) {
        s.abortPending(*file, kErrorOperationAborted, false);
        --s.devices[file->device].openHandles;
    }
    // Pending reads hold their event by shared_ptr, so the event object outlives its handle for as
    // long as such a read keeps it.
    s.objects.erase(it);
    return true;
}

Handle SimulatedApi::CreateEventA(SecurityAttributes*, bool ManualReset, bool InitialState,
                                  const char*) {
    BusCall call(*bus_.state_);
    State& s = *bus_.state_;
    auto event = std::make_shared<EventObject>();
    event->manualReset = ManualReset;
    event->signalled = InitialState;
    // Events and files share the kernel value space and table. Each of the two creators here fills
    // one of a KernelObject's two parts.
    const std::intptr_t value = s.newValue(ValueKind::Kernel);
    s.objects.emplace(value, KernelObject{std::move(event), nullptr});
    return Handle{value};
}

bool SimulatedApi::ResetEvent(Handle Event) {
    BusCall call(*bus_.state_);
    State& s = *bus_.state_;
    const std::shared_ptr<EventObject> event = eventFor(s, Event, "ResetEvent");
    if (!event)
        return false;
    event->signalled = false;
    return true;
}

Dword SimulatedApi::WaitForSingleObject(Handle Object, Dword Milliseconds) {
    BusCall call(*bus_.state_);
    State& s = *bus_.state_;
    // Only events are waited for here.
    const std::shared_ptr<EventObject> event = eventFor(s, Object, "WaitForSingleObject");
    if (!event)
        return kWaitFailed;
    std::optional<Microseconds> deadline;
    // INFINITE waits with no deadline. Any other value sets a deadline on the bus clock, which on
    // a fast bus is virtual.
    if (Milliseconds != kInfinite)
        deadline = s.clockNow() + std::chrono::milliseconds(Milliseconds);
    // A timeout returns WAIT_TIMEOUT without setting a last error.
    if (!s.waitUntil(
            call.lock(), [&] { return event->signalled; }, deadline))
        return kWaitTimeout;
    // An auto-reset event is consumed by the wait that returns. A manual-reset event stays set for
    // other waiters.
    if (!event->manualReset)
        event->signalled = false;
    return kWaitObject0;
}

Dword SimulatedApi::SleepEx(Dword Milliseconds, bool Alertable) {
    // Routines are moved out while the BusCall is held and run after its block ends, so a routine
    // can call back into the bus.
    std::deque<Apc> due;
    {
        BusCall call(*bus_.state_);
        State& s = *bus_.state_;
        const auto self = std::this_thread::get_id();
        std::optional<Microseconds> deadline;
        if (Milliseconds != kInfinite)
            deadline = s.clockNow() + std::chrono::milliseconds(Milliseconds);
        // A non-alertable sleep never takes routines; it only waits for its deadline.
        const auto apcDue = [&] {
            const auto q = s.apcs.find(self);
            return Alertable && q != s.apcs.end() && !q->second.empty();
        };
        if (s.waitUntil(call.lock(), apcDue, deadline)) {
            // Takes all of this thread's queued routines at once, to run in queue order. Other
            // threads' queues are untouched.
            due.swap(s.apcs[self]);
            s.apcs.erase(self);
        }
    }
    // Completion routines run on the waiting thread, outside the bus lock.
    for (const Apc& apc : due)
        apc.routine(apc.error, apc.bytes, apc.overlapped);
    // Returns WAIT_IO_COMPLETION when at least one routine ran, and 0 otherwise.
    return due.empty() ? 0 : kWaitIoCompletion;
}

Dword SimulatedApi::GetLastError() {
    // Reads the per-thread error table without a BusCall. A thread that never had an error set
    // gets success.
    std::lock_guard lock(bus_.state_->mutex);
    const auto& errors = bus_.state_->lastErrors;
    const auto it = errors.find(std::this_thread::get_id());
    return it == errors.end() ? kErrorSuccess : it->second;
}

// Milliseconds of the bus clock: the wall clock since the bus was made, or the
// virtual clock of a fast bus, which moves only while a call waits.
Dword SimulatedApi::GetTickCount() {
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(bus_.now());
    // Cutting to 32 bits wraps after about 49.7 days of bus time, since 2^32 ms is that long, as
    // the platform's tick counter does.
    return static_cast<Dword>(now.count());
}

Dword SimulatedApi::FormatMessageA(Dword Flags, const void* Source, Dword MessageId, Dword,
                                   char* Buffer, Dword Size, void* Arguments) {
    BusCall call(*bus_.state_);
    State& s = *bus_.state_;
    // Only system messages, with inserts ignored or not, written into a caller's buffer are
    // served. Any other flag, a missing system flag, a source, arguments or a null buffer is
    // refused.
    if ((Flags & ~(kFormatMessageFromSystem | kFormatMessageIgnoreInserts)) != 0 ||
        !(Flags & kFormatMessageFromSystem) || Source || Arguments || !Buffer) {
        s.setLastError(kErrorInvalidParameter);
        return 0;
    }
    const std::string_view text = systemMessage(MessageId);
    if (text.empty()) {
        s.setLastError(kErrorMrMidNotFound);
        return 0;
    }
    // Size counts characters and must leave room for the NUL, while the return value excludes it.
    // A 30-character text needs Size 31 and returns 30.
    if (Size < text.size() + 1) {
        s.setLastError(kErrorInsufficientBuffer);
        return 0;
    }
    std::memcpy(Buffer, text.data(), text.size());
    Buffer[text.size()] = '\0';
    return static_cast<Dword>(text.size());
}

// ---- modules and version

Module SimulatedApi::LoadLibraryA(const char* LibFileName) {
    BusCall call(*bus_.state_);
    State& s = *bus_.state_;
    if (!LibFileName) {
        s.setLastError(kErrorInvalidParameter);
        return kNullModule;
    }
    std::string name = lowerAscii(LibFileName);
    // A name without a dot gets .dll added, so "HID" and "hid.dll" load the same library. A name
    // with directories never matches the bare names listed.
    if (name.find('.') == std::string::npos)
        name += ".dll";
    const auto& libs = libraries();
    const auto lib =
        std::find_if(libs.begin(), libs.end(), [&](const Library& l) { return name == l.name; });
    // A name in hiddenModules fails as not found even though it is listed.
    if (lib == libs.end() || s.hiddenModules.count(name)) {
        s.setLastError(kErrorModNotFound);
        return kNullModule;
    }
    const auto index = static_cast<std::size_t>(lib - libs.begin());
    // A later load of an already loaded library returns the same value and adds a reference.
    // FreeLibrary removes the module when the count returns to 0.
    for (auto& [value, m] : s.modules)
        if (m.library == index) {
            ++m.references;
            return Module{value};
        }
    const std::intptr_t value = s.newValue(ValueKind::Module);
    s.modules.emplace(value, ModuleObject{index, 1});
    return Module{value};
}

Proc SimulatedApi::GetProcAddress(Module Lib, const char* ProcName) {
    BusCall call(*bus_.state_);
    State& s = *bus_.state_;
    const auto value = static_cast<std::intptr_t>(Lib);
    const auto it = s.modules.find(value);
    if (it == s.modules.end()) {
        refuseValue(s, value, ValueKind::Module, MisuseKind::FreeOfFreedModule, "GetProcAddress");
        return kNullProc;
    }
    if (!ProcName) {
        s.setLastError(kErrorInvalidParameter);
        return kNullProc;
    }
    const Library& lib = libraries()[it->second.library];
    const auto& exports = lib.exports;
    // Export names match with case, unlike module names.
    const auto e = std::find_if(exports.begin(), exports.end(),
                                [&](const char* n) { return std::string_view(n) == ProcName; });
    // An export counts as absent in three cases: it is not listed for this library, it is too new
    // for the simulated version, or it is hidden for this library.
    if (e == exports.end() || !exportExistsOn(s.version, ProcName) ||
        s.hiddenExports.count({lib.name, ProcName})) {
        s.setLastError(kErrorProcNotFound);
        return kNullProc;
    }
    // The address is an opaque tag: 0x10000 times the library's position plus one, plus the
    // export's position plus one. HidD_GetHidGuid, hid.dll's second export, gives 0x20002. No tag
    // is 0.
    return Proc{
        static_cast<std::intptr_t>(0x10000 * (it->second.library + 1) + (e - exports.begin()) + 1)};
}

bool SimulatedApi::FreeLibrary(Module Lib) {
    BusCall call(*bus_.state_);
    State& s = *bus_.state_;
    const auto value = static_cast<std::intptr_t>(Lib);
    const auto it = s.modules.find(value);
    if (it == s.modules.end()) {
        refuseValue(s, value, ValueKind::Module, MisuseKind::FreeOfFreedModule, "FreeLibrary");
        return false;
    }
    // The module leaves the table only when its last load is freed. A later free of that value
    // then records the freed-module misuse.
    if (--it->second.references == 0)
        s.modules.erase(it);
    return true;
}

bool SimulatedApi::GetVersionExA(OsVersionInfo* info) {
    BusCall call(*bus_.state_);
    State& s = *bus_.state_;
    if (!info) {
        s.setLastError(kErrorInvalidParameter);
        return false;
    }
    // The record's size field must match exactly. A mismatch reports insufficient buffer.
    if (info->dwOSVersionInfoSize != kOsVersionInfoSize) {
        s.setLastError(kErrorInsufficientBuffer);
        return false;
    }
    const PlatformVersion& v = s.version;
    info->dwMajorVersion = v.major;
    info->dwMinorVersion = v.minor;
    info->dwBuildNumber = v.build;
    info->dwPlatformId = v.platformId;
    // The field is cleared first, and the service-pack text is cut so at least one NUL remains at
    // the end of the field.
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    std::memcpy(info->szCSDVersion, v.servicePack.data(),
                std::min(v.servicePack.size(), sizeof info->szCSDVersion - 1));
    return true;
}

} // namespace platform
