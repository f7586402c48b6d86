#pragma once
// Flight instruments that show up as a USB mass-storage volume: the instrument's memory or its
// SD card. There is no wire protocol: the driver finds the volume's mount point, recognises the
// instrument from the folders on it, keeps an identity file there that gives the unit a serial
// number, lists and reads its track files, writes waypoint and airspace files into its folders
// and ejects the volume at the end of a transfer.
//
// The volume belongs to the pilot: its files may be links, FIFOs or huge, so track and identity
// files are opened without following links or blocking, and must be regular files of a sane size.
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "devices/Volumes.h"
#include "file/FileLimits.h"
#include "gps/IGC.h"

class USBDisk : public IGC {
public:
    // The folder roles of an instrument's layout.
    using Role = PortRole;
    // The instruments recognised from their folders; Generic is never recognised.
    enum class Kind : int { Generic, CPilot, Oudie, Oudie2, GarminGpx, LK8000, Element, XCTrack, XCSoar, SdCard };

    static constexpr int kSpeed = 480000000;
    static constexpr std::int64_t kMaxTrackBytes = file_limits::kTrack;
    // In the volume's root: the unit's serial number in decimal and "\r\n".
    static constexpr std::string_view kIdentityFile = "aerotally-id.txt";

    explicit USBDisk(bool safe);

    // Tests read another mount table than the process's own.
    void UseMountTable(std::string mountInfoPath) { m_MountInfo = std::move(mountInfoPath); }

    SpeedList FillSpeedList(bool fast) const override;
    bool NeedsManualSerial() const override { return false; }
    std::string GetTypeName() const override { return "USB Disk"; }
    bool IsType(InstrumentType type) const override { return type == InstrumentType::USBDisk; }
    DeviceKind GetPortKind() const override { return DeviceKind::Disk; }
    int GetDefaultSpeed() const override { return kSpeed; }
    // Finds the volume and recognises the instrument; the options are ignored. Reports
    // through HasValidData; throws FileException when the identity file cannot be read.
    void Identify(const IdentifyOptions& options) override;
    // The name is the working folder: the track folder for a download, the waypoint folder for
    // an upload.
    bool Open(const std::string& name, bool quiet) override;
    bool SetTimeouts(long, long, long, bool) override { return true; }
    void Close() override {}
    void ReadTrackList() override;
    void DownloadTrack(int speed, ProgressBar* progress) override;
    void UploadWaypoints(ProgressBar* progress, const std::string& baseName) override;
    void UploadAirspace(ProgressBar* progress, const std::string& baseName) override;
    // The syspath of the USB device that holds the working folder's volume; empty when none.
    std::string FindVolume() override;
    // Ejects the working folder's volume: "ejected", or empty after the warning.
    std::string EjectDrive() override;
    // Ejects the bound volume: "ejected", "not ejected" or "not ejected: no device".
    std::string FinishSession() override;
    bool HasValidData() const override { return m_ValidData; }
    // portNumber is the disk's device number (dev_t); kind is ignored. A second usable volume
    // of one instrument makes the operator choose, when ask allows it.
    void SetDevice(CSingleLock* lock, DeviceKind kind, const std::string& description, const std::string& deviceId,
                   int portNumber, bool ask) override;
    void Reset() override;
    std::string GetConnectedText(std::string& statusText) override;
    bool IsDevicePresent() const override;
    // The folder of a role for the recognised instrument below the mount point.
    std::string GetPortLabel(Role role) const override { return FolderPath(m_Kind, role); }

    Kind GetKind() const { return m_Kind; }
    const std::string& GetMountPoint() const { return m_MountPoint; }
    // The folder of a role for a kind, relative to the mount point ("" for the root).
    static std::string_view Folder(Kind kind, Role role);
    // The folder of a role for a kind below the mount point, spelt as on the volume where it
    // exists; empty while no volume is known.
    std::string FolderPath(Kind kind, Role role) const;

private:
    // What SetDevice restores when the new device is not taken.
    struct Installation {
        std::string description, deviceId, make, model, mountPoint, usbNode;
        int portNumber = -1;
        std::optional<dev_t> volume;
        bool validData = false;
        int serialNo = 0;
        Kind kind = Kind::Generic;
    };
    Installation Remember() const;
    void Restore(const Installation& installation);
    // "<make> <model> (<device> on <mount point>)".
    static std::string Describe(const Installation& installation);

    // The mount point of the bound disk (mounted now when it is not), else the mount holding
    // the working folder.
    void LocateVolume();
    std::optional<Kind> Recognise() const;
    bool HasFolder(Kind kind, Role role) const;
    // The positive number of the identity file; nothing without one.
    std::optional<int> ReadIdentity() const;
    bool WriteIdentity();
    // The volume that FinishSession ejects.
    std::optional<dev_t> BoundVolume() const;
    // Three attempts 500 ms apart; the warning after the last.
    bool Eject(dev_t device, const std::string& label);
    // Flushes a file just written to the volume, and its folder.
    static void SyncToVolume(const std::string& path);
    std::string InFolder(const std::string& folder, const std::string& name) const;

    Kind m_Kind = Kind::Generic;
    int m_ChosenDevice = -1;
    std::string m_MountPoint;
    std::optional<dev_t> m_Volume;  // the device number of the mounted file system
    std::string m_UsbNode;
    bool m_ValidData = false;
    std::string m_WorkingFolder;
    std::string m_MountInfo = MountTable::kSelf;
};
