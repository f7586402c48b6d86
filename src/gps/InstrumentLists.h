#pragma once
// The three lists of a port row, as plain models that the instrument forms show: the ports
// (six USB slots, then the serial ports present), the instrument types the chosen port can
// serve, and the speeds of the chosen type. The catalogue of serial ports is shared by every
// row and by the port monitor.
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devices/SerialPortList.h"
#include "gps/GPS.h"
#include "gps/InstrumentFactory.h"

class PortCatalogue {
public:
    explicit PortCatalogue(PortRoots roots = {});

    // Extra port names (";"-separated) that are listed even when the system does not report
    // them. Set on the interface thread while the port monitor reads it.
    void SetPortFilter(std::string filter);
    std::string PortFilter() const;
    // Rebuilds the ports the rows offer, from the system and the filter (interface thread).
    void ScanPorts();
    // The port monitor's own tables, read now.
    PortScan EnumeratePorts() const;
    // The ports as of the last scan, in natural order.
    std::vector<SerialPortInfo> Ports() const;

private:
    PortRoots m_roots;
    mutable std::mutex m_mutex;
    std::string m_filter;
    std::vector<SerialPortInfo> m_ports;
};

struct PortEntry {
    static constexpr int kUsbSlots = 6;
    static constexpr int kFirstUsbId = 1001;

    std::string text;  // "USB 3", "GPS Cable (/dev/ttyUSB0)"
    std::string port;  // what a row stores and opens: "USB 3", or the port's stable name or path
    std::string path;  // the device path of a serial port; empty for a USB slot
    int usbSlot = 0;   // 1 to 6 for the USB slots, 0 for a serial port

    bool IsUsb() const { return usbSlot != 0; }
};

class PortListModel {
public:
    explicit PortListModel(const PortCatalogue& catalogue);

    const std::vector<PortEntry>& Entries() const { return m_entries; }
    // The entry a stored port selects: a USB slot by "USB n" or its id 1001 to 1006; a present
    // port by its path, stable name or bare name (a "COMn" or port number of another
    // installation only when the filter names it). Anything else, nothing stored included,
    // selects "USB 1".
    int SelectionFor(std::string_view stored) const;
    // The entry of a stored port as SelectionFor finds it; none when nothing matches.
    std::optional<int> Find(std::string_view stored) const;

private:
    std::vector<PortEntry> m_entries;
};

struct TypeEntry {
    std::string_view text;
    InstrumentType type;
};

class TypeListModel {
public:
    // The USB list for a USB slot, the serial list for a serial port, empty with no port chosen;
    // only types whose driver is built in. The stored position is selected when it exists.
    TypeListModel(const InstrumentFactory& factory, const PortEntry* port, int storedPosition);

    const std::vector<TypeEntry>& Entries() const { return m_entries; }
    int Selected() const { return m_selected; }

private:
    std::vector<TypeEntry> m_entries;
    int m_selected = -1;
};

class SpeedListModel {
public:
    // The speeds of a type's driver (made not safe) with its default selected, or the stored
    // position when it is not negative; empty for no type or a type without a driver.
    SpeedListModel(const InstrumentFactory& factory, std::optional<InstrumentType> type, bool fast, int storedPosition);

    const SpeedList& List() const { return m_list; }

private:
    SpeedList m_list;
};
