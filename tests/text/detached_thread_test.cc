#include "platform/detached_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrune {
namespace {

struct Tally {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<int> runs;
  int released = 0;  // move-only captures destroyed
};

// Its destructor says that the work's own copy went, on the work's thread.
struct Release {
  Tally* tally;
  std::thread::id owner;
  ~Release() {
    std::lock_guard<std::mutex> lock(tally->mutex);
    if (std::this_thread::get_id() == owner) ++tally->released;
    tally->changed.notify_all();
  }
};

// Threads that end at once, started in quick rounds: the pattern in which a thread's work was
// once dropped (a thread detached after it had already ended).
TEST(DetachedThread, EveryWorkRunsOnceOnItsOwnThreadAndItsCapturesGoThere) {
  constexpr int kRounds = 200;
  constexpr int kThreads = 5;
  constexpr int kWorks = kRounds * kThreads;
  Tally tally;
  tally.runs.assign(kWorks, 0);
  const std::thread::id caller = std::this_thread::get_id();
  for (int i = 0; i < kWorks; ++i) {
    auto release = std::make_unique<Release>();
    release->tally = &tally;
    StartDetachedThread([&tally, i, caller, release = std::move(release)]() mutable {
      release->owner = std::this_thread::get_id();
      std::lock_guard<std::mutex> lock(tally.mutex);
      if (release->owner != caller) ++tally.runs[static_cast<std::size_t>(i)];
      tally.changed.notify_all();
    });
    if (i % kThreads == kThreads - 1) {
      // The round's threads end before the next round starts more.
      std::unique_lock<std::mutex> lock(tally.mutex);
      ASSERT_TRUE(tally.changed.wait_for(lock, std::chrono::seconds(60),
                                         [&] { return tally.released == i + 1; }))
          << "round " << i / kThreads << ": " << tally.released << " of " << i + 1 << " ended";
    }
  }
  for (int i = 0; i < kWorks; ++i)
    EXPECT_EQ(tally.runs[static_cast<std::size_t>(i)], 1) << "work " << i;
}

}  // namespace
}  // namespace kestrune
