#include <ctime>
#include <mutex>
#include <string>
#include <string_view>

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

}  // namespace

LocalTime NowLocal() {
  {
    std::lock_guard<std::mutex> lock(ClockMutex());
    if (ClockOverride()) return ClockOverride()();
  }
  return SystemLocalTime();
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
