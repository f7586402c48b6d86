#pragma once
// A real flight moved so that it takes off at 45 N 6 E on 3 July 2016 (or as many days later),
// keeping its shape and its times of day: real tracks fly the tasks that TaskRows places there.
#include <cmath>
#include <filesystem>
#include <memory>

#include "gps/IGCFile.h"
#include "support/TaskRows.h"
#include "verify/Flight.h"

inline std::unique_ptr<Flight> MovedFlight(const std::filesystem::path& path, int laterDays = 0)
{
    IGCFile file(path.string());
    if (!file.Load() || file.GetFlight().GetHead() == nullptr)
        return nullptr;
    const Flight& read = file.GetFlight();
    const LatLong from = read.GetHead()->GetPosition();
    const LatLong to = TaskRows::Place(0, 0);
    auto moved = std::make_unique<Flight>();
    for (const TrackPoint* fix = read.GetHead(); fix != nullptr; fix = fix->GetNext()) {
        const double day = fix->GetTime().GetValue();
        const COleDateTime time(COleDateTime(2016, 7, 3, 0, 0, 0).GetValue() + laterDays + (day - std::floor(day)));
        const LatLong place(fix->GetPosition().Lon() - from.Lon() + to.Lon(),
                            fix->GetPosition().Lat() - from.Lat() + to.Lat());
        moved->Append(std::make_unique<TrackPoint>(place, fix->m_BaroAltitude, fix->GetGPSAltitude(), time));
    }
    return moved;
}
