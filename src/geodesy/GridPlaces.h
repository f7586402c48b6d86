#pragma once
// Latitude and longitude of the few grid places a caller converts again and again (a route's
// touch points, met once per fix), each projected back once while the same grid is current.
// The answers are those of LatLong(TMGridRef::FromGrid(place)), bit for bit.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "geodesy/LatLong.h"
#include "geodesy/LocalGrid.h"
#include "geodesy/Position.h"

// The same number bit for bit: unlike ==, tells -0 from 0, as a remembered answer must.
inline bool SameBits(double a, double b)
{
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

class GridPlaces {
public:
    // The latitude and longitude of a place of the calling thread's current TM grid.
    LatLong ToLatLong(const Position& place);

private:
    struct Entry {
        // Held, so that the grid an entry was made in cannot be freed and another take its address.
        std::shared_ptr<const LocalGrid> grid;
        double x = 0.0;
        double y = 0.0;
        LatLong latLong{0.0, 0.0};
    };
    // A route's goal and speed-section touches.
    std::array<Entry, 2> m_entries;
    std::size_t m_oldest = 0;
};
