#include "shell/housekeeping.h"

#include <QTimer>

#include "shell/main_window.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kestrune {

void TrimMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void StartHousekeeping(MainWindow& window) {
  const QString name = QStringLiteral("memoryTrimTimer");
  if (window.findChild<QTimer*>(name, Qt::FindDirectChildrenOnly)) return;
  auto* timer = new QTimer(&window);
  timer->setObjectName(name);
  timer->setInterval(kMemoryTrimIntervalMs);
  QObject::connect(timer, &QTimer::timeout, &window, &TrimMemory);
  timer->start();
}

}  // namespace kestrune
