#include "shell/completion_window.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <algorithm>

#include "shell/window_flags.h"

namespace kestrune {
namespace {

constexpr int kLineHeight = 24;

// A line below the four fixed ones, as wide as its text; a path too long for the screen is
// shortened in the middle, whole in its tool tip and selectable for copying.
QLabel* FactLine(QWidget* parent, const QString& caption, const QString& path, int top,
                 int widest) {
  auto* label = new QLabel(parent);
  const QFontMetrics metrics(label->font());
  const int room = widest - 8 - metrics.horizontalAdvance(caption);
  label->setText(caption + metrics.elidedText(path, Qt::ElideMiddle, std::max(room, 40)));
  if (!path.isEmpty()) label->setToolTip(path);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setGeometry(8, top, label->sizeHint().width() + 4, kLineHeight);
  return label;
}

}  // namespace

CompletionWindow::CompletionWindow(const CompletionFacts& facts, QWidget* parent)
    : QWidget(parent, kFixedWindowFlags) {
  setObjectName(QStringLiteral("completionWindow"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("复制完成！"));
  QScreen* screen =
      parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
  const int widest = screen ? screen->availableGeometry().width() - 40 : 1000;

  auto* done = new QLabel(QStringLiteral("复制已经完成："), this);
  done->setGeometry(8, 8, 196, 24);
  totalLabel = new QLabel(QStringLiteral("下载总数： %1").arg(facts.total), this);
  totalLabel->setGeometry(40, 32, 500, 24);
  succeededLabel = new QLabel(QStringLiteral("成功下载： %1").arg(facts.succeeded), this);
  succeededLabel->setGeometry(40, 56, 500, 24);
  failedLabel = new QLabel(QStringLiteral("下载失败： %1").arg(facts.failed), this);
  failedLabel->setGeometry(40, 80, 500, 24);
  // Always shown: a run whose pictures failed must not look like a clean one.
  picturesFailedLabel =
      new QLabel(QStringLiteral("图片下载失败： %1").arg(facts.picturesFailed), this);
  picturesFailedLabel->setGeometry(40, 104, 500, kLineHeight);

  int top = 128;
  int right = 212 - 8;
  packageLabel = FactLine(this, QStringLiteral("数据包： "), facts.packagePath, top, widest);
  right = std::max(right, packageLabel->geometry().right());
  top += kLineHeight;
  if (!facts.failedListPath.isEmpty()) {
    failedListLabel = FactLine(this,
                               facts.failedListWritten ? QStringLiteral("失败列表： ")
                                                       : QStringLiteral("失败列表写入失败： "),
                               facts.failedListPath, top, widest);
    right = std::max(right, failedListLabel->geometry().right());
    top += kLineHeight;
  }
  // The form's 212 × 148, grown to hold the lines below its four labels.
  setFixedSize(std::max(212, right + 8), std::max(148, top + 8));

  if (screen) move(CornerPosition(screen->geometry(), size()));
}

QPoint CompletionWindow::CornerPosition(const QRect& screen, const QSize& frameSize) {
  return QPoint(screen.left() + screen.width() - frameSize.width() - 10,
                screen.top() + screen.height() - frameSize.height() - 30);
}

}  // namespace kestrune
