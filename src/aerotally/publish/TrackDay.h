#pragma once
// Whether a track file is of a task's day. A file is when any of its fixes falls on the task's
// day (its local date) or inside the window that the validation keeps (the intake's, which the
// track's owner set on the file); a file of another day would verify as no flight at all.
// Import Track refuses such a file and the bulk import passes it over, both naming its dates
// and the task's.
#include <optional>
#include <string>

#include "platform/OleDateTime.h"

class Flight;
class IGCFile;

class TrackDay {
public:
    // taskDate: the task's date; offset: its event's local-time offset.
    TrackDay(const COleDateTime& taskDate, const COleDateTimeSpan& offset);

    bool IsOfTheTask(const IGCFile& file) const;
    // The local dates of the file's fixes (FixDates) when it has fixes and none is of the task;
    // none otherwise. The file is read whole: a reader that cuts it to the window still keeps a
    // fix marked by an event, whatever its day.
    std::optional<std::string> OtherDayDates(const IGCFile& file) const;
    // "falls on the task's day (15/09/2019) or in its window"
    std::string Rule() const;
    // The local dates of the flight's first and last fixes: "14/09/2019", "14/09/2019 to
    // 15/09/2019"; the flight has fixes.
    std::string FixDates(const Flight& flight) const;

private:
    COleDateTime m_day;
    COleDateTimeSpan m_offset;
};
