/*
 * Takes one udev snapshot of the USB, tty and block nodes and walks the selected ones, turning
 * each into plain text records. The constructor keeps every usable node in the snapshot, which
 * owns them, and a list of borrowed pointers to those the selection asks for. Next fills the node,
 * its child and its three USB ancestors, classifies the instrument, and composes the hub socket
 * texts that the getters then pick from by kind. The lookups by id or path search the whole
 * snapshot, whatever was selected, and do not move the walk. Devices plugged in later appear only
 * in a new walker.
 */
#include "devices/DeviceMgr.h"

#include <libudev.h>

#include "platform/Text.h"

namespace {

std::string Text(const char* value)
{
    // The udev getters return null for a value the node lacks, and a std::string must not be built
    // from null.
    return value != nullptr ? value : "";
}

std::string Attribute(udev_device* device, const char* name)
{
    return std::string(text::Trim(Text(udev_device_get_sysattr_value(device, name))));
}

DeviceClass ClassOf(udev_device* device)
{
    const std::string subsystem = Text(udev_device_get_subsystem(device));
    const std::string type = Text(udev_device_get_devtype(device));
    // The usb subsystem also holds the interfaces of each device; only the device node itself
    // counts, and the rest become Other, which the constructor drops.
    if (subsystem == "usb")
        return type == "usb_device" ? DeviceClass::UsbDevice : DeviceClass::Other;
    if (subsystem == "tty")
        return DeviceClass::Tty;
    // Partitions are block nodes too, with another devtype, so only whole disks pass.
    if (subsystem == "block" && type == "disk")
        return DeviceClass::Disk;
    return DeviceClass::Other;
}

// The nearest USB device strictly above device; owned by device.
udev_device* ParentUsbDevice(udev_device* device)
{
    return udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device");
}

// The USB device itself, or the nearest one above.
udev_device* UsbDeviceOf(udev_device* device)
{
    return ClassOf(device) == DeviceClass::UsbDevice ? device : ParentUsbDevice(device);
}

// The driver bound to the device or, for a tty, to the nearest node above it that has one.
std::string DriverOf(udev_device* device)
{
    // Starts with the device itself and climbs, so a node with its own driver reports that one;
    // the text is empty when the top is reached without finding any.
    for (; device != nullptr; device = udev_device_get_parent(device))
        if (const char* driver = udev_device_get_driver(device))
            return driver;
    return {};
}

// The socket of a USB device on its hub: the last number of "1-1.3"; 0 for a root hub ("usb1").
int SocketNumber(std::string_view sysName)
{
    // For "1-1.3" the last separator is the dot, giving 3; for "2-4" it is the dash, giving 4.
    const std::size_t separator = sysName.find_last_of(".-");
    if (separator == std::string_view::npos)
        return 0;
    return static_cast<int>(text::ParseInt(sysName.substr(separator + 1)).value_or(0));
}

// The node a device of this kind is opened through; DeviceClass::None when the node itself is.
DeviceClass RequiredClass(DeviceKind kind)
{
    switch (kind) {
    case DeviceKind::Disk: return DeviceClass::Disk;
    case DeviceKind::FtdiSerial:
    case DeviceKind::Prolific:
    case DeviceKind::FlymasterUsb:
    case DeviceKind::Scanner: return DeviceClass::Tty;
    // Kinds that end up here, such as GarminUsb and Other, are not held to a child node when Next
    // checks for one.
    default: return DeviceClass::None;
    }
}

// Kinds whose socket is that of the node's parent: the instruments behind an adapter or hub of
// their own.
bool CountsParentSocket(DeviceKind kind)
{
    // Prolific and Scanner are opened through a tty as well, but count the socket of the node
    // itself.
    return kind == DeviceKind::Disk || kind == DeviceKind::FtdiSerial || kind == DeviceKind::FlymasterUsb;
}

}  // namespace

DeviceKind ClassifyUsbDevice(std::string_view vendor, std::string_view product, DeviceClass current)
{
    // An empty wanted product matches every product of that vendor.
    const auto is = [&](std::string_view wantedVendor, std::string_view wantedProduct = {}) {
        return text::EqualsNoCase(vendor, wantedVendor) &&
               (wantedProduct.empty() || text::EqualsNoCase(product, wantedProduct));
    };
    // Comes before the vendor tests, so a unit of vendor 091E whose current device is a disk is a
    // Disk and not a GarminUsb.
    if (current == DeviceClass::Disk)
        return DeviceKind::Disk;
    if (is("0403", "6001"))
        return DeviceKind::FtdiSerial;
    if (is("2A62"))
        return DeviceKind::FlymasterUsb;
    if (is("067B", "2303"))
        return DeviceKind::Prolific;
    if (is("091E"))
        return DeviceKind::GarminUsb;
    if (is("05F9"))
        return DeviceKind::Scanner;
    return DeviceKind::Other;
}

// ---- Device

void Device::Reset()
{
    *this = Device();
}

void Device::Fill(udev_device* device)
{
    // The early return below leaves the ids unset, so without this a reused record would keep
    // those of its previous device.
    Reset();
    m_DevInst = Text(udev_device_get_syspath(device));
    m_SysName = Text(udev_device_get_sysname(device));
    m_Class = ClassOf(device);
    m_InterfacePath = Text(udev_device_get_devnode(device));
    m_Service = m_Class == DeviceClass::Disk ? "disk" : DriverOf(device);
    if (m_Class == DeviceClass::Disk)
        m_StorageNumber = udev_device_get_devnum(device);
    if (m_Class == DeviceClass::UsbDevice)
        m_Address = SocketNumber(m_SysName);

    // Ids, serial and product name belong to the USB device, so a tty or disk borrows them from
    // the nearest one above. A node with none, such as a built-in serial port, keeps empty ids and
    // is named by its sysname.
    udev_device* usb = UsbDeviceOf(device);
    if (usb == nullptr) {
        m_FriendlyName = m_Description = m_SysName;
        return;
    }
    m_Vendor = Attribute(usb, "idVendor");
    m_Product = Attribute(usb, "idProduct");
    std::string serial = Attribute(usb, "serial");
    // Without a serial the id rests on the sysname, such as "1-1.3", and so changes when the
    // device moves to another socket.
    if (serial.empty())
        serial = Text(udev_device_get_sysname(usb));
    // Parsing and printing again gives four upper-case digits: vendor "091e", product "3" and
    // serial "A7" become USB\VID_091E&PID_0003\A7. An unreadable number becomes 0000.
    m_Id = text::Format("USB\\VID_%04X&PID_%04X\\%s", text::ParseInt(m_Vendor, 16).value_or(0),
                        text::ParseInt(m_Product, 16).value_or(0), serial);
    m_FriendlyName = Attribute(usb, "product");
    if (m_FriendlyName.empty())
        m_FriendlyName = Text(udev_device_get_property_value(usb, "ID_MODEL_FROM_DATABASE"));
    if (m_FriendlyName.empty())
        m_FriendlyName = "USB device";
    m_Description = m_FriendlyName;
    if (m_Class == DeviceClass::Tty || m_Class == DeviceClass::Disk)
        m_Description += " (" + m_InterfacePath + ")";
}

void Device::NameChild(const Device& child)
{
    // Built from the friendly name rather than the present description, so a second call replaces
    // the brackets instead of adding another pair.
    m_Description = m_FriendlyName + " (" + child.GetInterfacePath() + ")";
}

// ---- DeviceMgr

void DeviceMgr::UdevDeleter::operator()(udev* context) const
{
    udev_unref(context);
}

void DeviceMgr::UdevDeleter::operator()(udev_device* device) const
{
    udev_device_unref(device);
}

// If udev or the enumeration cannot be had, the lists stay empty and the first Next returns false.
DeviceMgr::DeviceMgr(DeviceSelection selection) : m_Udev(udev_new())
{
    if (!m_Udev)
        return;
    udev_enumerate* enumerate = udev_enumerate_new(m_Udev.get());
    if (enumerate == nullptr)
        return;
    for (const char* subsystem : {"usb", "tty", "block"})
        udev_enumerate_add_match_subsystem(enumerate, subsystem);
    udev_enumerate_scan_devices(enumerate);
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate))
    {
        // A device can vanish between the scan and this call; the null handle is then skipped.
        DevicePtr device(udev_device_new_from_syspath(m_Udev.get(), udev_list_entry_get_name(entry)));
        if (device && ClassOf(device.get()) != DeviceClass::Other)
            m_Snapshot.push_back(std::move(device));
    }
    udev_enumerate_unref(enumerate);
    // Selection comes after the snapshot is complete, and ttys and disks stay in it even when only
    // USB devices are walked, because FindChild looks for them there.
    for (const DevicePtr& device : m_Snapshot)
        if (IsSelected(device.get(), selection))
            m_Selected.push_back(device.get());
}

DeviceMgr::~DeviceMgr() = default;

bool DeviceMgr::IsSelected(udev_device* device, DeviceSelection selection) const
{
    const DeviceClass type = ClassOf(device);
    switch (selection) {
    case DeviceSelection::UsbDevices: return type == DeviceClass::UsbDevice;
    // The USB ancestor test leaves out the computer's internal disks.
    case DeviceSelection::Disks: return type == DeviceClass::Disk && ParentUsbDevice(device) != nullptr;
    case DeviceSelection::SerialPorts: return type == DeviceClass::Tty && ParentUsbDevice(device) != nullptr;
    case DeviceSelection::GarminUsb:
        return type == DeviceClass::UsbDevice && text::EqualsNoCase(Attribute(device, "idVendor"), "091E");
    }
    return false;
}

udev_device* DeviceMgr::FindChild(udev_device* usbDevice) const
{
    if (ClassOf(usbDevice) != DeviceClass::UsbDevice)
        return nullptr;
    const std::string usbPath = Text(udev_device_get_syspath(usbDevice));
    for (const DevicePtr& device : m_Snapshot) {
        const DeviceClass type = ClassOf(device.get());
        if (type != DeviceClass::Tty && type != DeviceClass::Disk)
            continue;
        udev_device* usb = ParentUsbDevice(device.get());
        // Paths are compared because the parent handle is a different object from the snapshot's
        // own. As only the nearest USB device counts, a hub does not claim the tty of a device
        // plugged into it. The first match in snapshot order wins.
        if (usb != nullptr && udev_device_get_devnode(device.get()) != nullptr &&
            Text(udev_device_get_syspath(usb)) == usbPath)
            return device.get();
    }
    return nullptr;
}

udev_device* DeviceMgr::FindBySysPath(std::string_view sysPath) const
{
    for (const DevicePtr& device : m_Snapshot)
        if (Text(udev_device_get_syspath(device.get())) == sysPath)
            return device.get();
    return nullptr;
}

Device DeviceMgr::Describe(udev_device* node) const
{
    Device record;
    record.Fill(node);
    if (udev_device* child = FindChild(node)) {
        Device childRecord;
        childRecord.Fill(child);
        record.NameChild(childRecord);
    }
    return record;
}

bool DeviceMgr::Next()
{
    while (m_Index < m_Selected.size()) {
        udev_device* node = m_Selected[m_Index++];
        m_Node = Describe(node);
        m_Child.Reset();
        if (udev_device* child = FindChild(node))
            m_Child.Fill(child);
        // Relatives that are missing stay empty rather than keep the previous device's.
        udev_device* above = node;
        // Once one generation is missing, the remaining ones stay empty too.
        for (Device& ancestor : m_Ancestors) {
            ancestor.Reset();
            above = above != nullptr ? ParentUsbDevice(above) : nullptr;
            if (above != nullptr)
                ancestor.Fill(above);
        }
        const DeviceClass current = GetCurrent().GetClass();
        m_Kind = ClassifyUsbDevice(m_Node.GetVendor(), m_Node.GetProduct(), current);
        // An instrument without the tty or disk its driver opens cannot be used: pass it over.
        const DeviceClass required = RequiredClass(m_Kind);
        if (required != DeviceClass::None && required != current)
            continue;
        // For node "1-1.3" the ancestors are "1-1", "usb1" and an empty record, so the sockets
        // read "1-1:3", "usb1:1" and ":0".
        m_Sockets[0] = text::Format("%s:%d", m_Ancestors[0].GetSysName(), m_Node.GetAddress());
        m_Sockets[1] = text::Format("%s:%d", m_Ancestors[1].GetSysName(), m_Ancestors[0].GetAddress());
        m_Sockets[2] = text::Format("%s:%d", m_Ancestors[2].GetSysName(), m_Ancestors[1].GetAddress());
        return true;
    }
    // The index stays at the end, so further calls also clear the records and return false.
    m_Kind = DeviceKind::Other;
    m_Node.Reset();
    m_Child.Reset();
    for (Device& ancestor : m_Ancestors)
        ancestor.Reset();
    m_Sockets = {};
    return false;
}

const Device& DeviceMgr::GetAncestor(Generation generation) const
{
    // Parent is 1 and maps to index 0. Generation::Node wraps to a huge index, and at() throws.
    return m_Ancestors.at(static_cast<std::size_t>(generation) - 1);
}

const std::string& DeviceMgr::GetSocket(Generation generation) const
{
    // Only three sockets are kept, so GreatGrandparent makes at() throw.
    return m_Sockets.at(static_cast<std::size_t>(generation));
}

const Device& DeviceMgr::GetRecord(DeviceKind kind) const
{
    // The reference points into the walker, and the next call of Next overwrites what it shows.
    return CountsParentSocket(kind) ? GetAncestor(Generation::Parent) : m_Node;
}

const Device& DeviceMgr::GetParentRecord(DeviceKind kind) const
{
    return GetAncestor(CountsParentSocket(kind) ? Generation::Grandparent : Generation::Parent);
}

const std::string& DeviceMgr::GetProperty(DeviceKind kind) const
{
    return GetSocket(CountsParentSocket(kind) ? Generation::Parent : Generation::Node);
}

const std::string& DeviceMgr::GetParentProperty(DeviceKind kind) const
{
    return GetSocket(CountsParentSocket(kind) ? Generation::Grandparent : Generation::Parent);
}

std::string DeviceMgr::GetHardwareId(const std::string& devInst, const std::string& enumeratorInst, Level level) const
{
    udev_device* device = nullptr;
    if (level == Level::Device) {
        device = FindBySysPath(devInst);
    } else if (udev_device* enumerated = FindBySysPath(enumeratorInst)) {
        // Climbs from the enumerated device until the hub directly above is devInst. With hub
        // "1-1" and a tty on "1-1.3.2", the first step sees hub "1-1.3", the second sees "1-1",
        // and "1-1.3" is the device named.
        for (udev_device* usb = UsbDeviceOf(enumerated); usb != nullptr && device == nullptr;
             usb = ParentUsbDevice(usb)) {
            udev_device* hub = ParentUsbDevice(usb);
            if (hub != nullptr && Text(udev_device_get_syspath(hub)) == devInst)
                device = usb;
        }
    }
    if (device == nullptr)
        return {};
    Device record;
    record.Fill(device);
    return record.GetId();
}

std::string DeviceMgr::GetDescription(std::string_view id) const
{
    for (const DevicePtr& device : m_Snapshot)
        if (ClassOf(device.get()) == DeviceClass::UsbDevice) {
            // Describe is used rather than Fill alone so that the text returned names the tty or
            // disk to open.
            const Device record = Describe(device.get());
            if (text::EqualsNoCase(record.GetId(), id))
                return record.GetDescription();
        }
    return {};
}
