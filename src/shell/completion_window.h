// "复制完成！": the totals of a finished run, opened without blocking at the bottom right of
// the screen.
#pragma once

#include <QWidget>

class QLabel;

namespace kestrune {

class CompletionWindow : public QWidget {
  Q_OBJECT
 public:
  CompletionWindow(int total, int succeeded, int failed, QWidget* parent = nullptr);

  QLabel* totalLabel = nullptr;
  QLabel* succeededLabel = nullptr;
  QLabel* failedLabel = nullptr;

  // Left and top that put a window of frameSize 10 pixels from the right edge and 30 from the
  // bottom edge of screen.
  static QPoint CornerPosition(const QRect& screen, const QSize& frameSize);
};

}  // namespace kestrune
