/*
 * Turns the scanned serial ports, the stored settings and the driver factory into the lists a port
 * row offers. A scan fills the catalogue, a port list copies it when constructed, the chosen port
 * entry decides the type list, and the chosen type's driver supplies the speeds. A port list is a
 * snapshot, so a later scan shows only in a newly built one. The mutex guards the filter and the
 * scanned ports.
 */
#include "gps/InstrumentLists.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "file/SerialPort.h"
#include "platform/Text.h"

PortCatalogue::PortCatalogue(PortRoots roots) : m_roots(std::move(roots)) {}

void PortCatalogue::SetPortFilter(std::string filter)
{
    std::lock_guard lock(m_mutex);
    m_filter = std::move(filter);
}

std::string PortCatalogue::PortFilter() const
{
    std::lock_guard lock(m_mutex);
    return m_filter;
}

PortScan PortCatalogue::EnumeratePorts() const
{
    return ListComPorts(PortFilter(), m_roots);
}

void PortCatalogue::ScanPorts()
{
    const std::vector<SerialPortInfo> system = ListSerialPorts(m_roots);
    std::vector<SerialPortInfo> ports;
    for (const std::string& path : EnumeratePorts().present) {
        const auto known = std::ranges::find(system, path, &SerialPortInfo::path);
        ports.push_back(known != system.end() ? *known : SerialPortInfo{path, "", path});
    }
    // Locked only now: EnumeratePorts takes the same non-recursive mutex through PortFilter, so
    // holding it from the start would deadlock. Readers get the old list or the new one, nothing
    // in between.
    std::lock_guard lock(m_mutex);
    m_ports = std::move(ports);
}

std::vector<SerialPortInfo> PortCatalogue::Ports() const
{
    std::lock_guard lock(m_mutex);
    return m_ports;
}

PortListModel::PortListModel(const PortCatalogue& catalogue)
{
    // The slots go in first, so slot n sits at index n - 1; Find and SelectionFor count on that.
    for (int slot = 1; slot <= PortEntry::kUsbSlots; ++slot) {
        const std::string name = text::Format("USB %d", slot);
        m_entries.push_back({name, name, "", slot});
    }
    for (const SerialPortInfo& info : catalogue.Ports())
        m_entries.push_back({info.description, info.stableName.empty() ? info.path : info.stableName, info.path, 0});
}

namespace {

// A stored number: a USB slot id, or a port number of another installation ("COMn").
std::optional<int> StoredNumber(std::string_view stored)
{
    int number = 0;
    const auto [end, error] = std::from_chars(stored.data(), stored.data() + stored.size(), number);
    // The whole text must be a number: "12a", an empty text and a value too big for an int give
    // none.
    if (error != std::errc() || end != stored.data() + stored.size())
        return std::nullopt;
    return number;
}

}  // namespace

int PortListModel::SelectionFor(std::string_view stored) const
{
    return Find(stored).value_or(0);
}

std::optional<int> PortListModel::Find(std::string_view stored) const
{
    std::string name(stored);
    if (const std::optional<int> number = StoredNumber(stored)) {
        // 1003 gives index 2, the entry "USB 3"; a plain 7 goes on as "COM7", while 0 and 257
        // match nothing.
        if (*number >= PortEntry::kFirstUsbId && *number < PortEntry::kFirstUsbId + PortEntry::kUsbSlots)
            return *number - PortEntry::kFirstUsbId;
        if (*number < 1 || *number > 256)
            return std::nullopt;
        name = text::Format("COM%d", *number);
    }
    if (name.empty())
        return std::nullopt;
    const std::string path = SerialPort::DevicePath(name);
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const PortEntry& entry = m_entries[i];
        if (entry.IsUsb() ? text::EqualsNoCase(entry.port, name) : (entry.port == name || entry.path == path))
            return static_cast<int>(i);
    }
    return std::nullopt;
}

TypeListModel::TypeListModel(const InstrumentFactory& factory, const PortEntry* port, int storedPosition)
{
    if (port == nullptr)
        return;
    for (InstrumentType type : port->IsUsb() ? UsbTypeOrder() : SerialTypeOrder())
        if (factory.IsAvailable(type))
            m_entries.push_back({InstrumentTypeText(type), type});
    if (storedPosition >= 0 && storedPosition < static_cast<int>(m_entries.size()))
        m_selected = storedPosition;
}

SpeedListModel::SpeedListModel(const InstrumentFactory& factory, std::optional<InstrumentType> type, bool fast,
                               int storedPosition)
{
    if (!type || !factory.IsAvailable(*type))
        return;
    // The driver lives only for this statement; its list is kept. A stored position past the end
    // leaves the driver's default selected.
    m_list = factory.Create(*type, false)->FillSpeedList(fast);
    if (storedPosition >= 0 && storedPosition < static_cast<int>(m_list.choices.size()))
        m_list.selected = storedPosition;
}
