/*
 * Walks the system's USB device tree once per call and turns each node of a known kind into one
 * instrument record, skipping the rest before any property is looked up.
 */
#include "aerotally/live/UsbDeviceSource.h"

#include "devices/DeviceMgr.h"

std::vector<UsbInstrument> SystemUsbDevices::Present()
{
    std::vector<UsbInstrument> instruments;
    DeviceMgr walker(DeviceSelection::UsbDevices);
    while (walker.Next()) {
        const DeviceKind kind = walker.GetKind();
        if (kind == DeviceKind::Other)
            continue;
        const std::string& node = walker.GetNodeDevInst();
        const std::string& current = walker.GetDevInst();
        const std::string parent = walker.GetAncestor(DeviceMgr::Generation::Parent).GetDevInst();
        // Filled by position: the order must follow the fields of UsbInstrument, since two swapped
        // strings would still compile.
        instruments.push_back({
            kind,
            node,
            walker.GetProperty(kind),
            walker.GetParentProperty(kind),
            walker.GetDescription(walker.GetHardwareId(node, current, DeviceMgr::Level::Device)),
            walker.GetDescription(walker.GetHardwareId(parent, current, DeviceMgr::Level::Hub)),
        });
    }
    return instruments;
}
