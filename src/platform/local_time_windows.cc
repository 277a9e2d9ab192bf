/*
 * Copies the system's local time field by field; SYSTEMTIME already holds the full year, months
 * from 1 and Sunday as 0.
 */
#include <windows.h>

#include "platform/local_time.h"

namespace kestrune {

LocalTime SystemLocalTime() {
  SYSTEMTIME st{};
  GetLocalTime(&st);
  LocalTime t;
  t.year = st.wYear;
  t.month = st.wMonth;
  t.dayOfWeek = st.wDayOfWeek;
  t.day = st.wDay;
  t.hour = st.wHour;
  t.minute = st.wMinute;
  t.second = st.wSecond;
  t.milliseconds = st.wMilliseconds;
  return t;
}

}  // namespace kestrune
