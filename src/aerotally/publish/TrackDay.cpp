/*
 * Judges a track by its fixes' times, walking the flight until one fix matches the task. A fix is
 * compared with the window as it stands, but with the day only after the offset is added. The
 * dates put in messages are shifted the same way.
 */
#include "aerotally/publish/TrackDay.h"

#include "gps/IGCFile.h"
#include "platform/Text.h"
#include "verify/Flight.h"

namespace {

constexpr const char* kDayFormat = "%d/%m/%Y";

}  // namespace

TrackDay::TrackDay(const COleDateTime& taskDate, const COleDateTimeSpan& offset) : m_day(taskDate), m_offset(offset) {}

bool TrackDay::IsOfTheTask(const IGCFile& file) const
{
    const TrackIntake& window = file.Intake();
    const COleDateTime dayEnd = m_day + COleDateTimeSpan(1, 0, 0, 0);
    for (const TrackPoint* fix = file.GetFlight().GetHead(); fix != nullptr; fix = fix->GetNext()) {
        const COleDateTime time = fix->GetTime();
        const COleDateTime local = time + m_offset;
        // The window includes both ends, the day only its start. With an offset of +2 h, a fix at
        // 22:30 on 14/09 is 00:30 local and counts for a task dated 15/09.
        if ((time >= window.m_WindowStart && time <= window.m_FilterEnd) || (local >= m_day && local < dayEnd))
            return true;
    }
    return false;
}

std::optional<std::string> TrackDay::OtherDayDates(const IGCFile& file) const
{
    const Flight& flight = file.GetFlight();
    // The empty test must come first: IsOfTheTask is false for an empty flight too, and FixDates
    // reads head and tail unchecked.
    if (flight.IsEmpty() || IsOfTheTask(file))
        return std::nullopt;
    return FixDates(flight);
}

std::string TrackDay::Rule() const
{
    return text::Format("falls on the task's day (%s) or in its window", m_day.Format(kDayFormat));
}

std::string TrackDay::FixDates(const Flight& flight) const
{
    const std::string first = (flight.GetHead()->GetTime() + m_offset).Format(kDayFormat);
    const std::string last = (flight.GetTail()->GetTime() + m_offset).Format(kDayFormat);
    return first == last ? first : text::Format("%s to %s", first, last);
}
