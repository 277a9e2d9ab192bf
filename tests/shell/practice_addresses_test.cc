// With the practice marketplace: the start page lists one address per collection mode, a click
// puts it into that mode's box, and Enter there collects it; the program also prints them.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <set>

#include "child_process.h"
#include "find_child.h"
#include "market_startup.h"
#include "sandbox/shops.h"
#include "shell/collect_page.h"
#include "shell/item_list_view.h"
#include "shell/navigation_bar.h"
#include "shell/user_dialogs.h"
#include "temp_dir.h"
#include "text/files.h"
#include "text/gbk.h"
#include "wait_until.h"

namespace kestrune {
namespace {

std::set<std::string> Ids(const std::vector<const sandbox::CatalogueItem*>& items) {
  std::set<std::string> ids;
  for (const auto* item : items) ids.insert(item->numIid);
  return ids;
}

class PracticeAddressesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UserDialogs::SetTestMode(true);
    ASSERT_TRUE(market_.Start(0));
    practice_ = sandbox::PracticeAddressesOf(market_);
    StartUpOptions options = MarketplaceStartUp(market_, dir_.Root());
    options.practice = {QString::fromStdString(practice_.item),
                        QString::fromStdString(practice_.category),
                        QString::fromStdString(practice_.shop)};
    window_ = StartUp(options).window;
    ASSERT_NE(window_, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  }
  void TearDown() override {
    if (window_) {
      EXPECT_TRUE(WaitUntil([&] {
        return !Child<CollectPage>(*window_, "collectPage")->AddingToList() &&
               !Child<CollectPage>(*window_, "collectPage")->Crawling();
      }));
    }
    window_.reset();
    EXPECT_TRUE(UserDialogs::TakeMessages().isEmpty());
  }
  template <typename T>
  T* Find(const char* name) {
    return window_->findChild<T*>(QString::fromLatin1(name));
  }
  void ClickNav(int index) {
    NavigationBar* bar = Child<NavigationBar>(*window_, "navigationBar");
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->ItemRect(index).center());
  }
  std::set<std::string> RowIds() {
    std::set<std::string> ids;
    for (int r = 0; r < Child<ItemListView>(*window_, "itemList")->RowCount(); ++r)
      ids.insert(Child<ItemListView>(*window_, "itemList")->Cell(r, ItemColumn::kId));
    return ids;
  }

  TempDir dir_;
  sandbox::Marketplace market_;
  sandbox::PracticeAddresses practice_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(PracticeAddressesTest, EachListedAddressGoesIntoItsModeWithOneClickAndCollects) {
  const sandbox::Catalogue& catalogue = market_.Items();
  const auto shop = sandbox::ShopItems(catalogue, 1);
  ASSERT_GT(shop.size(), 10u);
  std::vector<const sandbox::CatalogueItem*> category;
  for (const auto* item : shop)
    if (sandbox::MarketCategoryOf(catalogue, *item) ==
        sandbox::MarketCategoryOf(catalogue, *shop[0]))
      category.push_back(item);

  // The start page, as start-up leaves it, shows them.
  EXPECT_EQ(Child<QTabWidget>(*window_, "pages")->currentIndex(), 0);
  ASSERT_TRUE(Find<QWidget>("practicePanel")->isVisible());

  const struct {
    const char* button;
    const char* shown;  // the read-only box beside it
    std::string address;
    int navItem;
    const std::string& mode;
    const char* caption;
    std::set<std::string> ids;
  } cases[] = {
      {"practiceItem",
       "practiceItemAddress",
       practice_.item,
       2,
       GBK("单品"),
       "宝贝地址：",
       {shop[0]->numIid}},
      {"practiceCategory", "practiceCategoryAddress", practice_.category, 3, GBK("列表"),
       "列表地址：", Ids(category)},
      {"practiceShop", "practiceShopAddress", practice_.shop, 4, GBK("店铺"), "店铺地址：",
       Ids(shop)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    QTest::mouseClick(Child<QPushButton>(*window_, "clearRows"), Qt::LeftButton);
    UserDialogs::TakeMessages();  // the rows of the mode before were asked about, "是"
    ClickNav(1);
    ASSERT_EQ(Child<QTabWidget>(*window_, "pages")->currentIndex(), 0);
    EXPECT_EQ(Find<QLineEdit>(c.shown)->text().toStdString(), c.address);
    // Another mode's text in the box must not survive the switch.
    Child<QLineEdit>(*window_, "addressBox")->setText(QStringLiteral("http://typed/before"));

    QTest::mouseClick(Find<QPushButton>(c.button), Qt::LeftButton);
    EXPECT_EQ(Child<NavigationBar>(*window_, "navigationBar")->SelectedIndex(), c.navItem);
    EXPECT_EQ(Child<QTabWidget>(*window_, "pages")->currentIndex(), 1);
    EXPECT_EQ(window_->State().collectionMode, c.mode);
    EXPECT_EQ(Child<QLabel>(*window_, "addressCaption")->text(), QString::fromUtf8(c.caption));
    EXPECT_EQ(Child<QLineEdit>(*window_, "addressBox")->text().toStdString(), c.address);
    // The focus is in the box, so Enter collects it.
    ASSERT_EQ(QApplication::focusWidget(), Child<QLineEdit>(*window_, "addressBox"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(WaitUntil(
        [&] {
          // The button comes back once the crawl's end has reached the window, so the next
          // case's Enter is not lost on a button still disabled.
          return !Child<CollectPage>(*window_, "collectPage")->AddingToList() &&
                 !Child<CollectPage>(*window_, "collectPage")->Crawling() &&
                 Child<QPushButton>(*window_, "addToList")->isEnabled();
        },
        30000));
    EXPECT_EQ(RowIds(), c.ids);
  }
}

TEST_F(PracticeAddressesTest, OnlyGivenAddressesAreListedAndNoneHidesTheList) {
  // Started against the practice marketplace: the start page does not say how to start it.
  auto* start = Find<QTextBrowser>("startBrowser");
  EXPECT_FALSE(start->toPlainText().contains(QStringLiteral("--sandbox")));
  EXPECT_TRUE(start->toPlainText().contains(QString::fromUtf8("现在连接的是练习市场")));
  window_->ShowPracticeAddresses({QString(), QString(), QStringLiteral("http://shop.localhost/")});
  EXPECT_TRUE(Find<QWidget>("practicePanel")->isVisible());
  EXPECT_FALSE(Find<QWidget>("practiceItem")->isVisible());
  EXPECT_FALSE(Find<QWidget>("practiceCategoryAddress")->isVisible());
  EXPECT_TRUE(Find<QWidget>("practiceShop")->isVisible());
  window_->ShowPracticeAddresses({});
  EXPECT_FALSE(Find<QWidget>("practicePanel")->isVisible());
  EXPECT_TRUE(start->toPlainText().contains(QStringLiteral("kestrune --sandbox")));
  EXPECT_FALSE(start->toPlainText().contains(QString::fromUtf8("现在连接的是练习市场")));
  // Longer lists are collected in batches, and a repeated item counts once.
  EXPECT_TRUE(start->toPlainText().contains(QString::fromUtf8("分批采集")));
  EXPECT_FALSE(start->toPlainText().contains(QString::fromUtf8("每次采集不超过 1000 个宝贝。")));
}

#ifdef KESTRUNE_DESKTOP_PATH
// The port changes on every start, so the addresses are printed where a terminal shows them.
TEST(PracticeAddressesOutput, TheProgramPrintsThemAtStart) {
  TempDir dir;
  const std::string out = dir.Path("stdout.txt");
  const ProcessId pid =
      StartChild({KESTRUNE_DESKTOP_PATH, "--home", dir.Root(), "--sandbox"}, out, "");
  ASSERT_GT(pid, 0);
  auto read = [&](std::string& text) { return ReadFileBytes(out, text); };
  const bool printed = WaitForOutput(read, "  店铺采集  http://shop.localhost:");
  SendStopRequest(pid, StopRequest::kTerminate);
  // A window program on Windows takes no console's stop request: it is ended from outside.
  if (!WaitForChild(pid, 10000).ended) {
    KillChild(pid);
    WaitForChild(pid);
  }
  ASSERT_TRUE(printed);
  std::string text;
  ASSERT_TRUE(read(text));
  for (const char* line : {"kestrune: practice marketplace on http://127.0.0.1:",
                           "  单个采集  http://127.0.0.1:", "  列表采集  http://shop.localhost:"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  EXPECT_NE(text.find("/item.htm?id="), std::string::npos) << text;
  EXPECT_NE(text.find("/category-"), std::string::npos) << text;
}
#endif

}  // namespace
}  // namespace kestrune
