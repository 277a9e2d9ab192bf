// The main job through the real window: start-up against the practice marketplace, a whole
// shop added to the list, a data package generated.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "sandbox/marketplace.h"
#include "sandbox/shops.h"
#include "shell/completion_window.h"
#include "shell/item_list_view.h"
#include "shell/navigation_bar.h"
#include "shell/qt_text.h"
#include "shell/startup.h"
#include "shell/user_dialogs.h"
#include "temp_dir.h"
#include "text/files.h"
#include "text/gbk.h"
#include "wait_until.h"

namespace kestrune {
namespace {

TEST(EndToEndTest, ShopToDataPackage) {
  UserDialogs::SetTestMode(true);
  TempDir dir;
  sandbox::Marketplace market;
  ASSERT_TRUE(market.Start(0));

  StartUpOptions options;
  options.runDirectory = dir.Root();
  options.deploy.vendorBaseUrl = market.VendorBaseUrl();
  options.deploy.gatewayUrl = market.GatewayUrl();
  options.deploy.itemHost = market.ItemHost();
  options.deploy.tmallHost = market.TmallHost();
  options.deploy.rotation = market.Options().rotation;
  options.splashWaitMs = 0;
  options.pinToFirstProcessor = false;
  StartUpResult started = StartUp(options);
  ASSERT_NE(started.window, nullptr);
  MainWindow& window = *started.window;

  NavigationBar* bar = window.navigationBar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->ItemRect(4).center());  // "店铺采集"
  ASSERT_EQ(window.State().collectionMode, GBK("店铺"));
  window.addressBox()->setText(ToQString(sandbox::DemoShopAddress(market)));

  // A slow first answer: the button stays disabled while the window keeps serving events.
  market.SetDelayMs(300);
  QTest::mouseClick(window.addButton(), Qt::LeftButton);
  EXPECT_FALSE(window.addButton()->isEnabled());
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(10);
  ASSERT_TRUE(WaitUntil([&] { return !window.AddingToList(); }, 30000));
  market.SetDelayMs(0);
  EXPECT_GT(ticks, 5);
  EXPECT_TRUE(window.addButton()->isEnabled());
  ASSERT_TRUE(WaitUntil([&] { return !window.Crawling(); }, 60000));

  const auto items = sandbox::ShopItems(market.Items(), 1);
  ASSERT_FALSE(items.empty());
  ItemListView& list = *window.itemListView();
  ASSERT_EQ(list.RowCount(), static_cast<int>(items.size()))
      << window.logBox()->toPlainText().toStdString();
  EXPECT_EQ(window.itemCountLabel()->text(), QString::number(items.size()));

  UserDialogs::QueueFileName(QString::fromStdString(dir.Path("shop")));
  window.ChangeSavePath();
  ASSERT_EQ(window.savePathBox()->text(), QString::fromStdString(dir.Path("shop.csv")));

  QTest::mouseClick(window.generateButton(), Qt::LeftButton);
  EXPECT_FALSE(window.generateButton()->isEnabled());
  EXPECT_TRUE(window.stopButton()->isEnabled());
  ASSERT_TRUE(WaitUntil([&] { return window.lastCompletionWindow() != nullptr; }, 120000))
      << window.logBox()->toPlainText().toStdString();
  CompletionWindow& done = *window.lastCompletionWindow();
  const QString n = QString::number(items.size());
  EXPECT_EQ(done.totalLabel->text(), QString::fromUtf8("下载总数： ") + n);
  EXPECT_EQ(done.succeededLabel->text(), QString::fromUtf8("成功下载： ") + n);
  EXPECT_EQ(done.failedLabel->text(), QString::fromUtf8("下载失败： 0"));
  ASSERT_TRUE(WaitUntil([&] { return window.generateButton()->isEnabled(); }));
  EXPECT_FALSE(window.pauseButton()->isEnabled());

  std::string csv;
  ASSERT_TRUE(ReadFileBytes(dir.Path("shop.csv"), csv));
  for (const sandbox::CatalogueItem* item : items)
    EXPECT_NE(csv.find(item->numIid), std::string::npos) << item->numIid;
  EXPECT_TRUE(std::filesystem::is_directory(dir.Path("shop")));
  EXPECT_NE(window.logBox()->toPlainText().indexOf(QString::fromUtf8("文件写成功！")), -1);
  EXPECT_TRUE(UserDialogs::TakeMessages().isEmpty());
  done.close();
  started.window.reset();
  market.Stop();
}

}  // namespace
}  // namespace kestrune
