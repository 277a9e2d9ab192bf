// The system's local clock.
#pragma once

namespace kestrune {

struct LocalTime {
  int year = 1970, month = 1, dayOfWeek = 4, day = 1;
  int hour = 0, minute = 0, second = 0, milliseconds = 0;
};

// The current local date-time, with milliseconds, as the system's time zone gives it.
LocalTime SystemLocalTime();

}  // namespace kestrune
