// The Unix-style time texts: seconds or milliseconds since 1970-01-01 08:00:00 on the local
// clock (the local clock is taken to run in UTC+8).
#pragma once

#include <string>

#include "text/clock.h"

namespace kestrune {

// One process-wide snapshot of the local clock; only the milliseconds are read.
struct ClockPartsRecord {
  int year = 0, month = 0, dayOfWeek = 0, day = 0;
  int hour = 0, minute = 0, second = 0, milliseconds = 0;
};

// The snapshot (written without a lock: the value only has to vary between calls).
ClockPartsRecord ClockParts();
void RefreshClockParts();

// Seconds since 1970-01-01 08:00:00 local time for the date-time t, fractions dropped.
long long SecondsSinceEpoch(const LocalTime& t);

// The current time since the epoch in decimal: whole seconds, or seconds x 1000 + the snapshot's
// milliseconds.
std::string UnixTimeText(bool secondsOnly = false);

}  // namespace kestrune
