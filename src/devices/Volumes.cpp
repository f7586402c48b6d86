/*
 * Works out which mounts and block devices belong to a disk, and finds entries on a volume
 * whatever the case of their names. Mount text passes through Parse line by line: each line is
 * split into fields, checked and decoded, and the table is then a snapshot to be queried.
 * DiskBlockDevices widens one device number to the whole disk, in the form MountsOf takes. The
 * path functions look at the file system directly and use neither the table nor udev.
 */
#include "devices/Volumes.h"

#include <libudev.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <memory>
#include <sstream>
#include <system_error>

#include "platform/Text.h"

namespace {

// Runs of spaces give no empty fields: "a  b" yields "a" and "b". The views point into line, so
// they last only as long as its text.
std::vector<std::string_view> SplitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (start < line.size()) {
        // find returns npos when no space is left, and min turns that into the end of the line.
        const std::size_t end = std::min(line.find(' ', start), line.size());
        if (end > start)
            fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

std::optional<dev_t> ParseDeviceNumber(std::string_view text)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    unsigned major = 0;
    unsigned minor = 0;
    // Each number must fill its side of the colon: "8:17" gives major 8 and minor 17, while "8:1x"
    // is refused because parsing stops before the end.
    const auto [majorEnd, majorError] = std::from_chars(text.data(), text.data() + colon, major);
    const auto [minorEnd, minorError] = std::from_chars(text.data() + colon + 1, text.data() + text.size(), minor);
    if (majorError != std::errc() || minorError != std::errc() || majorEnd != text.data() + colon ||
        minorEnd != text.data() + text.size())
        return std::nullopt;
    return makedev(major, minor);
}

// id parent major:minor root mount-point options [optional fields...] - type source super-options
std::optional<MountEntry> ParseLine(std::string_view line)
{
    const std::vector<std::string_view> fields = SplitFields(line);
    if (fields.size() < 7)
        return std::nullopt;
    // Six fixed fields come first, then a varying number of optional ones up to a lone "-".
    // Starting at index 6 keeps a "-" in a fixed field from being taken for the separator; the
    // size check above makes that index valid.
    const auto separator = std::find(fields.begin() + 6, fields.end(), "-");
    if (separator == fields.end() || separator + 1 == fields.end())
        return std::nullopt;
    const std::optional<dev_t> device = ParseDeviceNumber(fields[2]);
    if (!device)
        return std::nullopt;
    // Decoding waits until the line is split, since a decoded \040 would be a space and break a
    // mount point in two.
    return MountEntry{*device, DecodeMountField(fields[3]), DecodeMountField(fields[4]),
                      DecodeMountField(*(separator + 1))};
}

std::string WithoutTrailingSlash(std::string path)
{
    // The size test keeps the root as "/" instead of emptying it.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool IsOctal(char c)
{
    return c >= '0' && c <= '7';
}

struct UdevDeleter {
    void operator()(udev* context) const { udev_unref(context); }
    void operator()(udev_device* device) const { udev_device_unref(device); }
    void operator()(udev_enumerate* enumeration) const { udev_enumerate_unref(enumeration); }
};
template <typename T> using UdevPtr = std::unique_ptr<T, UdevDeleter>;

// The whole disk of a block device (itself when it is one).
udev_device* WholeDisk(udev_device* block)
{
    // The parent that udev returns belongs to the partition's handle. It must not be released
    // separately and is valid only while block is.
    const char* type = udev_device_get_devtype(block);
    if (type != nullptr && std::string_view(type) == "partition")
        return udev_device_get_parent_with_subsystem_devtype(block, "block", "disk");
    return block;
}

}  // namespace

std::string DecodeMountField(std::string_view field)
{
    std::string decoded;
    decoded.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // An escape needs a backslash and three octal digits; anything shorter is copied as it
        // stands.
        if (field[i] == '\\' && i + 3 < field.size() && IsOctal(field[i + 1]) && IsOctal(field[i + 2]) &&
            IsOctal(field[i + 3])) {
            // For \040 this is 0 * 64 + 4 * 8 + 0 = 32, a space. Stepping over the digits means a
            // decoded backslash never starts another escape.
            decoded += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            decoded += field[i];
        }
    }
    return decoded;
}

MountTable MountTable::Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // Copies until the stream ends instead of asking for a size, because files under /proc report
    // a size of 0.
    text << in.rdbuf();
    return Parse(text.str());
}

MountTable MountTable::Parse(std::string_view text)
{
    MountTable table;
    std::size_t start = 0;
    while (start < text.size()) {
        // A last line without a newline ends at the end of the text and is still parsed.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (std::optional<MountEntry> entry = ParseLine(text.substr(start, end - start)))
            table.m_entries.push_back(std::move(*entry));
        start = end + 1;
    }
    return table;
}

std::vector<MountEntry> MountTable::MountsOf(const std::vector<dev_t>& devices) const
{
    std::vector<MountEntry> mounts;
    for (const MountEntry& entry : m_entries)
        if (std::ranges::find(devices, entry.device) != devices.end())
            mounts.push_back(entry);
    // The partition must be stable to keep table order within both groups.
    std::stable_partition(mounts.begin(), mounts.end(), [](const MountEntry& entry) { return entry.root == "/"; });
    return mounts;
}

std::optional<MountEntry> MountTable::Holding(const std::filesystem::path& folder) const
{
    // Normalising is purely textual: "/media/a/../b/" becomes "/media/b", and symbolic links are
    // not resolved.
    const std::string wanted = WithoutTrailingSlash(folder.lexically_normal().string());
    std::optional<MountEntry> best;
    std::size_t bestLength = 0;
    for (const MountEntry& entry : m_entries) {
        const std::string mount =
            WithoutTrailingSlash(std::filesystem::path(entry.mountPoint).lexically_normal().string());
        // The added slash keeps "/media/usb" from claiming "/media/usb2". The root is tested apart
        // because adding a slash to it would give "//", which no normalised folder starts with.
        const bool inside = mount == "/" || wanted == mount || wanted.starts_with(mount + "/");
        // The later of two mounts on one point hides the earlier.
        if (inside && (!best || mount.size() >= bestLength)) {
            best = entry;
            bestLength = mount.size();
        }
    }
    return best;
}

std::vector<dev_t> DiskBlockDevices(dev_t device)
{
    const UdevPtr<udev> context(udev_new());
    if (!context)
        return {device};
    const UdevPtr<udev_device> block(udev_device_new_from_devnum(context.get(), 'b', device));
    // Borrowed from block, which therefore has to live until the enumeration is done.
    udev_device* disk = block ? WholeDisk(block.get()) : nullptr;
    if (disk == nullptr)
        return {device};
    const UdevPtr<udev_enumerate> walk(udev_enumerate_new(context.get()));
    udev_enumerate_add_match_subsystem(walk.get(), "block");
    // This match takes in the disk itself as well as the devices below it.
    udev_enumerate_add_match_parent(walk.get(), disk);
    udev_enumerate_scan_devices(walk.get());
    std::vector<dev_t> devices;
    for (udev_list_entry* entry = udev_enumerate_get_list_entry(walk.get()); entry != nullptr;
         entry = udev_list_entry_get_next(entry)) {
        const UdevPtr<udev_device> member(udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
        // A number with major 0 is passed over; udev gives 0 for a device that has no number.
        if (member && major(udev_device_get_devnum(member.get())) != 0)
            devices.push_back(udev_device_get_devnum(member.get()));
    }
    // Callers can rely on the result containing the device they asked about, even if the
    // enumeration did not list it.
    if (std::ranges::find(devices, device) == devices.end())
        devices.push_back(device);
    return devices;
}

std::string UsbNodeOfBlock(dev_t device)
{
    const UdevPtr<udev> context(udev_new());
    if (!context)
        return {};
    const UdevPtr<udev_device> block(udev_device_new_from_devnum(context.get(), 'b', device));
    // The type is named because USB interfaces also sit between the disk and the device, in the
    // same subsystem.
    udev_device* usb =
        block ? udev_device_get_parent_with_subsystem_devtype(block.get(), "usb", "usb_device") : nullptr;
    return usb != nullptr ? udev_device_get_syspath(usb) : std::string();
}

std::optional<std::filesystem::path> FindPathNoCase(const std::filesystem::path& base, std::string_view relative)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path current = base;
    std::size_t start = 0;
    // After the last name start is one past the size, which ends the loop. Empty names from
    // leading, doubled or trailing slashes are skipped, so an empty relative returns base
    // unchecked.
    while (start <= relative.size()) {
        const std::size_t end = std::min(relative.find('/', start), relative.size());
        const std::string_view name = relative.substr(start, end - start);
        start = end + 1;
        if (name.empty())
            continue;
        // Links are not followed: a volume's folders stay on the volume.
        if (!fs::is_directory(fs::symlink_status(current, error)))
            return std::nullopt;
        std::optional<fs::path> found;
        if (fs::exists(fs::symlink_status(current / name, error))) {
            found = current / name;
        } else {
            std::vector<fs::path> matches;
            for (fs::directory_iterator it(current, error), last; !error && it != last; it.increment(error))
                if (text::EqualsNoCase(it->path().filename().string(), name))
                    matches.push_back(it->path());
            if (!matches.empty())
                found = *std::ranges::min_element(matches);
        }
        if (!found)
            return std::nullopt;
        current = *found;
    }
    return current;
}

std::optional<std::filesystem::path> FindFolderNoCase(const std::filesystem::path& base, std::string_view relative)
{
    std::optional<std::filesystem::path> found = FindPathNoCase(base, relative);
    std::error_code error;
    // FindPathNoCase checks only the folders it passes through, so the final entry is tested here,
    // again without following a link.
    if (found && !std::filesystem::is_directory(std::filesystem::symlink_status(*found, error)))
        return std::nullopt;
    return found;
}
