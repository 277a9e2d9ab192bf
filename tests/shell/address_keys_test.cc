// Keys in the address box: Enter is "添加到列表".
#include <QLineEdit>
#include <QPushButton>

#include "sandbox/marketplace.h"
#include "shell/item_list_view.h"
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
    EXPECT_TRUE(WaitUntil([&] { return !window_->AddingToList(); }));
    WindowTest::TearDown();
  }
  sandbox::Marketplace market_;
};

TEST_F(AddressKeysTest, EnterAddsTheItemAndASecondEnterWhileBusyAddsNothing) {
  ClickNav(2);
  QTest::mouseClick(window_->addressBox(), Qt::LeftButton);  // the hint goes
  ASSERT_EQ(QApplication::focusWidget(), window_->addressBox());
  const auto& items = market_.Items().Items();
  ASSERT_GE(items.size(), 1u);
  QTest::keyClicks(
      QApplication::focusWidget(),
      QString::fromStdString("http://" + market_.ItemHost() + "/item.htm?id=" + items[0].numIid));
  market_.SetDelayMs(300);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_TRUE(window_->AddingToList());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);  // the keypad's Enter, too
  ASSERT_TRUE(WaitUntil([&] { return !window_->AddingToList(); }));
  EXPECT_EQ(window_->itemListView()->RowCount(), 1);
  EXPECT_EQ(window_->itemListView()->Cell(0, ItemColumn::kId), items[0].numIid);

  market_.SetDelayMs(0);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
  ASSERT_TRUE(WaitUntil([&] { return !window_->AddingToList(); }));
  EXPECT_EQ(window_->itemListView()->RowCount(), 2);
}

}  // namespace
}  // namespace kestrune
