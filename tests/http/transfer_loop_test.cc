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

TEST(TransferLoop, WorksWaitForEachOtherAndForOtherThreads) {
  // Off a loop nothing is started and there is nothing to wait on.
  EXPECT_FALSE(StartOnTransferLoop([] {}));
  WaitOnTransferLoop([] { return false; });

  int step = 0;  // only the loop's thread uses it
  std::atomic<bool> fromOutside{false};
  std::thread outside;
  Ends ends;
  const auto ended = [&ends](std::size_t n) {
    const std::lock_guard<std::mutex> lock(ends.mutex);
    return ends.order.size() >= n;
  };
  std::vector<std::function<void()>> works;
  works.emplace_back([&] {
    // A work started by this one: it waits for this one's step, and ends after every work the
    // loop began with, which the loop's end waits for all the same.
    ASSERT_TRUE(StartOnTransferLoop([&] {
      WaitOnTransferLoop([&] { return step == 1; });
      step = 2;
      ends.Note(2);
      WaitOnTransferLoop([&] { return ended(3); });
      ends.Note(3);
    }));
    step = 1;
    WaitOnTransferLoop([&] { return step == 2; });
    // Another thread gives what the wait waits for, once the second work has ended.
    outside = std::thread([&] {
      ASSERT_TRUE(WaitForCondition([&] { return ended(2); }, 30s));
      fromOutside = true;
    });
    WaitOnTransferLoop([&] { return fromOutside.load(); });
    ends.Note(0);
  });
  works.emplace_back([&] {
    WaitOnTransferLoop([&] { return step == 2; });
    ends.Note(1);
  });
  ASSERT_TRUE(RunOnTransferLoop(std::move(works)));
  outside.join();
  EXPECT_EQ(ends.order, (std::vector<int>{2, 1, 0, 3}));
}

}  // namespace
}  // namespace kestrune
