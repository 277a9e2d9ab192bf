// Progress bars in the status bar: items finished of the run's item total while a collection
// runs, pages read of the result pages while a crawl goes on. Each disappears when its work
// ends. A timer on the window's thread reads the run's and the crawl's counters, so neither the
// workers nor the crawler threads have to call the window for it.
#pragma once

#include <QObject>

class QProgressBar;
class QTimer;

namespace kestrune {

class MainWindow;

class StatusProgress : public QObject {
  Q_OBJECT
 public:
  static constexpr int kPollIntervalMs = 200;

  explicit StatusProgress(MainWindow* window);

  QProgressBar* runBar() const { return runBar_; }
  QProgressBar* crawlBar() const { return crawlBar_; }
  // Reads the counters now (the timer calls this).
  void Refresh();

 private:
  MainWindow* window_;
  QProgressBar* runBar_;
  QProgressBar* crawlBar_;
  QTimer* timer_;
};

}  // namespace kestrune
