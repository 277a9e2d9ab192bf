// Waits on the calling thread until a condition holds, for the core's tests (no window events to
// serve; the window's tests use WaitUntil). The caller asserts the result.
#pragma once

#include <chrono>
#include <thread>

namespace kestrune {

template <typename Condition>
bool WaitForCondition(Condition condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace kestrune
