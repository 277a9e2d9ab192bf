// Serves window events until a condition holds (gtest-friendly: the caller asserts the result).
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

namespace kestrune {

template <typename Condition>
bool WaitUntil(Condition condition, int timeoutMs = 10000) {
  QDeadlineTimer deadline(timeoutMs);
  // The wait ends at the first event after which the condition holds. The tick stands for what
  // changes without an event of this thread (a worker's state, a file): it makes the wait look
  // again every few milliseconds.
  QTimer tick;
  tick.start(5);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

}  // namespace kestrune
