#include "openplatform/time_helpers.h"

#include <atomic>

namespace kestrune {
namespace {

// Relaxed atomics: the snapshot is shared without a lock, as a torn read is harmless here.
std::atomic<int> gParts[8];

// Days from 1970-01-01 to y-m-d in the proleptic Gregorian calendar.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

}  // namespace

ClockPartsRecord ClockParts() {
  ClockPartsRecord r;
  r.year = gParts[0].load(std::memory_order_relaxed);
  r.month = gParts[1].load(std::memory_order_relaxed);
  r.dayOfWeek = gParts[2].load(std::memory_order_relaxed);
  r.day = gParts[3].load(std::memory_order_relaxed);
  r.hour = gParts[4].load(std::memory_order_relaxed);
  r.minute = gParts[5].load(std::memory_order_relaxed);
  r.second = gParts[6].load(std::memory_order_relaxed);
  r.milliseconds = gParts[7].load(std::memory_order_relaxed);
  return r;
}

void RefreshClockParts() {
  LocalTime t = NowLocal();
  const int values[8] = {t.year, t.month,  t.dayOfWeek, t.day,
                         t.hour, t.minute, t.second,    t.milliseconds};
  for (int i = 0; i < 8; ++i) gParts[i].store(values[i], std::memory_order_relaxed);
}

long long SecondsSinceEpoch(const LocalTime& t) {
  long long days =
      DaysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day));
  return days * 86400 + t.hour * 3600LL + t.minute * 60LL + t.second - 8 * 3600LL;
}

std::string UnixTimeText(bool secondsOnly) {
  RefreshClockParts();
  long long s = SecondsSinceEpoch(NowLocal());
  if (s < 0) s = 0;
  if (secondsOnly) return std::to_string(s);
  return std::to_string(s * 1000 + ClockParts().milliseconds);
}

}  // namespace kestrune
