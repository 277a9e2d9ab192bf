// The status-bar progress bars against the practice marketplace: a slowed crawl shows its pages
// while it goes and disappears when it ends; a run's count keeps up with the log and ends at N/N.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <algorithm>

#include "engine/run_controller.h"
#include "find_child.h"
#include "market_startup.h"
#include "progress_polls.h"
#include "sandbox/marketplace.h"
#include "sandbox/shops.h"
#include "shell/collect_page.h"
#include "shell/item_list_view.h"
#include "shell/navigation_bar.h"
#include "shell/progress.h"
#include "shell/qt_text.h"
#include "shell/startup.h"
#include "shell/user_dialogs.h"
#include "temp_dir.h"
#include "text/gbk.h"
#include "wait_until.h"

namespace kestrune {
namespace {

TEST(ProgressLiveTest, CrawlAndRunBarsFollowTheWork) {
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

  NavigationBar* bar = Child<NavigationBar>(window, "navigationBar");
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->ItemRect(4).center());
  Child<QLineEdit>(window, "addressBox")->setText(ToQString(sandbox::DemoShopAddress(market)));
  market.SetDelayMs(600);
  Child<QPushButton>(window, "addToList")->click();
  ASSERT_TRUE(WaitUntil([&] { return !crawlBar->isHidden(); }, 30000));
  const int pages = window.State().discovery->totalPages.load();
  EXPECT_EQ(crawlBar->maximum(), pages);
  EXPECT_LE(crawlBar->value(), pages);
  ASSERT_TRUE(
      WaitUntil([&] { return !Child<CollectPage>(window, "collectPage")->Crawling(); }, 60000));
  ASSERT_TRUE(WaitUntil([&] { return crawlBar->isHidden(); }));
  EXPECT_EQ(window.State().discovery->pagesRead.load(), pages);

  const int rows = Child<ItemListView>(window, "itemList")->RowCount();
  ASSERT_GT(rows, 0);
  market.SetDelayMs(40);
  UserDialogs::QueueFileName(QString::fromStdString(dir.Path("shop.csv")));
  Child<CollectPage>(window, "collectPage")->ChangeSavePath();
  // As each line shows, the bar has counted every item the log calls finished: it never trails.
  const QString doneLine = QString::fromUtf8("个宝贝 下载完成！\n");
  int trailing = 0;
  int seen = 0;
  QObject::connect(Child<QPlainTextEdit>(window, "logBox"), &QPlainTextEdit::textChanged, [&] {
    const int logged =
        static_cast<int>(Child<QPlainTextEdit>(window, "logBox")->toPlainText().count(doneLine));
    if (logged == 0) return;
    if (runBar->isHidden() || runBar->value() < logged) ++trailing;
    EXPECT_GE(runBar->value(), seen);  // never goes back
    seen = std::max(seen, runBar->value());
  });
  Child<QPushButton>(window, "generate")->click();
  EXPECT_FALSE(runBar->isHidden());
  EXPECT_EQ(runBar->maximum(), rows);
  ASSERT_TRUE(WaitUntil(
      [&] { return Child<CollectPage>(window, "collectPage")->lastCompletionWindow() != nullptr; },
      120000));
  EXPECT_EQ(trailing, 0);
  // With the completion window open the bar shows N/N, and stays so.
  EXPECT_FALSE(runBar->isHidden());
  EXPECT_EQ(runBar->value(), rows);
  EXPECT_EQ(runBar->text(), QString::fromUtf8("宝贝 %1/%1").arg(rows));
  EXPECT_TRUE(UserDialogs::TakeMessages().isEmpty());

  market.SetDelayMs(0);
  // Served, not blocked: the last worker still sets the buttons through the window's thread.
  CollectionRun& run = window.State().collection->Run();
  ASSERT_TRUE(WaitUntil([&] { return !run.Snapshot().active; }, 30000));
  ASSERT_TRUE(WaitForPolls(*progress, 3));
  EXPECT_FALSE(runBar->isHidden());
  EXPECT_EQ(runBar->value(), rows);
  Child<CollectPage>(window, "collectPage")->lastCompletionWindow()->close();
  started.window.reset();
  market.Stop();
}

}  // namespace
}  // namespace kestrune
