#pragma once
// Ground distances between the fixes of one track and the places validation measures them to
// (a control point's centre, a route's touch), remembered per fix: validating the same track
// again against the same task computes no geodesic. An entry keeps the fix's latitude and
// longitude and answers only while they match, so an added, moved or deleted fix is measured
// afresh; the answers are those of TMGridRef::GeodesicDistance, bit for bit.
#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "geodesy/Geodesic.h"
#include "geodesy/GridPlaces.h"
#include "geodesy/LatLong.h"

class TrackPoint;

class FixDistances {
public:
    // The geodesic is solved from the first place given to it; the two ways may differ in
    // the last bit, so each is remembered apart.
    enum class From { Target, Fix };

    // From the target (latitude and longitude) to the fix, or from the fix to it.
    double Distance(const TrackPoint& fix, const LatLong& target, From from);
    // From the fix to a place of the current TM grid.
    double DistanceToGridPlace(const TrackPoint& fix, const Position& place);

    // Remembers at least this many targets at once from now on: as many as a task measures to,
    // so that validating the track again finds each one's distances. Never fewer than 8.
    void KeepTargets(std::size_t targets);
    // Geodesics solved so far: what the remembered distances spared shows as none added.
    std::size_t Solved() const { return m_solved; }

private:
    struct Entry {
        double latitude;  // of the fix; NaN while empty
        double longitude;
        double distance;
    };
    // Entries come in blocks, so that a growing series never moves those it holds.
    static constexpr std::size_t kBlockSize = 1024;
    using Block = std::array<Entry, kBlockSize>;
    // The distances of a run of fixes to one target, from the fix of ordinal `first` on.
    struct Series {
        double latitude = 0.0, longitude = 0.0;
        Earth earth = Earth::Wgs84;
        From from = From::Target;
        // The target prepared for the geodesics.
        GeodPlace target{0.0, 0.0};
        std::size_t first = 0;
        std::vector<std::unique_ptr<Block>> blocks;

        // The geodesic between the target and the place, solved from the end `from` names.
        double Solve(const LatLong& place) const;
    };
    // The least number of targets remembered.
    static constexpr std::size_t kMinTargets = 8;

    // The fix's place in its track, counted from the head.
    std::size_t Ordinal(const TrackPoint& fix);
    Series& SeriesOf(const LatLong& target, Earth earth, From from, std::size_t ordinal);
    // The series' entry of the fix `index` places after its first; empty when new.
    static Entry& EntryOf(Series& series, std::size_t index);

    std::vector<Series> m_series;
    std::size_t m_capacity = kMinTargets;
    std::size_t m_oldest = 0;
    // The two series asked for last, the last first: a walk with the route asks for the goal's
    // and the end of speed section's touch by turns.
    std::array<std::size_t, 2> m_recent{0, 0};
    std::size_t m_solved = 0;
    // The fix asked for last and its ordinal; a walk along the track meets its successor next.
    // Only compared, never followed: the fix may be gone.
    const TrackPoint* m_cursor = nullptr;
    std::size_t m_cursorOrdinal = 0;
    GridPlaces m_gridPlaces;
};
