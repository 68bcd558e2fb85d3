// What the CRM control's core needs from its host and hands to it: the three
// events and the host's clock and random numbers. The COM shell implements both over
// the real host; tests implement them over fakes.
//
// Every argument goes to the host by reference, as the control's events declare them.
// OnDeviceConnection and OnDeviceDisconnected pass the device link's serials
// themselves, so a serial the host's handler assigns is the device link's from then on
// (the next event carries it). OnCallerID passes copies made for the event (the phone
// number is the decoder's own result): what a handler assigns to them goes no further.
#pragma once

#include <string>

namespace crmcontrol {

class ControlEvents {
public:
    virtual ~ControlEvents() = default;
    virtual void OnCallerID(std::string& DeviceSerialNumber, std::string& LineNumber,
                            std::string& CallDate, std::string& CallTime,
                            std::string& PhoneNumber) = 0;
    virtual void OnDeviceConnection(std::string& DeviceSerialNumber_1,
                                    std::string& DeviceSerialNumber_2) = 0;
    virtual void OnDeviceDisconnected(std::string& DeviceSerialNumber_1,
                                      std::string& DeviceSerialNumber_2) = 0;
};

class HostServices {
public:
    virtual ~HostServices() = default;
    // The host clock's date and time as text in the system's formats (UTF-8).
    virtual std::string dateText() = 0;
    virtual std::string timeText() = 0;
    // The run time's random generator: a value in [0, 1).
    virtual double Rnd() = 0;
};

} // namespace crmcontrol
