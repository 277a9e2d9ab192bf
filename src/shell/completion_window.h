// "复制完成！": the totals of a finished run, where its package and failed list are, and how many
// pictures failed; opened without blocking at the bottom right of the screen.
#pragma once

#include <QString>
#include <QWidget>
#include <vector>

class QLabel;

namespace kestrune {

class CompletionWindow : public QWidget {
  Q_OBJECT
 public:
  // lines: a finished run's outcome lines (OutcomeLines), the counts first; each line after the
  // four counts is "CAPTION： PATH".
  explicit CompletionWindow(const std::vector<QString>& lines, QWidget* parent = nullptr);

  // The outcome's lines in their order: the counts, the package, the failed list.
  QLabel* totalLabel = nullptr;
  QLabel* succeededLabel = nullptr;
  QLabel* failedLabel = nullptr;
  QLabel* picturesFailedLabel = nullptr;
  QLabel* packageLabel = nullptr;
  QLabel* failedListLabel = nullptr;  // only when some item failed
  std::vector<QLabel*> lineLabels;

  // Left and top that put a window of frameSize 10 pixels from the right edge and 30 from the
  // bottom edge of screen.
  static QPoint CornerPosition(const QRect& screen, const QSize& frameSize);
};

}  // namespace kestrune
