#pragma once
// The installed clock's local time, for the creation stamps records write.
#include "platform/OleDateTime.h"

// Local wall-clock time of the installed clock, in whole seconds.
COleDateTime LocalClockNow();
