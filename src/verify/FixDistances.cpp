/*
 * Answers distance queries from a table: the target picks a series, the fix's ordinal in its track
 * picks an entry, and a geodesic is solved only when that entry does not hold the fix's exact
 * coordinates. Ordinals only locate entries. One that has gone stale after the track was edited
 * therefore costs a new solve but cannot yield a wrong distance.
 */
#include "verify/FixDistances.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "geodesy/TMGridRef.h"
#include "verify/TrackPoint.h"

namespace {

// Fixes walked back from a fix to find the last one asked for, before counting from the head.
constexpr std::size_t kShortWalk = 64;

}  // namespace

// Walks back from the fix until it meets the cursor: a fix 3 places after a cursor of ordinal 10
// gets 13. After 64 steps without meeting it the count runs on to the head, whose ordinal is 0.
std::size_t FixDistances::Ordinal(const TrackPoint& fix)
{
    if (&fix != m_cursor) {
        std::size_t steps = 0;
        const TrackPoint* p = &fix;
        while (p != nullptr && p != m_cursor && (steps < kShortWalk || m_cursor == nullptr)) {
            p = p->GetPrev();
            ++steps;
        }
        if (p == nullptr || p != m_cursor) {
            // Not met close behind: count the whole way back to the head.
            for (; p != nullptr; p = p->GetPrev())
                ++steps;
            m_cursorOrdinal = steps - 1;
        } else {
            m_cursorOrdinal += steps;
        }
        m_cursor = &fix;
    }
    return m_cursorOrdinal;
}

FixDistances::Series& FixDistances::SeriesOf(const LatLong& target, Earth earth, From from, std::size_t ordinal)
{
    const auto matches = [&](const Series& s) {
        return SameBits(s.latitude, target.y) && SameBits(s.longitude, target.x) && s.earth == earth && s.from == from;
    };
    const auto use = [&](std::size_t i) -> Series& {
        // Moves the series to the front and the former front to second place, so two targets asked
        // for by turns are both found without the full scan.
        if (i != m_recent[0])
            m_recent = {i, m_recent[0]};
        return m_series[i];
    };
    for (const std::size_t i : m_recent)
        if (i < m_series.size() && matches(m_series[i]))
            return use(i);
    for (std::size_t i = 0; i < m_series.size(); ++i)
        if (matches(m_series[i]))
            return use(i);
    std::size_t slot = m_series.size();
    if (m_series.size() < m_capacity) {
        m_series.emplace_back();
    } else {
        // At capacity, slots are reused in turn, however recently each was asked for.
        slot = m_oldest;
        m_oldest = (m_oldest + 1) % m_series.size();
    }
    Series& s = use(slot);
    s.latitude = target.y;
    s.longitude = target.x;
    s.earth = earth;
    s.from = from;
    s.target = GeodPlace(target.Lat(), target.Lon(), earth);
    s.first = ordinal;
    // Entries check only the fix's place, not the target, so the replaced target's distances must
    // go before the slot is used again.
    s.blocks.clear();
    return s;
}

void FixDistances::KeepTargets(std::size_t targets)
{
    m_capacity = std::max({m_capacity, targets, kMinTargets});
}

FixDistances::Entry& FixDistances::EntryOf(Series& series, std::size_t index)
{
    const std::size_t block = index / kBlockSize;
    // New places in the list are null; a block is allocated only when one of its entries is first
    // needed. Index 1030 lies in block 1, entry 6.
    if (block >= series.blocks.size())
        series.blocks.resize(block + 1);
    std::unique_ptr<Block>& entries = series.blocks[block];
    if (entries == nullptr) {
        constexpr double empty = std::numeric_limits<double>::quiet_NaN();
        entries = std::make_unique_for_overwrite<Block>();
        entries->fill(Entry{empty, empty, 0.0});
    }
    return (*entries)[index % kBlockSize];
}

double FixDistances::Series::Solve(const LatLong& place) const
{
    // As TMGridRef::GeodesicDistance measures it, with the target's part worked out once.
    const GeodPlace fix(place.Lat(), place.Lon(), earth);
    return from == From::Target ? GeodDistance(target, fix) : GeodDistance(fix, target);
}

double FixDistances::Distance(const TrackPoint& fix, const LatLong& target, From from)
{
    const LatLong& place = fix.GetPosition();
    // A fix without a place would match an empty entry.
    if (!std::isfinite(place.x) || !std::isfinite(place.y))
        return from == From::Target ? TMGridRef::GeodesicDistance(target, place)
                                    : TMGridRef::GeodesicDistance(place, target);
    const std::size_t ordinal = Ordinal(fix);
    Series& s = SeriesOf(target, TMGridRef::GetEarth(), from, ordinal);
    // Fixes ahead of the one that opened the series have no entry: they are solved at each request
    // and not remembered.
    if (ordinal < s.first) {
        ++m_solved;
        return s.Solve(place);
    }
    Entry& e = EntryOf(s, ordinal - s.first);
    if (!SameBits(e.latitude, place.y) || !SameBits(e.longitude, place.x)) {
        ++m_solved;
        e = Entry{place.y, place.x, s.Solve(place)};
    }
    return e.distance;
}

double FixDistances::DistanceToGridPlace(const TrackPoint& fix, const Position& place)
{
    return Distance(fix, m_gridPlaces.ToLatLong(place), From::Fix);
}
