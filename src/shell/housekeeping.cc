#include "shell/housekeeping.h"

#include <QTimer>

#include "shell/main_window.h"
#include "shell/qt_child.h"

namespace kestrune {

void StartHousekeeping(MainWindow& window) {
  const QString name = QStringLiteral("memoryTrimTimer");
  if (window.findChild<QTimer*>(name, Qt::FindDirectChildrenOnly)) return;
  auto* timer = MakeChild<QTimer>(&window);
  timer->setObjectName(name);
  timer->setInterval(kMemoryTrimIntervalMs);
  QObject::connect(timer, &QTimer::timeout, &window, &TrimMemory);
  timer->start();
}

}  // namespace kestrune
