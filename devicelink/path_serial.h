// A device's serial number as the CRM control and the recorder name it: taken from
// the interface path under which the device link opened it.
#pragma once

#include <string>
#include <string_view>

namespace devicelink {

// The serial of no device: what the CRM control and the recorder hold and report for a
// device slot that is empty.
inline constexpr std::string_view kNoDevice = "0";
// Assigned as one character: GCC 12 warns falsely about copying the literal.
inline void setNoDevice(std::string& serial) {
    serial.assign(1, kNoDevice.front());
}

// The text between the second and third "&" of the path, padded with leading "0" to
// eight characters; kNoDevice for an empty path or one without three "&".
std::string PathSerial(const std::string& path);

} // namespace devicelink
