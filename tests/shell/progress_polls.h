// Waits for the status bar's own poll rather than for a stretch of time: a check that the bars
// stay as they are holds once the poll has read the run's counters again.
#pragma once

#include <QTimer>

#include "shell/progress.h"
#include "wait_until.h"

namespace kestrune {

// True once the progress's poll timer has fired `polls` more times.
inline bool WaitForPolls(StatusProgress& progress, int polls) {
  QTimer* timer = progress.findChild<QTimer*>();
  if (!timer) return false;
  int fired = 0;
  const QMetaObject::Connection counting =
      QObject::connect(timer, &QTimer::timeout, [&fired] { ++fired; });
  const bool done = WaitUntil([&fired, polls] { return fired >= polls; });
  QObject::disconnect(counting);
  return done;
}

}  // namespace kestrune
