#include <ctime>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/time.h>

#include "text/clock.h"
#include "text/gbk.h"

namespace kestrune {
namespace {

std::mutex& ClockMutex() {
  static std::mutex m;
  return m;
}
std::function<LocalTime()>& ClockOverride() {
  static std::function<LocalTime()> f;
  return f;
}

LocalTime RealNow() {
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

}  // namespace

LocalTime NowLocal() {
  {
    std::lock_guard<std::mutex> lock(ClockMutex());
    if (ClockOverride()) return ClockOverride()();
  }
  return RealNow();
}

void SetClockForTesting(std::function<LocalTime()> clock) {
  std::lock_guard<std::mutex> lock(ClockMutex());
  ClockOverride() = std::move(clock);
}

std::string LogDateTimeText(const LocalTime& t) {
  std::string s = std::to_string(t.year) + GBK("年") + std::to_string(t.month) + GBK("月") +
                  std::to_string(t.day) + GBK("日");
  if (t.hour == 0 && t.minute == 0 && t.second == 0) return s;
  s += std::to_string(t.hour) + GBK("时");
  if (t.minute == 0 && t.second == 0) return s;
  s += std::to_string(t.minute) + GBK("分");
  if (t.second == 0) return s;
  s += std::to_string(t.second) + GBK("秒");
  return s;
}

std::string LogLine(std::string_view message) {
  std::string line = LogDateTimeText(NowLocal());
  line.append(message);
  line.append("\r\n");
  return line;
}

}  // namespace kestrune
