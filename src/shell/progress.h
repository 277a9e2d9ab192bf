// Progress in the status bar: items finished of the run's item total while a collection runs
// (left at N/N when it has ended, gone after a stop), pages read of the result pages while a
// crawl goes on, and a note while "添加到列表" reads its page. The window refreshes it with every
// item the run reports, every log line and every change of the run buttons, so it never trails
// the log; a timer on the window's thread covers what no log line announces.
#pragma once

#include <QObject>

class QLabel;
class QProgressBar;
class QStatusBar;
class QTimer;

namespace kestrune {

class CollectPage;
class MainWindow;

class StatusProgress : public QObject {
  Q_OBJECT
 public:
  static constexpr int kPollIntervalMs = 200;

  // bar: the window's status bar, where the bars and the note go; page: whose add and crawl
  // they follow.
  StatusProgress(MainWindow* window, QStatusBar* bar, const CollectPage* page);

  QProgressBar* runBar() const { return runBar_; }
  QProgressBar* crawlBar() const { return crawlBar_; }
  QLabel* readNote() const { return readNote_; }
  // While a collection runs (and after it ended, until the next): done of total, succeeded and
  // failed, items a minute, time left, pictures, and the batch under way.
  QLabel* runReadout() const { return runReadout_; }
  // Reads the counters now.
  void Refresh();

 private:
  MainWindow* window_;
  const CollectPage* page_;
  QProgressBar* runBar_;
  QProgressBar* crawlBar_;
  QLabel* readNote_;
  QLabel* runReadout_;
  QTimer* timer_;
};

}  // namespace kestrune
