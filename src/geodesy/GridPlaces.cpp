/*
 * Keeps the two places converted last and answers repeats from them. A miss overwrites the entry
 * filled longest ago; a hit leaves that order as it is.
 */
#include "geodesy/GridPlaces.h"

#include "geodesy/TMGridRef.h"

LatLong GridPlaces::ToLatLong(const Position& place)
{
    const LocalGrid* current = &LocalGrid::CurrentRef();
    for (const Entry& e : m_entries)
        if (e.grid.get() == current && SameBits(e.x, place.x) && SameBits(e.y, place.y))
            return e.latLong;
    Entry& e = m_entries[m_oldest];
    m_oldest = (m_oldest + 1) % m_entries.size();
    e.grid = LocalGrid::Current();
    e.x = place.x;
    e.y = place.y;
    e.latLong = LatLong(TMGridRef::FromGrid(place));
    return e.latLong;
}
