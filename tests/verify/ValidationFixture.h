#pragma once
// Tasks and hand-made flights on the task grid of TaskRows (metres from 45 N 6 E), times in
// seconds after 11:00 UTC on 3 July 2016 (the task window opens then).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../support/TaskRows.h"
#include "geodesy/LocalGrid.h"
#include "verify/Flight.h"
#include "verify/Task.h"

class ValidationFixture : public ::testing::Test {
protected:
    GridScope m_grid{LocalGrid::ForTask(LatLong::FromDegrees(6.0, 45.0), false)};

    // Turnpoint rows of an event two hours ahead of UTC: the times validation writes are local.
    static TaskRows LocalRows() { return TaskRows().LocalOffset(COleDateTimeSpan(0, 2, 0, 0)); }

    struct Way {
        double east, north, seconds;
        int altitude = 1500;
    };

    // Whole seconds land exactly on the clock (open and close times compare exactly).
    static COleDateTime At(double seconds)
    {
        const long long s = std::llround(seconds) + 11 * 3600 + 2 * 86400;
        return COleDateTime(2016, 7, 1 + static_cast<int>(s / 86400), static_cast<int>(s / 3600 % 24),
                            static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
    }
    // Fixes every step seconds on straight legs between the ways, the altitude changing evenly.
    static Flight Fly(const std::vector<Way>& ways, double step = 10.0)
    {
        Flight flight;
        flight.m_AltSelector = AltitudeSource::kGps;
        const Way* previous = nullptr;
        for (const Way& w : ways) {
            if (previous == nullptr) {
                Append(flight, w);
            } else {
                const double span = w.seconds - previous->seconds;
                for (double t = step; t <= span + 1e-9; t += step) {
                    const double f = t / span;
                    Append(flight, Way{previous->east + f * (w.east - previous->east),
                                       previous->north + f * (w.north - previous->north), previous->seconds + t,
                                       static_cast<int>(
                                           std::lround(previous->altitude + f * (w.altitude - previous->altitude)))});
                }
            }
            previous = &w;
        }
        return flight;
    }
    static void Append(Flight& flight, const Way& w)
    {
        flight.Append(
            std::make_unique<TrackPoint>(TaskRows::Place(w.east, w.north), w.altitude, w.altitude, At(w.seconds)));
    }
    static TrackPoint* FixAt(const Flight& flight, double seconds)
    {
        for (TrackPoint* f = flight.GetHead(); f != nullptr; f = f->GetNext())
            if (f->GetTime() == At(seconds))
                return f;
        return nullptr;
    }

    // Launch, exit start (5 km), two turnpoints, ES and goal: 64 km through the centres.
    static TaskRows SixPoints()
    {
        return LocalRows()
            .Launch("LAU", 0, 0)
            .Start("SSS", 0, 0, 5000)
            .Turn("TP1", 20000, 0, 1000)
            .Turn("TP2", 20000, 20000, 1000)
            .ES("ESS", 0, 20000, 2000)
            .Goal("GOA", 0, 16000, 400);
    }
    // Take-off at 11:30, waiting at launch until 12:05, then 10 m/s round the six-point task;
    // landing after `end` seconds of the last leg toward goal (4000 for goal).
    static Flight SixPointFlight(double end = 4300)
    {
        return Fly({{0, 0, 1800},
                    {0, 200, 3900},
                    {20000, 0, 5900},
                    {20000, 20000, 7900},
                    {0, 20000, 9900},
                    {0, 20000 - end, 9900 + end / 10.0}});
    }
};
