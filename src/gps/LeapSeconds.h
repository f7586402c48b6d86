#pragma once
// GPS time runs ahead of UTC by the leap seconds inserted since 1980.
#include "platform/OleDateTime.h"

// The seconds GPS time is ahead of UTC at a date (0 before the first leap second).
int GpsLeapSeconds(const COleDateTime& date);
// The span to add to a GPS time to make it UTC: minus the leap seconds at that date.
COleDateTimeSpan GpsToUtcSpan(const COleDateTime& date);
