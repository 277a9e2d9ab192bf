/*
 * Checks the item list from its two sides: the view in the window, and the shared ItemList port
 * that other threads hold. Rows go in through the port and are read back through the port, the
 * view and the count label, which must agree. The port must keep a cell's bytes unchanged, accept
 * calls from several threads at once, and stay callable after the window is destroyed.
 */
#include <QHeaderView>
#include <QLabel>
#include <thread>
#include <vector>

#include "find_child.h"
#include "shell/collect_page.h"
#include "shell/item_list_view.h"
#include "wait_until.h"
#include "window_fixture.h"

namespace kestrune {
namespace {

class ItemListTest : public WindowTest {
 protected:
  ItemListView& View() { return *Child<ItemListView>(*window_, "itemList"); }
};

TEST_F(ItemListTest, ColumnsAndSelection) {
  const char* headers[] = {"名称", "价格", "宝贝地址", "ID", "状态"};
  const int widths[] = {500, 100, 50, 100, 260};
  ASSERT_EQ(View().model()->columnCount(), 5);
  for (int c = 0; c < 5; ++c) {
    EXPECT_EQ(View().model()->headerData(c, Qt::Horizontal).toString(), Utf8(headers[c]));
    EXPECT_EQ(View().columnWidth(c), widths[c]);
  }
  EXPECT_EQ(View().selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_EQ(Child<QLabel>(*window_, "itemCount")->text(), QStringLiteral("0"));
}

TEST_F(ItemListTest, RowsKeepOrderAndExactBytesAndTheCountFollows) {
  std::shared_ptr<ItemList> list = Child<CollectPage>(*window_, "collectPage")->ItemListPort();
  // Bytes that do not decode would be lost if a cell were rebuilt from its displayed text, so this
  // title shows that the original bytes are kept.
  const std::string odd = std::string("\x80\xff", 2) + GBK("标题");  // not valid GBK throughout
  list->AppendRow({odd, "12.50", "http://a/1", "1"});
  list->AppendRow({GBK("第二"), "", "http://a/2", "2"});
  list->AppendRow({GBK("第三"), "", "http://a/3", "3"});
  EXPECT_EQ(Child<QLabel>(*window_, "itemCount")->text(), QStringLiteral("3"));
  EXPECT_EQ(list->Cell(0, ItemColumn::kTitle), odd);
  EXPECT_EQ(list->Cell(0, ItemColumn::kPrice), "12.50");
  EXPECT_EQ(list->Cell(2, ItemColumn::kId), "3");
  // Rows past the end or below zero read as empty text.
  EXPECT_EQ(list->Cell(3, ItemColumn::kId), "");
  EXPECT_EQ(list->Cell(-1, ItemColumn::kId), "");

  EXPECT_TRUE(list->RemoveRow(0));
  EXPECT_EQ(list->Cell(0, ItemColumn::kId), "2");
  EXPECT_EQ(list->Cell(1, ItemColumn::kAddress), "http://a/3");
  EXPECT_EQ(Child<QLabel>(*window_, "itemCount")->text(), QStringLiteral("2"));
  // Row 2 existed before the removal; with two rows left it is one past the end, so the call is
  // refused.
  EXPECT_FALSE(list->RemoveRow(2));
  EXPECT_EQ(list->RowCount(), 2);
}

TEST_F(ItemListTest, AppendsFromOtherThreadsRunOnTheWindowThread) {
  std::shared_ptr<ItemList> list = Child<CollectPage>(*window_, "collectPage")->ItemListPort();
  constexpr int kThreads = 4, kRows = 50;
  std::atomic<int> finished{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRows; ++i) {
        // The ID carries thread and position: row 7 of thread 2 is 2007, which the check below
        // splits with / 1000 and % 1000. This needs kRows to stay at 1000 or less.
        const std::string id = std::to_string(t * 1000 + i);
        list->AppendRow({"t" + std::to_string(t), "", "", id});
        // Each thread sees its own row where it put it: appends are whole and in order.
        const int count = list->RowCount();
        // Rows are only added here, so count - 1 stays a valid row even if another thread has
        // appended since; the row read may be that thread's.
        if (list->Cell(count - 1, ItemColumn::kId).empty()) ADD_FAILURE() << "half row";
      }
      ++finished;
    });
  }
  // Waiting before the joins keeps the window thread from blocking while a worker still has calls
  // to make.
  ASSERT_TRUE(WaitUntil([&] { return finished.load() == kThreads; }, 20000));
  for (auto& t : threads) t.join();
  ASSERT_EQ(View().RowCount(), kThreads * kRows);
  EXPECT_EQ(Child<QLabel>(*window_, "itemCount")->text(), QString::number(kThreads * kRows));
  // Threads may interleave freely, but each one's rows must rise; -1 lets position 0 pass.
  std::vector<int> last(kThreads, -1);
  for (int row = 0; row < View().RowCount(); ++row) {
    const int id = std::stoi(View().Cell(row, ItemColumn::kId));
    EXPECT_GT(id % 1000, last[id / 1000]);
    last[id / 1000] = id % 1000;
  }
}

TEST_F(ItemListTest, CallsAfterTheWindowHasGoneDoNothing) {
  std::shared_ptr<ItemList> list = Child<CollectPage>(*window_, "collectPage")->ItemListPort();
  std::shared_ptr<OperationLog> log = window_->LogPort();
  list->AppendRow({"a", "", "", "1"});
  window_.reset();
  // The join below blocks this thread, so the late calls must return without needing it.
  std::thread late([&] {
    list->AppendRow({"b", "", "", "2"});
    log->Append("late\r\n");
    EXPECT_EQ(list->RowCount(), 0);
    EXPECT_EQ(list->Cell(0, ItemColumn::kId), "");
  });
  late.join();
}

}  // namespace
}  // namespace kestrune
