/*
 * Builds a serial-port tree on disk for each test, in place of the machine's own /sys and /dev.
 * The constructor makes the device folders, links class entries to them through AddTty, adds the
 * device files and puts both root folders in roots.
 */
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "devices/SerialPortList.h"
#include "support/TempDir.h"

// A small /sys and /dev: a USB adapter with a stable name, an ACM modem, a fitted and an empty
// UART slot, and a virtual console.
class PortTree : public testing::Test {
protected:
    PortTree()
    {
        const std::filesystem::path sys = dir / "sys";
        const std::filesystem::path usbDevice = sys / "devices/usb1/1-1";
        std::filesystem::create_directories(usbDevice / "1-1:1.0/ttyUSB0");
        WriteFileBytes(usbDevice / "product", "GPS Cable\n");
        AddTty("ttyUSB0", usbDevice / "1-1:1.0/ttyUSB0");
        std::filesystem::create_directories(sys / "devices/usb1/1-2/1-2:1.0");
        AddTty("ttyACM10", sys / "devices/usb1/1-2/1-2:1.0");
        std::filesystem::create_directories(sys / "devices/platform/serial8250");
        AddTty("ttyS2", sys / "devices/platform/serial8250", "4");
        AddTty("ttyS3", sys / "devices/platform/serial8250", "0");
        // Has no device link, unlike the entries AddTty makes.
        std::filesystem::create_directories(sys / "class/tty/tty0");
        std::filesystem::create_directories(dir / "dev/serial/by-id");
        WriteFileBytes(dir / "dev/ttyUSB0", "");
        // The target is relative to by-id: two levels up is dev, so the link leads to dev/ttyUSB0.
        std::filesystem::create_symlink("../../ttyUSB0", dir / "dev/serial/by-id/usb-Maker_GPS_Cable-if00-port0");
        roots = {dir / "sys", dir / "dev"};
    }

    // Without a type no type file is written, as for the USB and ACM ports; ttyS2 gets "4" and
    // ttyS3 "0".
    void AddTty(const std::string& name, const std::filesystem::path& device, const std::string& type = "")
    {
        const std::filesystem::path folder = dir / "sys/class/tty" / name;
        std::filesystem::create_directories(folder);
        std::filesystem::create_directory_symlink(device, folder / "device");
        if (!type.empty())
            WriteFileBytes(folder / "type", type + "\n");
    }

    std::string Dev(const std::string& name) const { return (dir / "dev" / name).string(); }

    TempDir dir;
    PortRoots roots;
};
