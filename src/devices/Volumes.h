#pragma once
// Mounted volumes: the Linux form of drive letters. A USB-disk instrument's volume is known by
// its mount point, found from the kernel's mount table by the disk's device number, or as the
// mount that holds a folder the operator chose.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One line of /proc/self/mountinfo.
struct MountEntry {
    dev_t device = 0;        // major:minor of the mounted file system
    std::string root;        // the folder of the file system seen at the mount point ("/" mostly)
    std::string mountPoint;  // escapes such as \040 decoded
    std::string fileSystem;  // "vfat", "exfat", ...
};

class MountTable {
public:
    static constexpr const char* kSelf = "/proc/self/mountinfo";

    // Reads a mountinfo file; lines that do not parse are passed over. An unreadable file gives
    // an empty table.
    static MountTable Read(const std::string& path = kSelf);
    // Parses mountinfo text.
    static MountTable Parse(std::string_view text);

    const std::vector<MountEntry>& Entries() const { return m_entries; }
    // The mounts of any of devices: mounts of a whole file system first (root "/"), bind mounts
    // of a folder inside one after them, each group in table order.
    std::vector<MountEntry> MountsOf(const std::vector<dev_t>& devices) const;
    // The mount whose mount point is the longest leading part of folder, whole names only.
    std::optional<MountEntry> Holding(const std::filesystem::path& folder) const;

private:
    std::vector<MountEntry> m_entries;
};

// A mountinfo field with its octal escapes (\040 space, \011 tab, \012 newline, \134
// backslash) decoded.
std::string DecodeMountField(std::string_view field);

// The block devices of the disk that holds device (given the disk or one of its partitions):
// the whole disk and its partitions, from udev. Just device when udev does not know it.
std::vector<dev_t> DiskBlockDevices(dev_t device);
// The syspath of the USB device above a block device; empty when there is none.
std::string UsbNodeOfBlock(dev_t device);

// The entry at relative (a '/'-separated path) below base, each name matched without regard to
// case, as the FAT volumes of instruments compare them; an exact name wins. Every name but the
// last must be a real folder, not a link. Nothing when a name is missing.
std::optional<std::filesystem::path> FindPathNoCase(const std::filesystem::path& base, std::string_view relative);
// The same for a folder: the entry must be a real folder.
std::optional<std::filesystem::path> FindFolderNoCase(const std::filesystem::path& base, std::string_view relative);
