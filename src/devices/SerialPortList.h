#pragma once
// The serial ports present on this computer: device paths such as /dev/ttyUSB0, /dev/ttyACM0
// and /dev/ttyS0, found under /sys/class/tty, with the stable /dev/serial/by-id name where
// udev made one. The roots are parameters so tests can build a small tree of their own.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct SerialPortInfo {
    std::string path;         // /dev/ttyUSB0
    std::string stableName;   // /dev/serial/by-id/usb-Maker_Product_123-if00-port0, or ""
    std::string description;  // "Product (/dev/ttyUSB0)": the port in brackets, as drivers expect
};

struct PortRoots {
    std::filesystem::path sys = "/sys";
    std::filesystem::path dev = "/dev";
};

// Terminals backed by a device, in natural order (ttyS2 before ttyS10); a legacy UART slot
// counts only when a UART answers in it.
std::vector<SerialPortInfo> ListSerialPorts(const PortRoots& roots = {});

// The ports a port list offers: those present plus the ";"-separated names of storedList
// (which count as present even when the system does not report them), each once, in natural
// order; stored lists the stored names alone. Bare names become device paths.
struct PortScan {
    std::vector<std::string> present;
    std::vector<std::string> stored;
};
PortScan ListComPorts(std::string_view storedList, const PortRoots& roots = {});

// Whether the system reports a port of that name (a device path or a bare name).
bool PortExists(std::string_view name, const PortRoots& roots = {});
