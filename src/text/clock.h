// The local clock, read through one replaceable function so tests can fix the time.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/local_time.h"

namespace kestrune {

// The current local date-time, with milliseconds.
LocalTime NowLocal();

// Replaces the clock for tests; an empty function restores the real one.
void SetClockForTesting(std::function<LocalTime()> clock);

// Log date-time text: 2013年11月21日10时13分20秒, numbers without leading zeros; ends after
// "分" when the seconds are 0, after "时" when minutes and seconds are 0, and only the date at
// midnight. GBK.
std::string LogDateTimeText(const LocalTime& t);

// One finished log line: date-time text of now + message + CR LF.
std::string LogLine(std::string_view message);

}  // namespace kestrune
