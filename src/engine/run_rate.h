// How fast a run goes and when it will be done: the items finished in the last half minute,
// counted in one-second buckets of a monotonic clock, so jitter between items does not make the
// figure jump and a change of the wall clock cannot make it negative. Times are passed in, so
// the figures can be checked without waiting.
#pragma once

#include <array>
#include <chrono>

namespace kestrune {

class RateMeter {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kWindowSeconds = 30;
  // Before this long after the start no time remaining is given: a few items say little.
  static constexpr int kSettleSeconds = 5;

  void Start(Clock::time_point at);
  // One item of this run has finished at `at` (items taken from a journal are not counted).
  void Count(Clock::time_point at);
  // Items a minute over the recent window; negative while nothing is known (no item yet).
  double PerMinute(Clock::time_point now) const;
  // Seconds until `left` more items are finished at the recent rate; -1 while it is not to be
  // shown: in the first kSettleSeconds, before an item has finished, or with no recent item.
  long long SecondsLeft(Clock::time_point now, int left) const;

 private:
  long long SecondOf(Clock::time_point at) const;
  Clock::time_point start_{};
  bool started_ = false;
  int counted_ = 0;
  std::array<long long, kWindowSeconds> bucketSecond_{};  // which second a bucket holds
  std::array<int, kWindowSeconds> bucketCount_{};
};

}  // namespace kestrune
