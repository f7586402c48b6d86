#pragma once
// A sysfs and /dev of our own making, in umockdev's test bed: the program must run under
// umockdev-wrapper, which diverts /sys and /dev into it. Devices are written in umockdev's
// record format ("P:" path, "N:" device node, "E:" properties, "A:" attributes, "L:" links).
#include <umockdev.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

class UdevTestBed {
public:
    static constexpr const char* kRoot = "/devices/pci0000:00/0000:00:14.0/usb1";

    UdevTestBed() : m_Bed(umockdev_testbed_new()) {}
    ~UdevTestBed() { g_object_unref(m_Bed); }
    UdevTestBed(const UdevTestBed&) = delete;
    UdevTestBed& operator=(const UdevTestBed&) = delete;

    // Whether the wrapper preloaded the library that diverts /sys and /dev (umockdev's own test
    // answers only once a test bed exists).
    static bool InMockEnvironment()
    {
        const char* preload = std::getenv("LD_PRELOAD");
        return preload != nullptr && std::string_view(preload).find("libumockdev-preload") != std::string_view::npos;
    }

    void Add(const std::string& record)
    {
        GError* error = nullptr;
        if (!umockdev_testbed_add_from_string(m_Bed, record.c_str(), &error)) {
            ADD_FAILURE() << error->message << "\n" << record;
            g_error_free(error);
        }
    }

    // A USB device at path below the root hub ("1-1/1-1.3"), on bus 1.
    void AddUsbDevice(const std::string& path, const std::string& vendor, const std::string& product, int number,
                      const std::string& name, const std::string& serial = {})
    {
        const std::string node = Node(number);
        Add("P: " + Path(path) + "\nN: " + node + "\nE: DEVNAME=/dev/" + node +
            "\nE: DEVTYPE=usb_device\nE: DRIVER=usb\nE: SUBSYSTEM=usb\nA: idVendor=" + vendor + "\nA: idProduct=" +
            product + "\nA: busnum=1\nA: devnum=" + std::to_string(number) + "\nA: product=" + name +
            (serial.empty() ? "" : "\nA: serial=" + serial) + "\nL: driver=../../../../../bus/usb/drivers/usb\n");
    }

    // The first interface of a USB device, bound to driver.
    void AddInterface(const std::string& device, const std::string& driver)
    {
        Add("P: " + Path(device + "/" + SysName(device) + ":1.0") +
            "\nE: DEVTYPE=usb_interface\nE: SUBSYSTEM=usb\nE: DRIVER=" + driver +
            "\nL: driver=../../../../../../bus/usb/drivers/" + driver + "\n");
    }

    // A terminal below a USB device's first interface.
    void AddTty(const std::string& device, const std::string& name)
    {
        Add("P: " + Path(device + "/" + SysName(device) + ":1.0/tty/" + name) + "\nN: " + name + "\nE: DEVNAME=/dev/" +
            name + "\nE: SUBSYSTEM=tty\nE: MAJOR=188\nE: MINOR=0\n");
    }

    // A SCSI disk with one partition below a USB device's first interface.
    void AddDisk(const std::string& device, const std::string& name, int major, int minor)
    {
        const std::string disk = DiskPath(device, name);
        Add("P: " + disk + "\nN: " + name + "\nE: DEVNAME=/dev/" + name + "\nE: DEVTYPE=disk\nE: SUBSYSTEM=block" +
            "\nE: MAJOR=" + std::to_string(major) + "\nE: MINOR=" + std::to_string(minor) + DevAttribute(major, minor));
        AddPartition(device, name, 1, major, minor + 1);
    }

    // Another partition of a disk that AddDisk made.
    void AddPartition(const std::string& device, const std::string& disk, int number, int major, int minor)
    {
        const std::string name = disk + std::to_string(number);
        Add("P: " + DiskPath(device, disk) + "/" + name + "\nN: " + name + "\nE: DEVNAME=/dev/" + name +
            "\nE: DEVTYPE=partition\nE: SUBSYSTEM=block\nE: MAJOR=" + std::to_string(major) +
            "\nE: MINOR=" + std::to_string(minor) + DevAttribute(major, minor));
    }

    // The syspath of a USB device below the root hub, as udev names it.
    static std::string SysPath(const std::string& path) { return "/sys" + Path(path); }

private:
    static std::string Path(const std::string& path) { return std::string(kRoot) + (path.empty() ? "" : "/" + path); }
    static std::string SysName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }
    // The "dev" attribute, from which the test bed links /sys/dev/block/<major>:<minor>.
    static std::string DevAttribute(int major, int minor)
    {
        return "\nA: dev=" + std::to_string(major) + ":" + std::to_string(minor) + "\n";
    }
    static std::string DiskPath(const std::string& device, const std::string& disk)
    {
        return Path(device + "/" + SysName(device) + ":1.0/host6/target6:0:0/6:0:0:0/block/" + disk);
    }
    static std::string Node(int number)
    {
        const std::string digits = std::to_string(number);
        return "bus/usb/001/" + std::string(3 - digits.size(), '0') + digits;
    }

    UMockdevTestbed* m_Bed;
};
