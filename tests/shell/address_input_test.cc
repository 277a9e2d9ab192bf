// What the address box takes before anything is fetched: text that cannot be right for the
// chosen mode is said in a message box naming the mode that fits, with no request made; several
// lines pasted or dropped at once become single items, listed ids left out, with one summary.
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>

#include "engine/list_file.h"
#include "find_child.h"
#include "modal_answer.h"
#include "platform/files.h"
#include "sandbox/marketplace.h"
#include "sandbox/shops.h"
#include "shell/collect_page.h"
#include "shell/item_list_view.h"
#include "shell/qt_text.h"
#include "wait_until.h"
#include "window_fixture.h"

namespace kestrune {
namespace {

class AddressInputTest : public WindowTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(market_.Start(0));
    WindowTest::SetUp();
    context_->deploy.itemHost = market_.ItemHost();
    context_->deploy.tmallHost = market_.TmallHost();
  }
  void TearDown() override {
    EXPECT_TRUE(WaitUntil([&] {
      return !Child<CollectPage>(*window_, "collectPage")->AddingToList() &&
             !Child<CollectPage>(*window_, "collectPage")->Crawling();
    }));
    WindowTest::TearDown();
  }
  QLineEdit* Box() { return Child<QLineEdit>(*window_, "addressBox"); }
  ItemListView* List() { return Child<ItemListView>(*window_, "itemList"); }
  QString Log() { return Child<QPlainTextEdit>(*window_, "logBox")->toPlainText().trimmed(); }
  // Clicks into the box and types text over what it holds.
  void TypeAddress(const std::string& text) {
    QTest::mouseClick(Box(), Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), Box());
    QTest::keyClick(Box(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(Box(), ToQString(text));
  }
  std::string ItemAddress(const std::string& id) const {
    return "http://" + market_.ItemHost() + "/item.htm?id=" + id;
  }
  std::vector<std::string> Ids() {
    std::vector<std::string> ids;
    for (int r = 0; r < List()->RowCount(); ++r) ids.push_back(List()->Cell(r, ItemColumn::kId));
    return ids;
  }
  // Answers the message box that comes up with Enter, keeping its text.
  ModalAnswers::Answer Read(QString& text) {
    return [&text](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr);
      text = box->text();
      QTest::keyClick(modal, Qt::Key_Return);
    };
  }
  sandbox::Marketplace market_;
};

TEST_F(AddressInputTest, WrongInputIsSaidInAMessageBoxNamingTheModeThatFitsAndNothingIsFetched) {
  const auto& items = market_.Items().Items();
  const std::string shop = sandbox::ShopHomeAddress(market_, 1);
  const std::string category =
      shop + "category-" +
      sandbox::MarketCategoryOf(market_.Items(), *sandbox::ShopItems(market_.Items(), 1)[0]) +
      ".htm";
  const struct {
    int nav;
    std::string text;
    const char* message;
  } cases[] = {
      {2, "hello there", "这不是网页地址：请粘贴以 http:// 或 https:// 开头的宝贝地址，或宝贝ID"},
      {2, "https://www.example.com/item.htm?id=1", "这不是淘宝或天猫的地址：www.example.com"},
      {2, shop, "这是店铺地址，请使用“店铺采集”"},
      {2, category, "这是分类地址，请使用“列表采集”"},
      {3, ItemAddress(items[0].numIid), "这是宝贝地址，请使用“单个采集”"},
      {3, shop, "这是店铺地址，请使用“店铺采集”"},
      {4, ItemAddress(items[0].numIid), "这是宝贝地址，请使用“单个采集”"},
      {4, items[0].numIid, "这是宝贝ID，请使用“单个采集”"},
      {4, "shop1.localhost", "这不是网页地址：请粘贴以 http:// 或 https:// 开头的完整地址"},
  };
  RealDialogs real;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ClickNav(c.nav);
    TypeAddress(c.text);
    market_.ClearRequests();
    QString said;
    ModalAnswers answers({Read(said)});
    QTest::keyClick(Box(), Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([&] { return answers.Answered() == 1; }));
    EXPECT_EQ(said, QString::fromUtf8(c.message));
    EXPECT_TRUE(Log().endsWith(QString::fromUtf8(c.message)));
    EXPECT_EQ(market_.RequestCount(), 0u);
    EXPECT_FALSE(Child<CollectPage>(*window_, "collectPage")->AddingToList());
    EXPECT_EQ(List()->RowCount(), 0);
    // The text stays for mending, and the keys go on into it once the window is back (the
    // offscreen platform has no window manager to give it back).
    EXPECT_EQ(Box()->text(), ToQString(c.text));
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    EXPECT_EQ(QApplication::focusWidget(), Box());
  }
}

TEST_F(AddressInputTest, ABareIdInSingleModeIsCollectedAsItsItemPage) {
  const auto& item = market_.Items().Items()[3];
  ClickNav(2);
  TypeAddress(" " + item.numIid + " ");
  QTest::keyClick(Box(), Qt::Key_Return);
  ASSERT_TRUE(WaitUntil([&] { return Child<QPushButton>(*window_, "addToList")->isEnabled(); }));
  ASSERT_EQ(List()->RowCount(), 1) << Log().toStdString();
  EXPECT_EQ(List()->Cell(0, ItemColumn::kId), item.numIid);
  EXPECT_EQ(List()->Cell(0, ItemColumn::kAddress), ItemAddress(item.numIid));
}

TEST_F(AddressInputTest, PastedLinesAreAddedAsSingleItemsWithOneSummary) {
  const auto& items = market_.Items().Items();
  ClickNav(2);
  // One item is listed already.
  TypeAddress(ItemAddress(items[0].numIid));
  QTest::keyClick(Box(), Qt::Key_Return);
  ASSERT_TRUE(WaitUntil([&] { return Child<QPushButton>(*window_, "addToList")->isEnabled(); }));
  ASSERT_EQ(List()->RowCount(), 1);

  QApplication::clipboard()->setText(
      ToQString(ItemAddress(items[1].numIid) + "\r\n" + items[2].numIid + "\n\n" +
                ItemAddress(items[0].numIid) + "\n" + "  " + items[1].numIid + "  \n" +
                "not an address\n" + sandbox::ShopHomeAddress(market_, 1) + "\n"));
  TypeAddress("");
  QTest::keyClick(Box(), Qt::Key_Backspace);
  market_.ClearRequests();
  QString said;
  {
    RealDialogs real;
    ModalAnswers answers({Read(said)});
    QTest::keyClick(Box(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([&] { return answers.Answered() == 1; }));
  }
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  EXPECT_EQ(Ids(), (std::vector<std::string>{items[0].numIid, items[1].numIid, items[2].numIid}));
  EXPECT_EQ(List()->Cell(2, ItemColumn::kAddress), ItemAddress(items[2].numIid));
  EXPECT_EQ(market_.RequestCount(), 0u);
  EXPECT_TRUE(said.startsWith(QString::fromUtf8("添加了 2 个，已在列表中 2 个，无法识别 2 个")))
      << said.toStdString();
  EXPECT_TRUE(said.contains(QStringLiteral("not an address"))) << said.toStdString();
  EXPECT_TRUE(said.contains(ToQString(sandbox::ShopHomeAddress(market_, 1))));
  EXPECT_TRUE(Log().contains(QString::fromUtf8("添加了 2 个，已在列表中 2 个，无法识别 2 个")));
  EXPECT_TRUE(Log().contains(QString::fromUtf8("无法识别：not an address")));
  // Nothing of the paste went into the box: left empty, it shows the mode's hint again.
  EXPECT_EQ(Box()->text(), QString::fromUtf8("请输入宝贝地址"));

  // A drop of lines is taken the same way.
  QMimeData data;
  data.setText(ToQString(items[4].numIid + "\n" + items[2].numIid + "\n"));
  const QPoint at = Box()->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(Box(), &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(Box(), &drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_EQ(Ids().back(), items[4].numIid);
  EXPECT_EQ(List()->RowCount(), 4);
  EXPECT_TRUE(Log().endsWith(QString::fromUtf8("添加了 1 个，已在列表中 1 个，无法识别 0 个")));
  const QList<UserDialogs::Message> dropped = UserDialogs::TakeMessages();
  ASSERT_EQ(dropped.size(), 1);
  EXPECT_EQ(dropped[0].text, QString::fromUtf8("添加了 1 个，已在列表中 1 个，无法识别 0 个"));

  // One line pasted goes into the box, without its line end.
  QApplication::clipboard()->setText(QStringLiteral("\n 12345\r\n"));
  QTest::mouseClick(Box(), Qt::LeftButton);  // the hint goes
  QTest::keyClick(Box(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Box()->text(), QStringLiteral("12345"));
}

// "粘贴" in the address box's right-click menu takes several lines as Ctrl+V does: each an item,
// with the summary in a message box, nothing into the box and nothing fetched. Either paste is one
// step of the list's undo: Ctrl+Z in the box right after it takes out exactly the rows it added,
// and a single line pasted from the menu still goes into the box.
TEST_F(AddressInputTest, PasteFromTheBoxsMenuTakesManyLinesAndCtrlZTakesThemBack) {
  const auto& items = market_.Items().Items();
  ClickNav(2);
  TypeAddress(ItemAddress(items[0].numIid));
  QTest::keyClick(Box(), Qt::Key_Return);
  ASSERT_TRUE(WaitUntil([&] { return Child<QPushButton>(*window_, "addToList")->isEnabled(); }));
  ASSERT_EQ(List()->RowCount(), 1);
  TypeAddress("");
  QTest::keyClick(Box(), Qt::Key_Backspace);
  ASSERT_EQ(Box()->text(), QString());

  // Right-click into the box, and "粘贴" (found by its shortcut, the same in every language).
  auto pasteFromMenu = [&] {
    const QPoint at(20, Box()->height() / 2);
    QTest::mouseClick(Box(), Qt::RightButton, {}, at);
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, Box()->mapToGlobal(at));
    QApplication::sendEvent(Box(), &request);  // what the right-click sends
    QMenu* menu = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
      menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      return menu != nullptr;
    }));
    const QString pasteKey = QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
    QAction* paste = nullptr;
    for (QAction* action : menu->actions())
      if (action->text().section(QLatin1Char('\t'), 1) == pasteKey) paste = action;
    ASSERT_NE(paste, nullptr);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(paste).center());
  };
  auto backToWindow = [&] {
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    ASSERT_EQ(QApplication::focusWidget(), Box());
  };
  QApplication::clipboard()->setText(ToQString(ItemAddress(items[1].numIid) + "\n" +
                                               items[2].numIid + "\n" + items[0].numIid +
                                               "\nnot an address\n"));
  market_.ClearRequests();
  QString said;
  {
    RealDialogs real;
    ModalAnswers answers({Read(said)});
    pasteFromMenu();
    ASSERT_TRUE(WaitUntil([&] { return answers.Answered() == 1; }));
  }
  backToWindow();
  EXPECT_TRUE(said.startsWith(QString::fromUtf8("添加了 2 个，已在列表中 1 个，无法识别 1 个")))
      << said.toStdString();
  EXPECT_EQ(Ids(), (std::vector<std::string>{items[0].numIid, items[1].numIid, items[2].numIid}));
  // Nothing of the paste went into the box: left empty, it shows the mode's hint again.
  EXPECT_EQ(Box()->text(), QString::fromUtf8("请输入宝贝地址"));
  EXPECT_EQ(market_.RequestCount(), 0u);

  // Ctrl+Z takes the two out, and only them.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Ids(), std::vector<std::string>{items[0].numIid});

  // Ctrl+V of lines is one step too, taken back by Ctrl+Z; a second Ctrl+Z is the box's again.
  QApplication::clipboard()->setText(ToQString(items[3].numIid + "\n" + items[4].numIid + "\n"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(UserDialogs::TakeMessages().size(), 1);
  EXPECT_EQ(Ids(), (std::vector<std::string>{items[0].numIid, items[3].numIid, items[4].numIid}));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Ids(), std::vector<std::string>{items[0].numIid});
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Ids(), std::vector<std::string>{items[0].numIid});

  // One line from the menu goes into the box, as the box's own paste puts it.
  Box()->clear();
  QApplication::clipboard()->setText(ToQString(items[5].numIid));
  pasteFromMenu();
  ASSERT_TRUE(WaitUntil([&] { return QApplication::activePopupWidget() == nullptr; }));
  EXPECT_EQ(Box()->text(), ToQString(items[5].numIid));
  EXPECT_EQ(List()->RowCount(), 1);
}

TEST_F(AddressInputTest, ImportReadsAFileOfPlainAddressesAndAListFileDroppedOnTheListIsImported) {
  const auto& items = market_.Items().Items();
  const std::string plain = dir_.Path("addresses.txt");
  ASSERT_TRUE(WriteFileBytes(plain, ItemAddress(items[0].numIid) + "\r\n" + items[1].numIid +
                                        "\r\n" + items[0].numIid + "\r\nnonsense\r\n"));
  ClickNav(2);
  market_.ClearRequests();
  UserDialogs::QueueFileName(QString::fromStdString(NativePath(plain)));
  QTest::mouseClick(Child<QPushButton>(*window_, "importList"), Qt::LeftButton);
  EXPECT_EQ(Ids(), (std::vector<std::string>{items[0].numIid, items[1].numIid}));
  EXPECT_EQ(market_.RequestCount(), 0u);
  QList<UserDialogs::Message> said = UserDialogs::TakeMessages();
  ASSERT_EQ(said.size(), 1);
  EXPECT_TRUE(
      said[0].text.startsWith(QString::fromUtf8("添加了 2 个，已在列表中 1 个，无法识别 1 个")))
      << said[0].text.toStdString();

  // A list file dropped onto the list replaces it, as "导入列表" does.
  const std::string listFile = dir_.Path("list.txt");
  const std::vector<ItemRow> rows = {{"T3", "3.00", ItemAddress(items[3].numIid), items[3].numIid},
                                     {"T4", "4.00", ItemAddress(items[4].numIid), items[4].numIid}};
  ASSERT_TRUE(WriteListFile(listFile, rows));
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(NativePath(listFile)))});
  QWidget* viewport = List()->viewport();
  const QPoint at = viewport->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(viewport, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(viewport, &drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_EQ(Ids(), (std::vector<std::string>{items[3].numIid, items[4].numIid}));
  said = UserDialogs::TakeMessages();
  ASSERT_EQ(said.size(), 1);
  EXPECT_EQ(said[0].text, QString::fromUtf8("已经成功导入宝贝列表！"));
}

}  // namespace
}  // namespace kestrune
