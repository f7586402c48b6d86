#pragma once
// The USB instruments present, as the port monitor matches them to the rows' USB slots. The
// program reads them from the system's device tree; tests give a scripted list.
#include <memory>
#include <string>
#include <vector>

#include "devices/DeviceMgr.h"

struct UsbInstrument {
    DeviceKind kind = DeviceKind::Other;  // the drivers' port kind; never Other in a list
    std::string devInst;                  // the device node's identity
    std::string portAddress;              // "hub:port" of the socket it is plugged into
    std::string hubAddress;               // "hub:port" of the socket of the hub it hangs on
    std::string description;              // of the device, with the tty or disk to open in brackets
    std::string hubDescription;           // of the device on that hub through which it hangs
};

class UsbDeviceSource {
public:
    virtual ~UsbDeviceSource() = default;
    virtual std::vector<UsbInstrument> Present() = 0;
};

// The instruments among the USB devices of a udev snapshot taken at each call.
class SystemUsbDevices : public UsbDeviceSource {
public:
    std::vector<UsbInstrument> Present() override;
};
