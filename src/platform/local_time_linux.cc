/*
 * Takes one reading of the wall clock and splits it into local calendar fields, so the
 * milliseconds belong to the same second as the rest.
 */
#include <sys/time.h>

#include <ctime>

#include "platform/local_time.h"

namespace kestrune {

LocalTime SystemLocalTime() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  std::tm tm{};
  time_t seconds = tv.tv_sec;
  localtime_r(&seconds, &tm);
  LocalTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.dayOfWeek = tm.tm_wday;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  t.milliseconds = static_cast<int>(tv.tv_usec / 1000);
  return t;
}

}  // namespace kestrune
