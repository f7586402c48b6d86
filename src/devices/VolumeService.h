#pragma once
// Mounting and ejecting the volumes of USB disks through the system's disk service.
//
// The program asks UDisks2 on the system D-Bus (through sd-bus): it answers with structured
// errors (an error name and a message) rather than localised text, needs no child process, and
// each call is one connection with a time-out, so a worker thread may make it. Tests run a
// stand-in service on a private bus.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

#include "platform/Service.h"

// A refusal: the D-Bus error name ("org.freedesktop.UDisks2.Error.DeviceBusy") and its message
// ("target is busy").
struct VolumeError {
    std::string name;
    std::string message;
};

// A mount point, or why there is none.
struct MountResult {
    std::string mountPoint;
    std::optional<VolumeError> error;
};

class VolumeService {
public:
    virtual ~VolumeService() = default;
    // Mounts the file system of the disk that holds device (a disk or a partition), without
    // asking the user; a file system already mounted gives its mount point.
    virtual MountResult Mount(dev_t device) = 0;
    // Unmounts every mounted file system of the drive that holds device, then powers it off.
    virtual std::optional<VolumeError> Eject(dev_t device) = 0;

    // UDisks2 on the system bus.
    static VolumeService& Fallback();
};

using VolumeServiceHolder = Service<VolumeService>;

class UDisks2Volumes : public VolumeService {
public:
    // address: a D-Bus address ("unix:path=/tmp/bus"); empty for the system bus.
    explicit UDisks2Volumes(std::string address = {}, std::chrono::milliseconds timeout = std::chrono::seconds(25));

    MountResult Mount(dev_t device) override;
    std::optional<VolumeError> Eject(dev_t device) override;

private:
    std::string m_address;
    std::chrono::milliseconds m_timeout;
};
