#include "verify/StartBand.h"

#include <algorithm>

#include "verify/Task.h"
#include "verify/TrackPoint.h"

namespace {

TrackMoment FixMoment(const TrackPoint& fix, AltitudeSource selector)
{
    return {fix.GetTime(), fix.GetAltitude(selector), MetricGrid(fix.GetGridRef())};
}

// The moment on the straight leg from a to b at the time, which lies between theirs.
TrackMoment MomentOnLeg(const TrackPoint& a, const TrackPoint& b, const COleDateTime& time, AltitudeSource selector)
{
    const double span = (b.GetTime() - a.GetTime()).GetTotalSeconds();
    const double fraction = span > 0.0 ? (time - a.GetTime()).GetTotalSeconds() / span : 1.0;
    TrackMoment moment = FixMoment(a, selector);
    Sector::AdvanceAlong(a, b, fraction, moment.time, moment.altitude, selector);
    moment.time = time;
    const MetricGrid from(a.GetGridRef()), to(b.GetGridRef());
    moment.place = MetricGrid(from.x + fraction * (to.x - from.x), from.y + fraction * (to.y - from.y));
    return moment;
}

}  // namespace

std::optional<COleDateTime> StartGates::LatestUpTo(const COleDateTime& time) const
{
    if (time < m_Open)
        return std::nullopt;
    if (m_RaceClock == nullptr)
        return time;
    // The clock counts whole seconds: a gate a hair after the time is the time itself.
    const COleDateTime gate = std::max(m_Open, m_RaceClock->GetStartTime(time));
    return std::min(gate, time);
}

StartBand::StartBand(std::unique_ptr<Sector> narrow, std::unique_ptr<Sector> nominal, std::unique_ptr<Sector> wide)
    : m_Narrow(std::move(narrow)), m_Nominal(std::move(nominal)), m_Wide(std::move(wide))
{
}

StartBand::~StartBand() = default;

StartBand::Side StartBand::SideOf(const TrackPoint& fix, Side likely) const
{
    // The narrow region lies within the wide one: the side the pilot was on is tested first,
    // so that far from the band one test tells where he is.
    const Position& place = fix.GetGridRef();
    if (likely == Side::kBeyond && !m_Wide->ContainsFix(place))
        return Side::kBeyond;
    if (m_Narrow->ContainsFix(place))
        return Side::kNarrow;
    return likely == Side::kBeyond || m_Wide->ContainsFix(place) ? Side::kBand : Side::kBeyond;
}

const StartBand::State::Followed* StartBand::FollowedAt(const State& state, const TrackPoint& fix)
{
    const State::Followed* last = state.last ? &*state.last : nullptr;
    const Position& place = fix.GetGridRef();
    return last != nullptr && last->time == fix.GetTime() && last->place.x == place.x && last->place.y == place.y
               ? last
               : nullptr;
}

StartBand::Side StartBand::SideBefore(const State& state, const TrackPoint& previous) const
{
    const State::Followed* last = FollowedAt(state, previous);
    return last != nullptr ? last->side : SideOf(previous, Side::kNarrow);
}

bool StartBand::LegClearOfBand(const TrackPoint& a, const TrackPoint& b) const
{
    return m_Narrow->LegClearOfEdge(a.GetGridRef(), b.GetGridRef()) &&
           m_Wide->LegClearOfEdge(a.GetGridRef(), b.GetGridRef());
}

COleDateTime StartBand::StayEnd(const TrackPoint& fix, Side at, AltitudeSource selector) const
{
    return at == Side::kNarrow ? m_Narrow->MomentOf(&Sector::CrossingEarlier, fix, selector).time
                               : m_Wide->MomentOf(&Sector::CrossingOut, fix, selector).time;
}

StartBand::Step StartBand::Follow(State& state, const TrackPoint& fix, const StartGates& gates,
                                  AltitudeSource selector) const
{
    const COleDateTime t = fix.GetTime();
    const MetricGrid place(fix.GetGridRef());
    // Several fixes may share a time stamp: each one elsewhere is a leg of its own.
    if (state.last && (t < state.last->time ||
                       (t == state.last->time && place.x == state.last->place.x && place.y == state.last->place.y)))
        return {};
    const TrackPoint* previous = fix.GetUsablePrev();
    // Away from the band, with no stay open, a leg that stays clear of both its edges keeps the
    // pilot where he was and changes nothing else: the tests below are the exact ones.
    if (previous != nullptr && !state.stay) {
        const State::Followed* before = FollowedAt(state, *previous);
        if (before != nullptr && before->side != Side::kBand && LegClearOfBand(*previous, fix)) {
            state.last = State::Followed{.time = t, .place = place, .side = before->side};
            return {};
        }
    }
    const std::optional<Side> from = previous != nullptr ? std::optional(SideBefore(state, *previous)) : std::nullopt;
    const Side at = SideOf(fix, from.value_or(Side::kNarrow));
    state.last = State::Followed{.time = t, .place = place, .side = at};
    Step step;
    if (!from) {
        if (at == Side::kBand)
            state.stay = State::Stay{.entry = FixMoment(fix, selector)};
        return step;
    }
    // Far from the start the leg misses the band: it neither opens a stay nor ends one (no stay
    // outlasts a fix beyond it).
    if (*from == Side::kBeyond && at == Side::kBeyond && !state.stay && !m_Wide->IsReachedBy(&fix))
        return step;

    // Where a stay in the band begins on the leg; the stay from before it carries on.
    if (at != Side::kNarrow && m_Narrow->IsLeftBy(&fix)) {
        step.left = m_Narrow->MomentOf(&Sector::CrossingOut, fix, selector);
        state.stay = State::Stay{.entry = *step.left, .counts = true};
    } else if (*from == Side::kBeyond && (at == Side::kBand || (at == Side::kBeyond && m_Wide->IsReachedBy(&fix)))) {
        state.stay = State::Stay{.entry = m_Wide->MomentOf(&Sector::CrossingEarlier, fix, selector)};
    } else if (*from == Side::kBand && !state.stay) {
        // The first leg followed begins in the band: the stay is taken to begin there.
        state.stay = State::Stay{.entry = FixMoment(*previous, selector)};
    }
    if (!state.stay)
        return step;
    State::Stay& stay = *state.stay;
    if (!stay.counts && (at == Side::kBeyond || m_Nominal->IsLeftBy(&fix)))
        stay.counts = true;

    // The stay lasts on the leg up to the fix, or to where it ended (worked out only when a
    // gate falls in the leg).
    std::optional<COleDateTime> end;
    const auto stayEnd = [&] {
        if (!end)
            end = at == Side::kBand ? t : StayEnd(fix, at, selector);
        return *end;
    };
    const auto lastsUntil = [&](const COleDateTime& time) {
        return time <= t && (time <= previous->GetTime() || time <= stayEnd());
    };
    const COleDateTime since = std::max(previous->GetTime(), stay.entry.time);
    std::optional<COleDateTime> gate = gates.LatestUpTo(t);
    if (gate && *gate >= since && !lastsUntil(*gate))
        gate = gates.LatestUpTo(stayEnd());  // the stay ended before that gate: the one before its end
    if (gate && *gate >= since)
        stay.gate = MomentOnLeg(*previous, fix, *gate, selector);
    if (stay.counts && lastsUntil(gates.Open())) {
        const TrackMoment& start = stay.gate && stay.gate->time > stay.entry.time ? *stay.gate : stay.entry;
        if (!stay.given || start.time > *stay.given) {
            if (!stay.given) {
                stay.first = !state.started;
                state.started = true;
            }
            stay.given = start.time;
            step.start = start;
            step.first = stay.first;
        }
    }
    if (at != Side::kBand)
        state.stay.reset();
    return step;
}
