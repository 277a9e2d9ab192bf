#include "shell/progress.h"

#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>

#include "shell/collect_page.h"
#include "shell/main_window.h"
#include "shell/qt_child.h"

namespace kestrune {
namespace {

QProgressBar* NewBar(QStatusBar* bar, const QString& name, const QString& format) {
  auto* progress = MakeChild<QProgressBar>();
  progress->setObjectName(name);
  progress->setFormat(format);
  progress->setTextVisible(true);
  progress->setFixedSize(154, 14);
  bar->addPermanentWidget(progress);
  progress->hide();
  return progress;
}

void Show(QProgressBar* bar, bool active, int done, int total) {
  if (!active || total <= 0) {
    bar->hide();
    return;
  }
  if (bar->maximum() != total) bar->setRange(0, total);
  bar->setValue(std::clamp(done, 0, total));
  bar->show();
}

}  // namespace

StatusProgress::StatusProgress(MainWindow* window, QStatusBar* bar, const CollectPage* page)
    : QObject(window),
      window_(window),
      page_(page),
      runBar_(NewBar(bar, QStringLiteral("runProgress"), QStringLiteral("宝贝 %v/%m"))),
      crawlBar_(NewBar(bar, QStringLiteral("crawlProgress"), QStringLiteral("页 %v/%m"))),
      readNote_(MakeChild<QLabel>(QStringLiteral("正在读取网页..."))),
      runReadout_(MakeChild<QLabel>()),
      timer_(MakeChild<QTimer>(this)) {
  setObjectName(QStringLiteral("statusProgress"));
  runReadout_->setObjectName(QStringLiteral("runReadout"));
  bar->addWidget(runReadout_, 1);
  runReadout_->hide();
  readNote_->setObjectName(QStringLiteral("readNote"));
  bar->addPermanentWidget(readNote_);
  readNote_->hide();
  timer_->setInterval(kPollIntervalMs);
  connect(timer_, &QTimer::timeout, this, &StatusProgress::Refresh);
  timer_->start();
}

void StatusProgress::Refresh() {
  AppState& state = window_->State();
  if (const std::shared_ptr<CollectionSession> collection = state.collection) {
    RunSnapshot now = collection->Snapshot();
    const bool shown = (now.active || now.ended) && !now.stopped;
    Show(runBar_, shown, now.finished, now.total);
    if (!now.active || now.ended) {  // nothing goes on any more
      now.perMinute = -1;
      now.secondsLeft = -1;
    }
    const auto [batch, batches] = page_->BatchPosition();
    if (shown) runReadout_->setText(QString::fromStdString(ProgressText(now, batch, batches)));
    runReadout_->setVisible(shown);
  } else {
    runBar_->hide();
    runReadout_->hide();
  }
  const std::shared_ptr<DiscoveryState> discovery = state.discovery;
  Show(crawlBar_, discovery && page_->Crawling(), discovery ? discovery->pagesRead.load() : 0,
       discovery ? discovery->totalPages.load() : 0);
  readNote_->setVisible(page_->AddingToList());
}

}  // namespace kestrune
