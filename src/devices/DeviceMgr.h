#pragma once
// The USB devices, disks and serial ports present, walked once from a udev snapshot, with what
// the instrument rows need of each: its instrument kind from the USB ids, the tty or disk to
// open, and the hub socket it is plugged into.
//
// A walker collects for each device the node itself, the tty or block disk below it (its child)
// and the three USB devices above it (parent, grandparent, great-grandparent). The current
// device is the child when there is one, else the node. A node's identity (its "device
// instance") is its syspath.
//
//     DeviceMgr walker(DeviceSelection::UsbDevices);
//     while (walker.Next())
//         use(walker.GetKind(), walker.GetDescription(), walker.GetProperty(walker.GetKind()));
#include <sys/types.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devices/DeviceKind.h"

struct udev;
struct udev_device;

// What a walker lists.
enum class DeviceSelection {
    UsbDevices,   // every USB device (hubs included)
    Disks,        // block disks with a USB device above them
    SerialPorts,  // ttys with a USB device above them
    GarminUsb,    // USB devices of vendor 091E
};

// What sort of node a record describes.
enum class DeviceClass { None, UsbDevice, Tty, Disk, Other };

// The kind of a device from its USB vendor and product (hex texts, any case) and the class of
// its current device. Tests in order: a disk, 0403:6001, vendor 2A62, 067B:2303, vendor 091E,
// vendor 05F9.
DeviceKind ClassifyUsbDevice(std::string_view vendor, std::string_view product, DeviceClass current);

// One device node as a walker saw it; empty (no instance) until filled.
class Device {
public:
    // Empties every text, address 0, no storage number, no instance.
    void Reset();
    // Reads the node's ids, names, driver, device node, address and, for a disk, its dev_t.
    void Fill(udev_device* device);

    // The syspath; empty when the record is empty.
    const std::string& GetDevInst() const { return m_DevInst; }
    const std::string& GetSysName() const { return m_SysName; }
    // "USB\VID_vvvv&PID_pppp\serial" of the node's USB device (the sysname when it has no serial).
    const std::string& GetId() const { return m_Id; }
    const std::string& GetFriendlyName() const { return m_FriendlyName; }
    // The product name, with the tty or disk to open in brackets where there is one.
    const std::string& GetDescription() const { return m_Description; }
    // The driver's name; "disk" for a block disk.
    const std::string& GetService() const { return m_Service; }
    // The node to open: /dev/ttyUSB0, /dev/sdb, /dev/bus/usb/001/004.
    const std::string& GetInterfacePath() const { return m_InterfacePath; }
    // A disk's dev_t.
    std::optional<dev_t> GetStorageNumber() const { return m_StorageNumber; }
    // The number of a USB device's socket on its hub ("1-1.3": 3); 0 otherwise.
    int GetAddress() const { return m_Address; }
    DeviceClass GetClass() const { return m_Class; }
    const std::string& GetVendor() const { return m_Vendor; }
    const std::string& GetProduct() const { return m_Product; }
    // Adds the tty or disk below a USB device to its description.
    void NameChild(const Device& child);

private:
    std::string m_DevInst;
    std::string m_SysName;
    std::string m_Id;
    std::string m_FriendlyName;
    std::string m_Description;
    std::string m_Service;
    std::string m_InterfacePath;
    std::string m_Vendor;
    std::string m_Product;
    std::optional<dev_t> m_StorageNumber;
    int m_Address = 0;
    DeviceClass m_Class = DeviceClass::None;
};

class DeviceMgr {
public:
    // Which device GetHardwareId names: the device itself, or the one hanging on a hub.
    enum class Level { Device, Hub };
    // A device and the USB devices above it.
    enum class Generation { Node = 0, Parent = 1, Grandparent = 2, GreatGrandparent = 3 };

    // Takes the snapshot of the present devices.
    explicit DeviceMgr(DeviceSelection selection);
    ~DeviceMgr();
    DeviceMgr(const DeviceMgr&) = delete;
    DeviceMgr& operator=(const DeviceMgr&) = delete;

    // Moves to the next device and fills every record; false when none is left. A device of an
    // instrument kind without the tty or disk its driver opens is passed over.
    bool Next();

    DeviceKind GetKind() const { return m_Kind; }
    const Device& GetCurrent() const { return m_Child.GetDevInst().empty() ? m_Node : m_Child; }
    const std::string& GetFriendlyName() const { return GetCurrent().GetFriendlyName(); }
    const std::string& GetDescription() const { return GetCurrent().GetDescription(); }
    const std::string& GetDevicePath() const { return GetCurrent().GetInterfacePath(); }
    const std::string& GetDevInst() const { return GetCurrent().GetDevInst(); }
    std::optional<dev_t> GetDeviceNumber() const { return GetCurrent().GetStorageNumber(); }
    const std::string& GetNodeDevInst() const { return m_Node.GetDevInst(); }

    const Device& GetNode() const { return m_Node; }
    const Device& GetChild() const { return m_Child; }
    // The parent, grandparent or great-grandparent.
    const Device& GetAncestor(Generation generation) const;
    // "hub:port" of the socket of the node, of its parent or of its grandparent.
    const std::string& GetSocket(Generation generation) const;

    // The record whose socket counts for a kind: the parent for disks, FTDI adapters and
    // Flymaster USB devices, the node otherwise; and its socket text.
    const Device& GetRecord(DeviceKind kind) const;
    const Device& GetParentRecord(DeviceKind kind) const;
    const std::string& GetProperty(DeviceKind kind) const;
    const std::string& GetParentProperty(DeviceKind kind) const;

    // The id of the device devInst (Level::Device), or of the device on hub devInst through
    // which enumeratorInst hangs (Level::Hub); "" when the snapshot holds no such device.
    std::string GetHardwareId(const std::string& devInst, const std::string& enumeratorInst, Level level) const;
    // The description of the USB device of that id; "" when none.
    std::string GetDescription(std::string_view id) const;

private:
    struct UdevDeleter {
        void operator()(udev* context) const;
        void operator()(udev_device* device) const;
    };
    using DevicePtr = std::unique_ptr<udev_device, UdevDeleter>;

    // The tty or block disk whose nearest USB device is usbDevice; null when none.
    udev_device* FindChild(udev_device* usbDevice) const;
    udev_device* FindBySysPath(std::string_view sysPath) const;
    // The node filled with the tty or disk below it named in its description.
    Device Describe(udev_device* node) const;
    bool IsSelected(udev_device* device, DeviceSelection selection) const;

    std::unique_ptr<udev, UdevDeleter> m_Udev;
    std::vector<DevicePtr> m_Snapshot;
    std::vector<udev_device*> m_Selected;
    std::size_t m_Index = 0;

    DeviceKind m_Kind = DeviceKind::Other;
    Device m_Node;
    Device m_Child;
    std::array<Device, 3> m_Ancestors;
    std::array<std::string, 3> m_Sockets;
};
