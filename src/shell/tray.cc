#include "shell/tray.h"

#include <QCursor>
#include <QMenu>
#include <QWidget>

#include "shell/pictures.h"

namespace kestrune {
namespace {
int availableForTesting = -1;
}

TrayIcon::TrayIcon(QWidget* window, QMenu* systemMenu)
    : QObject(window), window_(window), systemMenu_(systemMenu) {
  setObjectName(QStringLiteral("trayIcon"));
  icon_.setIcon(window->windowIcon().isNull() ? AppIcon() : window->windowIcon());
  icon_.setToolTip(window->windowTitle().left(127));
  connect(&icon_, &QSystemTrayIcon::activated, this, &TrayIcon::Activate);
  if (QSystemTrayIcon::isSystemTrayAvailable()) icon_.show();
}

bool TrayIcon::Shown() const {
  if (availableForTesting >= 0) return availableForTesting == 1;
  return QSystemTrayIcon::isSystemTrayAvailable() && icon_.isVisible();
}

void TrayIcon::Activate(QSystemTrayIcon::ActivationReason reason) {
  // D-Bus notification areas deliver only Trigger, never DoubleClick: a single click restores.
  if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
    window_->showNormal();
    window_->raise();
    window_->activateWindow();
  } else if (reason == QSystemTrayIcon::Context) {
    systemMenu_->popup(QCursor::pos());
  }
}

void TrayIcon::SetAvailableForTesting(int available) { availableForTesting = available; }

}  // namespace kestrune
