#pragma once
// The band a start's tolerance lays on both sides of its edge. The tolerance is a margin given
// to the pilot, never taken from him: he is still on the side he starts from while within the
// wide region (the edge moved out by the tolerance, for an exit start radius + tolerance) and
// has left it once beyond the narrow one (moved in by it, radius - tolerance); in the band
// between them he counts as both.
//
// A stay in the band (or a leg through it) is a start when the pilot came into it from the
// narrow region, crossed the nominal edge the way out in it, or left it beyond the wide region:
// a way in through the band is none. Its start is the latest gate he met in it, else where he
// came into it. In a race the gates are the start clock's, so a pilot in the band at a gate who
// then leaves is started at that gate, never early; in elapsed time every moment from the
// opening is one, so he starts where he leaves the band. A stay that ends before the opening is
// early, as a crossing is without a tolerance. Without one the three regions are one and this
// is the plain crossing of the edge.
#include <memory>
#include <optional>

#include "verify/Sector.h"

class Task;
class TrackPoint;

// The gates a start can be given: in a race its opening and each later gate of the start
// clock; otherwise every moment from the opening, the pilot's start being his own.
class StartGates {
public:
    StartGates(const COleDateTime& open, const Task* raceClock) : m_Open(open), m_RaceClock(raceClock) {}

    const COleDateTime& Open() const { return m_Open; }
    // The latest gate at or before the time; none before the opening.
    std::optional<COleDateTime> LatestUpTo(const COleDateTime& time) const;

private:
    COleDateTime m_Open;
    const Task* m_RaceClock;
};

class StartBand {
public:
    // The start's zone built with the tolerance taken off (narrow), without it and with it
    // added (wide); each zone's region is the side the pilot starts from.
    StartBand(std::unique_ptr<Sector> narrow, std::unique_ptr<Sector> nominal, std::unique_ptr<Sector> wide);
    ~StartBand();
    StartBand(const StartBand&) = delete;
    StartBand& operator=(const StartBand&) = delete;

    // Where the pilot is: in the narrow region, in the band, or beyond the wide region.
    enum class Side { kNarrow, kBand, kBeyond };

    // What the band keeps of one flight: its last fix followed and the stay in the band.
    struct State {
        // A fix followed: its side is that of the next leg's beginning.
        struct Followed {
            COleDateTime time;
            MetricGrid place;
            Side side = Side::kNarrow;
        };
        struct Stay {
            TrackMoment entry;                    // where the pilot came into the band
            bool counts = false;                  // the stay is a start
            bool first = false;                   // ... the first stay that is
            std::optional<TrackMoment> gate{};    // the latest gate he met in it
            std::optional<COleDateTime> given{};  // the start it last gave
        };
        std::optional<Followed> last;
        std::optional<Stay> stay;
        bool started = false;  // a stay has given a start
    };

    // What a leg gave: where the pilot left the narrow region (recorded, though it may not
    // count), and the start, when the leg made one or brought a later gate into a stay that is.
    // A later start of the first stay that gave one is still the first start, moved on; the
    // start of a later stay is a restart.
    struct Step {
        // Made for every fix: an empty step, `{}` included, only marks its moments unset, where
        // a defaulted constructor would have `{}` clear all of its bytes first.
        Step() {}  // NOLINT(modernize-use-equals-default)

        std::optional<TrackMoment> left;
        std::optional<TrackMoment> start;
        bool first = false;
    };

    // Follows the leg from the previous usable fix to the fix; a fix before the last one
    // followed, or that fix again, gives nothing (the next point's search begins at the fix that
    // achieved the start).
    Step Follow(State& state, const TrackPoint& fix, const StartGates& gates, AltitudeSource selector) const;

private:
    // Where the fix lies; likely: the side it probably lies on (that of the fix before it).
    Side SideOf(const TrackPoint& fix, Side likely) const;
    // The last fix followed, when it is this one.
    static const State::Followed* FollowedAt(const State& state, const TrackPoint& fix);
    // The side of the fix the leg begins at: the last one followed's, when it is that fix.
    Side SideBefore(const State& state, const TrackPoint& previous) const;
    // The leg neither crosses nor touches the edge of the narrow or the wide region.
    bool LegClearOfBand(const TrackPoint& a, const TrackPoint& b) const;
    // Where the stay that the leg ends finished: back in the narrow region or beyond the wide one.
    COleDateTime StayEnd(const TrackPoint& fix, Side at, AltitudeSource selector) const;

    std::unique_ptr<Sector> m_Narrow;
    std::unique_ptr<Sector> m_Nominal;
    std::unique_ptr<Sector> m_Wide;
};
