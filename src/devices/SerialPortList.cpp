/*
 * Finds the serial ports by walking the tty class folder under the given roots and adding a stable
 * name and a product name to each port that has a device behind it. ListComPorts merges the result
 * with a stored list, and PortExists looks a single port up in it. Nothing is kept between calls,
 * so each one scans again.
 */
#include "devices/SerialPortList.h"

#include <algorithm>
#include <fstream>
#include <system_error>
#include <tuple>

#include "file/Log.h"
#include "file/SerialPort.h"
#include "platform/Text.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string, the same as an empty first line.
std::string FirstLine(const fs::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return std::string(text::Trim(line));
}

// Name without its trailing number, and the number (-1 when none): ttyS10 -> ("ttyS", 10).
std::pair<std::string, long long> NaturalKey(std::string_view name)
{
    std::size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9')
        --digits;
    const auto number = text::ParseInt(name.substr(digits));
    return {std::string(name.substr(0, digits)), number.value_or(-1)};
}

// Compares the text first and then the number, so ttyS2 comes before ttyS10, which plain string
// order would reverse.
bool NaturalLess(const std::string& a, const std::string& b)
{
    return NaturalKey(a) < NaturalKey(b);
}

// The product name of the USB device above a tty's device folder, or "".
std::string ProductName(const fs::path& deviceFolder)
{
    std::error_code error;
    // The links are resolved first so that parent_path climbs the real device tree. At most four
    // folders are tried, starting with the device folder itself.
    fs::path folder = fs::canonical(deviceFolder, error);
    for (int level = 0; !error && level < 4 && folder.has_parent_path(); ++level, folder = folder.parent_path())
        if (fs::exists(folder / "product", error))
            return FirstLine(folder / "product");
    return {};
}

// Stable names by the device path they point at.
std::vector<std::pair<std::string, std::string>> StableNames(const PortRoots& roots)
{
    std::vector<std::pair<std::string, std::string>> names;
    std::error_code error;
    // If the folder does not exist, the error code makes the iterator equal to the end, and the
    // result is simply empty.
    for (const fs::directory_entry& link : fs::directory_iterator(roots.dev / "serial" / "by-id", error)) {
        const fs::path target = fs::weakly_canonical(link.path(), error);
        if (!error)
            names.emplace_back(target.filename().string(), link.path().string());
    }
    return names;
}

}  // namespace

std::vector<SerialPortInfo> ListSerialPorts(const PortRoots& roots)
{
    std::vector<SerialPortInfo> ports;
    const auto stable = StableNames(roots);
    std::error_code error;
    fs::directory_iterator terminals(roots.sys / "class" / "tty", error);
    if (error)
        WriteLogFormat("Failed to list serial ports: %s\r\n", error.message());
    for (const fs::directory_entry& entry : terminals) {
        const std::string name = entry.path().filename().string();
        const fs::path device = entry.path() / "device";
        if (!fs::exists(device, error))
            continue;  // virtual consoles and pseudo-terminals
        // The legacy 8250 driver makes every UART slot whether a UART is fitted or not.
        if (name.starts_with("ttyS") && FirstLine(entry.path() / "type") == "0")
            continue;
        SerialPortInfo port;
        port.path = (roots.dev / name).string();
        // When several links lead to the same port, the last one read is kept.
        for (const auto& [target, link] : stable)
            if (target == name)
                port.stableName = link;
        const std::string product = ProductName(device);
        port.description = text::Format("%s (%s)", product.empty() ? "Serial port" : product, port.path);
        ports.push_back(std::move(port));
    }
    std::sort(ports.begin(), ports.end(),
              [](const SerialPortInfo& a, const SerialPortInfo& b) { return NaturalLess(a.path, b.path); });
    return ports;
}

PortScan ListComPorts(std::string_view storedList, const PortRoots& roots)
{
    PortScan scan;
    for (const SerialPortInfo& port : ListSerialPorts(roots))
        scan.present.push_back(port.path);
    for (const std::string& item : text::Split(storedList, ';')) {
        const std::string_view name = text::Trim(item);
        if (!name.empty())
            scan.stored.push_back(SerialPort::DevicePath(name));
    }
    // Sorting has to come first, because unique removes only equal neighbours.
    const auto tidy = [](std::vector<std::string>& names) {
        std::sort(names.begin(), names.end(), NaturalLess);
        names.erase(std::unique(names.begin(), names.end()), names.end());
    };
    tidy(scan.stored);
    // Stored ports join the present ones even when the scan did not find them: with /dev/ttyS0
    // found and /dev/ttyS0 and /dev/ttyUSB1 stored, present ends up with both, once each.
    scan.present.insert(scan.present.end(), scan.stored.begin(), scan.stored.end());
    tidy(scan.present);
    return scan;
}

// Uses the scan alone, so a port that is merely stored does not count as existing.
bool PortExists(std::string_view name, const PortRoots& roots)
{
    const std::string path = SerialPort::DevicePath(name);
    const auto ports = ListSerialPorts(roots);
    return std::any_of(ports.begin(), ports.end(), [&](const SerialPortInfo& port) { return port.path == path; });
}
