#include "platform/thread_end.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestrune {
namespace {

std::mutex logMutex;
std::vector<std::string> ended;

// Its destructor reads its own members: storage freed before it runs shows up as a wrong name.
struct Tracked {
  std::string name = "unset";
  ~Tracked() {
    std::lock_guard<std::mutex> lock(logMutex);
    ended.push_back(name);
  }
};

struct Other : Tracked {};

TEST(ThreadEnd, EachThreadsObjectsAreItsOwnAndGoWithIt) {
  ended.clear();
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([i] {
      Tracked& t = ThisThreads<Tracked>();
      EXPECT_EQ(&t, &ThisThreads<Tracked>());
      t.name = "first" + std::to_string(i);
      ThisThreads<Other>().name = "second" + std::to_string(i);
    });
  }
  for (auto& t : threads) t.join();
  ASSERT_EQ(ended.size(), 8u);
  // Per thread, the later object goes first and both still hold what the thread gave them.
  for (int i = 0; i < 4; ++i) {
    const std::string n = std::to_string(i);
    auto second = std::find(ended.begin(), ended.end(), "second" + n);
    auto first = std::find(ended.begin(), ended.end(), "first" + n);
    ASSERT_NE(second, ended.end());
    ASSERT_NE(first, ended.end());
    EXPECT_LT(second, first);
  }
}

}  // namespace
}  // namespace kestrune
