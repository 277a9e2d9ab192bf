// The status-bar progress bars against the practice marketplace: a slowed crawl and run show
// their counts while they go and disappear when they end.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <algorithm>

#include "engine/run_controller.h"
#include "sandbox/marketplace.h"
#include "sandbox/shops.h"
#include "shell/item_list_view.h"
#include "shell/navigation_bar.h"
#include "shell/progress.h"
#include "shell/qt_text.h"
#include "shell/startup.h"
#include "shell/user_dialogs.h"
#include "market_startup.h"
#include "temp_dir.h"
#include "text/gbk.h"
#include "wait_until.h"

namespace kestrune {
namespace {

TEST(ProgressLiveTest, CrawlAndRunBarsFollowTheWork) {
  UserDialogs::SetTestMode(true);
  TempDir dir;
  sandbox::Marketplace market;
  ASSERT_TRUE(market.Start(0));
  StartUpOptions options = MarketplaceStartUp(market, dir.Root());
  StartUpResult started = StartUp(options);
  ASSERT_NE(started.window, nullptr);
  MainWindow& window = *started.window;
  auto* progress = window.findChild<StatusProgress*>(QStringLiteral("statusProgress"));
  ASSERT_NE(progress, nullptr);
  QProgressBar* crawlBar = progress->crawlBar();
  QProgressBar* runBar = progress->runBar();

  NavigationBar* bar = window.navigationBar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->ItemRect(4).center());
  window.addressBox()->setText(ToQString(sandbox::DemoShopAddress(market)));
  market.SetDelayMs(600);
  window.addButton()->click();
  ASSERT_TRUE(WaitUntil([&] { return !crawlBar->isHidden(); }, 30000));
  const int pages = window.State().discovery->totalPages.load();
  EXPECT_EQ(crawlBar->maximum(), pages);
  EXPECT_LE(crawlBar->value(), pages);
  ASSERT_TRUE(WaitUntil([&] { return !window.Crawling(); }, 60000));
  ASSERT_TRUE(WaitUntil([&] { return crawlBar->isHidden(); }));
  EXPECT_EQ(window.State().discovery->pagesRead.load(), pages);

  const int rows = window.itemListView()->RowCount();
  ASSERT_GT(rows, 0);
  market.SetDelayMs(40);
  UserDialogs::QueueFileName(QString::fromStdString(dir.Path("shop.csv")));
  window.ChangeSavePath();
  window.generateButton()->click();
  ASSERT_TRUE(WaitUntil([&] { return !runBar->isHidden(); }, 30000));
  EXPECT_EQ(runBar->maximum(), rows);
  int seen = 0;
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (!runBar->isHidden()) {
          EXPECT_GE(runBar->value(), seen);  // never goes back
          seen = std::max(seen, runBar->value());
        }
        return window.lastCompletionWindow() != nullptr;
      },
      120000));
  ASSERT_TRUE(WaitUntil([&] { return runBar->isHidden(); }));
  EXPECT_EQ(window.State().collectionRun->itemsFinished.load(), rows);
  EXPECT_TRUE(UserDialogs::TakeMessages().isEmpty());

  market.SetDelayMs(0);
  ASSERT_TRUE(WaitForRunEnd(*window.State().collectionRun, std::chrono::milliseconds(30000)));
  window.lastCompletionWindow()->close();
  started.window.reset();
  market.Stop();
}

}  // namespace
}  // namespace kestrune
