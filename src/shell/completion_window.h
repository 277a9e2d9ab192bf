// "复制完成！": the totals of a finished run, where its package and failed list are, and how many
// pictures failed; opened without blocking at the bottom right of the screen. "打开文件夹" shows
// the package's folder in the file manager; "关 闭" is the default button, and Esc closes too.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <vector>

class QLabel;
class QPushButton;

namespace kestrune {

class CompletionWindow : public QDialog {
  Q_OBJECT
 public:
  // lines: a finished run's outcome lines (OutcomeLines), the counts first; each line after the
  // four counts is "CAPTION： PATH". packageFolder: the native path of the package's folder
  // ("" offers no "打开文件夹").
  explicit CompletionWindow(const std::vector<QString>& lines,
                            const QString& packageFolder = QString(), QWidget* parent = nullptr);

  // The outcome's lines in their order: the counts, the package, the failed list.
  QLabel* totalLabel = nullptr;
  QLabel* succeededLabel = nullptr;
  QLabel* failedLabel = nullptr;
  QLabel* picturesFailedLabel = nullptr;
  QLabel* packageLabel = nullptr;
  QLabel* failedListLabel = nullptr;  // only when some item failed
  std::vector<QLabel*> lineLabels;
  QPushButton* openFolderButton = nullptr;
  QPushButton* closeButton = nullptr;

  // Adds "数据包预览" left of the other buttons (growing the window when they would not fit) and
  // gives it; the caller says what it opens. Before the window is shown.
  QPushButton* AddPreviewButton();
  QPushButton* previewButton = nullptr;
  // "重试失败的宝贝" left of the other buttons (the window widened to hold it), closing the
  // window and then calling retry when pressed.
  QPushButton* OfferRetry(std::function<void()> retry);
  QPushButton* retryButton = nullptr;

 private:
  // Room for a button of width left of those already in the row, the window widened when there
  // is none (the buttons keep their places at the right); the new button's left edge.
  int MakeRoomLeftOfButtons(int width);

 public:
  // Left and top that put a window of frameSize 10 pixels from the right edge and 30 from the
  // bottom edge of screen (the area windows may use), but never left of or above it.
  static QPoint CornerPosition(const QRect& screen, const QSize& frameSize);
};

}  // namespace kestrune
