#include "http/transfer_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "condition_wait.h"
#include "http/plain_download.h"
#include "raw_server.h"

namespace kestrune {
namespace {

using namespace std::chrono_literals;

const std::string kPicture = "GIF89a-picture";

std::string Answer() {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kPicture.size()) + "\r\n\r\n" +
         kPicture;
}

// The order in which the works of a loop ended.
struct Ends {
  std::mutex mutex;
  std::vector<int> order;
  void Note(int work) {
    const std::lock_guard<std::mutex> lock(mutex);
    order.push_back(work);
  }
};

TEST(TransferLoop, TheOtherWorksGoOnWhileOneWaitsOnTheNetwork) {
  RawServer silent;
  silent.SetSilent(true);
  RawServer answering(Answer());
  std::atomic<bool> othersDone{false};
  std::atomic<int> answered{0};
  std::string waited = "not run";
  Ends ends;
  std::vector<std::function<void()>> works;
  // Work 0 waits on a server that never answers until the others have made all their requests,
  // one after another, and then leaves its own: a loop that held the thread for it would
  // reach its time-out first.
  works.emplace_back([&] {
    EXPECT_TRUE(OnTransferLoop());
    waited = PlainDownload(silent.Base() + "/never.jpg", 20, [&] { return othersDone.load(); });
    ends.Note(0);
  });
  for (int w = 1; w <= 3; ++w)
    works.emplace_back([&, w] {
      for (int i = 0; i < 4; ++i)
        if (PlainDownload(answering.Base() + "/p" + std::to_string(w) + ".gif") == kPicture)
          ++answered;
      ends.Note(w);
      if (answered == 12) othersDone = true;
    });
  ASSERT_TRUE(RunOnTransferLoop(std::move(works)));
  EXPECT_EQ(answered, 12);
  EXPECT_EQ(waited, "");  // left, so nothing
  ASSERT_EQ(ends.order.size(), 4u);
  EXPECT_EQ(ends.order.back(), 0);
  EXPECT_FALSE(OnTransferLoop());
}

TEST(TransferLoop, AWaitIsAskedAgainWhenAnotherThreadWakesTheLoop) {
  // Off a loop there is nothing to wait on and no loop to wake.
  EXPECT_FALSE(TransferLoopWaker());
  WaitOnTransferLoop([] { return false; });

  std::atomic<bool> given{false};
  std::atomic<bool> waiting{false};
  std::function<void()> wake;
  std::mutex wakeMutex;
  std::thread giver;
  Ends ends;
  std::vector<std::function<void()>> works;
  works.emplace_back([&] {
    {
      const std::lock_guard<std::mutex> lock(wakeMutex);
      wake = TransferLoopWaker();
    }
    ASSERT_TRUE(wake);
    // Another thread gives what the wait waits for once the wait has begun, and wakes the loop.
    giver = std::thread([&] {
      ASSERT_TRUE(WaitForCondition([&] { return waiting.load(); }, 30s));
      given = true;
      const std::lock_guard<std::mutex> lock(wakeMutex);
      wake();
    });
    WaitOnTransferLoop([&] {
      waiting = true;
      return given.load();
    });
    EXPECT_TRUE(given);
    ends.Note(0);
  });
  // The other work runs to its end while the first one waits.
  works.emplace_back([&] {
    WaitOnTransferLoop([&] { return waiting.load(); });
    ends.Note(1);
  });
  ASSERT_TRUE(RunOnTransferLoop(std::move(works)));
  giver.join();
  EXPECT_EQ(ends.order, (std::vector<int>{1, 0}));
  wake();  // after the loop's end: nothing to wake, and no harm
}

}  // namespace
}  // namespace kestrune
