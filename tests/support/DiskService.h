#pragma once
// A private D-Bus (a dbus-daemon of the test's own on a socket in a temporary folder) and, on it,
// a stand-in for the UDisks2 disk service (python3-dbusmock with udisks2_standin.py) that
// records the calls it gets. Both stop with the objects.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/TempDir.h"

class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // "unix:path=..."; empty when the daemon did not start.
    const std::string& Address() const { return m_address; }

private:
    TempDir m_folder;
    pid_t m_pid = -1;
    std::string m_address;
};

// One block device of the stand-in's drive; mounts present for a file system.
struct StandInBlock {
    std::string name;
    dev_t device = 0;
    bool filesystem = true;
    std::vector<std::string> mounts;
    std::string mountAt;  // what Mount answers
};

class DiskServiceStandIn {
public:
    // busy: how many Unmount calls are refused with "target is busy".
    DiskServiceStandIn(const PrivateBus& bus, const std::vector<StandInBlock>& blocks, int busy = 0);
    ~DiskServiceStandIn();
    DiskServiceStandIn(const DiskServiceStandIn&) = delete;
    DiskServiceStandIn& operator=(const DiskServiceStandIn&) = delete;

    bool Ready() const { return m_ready; }
    // The calls so far, one a line: "Unmount sdb1 quiet", "PowerOff Stick quiet", "Mount sdb1 quiet".
    std::vector<std::string> Calls() const;

private:
    TempDir m_folder;
    pid_t m_pid = -1;
    bool m_ready = false;
};
