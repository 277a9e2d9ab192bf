// Serves window events until a condition holds (gtest-friendly: the caller asserts the result).
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace kestrune {

template <typename Condition>
bool WaitUntil(Condition condition, int timeoutMs = 10000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}

}  // namespace kestrune
