#include "engine/run_rate.h"

#include <algorithm>
#include <cmath>

namespace kestrune {

void RateMeter::Start(Clock::time_point at) {
  *this = RateMeter();
  start_ = at;
  started_ = true;
  bucketSecond_.fill(-1);
}

long long RateMeter::SecondOf(Clock::time_point at) const {
  return std::chrono::duration_cast<std::chrono::seconds>(at - start_).count();
}

void RateMeter::Count(Clock::time_point at) {
  if (!started_) Start(at);
  const long long second = std::max(0LL, SecondOf(at));
  const auto slot = static_cast<std::size_t>(second % kWindowSeconds);
  if (bucketSecond_[slot] != second) {
    bucketSecond_[slot] = second;
    bucketCount_[slot] = 0;
  }
  ++bucketCount_[slot];
  ++counted_;
}

double RateMeter::PerMinute(Clock::time_point now) const {
  if (!started_ || counted_ == 0) return -1;
  const long long nowSecond = std::max(0LL, SecondOf(now));
  // The buckets of the last kWindowSeconds seconds, the current one among them, measured from
  // the beginning of the oldest (or the start, for a younger run).
  const long long oldest = std::max(0LL, nowSecond - kWindowSeconds + 1);
  int items = 0;
  for (std::size_t i = 0; i < bucketSecond_.size(); ++i)
    if (bucketSecond_[i] >= oldest && bucketSecond_[i] <= nowSecond) items += bucketCount_[i];
  const double span =
      std::chrono::duration<double>(now - start_).count() - static_cast<double>(oldest);
  if (span <= 0) return -1;
  return items * 60.0 / span;
}

long long RateMeter::SecondsLeft(Clock::time_point now, int left) const {
  if (!started_ || now - start_ < std::chrono::seconds(kSettleSeconds)) return -1;
  if (left <= 0) return 0;
  const double perMinute = PerMinute(now);
  if (perMinute <= 0) return -1;
  return std::llround(left * 60.0 / perMinute);
}

}  // namespace kestrune
