// The Unix-style time texts: seconds or milliseconds since 1970-01-01 08:00:00 on the local
// clock (the local clock is taken to run in UTC+8).
#pragma once

#include <string>

#include "text/clock.h"

namespace kestrune {

// Seconds since 1970-01-01 08:00:00 local time for the date-time t, fractions dropped.
long long SecondsSinceEpoch(const LocalTime& t);

// The current time since the epoch in decimal: whole seconds, or seconds x 1000 + milliseconds,
// both from one reading of the clock (NowLocal), so the two never come from different seconds.
std::string UnixTimeText(bool secondsOnly = false);

}  // namespace kestrune
