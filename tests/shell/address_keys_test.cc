// Keys in the address box: Enter is "添加到列表", and after every add the next keys go to the
// address box again. A shop or category stays one add until all its pages are read.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "find_child.h"
#include "sandbox/marketplace.h"
#include "sandbox/shops.h"
#include "shell/collect_page.h"
#include "shell/item_list_view.h"
#include "shell/qt_text.h"
#include "wait_until.h"
#include "window_fixture.h"

namespace kestrune {
namespace {

class AddressKeysTest : public WindowTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(market_.Start(0));
    WindowTest::SetUp();
    context_->deploy.itemHost = market_.ItemHost();
    context_->deploy.tmallHost = market_.TmallHost();
  }
  void TearDown() override {
    market_.SetDelayMs(0);
    EXPECT_TRUE(WaitUntil([&] {
      return !Child<CollectPage>(*window_, "collectPage")->AddingToList() &&
             !Child<CollectPage>(*window_, "collectPage")->Crawling();
    }));
    WindowTest::TearDown();
  }
  // Everything the add started has ended: the button is back.
  bool AddEnded() {
    return WaitUntil([&] { return Child<QPushButton>(*window_, "addToList")->isEnabled(); }, 60000);
  }
  std::string ItemAddress(const std::string& id) const {
    return "http://" + market_.ItemHost() + "/item.htm?id=" + id;
  }
  sandbox::Marketplace market_;
};

// The button is pressed with the mouse, which gives it the focus; while it is disabled the
// focus must not pass on to the save-path box, whose selected text a key would replace.
TEST_F(AddressKeysTest, KeysGoToTheAddressBoxAfterEveryAdd) {
  Child<QLineEdit>(*window_, "savePathBox")->setText(QString::fromStdString(dir_.Path("keep.csv")));
  const auto& item = market_.Items().Items()[0];
  const std::string shop = sandbox::ShopHomeAddress(market_, 2);
  const std::string scid =
      sandbox::ShopCategoryOf(market_.Items(), *sandbox::ShopItems(market_.Items(), 2)[0]);
  const struct {
    int nav;
    std::string address;
    bool adds;
    const char* refusal;  // said before anything is fetched; nullptr: the add runs
  } cases[] = {
      {2, ItemAddress(item.numIid), true, nullptr},
      {2, ItemAddress("1"), false, nullptr},  // no such item: the add fails
      {3, shop + "search.htm?search=y&scid=" + scid + "&viewType=grid", true, nullptr},
      // No category in the address: a page of the shop.
      {3, shop + "nothing.htm", false, "这是店铺地址，请使用“店铺采集”"},
      {4, shop, true, nullptr},
      {4, ItemAddress(item.numIid), false,
       "这是宝贝地址，请使用“单个采集”"},  // an item host is no shop
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    ClickNav(c.nav);
    QTest::mouseClick(Child<QLineEdit>(*window_, "addressBox"), Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), Child<QLineEdit>(*window_, "addressBox"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), ToQString(c.address));
    const int rows = Child<ItemListView>(*window_, "itemList")->RowCount();
    market_.SetDelayMs(100);
    QTest::mouseClick(Child<QPushButton>(*window_, "addToList"), Qt::LeftButton);
    EXPECT_EQ(Child<QPushButton>(*window_, "addToList")->isEnabled(), c.refusal != nullptr);
    EXPECT_EQ(QApplication::focusWidget(), Child<QLineEdit>(*window_, "addressBox"));
    market_.SetDelayMs(0);
    const QList<UserDialogs::Message> said = UserDialogs::TakeMessages();
    if (c.refusal) {
      ASSERT_EQ(said.size(), 1);
      EXPECT_EQ(said[0].text, QString::fromUtf8(c.refusal));
    } else {
      EXPECT_TRUE(said.isEmpty());
    }
    ASSERT_TRUE(AddEnded());
    EXPECT_EQ(Child<ItemListView>(*window_, "itemList")->RowCount() > rows, c.adds)
        << Child<QPlainTextEdit>(*window_, "logBox")->toPlainText().toStdString();
    ASSERT_EQ(QApplication::focusWidget(), Child<QLineEdit>(*window_, "addressBox"));
    QTest::keyClicks(QApplication::focusWidget(), "Z");
    EXPECT_EQ(Child<QLineEdit>(*window_, "addressBox")->text(), ToQString(c.address) + "Z");
    EXPECT_EQ(Child<QLineEdit>(*window_, "savePathBox")->text(),
              QString::fromStdString(dir_.Path("keep.csv")));
  }
}

// A double click, or Enter, once the first page is read but while the crawl goes on adds
// nothing: the shop is in the list once.
TEST_F(AddressKeysTest, AShopIsAddedOnceUntilAllItsPagesAreRead) {
  ClickNav(4);
  Child<QLineEdit>(*window_, "addressBox")->setText(ToQString(sandbox::DemoShopAddress(market_)));
  market_.SetDelayMs(300);
  QTest::mouseClick(Child<QPushButton>(*window_, "addToList"), Qt::LeftButton);
  ASSERT_TRUE(WaitUntil(
      [&] { return !Child<CollectPage>(*window_, "collectPage")->AddingToList(); }, 30000));
  ASSERT_TRUE(Child<CollectPage>(*window_, "collectPage")->Crawling());
  EXPECT_FALSE(Child<QPushButton>(*window_, "addToList")->isEnabled());
  QTest::mouseDClick(Child<QPushButton>(*window_, "addToList"), Qt::LeftButton);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_FALSE(Child<CollectPage>(*window_, "collectPage")->AddingToList());
  market_.SetDelayMs(0);
  ASSERT_TRUE(AddEnded());
  EXPECT_FALSE(Child<CollectPage>(*window_, "collectPage")->Crawling());
  EXPECT_EQ(Child<ItemListView>(*window_, "itemList")->RowCount(),
            static_cast<int>(sandbox::ShopItems(market_.Items(), 1).size()));
  EXPECT_EQ(
      Child<QPlainTextEdit>(*window_, "logBox")->toPlainText().count(QString::fromUtf8("共搜索到")),
      1);
}

TEST_F(AddressKeysTest, EnterAddsTheItemAndASecondEnterWhileBusyAddsNothing) {
  ClickNav(2);
  QTest::mouseClick(Child<QLineEdit>(*window_, "addressBox"), Qt::LeftButton);  // the hint goes
  ASSERT_EQ(QApplication::focusWidget(), Child<QLineEdit>(*window_, "addressBox"));
  const auto& items = market_.Items().Items();
  ASSERT_GE(items.size(), 1u);
  QTest::keyClicks(
      QApplication::focusWidget(),
      QString::fromStdString("http://" + market_.ItemHost() + "/item.htm?id=" + items[0].numIid));
  market_.SetDelayMs(300);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_TRUE(Child<CollectPage>(*window_, "collectPage")->AddingToList());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);  // the keypad's Enter, too
  ASSERT_TRUE(
      WaitUntil([&] { return !Child<CollectPage>(*window_, "collectPage")->AddingToList(); }));
  EXPECT_EQ(Child<ItemListView>(*window_, "itemList")->RowCount(), 1);
  EXPECT_EQ(Child<ItemListView>(*window_, "itemList")->Cell(0, ItemColumn::kId), items[0].numIid);

  // Once it is done, Enter reads the page again; the item is listed already, so it stays once.
  market_.SetDelayMs(0);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
  ASSERT_TRUE(
      WaitUntil([&] { return !Child<CollectPage>(*window_, "collectPage")->AddingToList(); }));
  EXPECT_EQ(Child<ItemListView>(*window_, "itemList")->RowCount(), 1);
  EXPECT_TRUE(Child<QPlainTextEdit>(*window_, "logBox")
                  ->toPlainText()
                  .trimmed()
                  .endsWith(QString::fromUtf8("已在列表中的宝贝未重复添加：  1  个")));
}

}  // namespace
}  // namespace kestrune
