#pragma once
// An instrument driver in a session with a device that answers with the input: the driver's
// port is a memory channel standing in for a serial port. The first byte picks the driver among
// the target's types, whether the session downloads a flight (identify, list, pick a track,
// download) or the waypoints, and the track picked; the rest is what the device sends, arriving
// in pieces. The task's window is that of the seeds, 14 July 2024 from 10:00 to 14:00 UTC. Any
// bytes give a flight or waypoints, or fail with a clear error.
#include <span>

#include "FuzzSupport.h"
#include "file/FileException.h"
#include "gps/GPS.h"
#include "gps/InstrumentFactory.h"

namespace fuzz {

inline void RunInstrumentSession(std::span<const InstrumentType> types, const std::uint8_t* data, std::size_t size)
{
    InstallServices();
    if (size == 0)
        return;
    const std::uint8_t choice = data[0];
    const std::unique_ptr<GPS> driver = GPS::Create(types[(choice & 0x1F) % types.size()], (choice & 0x20) != 0);
    auto device = std::make_shared<MemoryDevice>();
    Feed(*device, Bytes(data + 1, size - 1), size % 16);
    driver->SetFlightLimits(0, 0, 0, COleDateTime(2024, 7, 14, 10, 0, 0), COleDateTime(2024, 7, 14, 14, 0, 0),
                            COleDateTime(2024, 7, 14, 15, 0, 0));
    driver->GetStream().Attach(std::make_unique<MemoryPortChannel>(device), "/dev/fuzz");
    try {
        if ((choice & 0x80) != 0) {
            driver->DownloadWaypoints(9600, nullptr);
            return;
        }
        driver->Identify({});
        driver->ReadTrackList();
        const int tracks = driver->GetTrackCount();
        if (driver->GetSelectedTrack() < 0 && tracks > 0)
            driver->SelectTrack((choice >> 6 & 1) * (tracks - 1));
        driver->PrepareDownload(57600, nullptr);
        driver->DownloadTrack(57600, nullptr);
    } catch (const FileException&) {
    }
}

}  // namespace fuzz
