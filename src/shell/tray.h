// The notification-area icon: the tip is the window caption, a click or double-click brings the
// hidden main window back, a right-click pops up "系统菜单".
#pragma once

#include <QObject>
#include <QSystemTrayIcon>

class QMenu;
class QWidget;

namespace kestrune {

class TrayIcon : public QObject {
  Q_OBJECT
 public:
  TrayIcon(QWidget* window, QMenu* systemMenu);

  // False where the desktop has no notification area: the window must then stay reachable.
  bool Shown() const;
  QString Tip() const { return icon_.toolTip(); }
  // What a click on the icon does.
  void Activate(QSystemTrayIcon::ActivationReason reason);

  // Tests: pretend the desktop has (or lacks) a notification area.
  static void SetAvailableForTesting(int available);  // 1 yes, 0 no, -1 ask the desktop

 private:
  QWidget* window_;
  QMenu* systemMenu_;
  QSystemTrayIcon icon_;
};

}  // namespace kestrune
