#include "openplatform/time_helpers.h"

namespace kestrune {
namespace {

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

long long SecondsSinceEpoch(const LocalTime& t) {
  long long days =
      DaysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day));
  return days * 86400 + t.hour * 3600LL + t.minute * 60LL + t.second - 8 * 3600LL;
}

std::string UnixTimeText(bool secondsOnly) {
  const LocalTime now = NowLocal();
  long long s = SecondsSinceEpoch(now);
  if (s < 0) s = 0;
  if (secondsOnly) return std::to_string(s);
  return std::to_string(s * 1000 + now.milliseconds);
}

}  // namespace kestrune
