// The main job through the real window: start-up against the practice marketplace, a whole
// shop added to the list, a data package generated.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

#include "csv_reader.h"
#include "engine/run_controller.h"
#include "find_child.h"
#include "market_startup.h"
#include "modal_answer.h"
#include "sandbox/marketplace.h"
#include "sandbox/shops.h"
#include "shell/collect_page.h"
#include "shell/completion_window.h"
#include "shell/gui_gate.h"
#include "shell/item_list_view.h"
#include "shell/navigation_bar.h"
#include "shell/qt_text.h"
#include "shell/startup.h"
#include "shell/user_dialogs.h"
#include "temp_dir.h"
#include "text/clock.h"
#include "text/files.h"
#include "text/gbk.h"
#include "wait_until.h"

namespace kestrune {
namespace {

// A path as a person types it into the save-path box: in the system's own form.
QString BoxPath(const std::string& path) {
  // QDir::toNativeSeparators turns forward slashes into backslashes on Windows and leaves the text
  // alone elsewhere, so a comparison with what the box shows holds on either system.
  return QDir::toNativeSeparators(QString::fromStdString(path));
}

// Walks one window through the job in the order a user would: mode, address, crawl, save path,
// run, files on disk. Each stage builds on the state the one before it left, so the steps it
// cannot go on without are ASSERTs.
TEST(EndToEndTest, ShopToDataPackage) {
  TempDir dir;
  sandbox::Marketplace market;
  ASSERT_TRUE(market.Start(0));

  StartUpOptions options = MarketplaceStartUp(market, dir.Root());
  StartUpResult started = StartUp(options);
  ASSERT_NE(started.window, nullptr);
  // The window is owned by started; this reference, and the widgets looked up through it, hold
  // until started.window is reset at the end.
  MainWindow& window = *started.window;

  NavigationBar* bar = Child<NavigationBar>(window, "navigationBar");
  // A real click at the centre of the entry's rectangle, so the bar's own hit test picks the mode.
  // In these tests entry 2 is the single-item mode, 3 the list mode and 4 the shop mode.
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->ItemRect(4).center());  // "店铺采集"
  ASSERT_EQ(window.State().collectionMode, GBK("店铺"));
  Child<QLineEdit>(window, "addressBox")->setText(ToQString(sandbox::DemoShopAddress(market)));

  // A slow first answer: the button stays disabled while the window keeps serving events.
  market.SetDelayMs(300);
  QTest::mouseClick(Child<QPushButton>(window, "addToList"), Qt::LeftButton);
  EXPECT_FALSE(Child<QPushButton>(window, "addToList")->isEnabled());
  // The 10 ms timer can fire only while the window thread handles events. A 300 ms answer leaves
  // room for about 30 ticks, so more than 5 shows the wait did not block, with slack for a slow
  // machine.
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(10);
  // AddingToList() ends with the first page, while the crawl of the remaining pages goes on. The
  // delay is still 300 ms here, which keeps the crawl unfinished for the check that the button is
  // still disabled; it drops to 0 after that check.
  ASSERT_TRUE(
      WaitUntil([&] { return !Child<CollectPage>(window, "collectPage")->AddingToList(); }, 30000));
  EXPECT_GT(ticks, 5);
  EXPECT_FALSE(Child<QPushButton>(window, "addToList")->isEnabled());  // until every page is read
  market.SetDelayMs(0);
  ASSERT_TRUE(
      WaitUntil([&] { return Child<QPushButton>(window, "addToList")->isEnabled(); }, 60000));
  EXPECT_FALSE(Child<CollectPage>(window, "collectPage")->Crawling());

  // The expected rows come from the marketplace's own catalogue, not from a fixed number. An empty
  // shop is ruled out first, since an empty list would then match it.
  const auto items = sandbox::ShopItems(market.Items(), 1);
  ASSERT_FALSE(items.empty());
  ItemListView& list = *Child<ItemListView>(window, "itemList");
  ASSERT_EQ(list.RowCount(), static_cast<int>(items.size()))
      << Child<QPlainTextEdit>(window, "logBox")->toPlainText().toStdString();
  EXPECT_EQ(Child<QLabel>(window, "itemCount")->text(), QString::number(items.size()));

  // The answer is queued before the call that asks for it. The name given has no extension, and
  // the box must end up with "shop.csv", so this also checks that ".csv" is added.
  UserDialogs::QueueFileName(QString::fromStdString(dir.Path("shop")));
  Child<CollectPage>(window, "collectPage")->ChangeSavePath();
  ASSERT_EQ(Child<QLineEdit>(window, "savePathBox")->text(), BoxPath(dir.Path("shop.csv")));

  QTest::mouseClick(Child<QPushButton>(window, "generate"), Qt::LeftButton);
  // Checked with no wait in between: the buttons have to change within the click itself, so that a
  // second click finds the button disabled.
  EXPECT_FALSE(Child<QPushButton>(window, "generate")->isEnabled());
  EXPECT_TRUE(Child<QPushButton>(window, "stop")->isEnabled());
  // The completion window is the sign that the run has ended; until then the pointer is null. On a
  // timeout the log is printed, as it tells how far the run got.
  ASSERT_TRUE(WaitUntil(
      [&] { return Child<CollectPage>(window, "collectPage")->lastCompletionWindow() != nullptr; },
      120000))
      << Child<QPlainTextEdit>(window, "logBox")->toPlainText().toStdString();
  CompletionWindow& done = *Child<CollectPage>(window, "collectPage")->lastCompletionWindow();
  const QString n = QString::number(items.size());
  EXPECT_EQ(done.totalLabel->text(), QString::fromUtf8("下载总数： ") + n);
  EXPECT_EQ(done.succeededLabel->text(), QString::fromUtf8("成功下载： ") + n);
  EXPECT_EQ(done.failedLabel->text(), QString::fromUtf8("下载失败： 0"));
  // The button may come back a little after the completion window appears, so it is waited for and
  // not read at once.
  ASSERT_TRUE(WaitUntil([&] { return Child<QPushButton>(window, "generate")->isEnabled(); }));
  EXPECT_FALSE(Child<QPushButton>(window, "pause")->isEnabled());

  std::string csv;
  // Each id is looked for as plain bytes in the file, which shows that no item is missing but says
  // nothing about the columns.
  ASSERT_TRUE(ReadFileBytes(dir.Path("shop.csv"), csv));
  for (const sandbox::CatalogueItem* item : items)
    EXPECT_NE(csv.find(item->numIid), std::string::npos) << item->numIid;
  EXPECT_TRUE(std::filesystem::is_directory(dir.Path("shop")));
  EXPECT_NE(Child<QPlainTextEdit>(window, "logBox")
                ->toPlainText()
                .indexOf(QString::fromUtf8("文件写成功！")),
            -1);
  // A run that goes well puts up no message box. Taking the messages also empties the store they
  // are kept in.
  EXPECT_TRUE(UserDialogs::TakeMessages().isEmpty());
  done.close();
  // The window goes before the marketplace stops, so nothing in it is left talking to a server
  // that has gone.
  started.window.reset();
  market.Stop();
}

// The practice marketplace and a started window over a temporary run directory.
class RunButtonsTest : public ::testing::Test {
 protected:
  // A failed ASSERT here makes GoogleTest skip the test body but still call TearDown, which is why
  // TearDown checks the window for null.
  void SetUp() override {
    ASSERT_TRUE(market_.Start(0));
    StartUpOptions options = MarketplaceStartUp(market_, dir_.Root());
    started_ = StartUp(options);
    ASSERT_NE(started_.window, nullptr);
  }
  // A test may end with a run still going, or held. The run is told to stop, the delay is dropped
  // so that answers under way come back soon, and the window is destroyed once the run has ended.
  // The shared_ptr copy keeps the session alive throughout. A message the test has not taken by
  // then fails it, so each test must take the ones it expects.
  void TearDown() override {
    if (started_.window) {
      if (const std::shared_ptr<CollectionSession> run = started_.window->State().collection) {
        run->Stop();
        market_.SetDelayMs(0);
        EXPECT_TRUE(WaitUntil([&] { return run->Ended(); }, 30000));
      }
      started_.window.reset();
    }
    market_.Stop();
    EXPECT_TRUE(UserDialogs::TakeMessages().isEmpty());
  }
  MainWindow& Window() { return *started_.window; }
  void Nav(int index) {
    NavigationBar* bar = Child<NavigationBar>(Window(), "navigationBar");
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->ItemRect(index).center());
  }
  // Adds the first count items of the catalogue in single-item mode; count must not exceed the
  // catalogue's size. Each add is waited for, because click() does nothing on a disabled button
  // and the next address would be lost. A failed ASSERT leaves this helper but not the calling
  // test, so a caller that depends on the rows should check their number.
  void AddItems(int count) {
    Nav(2);
    const auto& items = market_.Items().Items();
    for (int i = 0; i < count; ++i) {
      Child<QLineEdit>(Window(), "addressBox")
          ->setText(ToQString("http://" + market_.ItemHost() + "/item.htm?id=" + items[i].numIid));
      Child<QPushButton>(Window(), "addToList")->click();
      ASSERT_TRUE(
          WaitUntil([&] { return !Child<CollectPage>(Window(), "collectPage")->AddingToList(); }));
    }
  }
  // Takes the messages as well as checking them, so it sees those since the last take and leaves
  // none for TearDown to complain about.
  void ExpectOneMessage(const char* text) {
    const QList<UserDialogs::Message> shown = UserDialogs::TakeMessages();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].title, QString::fromUtf8("提示"));
    EXPECT_EQ(shown[0].text, QString::fromUtf8(text));
  }

  // Members are destroyed in reverse order: the window first, then the marketplace, then the
  // directory that both may have been using.
  TempDir dir_;
  sandbox::Marketplace market_;
  StartUpResult started_;
};

// No entry of the navigation bar is clicked, so no mode is set. The add must then end without a
// row and without a line in the log.
TEST_F(RunButtonsTest, NoModeChosenAddsNothing) {
  Child<QLineEdit>(Window(), "addressBox")->setText(ToQString(sandbox::DemoShopAddress(market_)));
  Child<QPushButton>(Window(), "addToList")->click();
  ASSERT_TRUE(
      WaitUntil([&] { return !Child<CollectPage>(Window(), "collectPage")->AddingToList(); }));
  EXPECT_EQ(Child<ItemListView>(Window(), "itemList")->RowCount(), 0);
  EXPECT_TRUE(Child<QPlainTextEdit>(Window(), "logBox")->toPlainText().isEmpty());
}

TEST_F(RunButtonsTest, PauseContinueAndStop) {
  AddItems(3);
  ASSERT_EQ(Child<ItemListView>(Window(), "itemList")->RowCount(), 3);
  // The path the box holds at start-up is kept, to check later that the stopped run wrote no file
  // there.
  const std::string csv = ToGbk(Child<QLineEdit>(Window(), "savePathBox")->text());
  // With 400 ms to each answer, the presses below find the run still at work.
  market_.SetDelayMs(400);
  Child<QPushButton>(Window(), "generate")->click();
  EXPECT_FALSE(Child<QPushButton>(Window(), "generate")->isEnabled());
  EXPECT_TRUE(Child<QPushButton>(Window(), "pause")->isEnabled());
  EXPECT_TRUE(Child<QPushButton>(Window(), "stop")->isEnabled());

  Child<QPushButton>(Window(), "pause")->click();
  EXPECT_EQ(Child<QPushButton>(Window(), "pause")->text(), QString::fromUtf8("继续"));
  Child<QPushButton>(Window(), "pause")->click();
  EXPECT_EQ(Child<QPushButton>(Window(), "pause")->text(), QString::fromUtf8("暂停"));
  // The third press leaves the run held on purpose: "停止" must also let go of held workers, or the
  // wait for the run to become inactive below would time out.
  Child<QPushButton>(Window(), "pause")->click();  // held when stopped

  Child<QPushButton>(Window(), "stop")->click();
  // The buttons are back as soon as the click returns, while the workers may still be finishing;
  // the end of the run itself is waited for separately.
  EXPECT_TRUE(Child<QPushButton>(Window(), "generate")->isEnabled());
  EXPECT_FALSE(Child<QPushButton>(Window(), "pause")->isEnabled());
  EXPECT_FALSE(Child<QPushButton>(Window(), "stop")->isEnabled());
  EXPECT_TRUE(Child<QPlainTextEdit>(Window(), "logBox")
                  ->toPlainText()
                  .endsWith(QString::fromUtf8("  已停止\n")));
  market_.SetDelayMs(0);
  // The session stays in the window's state after "停止", so its run can still be asked whether it
  // is active.
  CollectionRun& run = Window().State().collection->Run();
  ASSERT_TRUE(WaitUntil([&] { return !run.Snapshot().active; }, 30000));
  EXPECT_EQ(Child<CollectPage>(Window(), "collectPage")->lastCompletionWindow(), nullptr);
  EXPECT_FALSE(FileExists(csv));

  // The next run offers "暂停", and its first press holds the workers. The stopped run's journal
  // is found, and the run started again.
  market_.SetDelayMs(400);
  // Queued before the click, because the question comes up inside it. The one message it leaves is
  // taken right after, so TearDown does not count it.
  UserDialogs::QueueChoice(1);
  Child<QPushButton>(Window(), "generate")->click();
  EXPECT_EQ(UserDialogs::TakeMessages().size(), 1);
  // The run before was stopped while the button read "继续"; the label must not carry over, or the
  // first press would seem to resume a run that is not held.
  EXPECT_EQ(Child<QPushButton>(Window(), "pause")->text(), QString::fromUtf8("暂停"));
  Child<QPushButton>(Window(), "pause")->click();
  EXPECT_EQ(Child<QPushButton>(Window(), "pause")->text(), QString::fromUtf8("继续"));
  EXPECT_TRUE(Window().State().collection->Snapshot().held);
}

// Calls act() as the window thread takes a call a thread made through a GuiGate, before it runs.
class StopOnGateCall : public QObject {
 public:
  explicit StopOnGateCall(std::function<void()> act) : act_(std::move(act)) {}
  // Installed on the application, this sees an event before its receiver does. A call queued from
  // another thread arrives as a MetaCall event, and the cast picks out those bound for a GuiGate.
  // Returning the base class's answer lets the event go on, so the call still runs, but after
  // act_.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MetaCall && dynamic_cast<GuiGate*>(watched)) act_();
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> act_;
};

// A line a worker sent just before the click, while the window was busy, is not written after
// "已停止": the stopped run writes nothing more.
TEST_F(RunButtonsTest, StopLineIsTheLastLine) {
  AddItems(3);
  market_.SetDelayMs(2000);
  Child<QPushButton>(Window(), "generate")->click();
  // The thread below appends through its own hold on the log, so the log is there even if the
  // session lets go of it on "停止".
  std::shared_ptr<OperationLog> runLog = Window().State().collection->Run().Setup().log;
  // "停止" is pressed as the window takes the first call a thread makes to it once the late
  // line is on its way: the late line, or one sent before it, is then handled after the click.
  std::atomic<bool> sending{false}, sent{false};
  bool clicked = false;
  StopOnGateCall stopper([&] {
    // Calls from before the late line was on its way are let pass, and so are those after the one
    // click. clicked is set before the button is pressed, so a gate call arriving during the click
    // cannot press it again.
    if (clicked || !sending) return;
    clicked = true;
    Child<QPushButton>(Window(), "stop")->click();
  });
  qApp->installEventFilter(&stopper);
  std::thread late([&] {
    sending = true;
    runLog->Append(LogLine(GBK("  迟到的行")));
    sent = true;
  });
  // The wait has to come before join(): the filter runs only while the window thread handles
  // events, and a thread blocked in join() handles none.
  ASSERT_TRUE(WaitUntil([&] { return sent.load(); }));
  late.join();
  qApp->removeEventFilter(&stopper);
  // If the click did not happen, the order this test is about never came up and the checks below
  // would prove nothing.
  ASSERT_TRUE(clicked);
  const QString log = Child<QPlainTextEdit>(Window(), "logBox")->toPlainText();
  EXPECT_TRUE(log.endsWith(QString::fromUtf8("  已停止\n"))) << log.toStdString();
  EXPECT_EQ(log.indexOf(QString::fromUtf8("迟到的行")), -1);
}

// While the item page is read, the log says so first and the status bar shows a note.
TEST_F(RunButtonsTest, ReadingAnItemPageIsShown) {
  // Keys are sent to the focus widget, which is null while no window of the application is active.
  Window().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
  Nav(2);
  QTest::mouseClick(Child<QLineEdit>(Window(), "addressBox"), Qt::LeftButton);  // empties the hint
  const auto& item = market_.Items().Items()[0];
  QTest::keyClicks(QApplication::focusWidget(),
                   ToQString("http://" + market_.ItemHost() + "/item.htm?id=" + item.numIid));
  auto* note = Window().findChild<QLabel*>(QStringLiteral("readNote"));
  ASSERT_NE(note, nullptr);
  // isHidden() tells whether the note itself is hidden, whatever the state of the widgets around
  // it.
  EXPECT_TRUE(note->isHidden());
  market_.SetDelayMs(300);
  Child<QPushButton>(Window(), "addToList")->click();
  // Read straight after the click, before events are handled again, so the line must be written by
  // the click itself and not when the answer comes.
  EXPECT_TRUE(Child<QPlainTextEdit>(Window(), "logBox")
                  ->toPlainText()
                  .endsWith(QString::fromUtf8("  正在读取宝贝页面...\n")));
  EXPECT_FALSE(note->isHidden());
  ASSERT_TRUE(WaitUntil(
      [&] { return !Child<CollectPage>(Window(), "collectPage")->AddingToList(); }, 30000));
  EXPECT_TRUE(note->isHidden());
  EXPECT_EQ(Child<ItemListView>(Window(), "itemList")->RowCount(), 1);
}

// Adding a shop again, or one of its items, lists nothing twice and says how many were left out.
TEST_F(RunButtonsTest, AnItemAlreadyListedIsNotAddedAgain) {
  Window().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
  // Types over whatever the box holds and waits for the button, not for AddingToList(), because a
  // shop's later pages are still being read after the first one.
  auto add = [&](int mode, const std::string& address) {
    Nav(mode);
    QTest::mouseClick(Child<QLineEdit>(Window(), "addressBox"), Qt::LeftButton);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), ToQString(address));
    QTest::mouseClick(Child<QPushButton>(Window(), "addToList"), Qt::LeftButton);
    ASSERT_TRUE(
        WaitUntil([&] { return Child<QPushButton>(Window(), "addToList")->isEnabled(); }, 60000));
  };
  const auto items = sandbox::ShopItems(market_.Items(), 1);
  const QString shop = QString::number(items.size());
  ItemListView& list = *Child<ItemListView>(Window(), "itemList");
  const std::string item = "http://" + market_.ItemHost() + "/item.htm?id=" + items[1]->numIid;
  add(2, item);  // "单个采集"
  ASSERT_EQ(list.RowCount(), 1);
  // One of the shop's items is listed already. For a shop of 20 the list would go from 1 row to
  // 20, with 19 added and 1 reported as left out.
  add(4, sandbox::DemoShopAddress(market_));  // "店铺采集"
  ASSERT_EQ(list.RowCount(), static_cast<int>(items.size()));
  const QString log = Child<QPlainTextEdit>(Window(), "logBox")->toPlainText();
  EXPECT_TRUE(log.contains(QString::fromUtf8("已在列表中的宝贝未重复添加：  1  个")))
      << log.toStdString();
  add(4, sandbox::DemoShopAddress(market_));
  add(2, item);
  EXPECT_EQ(list.RowCount(), static_cast<int>(items.size()));
  EXPECT_EQ(Child<QLabel>(Window(), "itemCount")->text(), shop);
  // The row count alone would not show one item listed twice and another missing; as many distinct
  // ids as rows does.
  std::set<std::string> ids;
  for (int r = 0; r < list.RowCount(); ++r) ids.insert(list.Cell(r, ItemColumn::kId));
  EXPECT_EQ(ids.size(), items.size());
  // Just the text written after the first two adds, so the earlier "1 个" line cannot satisfy the
  // checks below. The second pass over the shop must report its full size in one line, and the
  // single item after it must report 1.
  const QString later = Child<QPlainTextEdit>(Window(), "logBox")->toPlainText().mid(log.size());
  EXPECT_TRUE(later.contains(QString::fromUtf8("已在列表中的宝贝未重复添加：  ") + shop +
                             QString::fromUtf8("  个")))
      << later.toStdString();
  EXPECT_TRUE(later.trimmed().endsWith(QString::fromUtf8("已在列表中的宝贝未重复添加：  1  个")))
      << later.toStdString();
}

TEST_F(RunButtonsTest, RefusedStartsSayWhy) {
  AddItems(1);
  Child<QLineEdit>(Window(), "savePathBox")->clear();
  Child<QPushButton>(Window(), "generate")->click();
  ExpectOneMessage("请检查保存的文件名是否正确！");
  EXPECT_TRUE(Child<QPushButton>(Window(), "generate")->isEnabled());

  // Paths that could not take the package are refused before anything is fetched.
  const std::size_t requests = market_.RequestCount();
  const QString logBefore = Child<QPlainTextEdit>(Window(), "logBox")->toPlainText();
  // Each path fails on a different point: a folder that does not exist, one where no file can be
  // created, a wrong extension, and a bare name without a folder.
  for (const std::string& path : {dir_.Path("missing/x.csv"), std::string("/proc/x.csv"),
                                  dir_.Path("x.txt"), std::string("x.csv")}) {
    Child<QLineEdit>(Window(), "savePathBox")->setText(BoxPath(path));
    Child<QPushButton>(Window(), "generate")->click();
    ExpectOneMessage("请检查保存路径：文件夹必须已经存在并且可以写入，文件名必须以.csv结尾！");
    EXPECT_TRUE(Child<QPushButton>(Window(), "generate")->isEnabled()) << path;
  }
  EXPECT_EQ(market_.RequestCount(), requests);
  EXPECT_EQ(Child<QPlainTextEdit>(Window(), "logBox")->toPlainText(), logBefore);

  // A path that passes, so that the number of items is what the next refusal is about.
  Child<QLineEdit>(Window(), "savePathBox")->setText(BoxPath(dir_.Path("many.csv")));
  // 1000 rows on top of the one already there make 1001, one more than the limit. Their ids run
  // from 900000000 to 900000999, so no two are alike, and they go in through the list's port
  // without a request.
  for (int i = 0; i < 1000; ++i)
    Child<CollectPage>(Window(), "collectPage")
        ->ItemListPort()
        ->AppendRow({"x", "", "", std::to_string(900000000 + i)});
  // More items than one run takes: "否" to the batches refuses the run.
  UserDialogs::QueueAnswer(false);
  Child<QPushButton>(Window(), "generate")->click();
  const QList<UserDialogs::Message> shown = UserDialogs::TakeMessages();
  // The first message is the question about batches, the second the refusal that follows "否".
  ASSERT_EQ(shown.size(), 2);
  EXPECT_EQ(shown[1].text,
            QString::fromUtf8("每次采集数量不超过1000个，如超过，请按帮助拆分为几次分别采集！"));
  EXPECT_EQ(Child<ItemListView>(Window(), "itemList")->RowCount(), 1001);
  EXPECT_EQ(market_.RequestCount(), requests);
}

// A folder took the package's place during the run: the real message box says why, and the
// real save dialog offers another place. Escape there asks first, and Enter on that question
// keeps the package ("否" is its default); the package then goes where the user typed.
TEST_F(RunButtonsTest, FailedWriteSaysWhyAndOffersAnotherPlace) {
  AddItems(1);
  const std::string csv = ToGbk(Child<QLineEdit>(Window(), "savePathBox")->text());
  const std::string elsewhere = dir_.Path("elsewhere.csv");
  market_.SetDelayMs(300);
  Child<QPushButton>(Window(), "generate")->click();
  ASSERT_FALSE(Child<QPushButton>(Window(), "generate")->isEnabled());
  // Made after the start was accepted and while the slow answers hold the run back, so the
  // obstacle is met when the file is written and not by the check at the start.
  std::filesystem::create_directories(csv);
  RealDialogs real;
  auto key = [](Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); };
  // One handler for each dialog, in the order they must come up: the error box, the save dialog,
  // the question, the save dialog again. A dialog of another kind in any place fails the cast
  // there.
  ModalAnswers answers({
      [&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(),
                  QString::fromUtf8("数据包文件写入失败：") + BoxPath(csv) +
                      QString::fromUtf8("\n保存路径上已经有一个同名的文件夹。\n"
                                        "采集到的宝贝都还在，请选择另一个位置保存数据包。"));
        key(Qt::Key_Return);
      },
      [&](QWidget* modal) {
        ASSERT_NE(qobject_cast<QFileDialog*>(modal), nullptr);
        key(Qt::Key_Escape);
      },
      [&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(),
                  QString::fromUtf8("不保存这个数据包吗？选择“是”，这次采集到的宝贝将会丢失。"));
        EXPECT_EQ(box->defaultButton()->text(), QString::fromUtf8("否"));
        key(Qt::Key_Return);
      },
      [&](QWidget* modal) {
        ASSERT_NE(qobject_cast<QFileDialog*>(modal), nullptr);
        // Selecting all first makes the typed path replace the name the dialog suggests.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), BoxPath(elsewhere));
        key(Qt::Key_Return);
      },
  });
  // The run may finish only now that the answers are in place.
  market_.SetDelayMs(0);
  ASSERT_TRUE(WaitUntil(
      [&] {
        return Child<CollectPage>(Window(), "collectPage")->lastCompletionWindow() != nullptr;
      },
      60000))
      << Child<QPlainTextEdit>(Window(), "logBox")->toPlainText().toStdString();
  // All four dialogs came up; a smaller count would mean that Escape or the default "否" did not
  // lead back to the save dialog.
  EXPECT_EQ(answers.Answered(), 4u);
  CompletionWindow& done = *Child<CollectPage>(Window(), "collectPage")->lastCompletionWindow();
  EXPECT_EQ(done.packageLabel->text(), QString::fromUtf8("数据包： ") + BoxPath(elsewhere));
  // With no failed item there is no such label at all, so the pointer is null.
  EXPECT_EQ(done.failedListLabel, nullptr);
  std::string text;
  ASSERT_TRUE(ReadFileBytes(elsewhere, text));
  EXPECT_EQ(ReadCsv(text).size(), 4u);  // the header's three lines and the item
  EXPECT_TRUE(Child<QPushButton>(Window(), "generate")->isEnabled());
  EXPECT_FALSE(Child<QPushButton>(Window(), "stop")->isEnabled());
  EXPECT_NE(Child<QPlainTextEdit>(Window(), "logBox")
                ->toPlainText()
                .indexOf(QString::fromUtf8(" 文件写入失败：")),
            -1);
  done.close();
}

// Keys typed into the save-path box during a run change the next run's place, not this one's:
// its CSV goes beside its pictures.
TEST_F(RunButtonsTest, ABoxChangedDuringTheRunDoesNotSplitThePackage) {
  AddItems(2);
  Window().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
  const std::string csv = dir_.Path("first.csv");
  Child<QLineEdit>(Window(), "savePathBox")->setText(BoxPath(csv));
  market_.SetDelayMs(300);
  Child<QPushButton>(Window(), "generate")->click();
  ASSERT_FALSE(Child<QPushButton>(Window(), "generate")->isEnabled());
  QTest::mouseClick(Child<QLineEdit>(Window(), "savePathBox"), Qt::LeftButton);
  ASSERT_EQ(QApplication::focusWidget(), Child<QLineEdit>(Window(), "savePathBox"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(QApplication::focusWidget(), BoxPath(dir_.Path("second.csv")));
  // The window's state follows the keys at once, and holds the name without its folder and ".csv".
  // That makes the check below meaningful: the setting did change while the run kept the place it
  // started with.
  EXPECT_EQ(Window().State().saveLocation.csvBaseName, "second");
  market_.SetDelayMs(0);
  ASSERT_TRUE(WaitUntil(
      [&] {
        return Child<CollectPage>(Window(), "collectPage")->lastCompletionWindow() != nullptr;
      },
      60000))
      << Child<QPlainTextEdit>(Window(), "logBox")->toPlainText().toStdString();
  EXPECT_TRUE(FileExists(csv));
  EXPECT_TRUE(std::filesystem::is_directory(dir_.Path("first")));
  EXPECT_FALSE(FileExists(dir_.Path("second.csv")));
  EXPECT_FALSE(std::filesystem::exists(dir_.Path("second")));
  Child<CollectPage>(Window(), "collectPage")->lastCompletionWindow()->close();
}

TEST_F(RunButtonsTest, FailedItemsAreNamedInTheLog) {
  AddItems(2);
  // The row is put in directly, since adding by address would fail for an id the catalogue lacks.
  // It is the third row after two good ones, hence "3/3" in the log.
  Child<CollectPage>(Window(), "collectPage")
      ->ItemListPort()
      ->AppendRow({"gone", "", "http://x/123456789", "123456789"});
  Child<QPushButton>(Window(), "generate")->click();
  ASSERT_TRUE(WaitUntil(
      [&] {
        return Child<CollectPage>(Window(), "collectPage")->lastCompletionWindow() != nullptr;
      },
      60000));
  EXPECT_EQ(
      Child<CollectPage>(Window(), "collectPage")->lastCompletionWindow()->failedLabel->text(),
      QString::fromUtf8("下载失败： 1"));
  const QString log = Child<QPlainTextEdit>(Window(), "logBox")->toPlainText();
  // The text searched for stops inside the error code, so the digits after "15" are left open.
  EXPECT_NE(log.indexOf(QString::fromUtf8(
                "  获取失败 第：3/3 个宝贝   基本信息！原因：宝贝不存在或已下架（错误代码：15")),
            -1)
      << log.toStdString();
  // The ids that failed are the last thing the run writes; trimmed() takes off the line end before
  // the comparison.
  EXPECT_TRUE(log.trimmed().endsWith(QString::fromUtf8("  下载失败的宝贝ID：123456789")))
      << log.toStdString();
  Child<CollectPage>(Window(), "collectPage")->lastCompletionWindow()->close();
}

}  // namespace
}  // namespace kestrune
