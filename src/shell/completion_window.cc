#include "shell/completion_window.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include "shell/window_flags.h"

namespace kestrune {

CompletionWindow::CompletionWindow(int total, int succeeded, int failed, QWidget* parent)
    : QWidget(parent, kFixedWindowFlags) {
  setObjectName(QStringLiteral("completionWindow"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("复制完成！"));
  setFixedSize(212, 148);
  auto* done = new QLabel(QStringLiteral("复制已经完成："), this);
  done->setGeometry(8, 8, 196, 24);
  totalLabel = new QLabel(QStringLiteral("下载总数： %1").arg(total), this);
  totalLabel->setGeometry(40, 32, 500, 24);
  succeededLabel = new QLabel(QStringLiteral("成功下载： %1").arg(succeeded), this);
  succeededLabel->setGeometry(40, 56, 500, 24);
  failedLabel = new QLabel(QStringLiteral("下载失败： %1").arg(failed), this);
  failedLabel->setGeometry(40, 80, 500, 24);

  QScreen* screen =
      parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
  if (screen) move(CornerPosition(screen->geometry(), size()));
}

QPoint CompletionWindow::CornerPosition(const QRect& screen, const QSize& frameSize) {
  return QPoint(screen.left() + screen.width() - frameSize.width() - 10,
                screen.top() + screen.height() - frameSize.height() - 30);
}

}  // namespace kestrune
