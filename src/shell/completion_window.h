// "复制完成！": the totals of a finished run, where its package and failed list are, and how many
// pictures failed; opened without blocking at the bottom right of the screen.
#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace kestrune {

// What the window says. Paths in the system's own form; failedListPath "" when no item failed.
struct CompletionFacts {
  int total = 0;
  int succeeded = 0;
  int failed = 0;
  int picturesFailed = 0;
  QString packagePath;
  QString failedListPath;
  bool failedListWritten = true;
};

class CompletionWindow : public QWidget {
  Q_OBJECT
 public:
  explicit CompletionWindow(const CompletionFacts& facts, QWidget* parent = nullptr);

  QLabel* totalLabel = nullptr;
  QLabel* succeededLabel = nullptr;
  QLabel* failedLabel = nullptr;
  QLabel* picturesFailedLabel = nullptr;
  QLabel* packageLabel = nullptr;
  QLabel* failedListLabel = nullptr;  // only when some item failed

  // Left and top that put a window of frameSize 10 pixels from the right edge and 30 from the
  // bottom edge of screen.
  static QPoint CornerPosition(const QRect& screen, const QSize& frameSize);
};

}  // namespace kestrune
