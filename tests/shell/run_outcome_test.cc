// What a run through the window starts on and what it ends with, over the practice marketplace:
// settings a run cannot use refuse it before any request, the list may be edited while the run
// collects the rows it started with, a package that cannot be written is kept and written where
// the user says, and a run that collected nothing writes nothing and says so.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <set>

#include "app/unfinished_runs.h"
#include "asked_items.h"
#include "csv_reader.h"
#include "engine/list_file.h"
#include "engine/package_manifest.h"
#include "engine/run_controller.h"
#include "engine/run_journal.h"
#include "find_child.h"
#include "market_startup.h"
#include "modal_answer.h"
#include "print_messages.h"
#include "sandbox/marketplace.h"
#include "shell/collect_page.h"
#include "shell/completion_window.h"
#include "shell/desktop_open.h"
#include "shell/item_list_view.h"
#include "shell/messages.h"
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

QString Utf8(const char* text) { return QString::fromUtf8(text); }
QString BoxPath(const std::string& path) {
  return QDir::toNativeSeparators(QString::fromStdString(path));
}

constexpr const char* kUnknownId = "123456789";  // the marketplace has no such item

class RunOutcomeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(market_.Start(0)); }
  void TearDown() override {
    if (started_.window) {
      if (const std::shared_ptr<CollectionSession> run = Window().State().collection) {
        run->Stop();
        market_.SetDelayMs(0);
        EXPECT_TRUE(WaitUntil([&] { return run->Ended(); }, 30000));
      }
      started_.window.reset();
    }
    market_.Stop();
    EXPECT_TRUE(UserDialogs::TakeMessages().isEmpty()) << "a message nobody looked at";
  }

  // Start-up over the run directory, with options/options.ini holding iniUtf8 (GBK on disk)
  // when given.
  void StartWindow(const char* iniUtf8 = nullptr) {
    if (iniUtf8) {
      ASSERT_TRUE(CreateFolders(dir_.Path("options")));
      ASSERT_TRUE(WriteFileBytes(dir_.Path("options/options.ini"), Utf8ToGbk(iniUtf8)));
    }
    started_ = StartUp(MarketplaceStartUp(market_, dir_.Root()));
    ASSERT_NE(started_.window, nullptr);
    Window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
  }
  // The folder of the package goes while the run is held; a picture a worker was still writing
  // may appear in it meanwhile, so it is removed until it stays gone.
  void RemoveSaveFolder() {
    const std::string out = dir_.Path("out");
    ASSERT_TRUE(WaitUntil([&] {
      std::error_code ignored;
      std::filesystem::remove_all(out, ignored);
      return !std::filesystem::exists(out);
    }));
  }
  // Makes the package's write fail while the run is held, and gives the reason the window says.
  // Under Windows the open journal keeps the folder from going; a folder at the package's path
  // fails the write there instead.
  QString BreakSavePath(const std::string& csv) {
#ifdef _WIN32
    EXPECT_TRUE(CreateFolders(csv));
    return Utf8(messages::kSavePathIsFolder);
#else
    (void)csv;
    RemoveSaveFolder();
    return Utf8(messages::kSaveFolderMissing);
#endif
  }
  MainWindow& Window() { return *started_.window; }
  CollectPage& Page() { return *Child<CollectPage>(Window(), "collectPage"); }
  ItemListView& List() { return *Child<ItemListView>(Window(), "itemList"); }
  QPushButton& Button(const char* name) { return *Child<QPushButton>(Window(), name); }
  QString Log() { return Child<QPlainTextEdit>(Window(), "logBox")->toPlainText(); }
  void Nav(int index) {
    NavigationBar* bar = Child<NavigationBar>(Window(), "navigationBar");
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->ItemRect(index).center());
  }
  static ItemRow Row(const std::string& id) {
    return {"item " + id, "", "http://x/item.htm?id=" + id, id};
  }
  std::vector<ItemRow> MarketRows(std::size_t from, std::size_t count) {
    std::vector<ItemRow> rows;
    for (std::size_t i = from; i < from + count; ++i)
      rows.push_back(Row(market_.Items().Items().at(i).numIid));
    return rows;
  }
  // "导入列表" with a list file of rows, as a person picks it in the open dialog.
  void Import(const std::vector<ItemRow>& rows, const std::string& name) {
    ASSERT_TRUE(WriteListFile(dir_.Path(name), rows));
    UserDialogs::QueueFileName(QString::fromStdString(dir_.Path(name)));
    QTest::mouseClick(&Button("importList"), Qt::LeftButton);
    ExpectMessages({{messages::kTitleImport, Utf8(messages::kListImported)}});
  }
  // "更改" answered with path.
  void ChooseSavePath(const std::string& path) {
    UserDialogs::QueueFileName(QString::fromStdString(path));
    QTest::mouseClick(&Button("changePath"), Qt::LeftButton);
    ASSERT_EQ(Child<QLineEdit>(Window(), "savePathBox")->text(), BoxPath(path));
  }
  struct Said {
    const char* title;
    QString text;
  };
  static void ExpectMessages(const std::vector<Said>& expected) {
    QList<UserDialogs::Message> want;
    for (const Said& said : expected) want.push_back({Utf8(said.title), said.text});
    EXPECT_EQ(UserDialogs::TakeMessages(), want);
  }
  // Waits for messages said after the run's end, which come once its worker has gone on.
  static QList<UserDialogs::Message> WaitForMessages(qsizetype count) {
    QList<UserDialogs::Message> shown;
    WaitUntil(
        [&] {
          shown += UserDialogs::TakeMessages();
          return shown.size() >= count;
        },
        60000);
    return shown;
  }
  CompletionWindow* WaitForCompletion() {
    EXPECT_TRUE(WaitUntil([&] { return Page().lastCompletionWindow() != nullptr; }, 120000))
        << Log().toStdString();
    return Page().lastCompletionWindow();
  }
  // Holds the run once some of its items are done, so that what follows happens mid-run. From
  // the moment they are done until "暂停" is clicked the marketplace answers nothing, so the run
  // cannot end before the click however slow the machine; once paused, it answers again.
  void HoldMidRun(int finished) {
    CollectionRun& run = Window().State().collection->Run();
    ASSERT_TRUE(WaitUntil(
        [&] {
          if (run.Snapshot().finished < finished) return false;
          market_.SetAnswerLimit(0);
          return true;
        },
        60000));
    QTest::mouseClick(&Button("pause"), Qt::LeftButton);
    ASSERT_LT(run.Snapshot().finished, run.Snapshot().total) << "the run ended too soon";
    market_.SetAnswerLimit(sandbox::Marketplace::kNoAnswerLimit);
    ASSERT_EQ(Button("pause").text(), Utf8("继续"));
  }
  // The package read strictly: its item ids, each row with all its fields.
  static std::multiset<std::string> PackageIds(const std::string& path) {
    std::string text;
    EXPECT_TRUE(ReadFileBytes(path, text)) << path;
    std::string error;
    const auto records = ReadCsv(text, &error);
    EXPECT_GE(records.size(), 3u) << error;
    std::multiset<std::string> ids;
    for (std::size_t i = 3; i < records.size(); ++i) {
      EXPECT_EQ(records[i].size(), 48u);
      if (records[i].size() > 36) ids.insert(records[i][36]);
    }
    return ids;
  }
  static std::multiset<std::string> Ids(const std::vector<ItemRow>& rows) {
    std::multiset<std::string> ids;
    for (const ItemRow& row : rows) ids.insert(row.id);
    return ids;
  }
  // A line naming a path: the whole path in its tool tip, and in its text unless the line would
  // be wider than the screen (Windows' temporary folder is long), when its middle gives way to
  // "…".
  static void ExpectPathLine(const CompletionWindow& done, const QLabel& line,
                             const QString& caption, const QString& path) {
    EXPECT_EQ(line.toolTip(), path);
    const QString text = line.text();
    if (text == caption + path) return;
    ASSERT_TRUE(text.startsWith(caption)) << text.toStdString();
    const QString shown = text.mid(caption.size());
    const qsizetype cut = shown.indexOf(QChar(0x2026));
    ASSERT_GT(cut, 0) << text.toStdString();
    EXPECT_TRUE(path.startsWith(shown.left(cut))) << text.toStdString();
    EXPECT_TRUE(path.endsWith(shown.mid(cut + 1))) << text.toStdString();
    EXPECT_GT(shown.size(), cut + 1) << text.toStdString();
    ASSERT_NE(done.screen(), nullptr);
    EXPECT_GT(line.fontMetrics().horizontalAdvance(caption + path),
              done.screen()->availableGeometry().width() - 80)
        << text.toStdString();
  }
  // The form's four labels where they were, every line inside the window, and what it says
  // below them. The failed pictures it counts are those the last run logged, one line each (the
  // marketplace answers some pictures with an empty body).
  void ExpectCompletion(const CompletionWindow& done, int total, int succeeded,
                        const std::string& package, const std::string& failedList) {
    const int picturesFailed = Window().State().collection->Snapshot().picturesFailed;
    const QString log = Log();
    EXPECT_EQ(log.mid(log.lastIndexOf(Utf8("去除空ID宝贝"))).count(Utf8("  图片下载失败：")),
              picturesFailed);
    EXPECT_EQ(done.totalLabel->text(), Utf8("下载总数： ") + QString::number(total));
    EXPECT_EQ(done.succeededLabel->text(), Utf8("成功下载： ") + QString::number(succeeded));
    EXPECT_EQ(done.failedLabel->text(), Utf8("下载失败： ") + QString::number(total - succeeded));
    EXPECT_EQ(done.totalLabel->geometry(), QRect(40, 32, 500, 24));
    EXPECT_EQ(done.succeededLabel->geometry(), QRect(40, 56, 500, 24));
    EXPECT_EQ(done.failedLabel->geometry(), QRect(40, 80, 500, 24));
    EXPECT_EQ(done.picturesFailedLabel->text(),
              Utf8("图片下载失败： ") + QString::number(picturesFailed));
    ExpectPathLine(done, *done.packageLabel, Utf8("数据包： "), BoxPath(package));
    if (failedList.empty()) {
      EXPECT_EQ(done.failedListLabel, nullptr);
    } else {
      ASSERT_NE(done.failedListLabel, nullptr);
      ExpectPathLine(done, *done.failedListLabel, Utf8("失败列表： "), BoxPath(failedList));
    }
    EXPECT_GE(done.width(), 212);
    EXPECT_GE(done.height(), 148);
    for (const QLabel* line : {done.picturesFailedLabel, done.packageLabel, done.failedListLabel}) {
      if (!line) continue;
      EXPECT_LE(line->x() + line->sizeHint().width(), done.width()) << line->text().toStdString();
      EXPECT_LE(line->geometry().bottom(), done.height());
    }
  }

  TempDir dir_;
  sandbox::Marketplace market_;
  StartUpResult started_;
};

// A box a run cannot use, by keys or from the file loaded at start: "生成数据包" says what
// "保存配置" says for it, and nothing is requested or logged.
TEST_F(RunOutcomeTest, SettingsARunCannotUseRefuseTheRun) {
  const struct {
    const char* ini;   // options.ini, or none
    bool emptyByKeys;  // tick "价格调整" and empty its box by keys
    const char* title;
    const char* message;
  } cases[] = {
      {nullptr, true, messages::kTitleNotice, messages::kBadPricePercent},
      {"[PR_INFO]\r\np_type=真\r\nprice=\r\n", false, messages::kTitleNotice,
       messages::kBadPricePercent},
      {"[PR_INFO]\r\nprice=abc\r\n", false, messages::kTitleNotice, messages::kBadPricePercent},
      {"[PR_INFO]\r\nprice=100\r\nprice_num=7\r\n", false, messages::kTitleNotice,
       messages::kBadPriceDecimals},
      {"[PR_INFO]\r\nn_type=真\r\nnum=012\r\n", false, messages::kTitleNotice,
       messages::kBadStockNumber},
      {"[DL_PIC]\r\nfall=7\r\n", false, messages::kTitleInfo, messages::kChooseFailureHandling},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    StartWindow(c.ini);
    if (c.emptyByKeys) {
      Nav(5);
      QTest::mouseClick(Child<QCheckBox>(Window(), "adjustPrice"), Qt::LeftButton);
      ASSERT_TRUE(Child<QCheckBox>(Window(), "adjustPrice")->isChecked());
      QTest::mouseClick(Child<QLineEdit>(Window(), "pricePercent"), Qt::LeftButton);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
      ASSERT_TRUE(Child<QLineEdit>(Window(), "pricePercent")->text().isEmpty());
    }
    Nav(2);
    Import(MarketRows(0, 2), "two.txt");
    const std::size_t requests = market_.RequestCount();
    const QString log = Log();
    QTest::mouseClick(&Button("generate"), Qt::LeftButton);
    ExpectMessages({{c.title, Utf8(c.message)}});
    EXPECT_TRUE(Button("generate").isEnabled());
    EXPECT_FALSE(Button("stop").isEnabled());
    EXPECT_EQ(Window().State().collection, nullptr);  // no run was started
    EXPECT_EQ(market_.RequestCount(), requests);
    EXPECT_EQ(Log(), log);
    EXPECT_EQ(List().RowCount(), 2);

    // The same message as saving shows for it.
    Nav(5);
    QTest::mouseClick(Child<QPushButton>(Window(), "saveSettings"), Qt::LeftButton);
    ExpectMessages({{c.title, Utf8(c.message)}});

    if (c.emptyByKeys) {
      // Once the box holds a number, the run starts.
      QTest::mouseClick(Child<QLineEdit>(Window(), "pricePercent"), Qt::LeftButton);
      QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("90"));
      Nav(2);
      QTest::mouseClick(&Button("generate"), Qt::LeftButton);
      EXPECT_TRUE(UserDialogs::TakeMessages().isEmpty());
      CompletionWindow* done = WaitForCompletion();
      ASSERT_NE(done, nullptr);
      EXPECT_EQ(done->succeededLabel->text(), Utf8("成功下载： 2"));
      done->close();
    }
    started_.window.reset();
    std::filesystem::remove_all(dir_.Path("options"));
  }
}

// Deleting rows by key and by the list menu, clearing and importing during a run change the
// list only: the package holds every item of the list as the run started with it, and the
// counts add up. A later run at the same path without failures leaves no failed list behind.
TEST_F(RunOutcomeTest, RowsEditedDuringARunChangeTheListOnly) {
  StartWindow();
  Nav(2);
  std::vector<ItemRow> rows = MarketRows(0, 40);
  rows.insert(rows.begin() + 20, Row(kUnknownId));
  Import(rows, "forty.txt");
  const std::string csv = dir_.Path("edited.csv");
  ChooseSavePath(csv);
  market_.SetDelayMs(15);
  QTest::mouseClick(&Button("generate"), Qt::LeftButton);
  HoldMidRun(3);

  // Rows 3 to 9 by Delete, then the first row by the list menu.
  QWidget* viewport = List().viewport();
  auto rowCentre = [&](int row) {
    return List().visualRect(List().model()->index(row, 0)).center();
  };
  QTest::mouseClick(viewport, Qt::LeftButton, {}, rowCentre(3));
  QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, rowCentre(9));
  ASSERT_EQ(List().SelectedRows().size(), 7u);
  ASSERT_EQ(QApplication::focusWidget(), &List());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
  ASSERT_EQ(List().RowCount(), 34);
  QTest::mouseClick(viewport, Qt::LeftButton, {}, rowCentre(0));
  QContextMenuEvent menuKey(QContextMenuEvent::Mouse, rowCentre(0),
                            viewport->mapToGlobal(rowCentre(0)));
  QApplication::sendEvent(viewport, &menuKey);
  QMenu* menu = Child<QMenu>(Window(), "listMenu");
  ASSERT_TRUE(WaitUntil([&] { return menu->isVisible(); }));
  QAction* remove = Child<QAction>(*menu, "deleteRowsAction");
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(remove).center());
  ASSERT_EQ(List().RowCount(), 33);
  EXPECT_EQ(List().Row(0).id, rows[1].id);

  // Let it go on, then clear the list and import another one while it still runs.
  QTest::mouseClick(&Button("pause"), Qt::LeftButton);
  HoldMidRun(12);
  QTest::mouseClick(&Button("clearRows"), Qt::LeftButton);
  EXPECT_EQ(List().RowCount(), 0);
  const std::vector<ItemRow> next = MarketRows(50, 3);
  Import(next, "three.txt");
  market_.SetDelayMs(0);
  QTest::mouseClick(&Button("pause"), Qt::LeftButton);

  CompletionWindow* done = WaitForCompletion();
  ASSERT_NE(done, nullptr);
  const std::shared_ptr<CollectionSession> first = Window().State().collection;
  EXPECT_EQ(first->Snapshot().total, 41);
  EXPECT_EQ(first->Snapshot().succeeded + first->Snapshot().failed, 41);
  ExpectCompletion(*done, 41, 40, csv, FailedListPath(csv));
  std::vector<ItemRow> collected = rows;
  collected.erase(collected.begin() + 20);
  EXPECT_EQ(PackageIds(csv), Ids(collected));
  std::vector<ItemRow> failed;
  ASSERT_TRUE(ReadListFile(FailedListPath(csv), failed));
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].id, kUnknownId);
  EXPECT_EQ(List().RowCount(), 3);  // the list is what the user made it
  const QPointer<CompletionWindow> firstDone = done;
  done->close();
  ASSERT_TRUE(WaitUntil([&] { return firstDone.isNull() && Button("generate").isEnabled(); }));

  // The next run is offered a name of its own in the same folder.
  const QString fresh = Child<QLineEdit>(Window(), "savePathBox")->text();
  EXPECT_NE(fresh, BoxPath(csv));
  EXPECT_EQ(QFileInfo(fresh).absolutePath(), QFileInfo(BoxPath(csv)).absolutePath());
  EXPECT_FALSE(QFileInfo::exists(fresh));

  // The imported three at the same path, chosen again (the dialog has asked about the file
  // there), all found: the failed list of the first run goes.
  ChooseSavePath(csv);
  QTest::mouseClick(&Button("generate"), Qt::LeftButton);
  // The first run's last worker may still be letting go of the journal: the new run starts then.
  ASSERT_TRUE(WaitUntil([&] { return Window().State().collection != first; }));
  done = WaitForCompletion();
  ASSERT_NE(done, nullptr);
  ExpectCompletion(*done, 3, 3, csv, "");
  EXPECT_EQ(PackageIds(csv), Ids(next));
  EXPECT_FALSE(FileExists(FailedListPath(csv)));
  done->close();
}

// One completion window at a time: a second run's window takes the place of the first. Each
// names its package, and "打开文件夹" hands the package's folder to the desktop. The exit
// confirmation says what leaving would lose: the rows not yet collected, and a run under way,
// which "确 定" stops before anything more is written.
TEST_F(RunOutcomeTest, OneCompletionWindowOpensTheFolderAndExitSaysWhatIsLost) {
  StartWindow();
  Nav(2);
  for (const ItemRow& row : MarketRows(0, 40)) List().AppendRow(row);  // as a crawl adds them
  ASSERT_TRUE(CreateFolders(dir_.Path("out")));
  const std::string csv = dir_.Path("out/first.csv");
  ChooseSavePath(csv);
  const QString unkept = Utf8(messages::kExitUnkeptRowsBefore) + QStringLiteral("40") +
                         Utf8(messages::kExitUnkeptRowsAfter);
  Window().RequestExit();
  EXPECT_EQ(UserDialogs::TakeExitWarnings(), QList<QStringList>{{unkept}});

  market_.SetDelayMs(15);
  QTest::mouseClick(&Button("generate"), Qt::LeftButton);
  HoldMidRun(2);
  Window().RequestExit();  // answered "取 消"
  EXPECT_EQ(UserDialogs::TakeExitWarnings(),
            (QList<QStringList>{{unkept, Utf8(messages::kExitRunGoing)}}));
  market_.SetDelayMs(0);
  QTest::mouseClick(&Button("pause"), Qt::LeftButton);
  const QPointer<CompletionWindow> first = WaitForCompletion();
  ASSERT_FALSE(first.isNull());
  Window().RequestExit();
  EXPECT_EQ(UserDialogs::TakeExitWarnings(), QList<QStringList>{{}}) << "the rows are collected";

  ASSERT_NE(first->openFolderButton, nullptr);
  QTest::mouseClick(first->openFolderButton, Qt::LeftButton);
  EXPECT_EQ(DesktopOpen::TakeRequests(),
            QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(dir_.Path("out")))});
  DesktopOpen::QueueResult(false);
  QTest::mouseClick(first->openFolderButton, Qt::LeftButton);
  EXPECT_EQ(DesktopOpen::TakeRequests().size(), 1);
  ExpectMessages({{messages::kTitleNotice, Utf8(messages::kOpenFolderFailed)}});

  // The second run, with the first window still open.
  const std::string second = dir_.Path("second.csv");
  ChooseSavePath(second);
  ASSERT_TRUE(WaitUntil([&] { return Button("generate").isEnabled(); }));  // the run has ended
  QTest::mouseClick(&Button("generate"), Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return first.isNull(); }, 120000)) << Log().toStdString();
  CompletionWindow* done = WaitForCompletion();
  ASSERT_NE(done, nullptr);
  int open = 0;
  for (QWidget* top : QApplication::topLevelWidgets())
    open += qobject_cast<CompletionWindow*>(top) && top->isVisible();
  EXPECT_EQ(open, 1);
  EXPECT_TRUE(done->packageLabel->text().contains(QStringLiteral("second.csv")));
  QTest::mouseClick(done->openFolderButton, Qt::LeftButton);
  EXPECT_EQ(DesktopOpen::TakeRequests(),
            QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(dir_.Root()))});
  done->close();

  // Leaving while a run goes stops it: it writes no package.
  const std::string third = dir_.Path("third.csv");
  ChooseSavePath(third);
  ASSERT_TRUE(WaitUntil([&] { return Button("generate").isEnabled(); }));
  market_.SetDelayMs(15);
  QTest::mouseClick(&Button("generate"), Qt::LeftButton);
  HoldMidRun(2);
  const std::shared_ptr<CollectionSession> running = Window().State().collection;
  QSignalSpy exits(&Window(), &MainWindow::ExitConfirmed);
  UserDialogs::QueueExitAnswer(true);
  Window().RequestExit();
  EXPECT_EQ(exits.count(), 1);
  EXPECT_EQ(UserDialogs::TakeExitWarnings(), QList<QStringList>{{Utf8(messages::kExitRunGoing)}});
  EXPECT_TRUE(running->StopRequested());
  market_.SetDelayMs(0);
  ASSERT_TRUE(WaitUntil([&] { return running->Ended(); }, 30000));  // the window serves meanwhile
  EXPECT_FALSE(FileExists(third));
}

// The package's folder went away during the run: the window says so, and the save dialog
// offers another place until the package is written there. A cancel asks first ("否" brings the
// dialog back), a place that fails too is named and offered again; the rows stay.
TEST_F(RunOutcomeTest, AFailedWriteKeepsThePackageUntilItIsWrittenElsewhere) {
  StartWindow();
  Nav(2);
  std::vector<ItemRow> rows = MarketRows(0, 8);
  rows.push_back(Row(kUnknownId));
  Import(rows, "nine.txt");
  ASSERT_TRUE(CreateFolders(dir_.Path("out")));
  const std::string csv = dir_.Path("out/pkg.csv");
  ChooseSavePath(csv);
  market_.SetDelayMs(15);
  QTest::mouseClick(&Button("generate"), Qt::LeftButton);
  HoldMidRun(2);
  const QString why = BreakSavePath(csv);

  const std::string missing = dir_.Path("gone/x.csv");
  const std::string again = dir_.Path("again.csv");
  UserDialogs::QueueFileName(QString());  // cancel...
  UserDialogs::QueueAnswer(false);        // ..."否": keep it
  UserDialogs::QueueFileName(QString::fromStdString(missing));
  UserDialogs::QueueFileName(QString::fromStdString(dir_.Path("again")));  // ".csv" added
  market_.SetDelayMs(0);
  QTest::mouseClick(&Button("pause"), Qt::LeftButton);

  CompletionWindow* done = WaitForCompletion();
  ASSERT_NE(done, nullptr);
  const QString folderGone = Utf8(messages::kSaveFolderMissing);
  const QList<UserDialogs::Message> shown = UserDialogs::TakeMessages();
  ASSERT_EQ(shown.size(), 3);
  EXPECT_EQ(shown[0].title, Utf8("提示"));
  EXPECT_EQ(shown[0].text, Utf8("数据包文件写入失败：") + BoxPath(csv) + "\n" + why + "\n" +
                               Utf8(messages::kPackageKept));
  EXPECT_EQ(shown[1].text, Utf8(messages::kGiveUpPackage));
  EXPECT_EQ(shown[2].text, Utf8("数据包文件写入失败：") + BoxPath(missing) + "\n" + folderGone);
  ExpectCompletion(*done, 9, 8, again, FailedListPath(again));
  EXPECT_EQ(PackageIds(again), Ids(MarketRows(0, 8)));
  std::vector<ItemRow> failed;
  ASSERT_TRUE(ReadListFile(FailedListPath(again), failed));
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].id, kUnknownId);
  EXPECT_FALSE(std::filesystem::is_regular_file(csv));
  EXPECT_FALSE(FileExists(missing));
  EXPECT_EQ(List().RowCount(), 9);
  EXPECT_NE(Log().indexOf(Utf8(" 文件写入失败：") + BoxPath(csv)), -1);
  EXPECT_NE(Log().indexOf(Utf8(" 文件写成功！") + BoxPath(again)), -1);
  done->close();
  ASSERT_TRUE(WaitUntil([&] { return Button("generate").isEnabled(); }));

  // Written elsewhere, the package leaves the box a fresh name beside the path it had.
  const QString fresh = Child<QLineEdit>(Window(), "savePathBox")->text();
  EXPECT_NE(fresh, BoxPath(csv));
  EXPECT_EQ(QFileInfo(fresh).absolutePath(), QFileInfo(BoxPath(csv)).absolutePath());

  // Given up: a cancel answered "是" forgets the package, and the log says so.
  ASSERT_TRUE(CreateFolders(dir_.Path("out")));
  std::error_code ignored;
  std::filesystem::remove(csv, ignored);  // the folder in its way, if one was made
  ChooseSavePath(csv);
  market_.SetDelayMs(15);
  QTest::mouseClick(&Button("generate"), Qt::LeftButton);
  HoldMidRun(2);
  BreakSavePath(csv);
  UserDialogs::QueueFileName(QString());
  UserDialogs::QueueAnswer(true);
  market_.SetDelayMs(0);
  QTest::mouseClick(&Button("pause"), Qt::LeftButton);
  const QList<UserDialogs::Message> givenUp = WaitForMessages(2);
  ASSERT_EQ(givenUp.size(), 2);
  EXPECT_EQ(givenUp[1].text, Utf8(messages::kGiveUpPackage));
  CollectionRun& second = Window().State().collection->Run();
  ASSERT_TRUE(WaitUntil([&] { return !second.Snapshot().active; }, 30000));
  EXPECT_FALSE(second.Snapshot().packageKept);
  EXPECT_FALSE(second.Snapshot().packageWritten);
  EXPECT_TRUE(Log().trimmed().endsWith(Utf8("  数据包没有保存，采集到的宝贝已放弃")))
      << Log().toStdString();
  EXPECT_EQ(Page().lastCompletionWindow(), nullptr);
  EXPECT_EQ(List().RowCount(), 9);
}

// No item succeeded: no package, no completion window, and a message that says so, naming the
// older package that was left alone when there is one.
TEST_F(RunOutcomeTest, NothingCollectedWritesNothingAndSaysSo) {
  StartWindow();
  Nav(2);
  Import({Row(kUnknownId), Row("987654321")}, "none.txt");
  for (const bool older : {false, true}) {
    SCOPED_TRACE(older);
    const std::string csv = dir_.Path(older ? "older.csv" : "fresh.csv");
    if (older) {
      ASSERT_TRUE(WriteFileBytes(csv, "an older package"));
    }
    ChooseSavePath(csv);
    QTest::mouseClick(&Button("generate"), Qt::LeftButton);
    const QList<UserDialogs::Message> shown = WaitForMessages(1);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].title, Utf8("提示"));
    EXPECT_EQ(
        shown[0].text,
        older ? Utf8("没有采集到任何宝贝，未生成数据包。\n原有的数据包未被替换：") + BoxPath(csv)
              : Utf8("没有采集到任何宝贝，未生成数据包。"));
    ASSERT_TRUE(WaitUntil([&] { return Button("generate").isEnabled(); }));
    EXPECT_EQ(Page().lastCompletionWindow(), nullptr);
    std::string text;
    EXPECT_EQ(ReadFileBytes(csv, text), older);
    if (older) {
      EXPECT_EQ(text, "an older package");
    }
    EXPECT_FALSE(FileExists(FailedListPath(csv)));
  }
}

// A list longer than one run takes (here: three rows, so the list stays short): "否" refuses it
// Each row says how its item went: "等待" from the click, "采集中" while a worker has it, then
// "成功" or "失败：" with the reason in Chinese and the platform's text in brackets, a failure
// marked by an icon and a colour besides its text; the completion window counts the failures
// by reason, and the status bar gives the run's figures.
TEST_F(RunOutcomeTest, EachRowSaysHowItsItemWent) {
  StartWindow();
  Nav(2);
  const std::vector<ItemRow> market = MarketRows(0, 3);
  Import({market[0], Row(kUnknownId), market[1], market[2]}, "four.txt");
  ChooseSavePath(dir_.Path("rows.csv"));
  ItemListModel& model = *List().Rows();
  const int column = ItemListModel::kStateColumn;
  EXPECT_FALSE(model.HasState(0));  // no run has taken the rows yet
  EXPECT_EQ(model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(), Utf8("状态"));
  market_.SetDelayMs(200);
  QTest::mouseClick(&Button("generate"), Qt::LeftButton);
  // The workers' reports wait for the window's thread: right after the click every row waits.
  for (int row = 0; row < 4; ++row)
    EXPECT_EQ(model.data(model.index(row, column), Qt::DisplayRole).toString(), Utf8("等待"));
  ASSERT_TRUE(WaitUntil([&] {
    for (int row = 0; row < 4; ++row)
      if (model.StateText(row) == Utf8("采集中")) return true;
    return false;
  }));
  auto* readout = Window().findChild<QLabel*>(QStringLiteral("runReadout"));
  ASSERT_NE(readout, nullptr);
  CompletionWindow* done = WaitForCompletion();
  ASSERT_NE(done, nullptr);
  market_.SetDelayMs(0);
  for (int row : {0, 2, 3}) {
    EXPECT_EQ(model.StateText(row), Utf8("成功")) << row;
    EXPECT_FALSE(model.data(model.index(row, column), Qt::DecorationRole).isNull());
  }
  const QString failed = model.StateText(1);
  EXPECT_TRUE(failed.startsWith(Utf8("失败：宝贝不存在或已下架（错误代码：15")))
      << failed.toStdString();
  EXPECT_TRUE(failed.endsWith(Utf8("）"))) << failed.toStdString();
  EXPECT_EQ(model.data(model.index(1, column), Qt::ToolTipRole).toString(), failed);
  // Not by colour alone: an icon of its own, and a colour unlike a success's.
  const QIcon failedIcon = model.data(model.index(1, column), Qt::DecorationRole).value<QIcon>();
  const QIcon okIcon = model.data(model.index(0, column), Qt::DecorationRole).value<QIcon>();
  EXPECT_FALSE(failedIcon.isNull());
  EXPECT_NE(failedIcon.cacheKey(), okIcon.cacheKey());
  EXPECT_NE(model.data(model.index(1, column), Qt::ForegroundRole),
            model.data(model.index(0, column), Qt::ForegroundRole));
  QStringList said;
  for (QLabel* label : done->lineLabels) said << label->text();
  EXPECT_EQ(said.back(), Utf8("失败 1 个： 宝贝不存在或已下架")) << said.join('\n').toStdString();
  EXPECT_TRUE(readout->text().startsWith(Utf8("宝贝 4/4  成功 3  失败 1  图片 ")))
      << readout->text().toStdString();
  done->close();

  // Rows added after the run show nothing; a new run starts every row of it waiting again.
  Import({Row("900000009")}, "one.txt");
  EXPECT_FALSE(model.HasState(4));
}

// "重试失败的宝贝" in the completion window of a run with failed items asks only for them, takes
// the others from the run's journal, and writes the package whole again in list order.
TEST_F(RunOutcomeTest, RetryFailedFromTheCompletionWindowAsksOnlyForTheFailedItems) {
  StartWindow();
  Nav(2);
  const std::vector<ItemRow> rows = MarketRows(0, 3);
  Import(rows, "three.txt");
  const std::string csv = dir_.Path("retry.csv");
  ChooseSavePath(csv);
  market_.SetWithheldItems({rows[1].id});
  QTest::mouseClick(&Button("generate"), Qt::LeftButton);
  QPointer<CompletionWindow> first = WaitForCompletion();
  ASSERT_TRUE(first);
  ASSERT_NE(first->retryButton, nullptr);
  EXPECT_EQ(first->retryButton->text(), Utf8("重试失败的宝贝"));
  EXPECT_EQ(PackageIds(csv), Ids({rows[0], rows[2]}));
  EXPECT_TRUE(List().Rows()->StateText(1).startsWith(Utf8("失败：宝贝不存在或已下架")));

  market_.SetWithheldItems({});
  market_.ClearRequests();
  QTest::mouseClick(first->retryButton, Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return first.isNull() || !first->isVisible(); }));
  ASSERT_TRUE(WaitUntil(
      [&] {
        return Page().lastCompletionWindow() && Page().lastCompletionWindow() != first &&
               Button("generate").isEnabled();
      },
      120000))
      << Log().toStdString();
  CompletionWindow* done = Page().lastCompletionWindow();
  EXPECT_EQ(done->failedLabel->text(), Utf8("下载失败： 0"));
  EXPECT_EQ(done->retryButton, nullptr);
  EXPECT_EQ(AskedItemIdSet(market_), std::set<std::string>{rows[1].id});
  // Every item, in list order.
  std::string text;
  ASSERT_TRUE(ReadFileBytes(csv, text));
  const auto records = ReadCsv(text);
  ASSERT_EQ(records.size(), 6u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(records[3 + i].at(36), rows[i].id);
  for (int row = 0; row < 3; ++row) EXPECT_EQ(List().Rows()->StateText(row), Utf8("成功"));
  EXPECT_FALSE(FileExists(JournalPath(csv)));
  done->close();
}

// "重试失败的宝贝" in the one completion window of a list in batches asks only for the failed items
// of every batch, takes the rest from the batches' journals, writes each batch's package whole
// in list order (batch 3, of which every item had failed, gets its first), leaves batch 2's
// package as it was, and opens one new completion window for the whole list.
TEST_F(RunOutcomeTest, RetryFailedOfAListInBatchesAsksOnlyForTheFailedItems) {
  StartWindow();
  Nav(2);
  Page().SetBatchRowsForTesting(3);
  const std::vector<ItemRow> rows = MarketRows(0, 7);
  Import(rows, "long.txt");
  ChooseSavePath(dir_.Path("long.csv"));
  const std::string one = dir_.Path("long-1.csv"), two = dir_.Path("long-2.csv"),
                    three = dir_.Path("long-3.csv");
  market_.SetWithheldItems({rows[1].id, rows[6].id});
  UserDialogs::QueueAnswer(true);
  QTest::mouseClick(&Button("generate"), Qt::LeftButton);
  ExpectMessages({{messages::kTitleNotice, QString::fromUtf8(messages::kBatchesQuestion)
                                               .arg(7)
                                               .arg(3)
                                               .arg(BoxPath(one), BoxPath(three))}});
  QPointer<CompletionWindow> first = WaitForCompletion();
  ASSERT_TRUE(first);
  ASSERT_TRUE(WaitUntil([&] { return Button("generate").isEnabled(); }));
  EXPECT_EQ(first->failedLabel->text(), Utf8("下载失败： 2"));
  ASSERT_NE(first->retryButton, nullptr);
  EXPECT_FALSE(FileExists(three));
  std::string secondBytes;
  ASSERT_TRUE(ReadFileBytes(two, secondBytes));

  market_.SetWithheldItems({});
  market_.ClearRequests();
  QTest::mouseClick(first->retryButton, Qt::LeftButton);
  ASSERT_TRUE(WaitUntil(
      [&] {
        return Page().lastCompletionWindow() && Page().lastCompletionWindow() != first &&
               Button("generate").isEnabled();
      },
      120000))
      << Log().toStdString();
  CompletionWindow* done = Page().lastCompletionWindow();
  EXPECT_EQ(done->totalLabel->text(), Utf8("下载总数： 7"));
  EXPECT_EQ(done->failedLabel->text(), Utf8("下载失败： 0"));
  EXPECT_EQ(done->retryButton, nullptr);
  for (const auto& request : market_.Requests()) {
    if (request.path == "/router/rest") continue;
    // A picture: its file name starts with its item's id.
    const std::string name = request.path.substr(request.path.rfind('/') + 1);
    EXPECT_TRUE(name.rfind(rows[1].id, 0) == 0 || name.rfind(rows[6].id, 0) == 0) << request.path;
  }
  EXPECT_EQ(AskedItemIdSet(market_), (std::set<std::string>{rows[1].id, rows[6].id}));
  std::string text;
  ASSERT_TRUE(ReadFileBytes(one, text));
  const auto records = ReadCsv(text);
  ASSERT_EQ(records.size(), 6u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(records[3 + i].at(36), rows[i].id);
  ASSERT_TRUE(ReadFileBytes(two, text));
  EXPECT_EQ(text, secondBytes);
  EXPECT_EQ(PackageIds(three), Ids({rows[6]}));
  for (const std::string& package : {one, two, three})
    EXPECT_TRUE(WaitUntil([&] { return !FileExists(JournalPath(package)); })) << package;
  done->close();
}

// as before; "是" collects it as consecutive packages NAME-1.csv, NAME-2.csv, NAME-3.csv, each
// holding its part of the list, and once the last is written their journals are kept for a retry
// of the failed items.
TEST_F(RunOutcomeTest, ALongListIsCollectedInBatchesWhenTheUserSaysSo) {
  StartWindow();
  Nav(2);
  Page().SetBatchRowsForTesting(3);
  const std::vector<ItemRow> market = MarketRows(0, 4);
  const std::vector<ItemRow> rows = {market[0], market[1],       Row("900000001"), Row("900000002"),
                                     market[2], Row(kUnknownId), market[3]};
  Import(rows, "long.txt");
  const std::string csv = dir_.Path("long.csv");
  ChooseSavePath(csv);
  const std::string first = dir_.Path("long-1.csv"), last = dir_.Path("long-3.csv");
  const QString question = QString::fromUtf8(messages::kBatchesQuestion)
                               .arg(7)
                               .arg(3)
                               .arg(BoxPath(first), BoxPath(last));

  const std::size_t requests = market_.RequestCount();
  UserDialogs::QueueAnswer(false);
  QTest::mouseClick(&Button("generate"), Qt::LeftButton);
  ExpectMessages({{messages::kTitleNotice, question},
                  {messages::kTitleNotice, Utf8(messages::kTooManyItems)}});
  EXPECT_EQ(market_.RequestCount(), requests);

  // Every completion window that opens, and the batch the status bar names as the log goes.
  int completionWindows = 0;
  QPointer<CompletionWindow> counted;
  bool sawBatch[3] = {false, false, false};
  QString readouts;
  auto* readout = Window().findChild<QLabel*>(QStringLiteral("runReadout"));
  ASSERT_NE(readout, nullptr);
  QObject::connect(Child<QPlainTextEdit>(Window(), "logBox"), &QPlainTextEdit::textChanged, [&] {
    if (Page().lastCompletionWindow() && Page().lastCompletionWindow() != counted) {
      counted = Page().lastCompletionWindow();
      ++completionWindows;
    }
    for (int k = 1; k <= 3; ++k)
      if (readout->text().startsWith(Utf8("第 ") + QString::number(k) + Utf8(" 批 / 共 3 批")))
        sawBatch[k - 1] = true;
    if (!readouts.endsWith(readout->text())) readouts += readout->text() + QLatin1Char('\n');
  });
  UserDialogs::QueueAnswer(true);
  QTest::mouseClick(&Button("generate"), Qt::LeftButton);
  ExpectMessages({{messages::kTitleNotice, question}});
  ASSERT_TRUE(WaitUntil(
      [&] {
        return FileExists(last) && Button("generate").isEnabled() &&
               Page().lastCompletionWindow() != nullptr;
      },
      120000));
  if (Page().lastCompletionWindow() != counted) ++completionWindows;
  const std::pair<std::string, std::set<std::string>> packages[] = {
      {first, {market[0].id, market[1].id}},
      {dir_.Path("long-2.csv"), {market[2].id}},
      {last, {market[3].id}}};
  for (const auto& [path, ids] : packages) {
    std::string text;
    ASSERT_TRUE(ReadFileBytes(path, text)) << path;
    std::vector<std::vector<std::string>> records = ReadCsv(text);
    ASSERT_EQ(records.size(), 3 + ids.size()) << path;  // three header lines
    std::set<std::string> got;
    for (std::size_t i = 3; i < records.size(); ++i) got.insert(records[i].at(36));
    EXPECT_EQ(got, ids) << path;
    // Some item failed: every batch's journal stays for a retry.
    const std::string journal = JournalPath(path);
    EXPECT_TRUE(WaitUntil([&] { return JournalKeptForRetry(journal); })) << path;
  }
  EXPECT_FALSE(FileExists(csv));
  EXPECT_EQ(List().RowCount(), 7);  // the list stays as it was
  EXPECT_TRUE(Log().contains(Utf8("第 3/3 批：1 个宝贝，数据包：") + BoxPath(last)));
  // One window for the whole list, opened once the last batch is done: the counts of all
  // three, each batch's package, and the failures by reason.
  EXPECT_EQ(completionWindows, 1);
  EXPECT_TRUE(sawBatch[0] && sawBatch[1] && sawBatch[2]) << readouts.toStdString();
  CompletionWindow* done = Page().lastCompletionWindow();
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(done->totalLabel->text(), Utf8("下载总数： 7"));
  EXPECT_EQ(done->succeededLabel->text(), Utf8("成功下载： 4"));
  EXPECT_EQ(done->failedLabel->text(), Utf8("下载失败： 3"));
  QStringList said;
  for (QLabel* label : done->lineLabels) said << label->text();
  const QString lines = said.join(QLatin1Char('\n'));
  for (const char* line : {"第 1 批数据包： ", "第 2 批数据包： ", "第 3 批数据包： ",
                           "失败 3 个： 宝贝不存在或已下架"})
    EXPECT_TRUE(lines.contains(Utf8(line))) << line << "\n" << lines.toStdString();
  Page().lastCompletionWindow()->close();
}

}  // namespace
}  // namespace kestrune

namespace kestrune {
namespace {

// A run stopped half-way and the program closed (as after a crash): the next program, at
// "生成数据包" over the same list and save path, asks whether to go on; "取消" starts nothing,
// "继续采集" fetches only the items the journal lacks and writes the whole package.
TEST_F(RunOutcomeTest, AnUnfinishedRunIsContinuedAfterTheProgramEnded) {
  const std::vector<ItemRow> rows = MarketRows(0, 12);
  const std::string csv = dir_.Path("out.csv");
  StartWindow();
  Nav(2);
  Import(rows, "twelve.txt");
  ChooseSavePath(csv);
  market_.SetDelayMs(100);
  QTest::mouseClick(&Button("generate"), Qt::LeftButton);
  HoldMidRun(4);
  const int done = Window().State().collection->Snapshot().finished;
  QTest::mouseClick(&Button("stop"), Qt::LeftButton);
  CollectionRun& stopped = Window().State().collection->Run();
  ASSERT_TRUE(WaitUntil([&] { return !stopped.Snapshot().active; }, 30000));
  started_.window.reset();
  market_.SetDelayMs(0);
  ASSERT_TRUE(FileExists(JournalPath(csv)));
  ASSERT_FALSE(FileExists(csv));

  // The question says how far the stopped run got: one entry per finished item.
  std::string journal;
  ASSERT_TRUE(ReadFileBytes(JournalPath(csv), journal));
  int entries = 0;
  for (std::size_t at = journal.find("\n4:item"); at != std::string::npos;
       at = journal.find("\n4:item", at + 1))
    ++entries;
  ASSERT_GE(entries, done);
  const QString counts = Utf8(messages::kUnfinishedRunCounts).arg(entries).arg(12 - entries);
  // The next start offers it at once; "以后再说" leaves it.
  UserDialogs::QueueChoice(1);
  StartWindow();
  ExpectMessages({{messages::kTitleNotice, Utf8(messages::kUnfinishedAtStart) + BoxPath(csv) +
                                               QLatin1Char('\n') + counts + QLatin1Char('\n') +
                                               Utf8(messages::kUnfinishedAtStartQuestion)}});
  EXPECT_EQ(Window().State().collection, nullptr);
  Nav(2);
  Import(rows, "twelve.txt");
  ChooseSavePath(csv);
  const QString question = Utf8(messages::kUnfinishedRun) + BoxPath(JournalPath(csv)) +
                           QLatin1Char('\n') + counts + QLatin1Char('\n') +
                           Utf8(messages::kUnfinishedRunQuestion);
  UserDialogs::QueueChoice(2);  // "取消"
  const std::size_t before = market_.RequestCount();
  QTest::mouseClick(&Button("generate"), Qt::LeftButton);
  ExpectMessages({{messages::kTitleNotice, question}});
  EXPECT_EQ(Window().State().collection, nullptr);
  EXPECT_EQ(market_.RequestCount(), before);

  market_.ClearRequests();
  UserDialogs::QueueChoice(0);  // "继续采集"
  QTest::mouseClick(&Button("generate"), Qt::LeftButton);
  ExpectMessages({{messages::kTitleNotice, question}});
  ASSERT_NE(WaitForCompletion(), nullptr);
  EXPECT_EQ(PackageIds(csv), Ids(rows));
  std::size_t itemGets = 0;
  for (const auto& r : market_.Requests()) itemGets += r.path == "/router/rest";
  EXPECT_LE(itemGets, static_cast<std::size_t>(12 - done));
  EXPECT_GT(Window().State().collection->Snapshot().resumed, 0);
  EXPECT_FALSE(FileExists(JournalPath(csv)));
}

}  // namespace
}  // namespace kestrune

namespace kestrune {
namespace {

// A package already at the save path is never replaced without a word: "取消" (Escape) starts
// nothing, "覆盖" replaces it, "另存为" opens the save dialog and the run writes where it says.
// After each run the box proposes a fresh name beside the package just written.
TEST_F(RunOutcomeTest, AnExistingPackageIsAskedAboutAndEachRunGetsAFreshName) {
  StartWindow();
  Nav(2);
  Import(MarketRows(0, 3), "three.txt");
  const std::string csv = dir_.Path("pkg.csv");
  ASSERT_TRUE(WriteFileBytes(csv, "an older package"));
  QLineEdit* box = Child<QLineEdit>(Window(), "savePathBox");
  auto typePath = [&](const std::string& path) {
    QTest::mouseClick(box, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), box);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), BoxPath(path));
  };
  const QString question = Utf8(messages::kPackageExists) + BoxPath(csv) + QLatin1Char('\n') +
                           Utf8(messages::kReplaceQuestion);
  auto button = [](QWidget* modal, const char* caption) {
    for (QAbstractButton* b : qobject_cast<QMessageBox*>(modal)->buttons())
      if (b->text() == Utf8(caption)) return b;
    ADD_FAILURE() << "no button " << caption;
    return static_cast<QAbstractButton*>(nullptr);
  };
  auto back = [&] {
    Window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
  };
  typePath(csv);
  const std::size_t requests = market_.RequestCount();
  {
    RealDialogs real;
    ModalAnswers answers({[&](QWidget* modal) {
      auto* asked = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(asked, nullptr);
      EXPECT_EQ(asked->text(), question);
      QStringList captions;
      for (QAbstractButton* b : asked->buttons()) captions << b->text();
      EXPECT_EQ(captions, (QStringList{Utf8("覆盖"), Utf8("另存为"), Utf8("取消")}));
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    }});
    QTest::mouseClick(&Button("generate"), Qt::LeftButton);
    EXPECT_EQ(answers.Answered(), 1u);
  }
  EXPECT_EQ(Window().State().collection, nullptr);
  EXPECT_EQ(market_.RequestCount(), requests);
  std::string text;
  ASSERT_TRUE(ReadFileBytes(csv, text));
  EXPECT_EQ(text, "an older package");

  // "覆盖".
  back();
  {
    RealDialogs real;
    ModalAnswers answers(
        {[&](QWidget* modal) { QTest::mouseClick(button(modal, "覆盖"), Qt::LeftButton); }});
    QTest::mouseClick(&Button("generate"), Qt::LeftButton);
    EXPECT_EQ(answers.Answered(), 1u);
  }
  CompletionWindow* done = WaitForCompletion();
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(PackageIds(csv), Ids(MarketRows(0, 3)));
  const QString fresh = box->text();
  EXPECT_NE(fresh, BoxPath(csv));
  EXPECT_EQ(QFileInfo(fresh).absolutePath(), QFileInfo(BoxPath(csv)).absolutePath());
  EXPECT_FALSE(QFileInfo::exists(fresh));
  done->close();
  ASSERT_TRUE(WaitUntil([&] { return Button("generate").isEnabled(); }));

  // "另存为": the save dialog, answered with a new name; the package at csv stays as it is.
  back();
  typePath(csv);
  ASSERT_TRUE(ReadFileBytes(csv, text));
  const std::string second = dir_.Path("second.csv");
  {
    RealDialogs real;
    ModalAnswers answers(
        {[&](QWidget* modal) { QTest::mouseClick(button(modal, "另存为"), Qt::LeftButton); },
         [&](QWidget* modal) {
           ASSERT_NE(qobject_cast<QFileDialog*>(modal), nullptr);
           QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
           QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("second"));
           QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
         }});
    QTest::mouseClick(&Button("generate"), Qt::LeftButton);
    EXPECT_EQ(answers.Answered(), 2u);
  }
  done = WaitForCompletion();
  ASSERT_NE(done, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return FileExists(second) && Button("generate").isEnabled(); }));
  EXPECT_EQ(PackageIds(second), Ids(MarketRows(0, 3)));
  std::string after;
  ASSERT_TRUE(ReadFileBytes(csv, after));
  EXPECT_EQ(after, text);
  EXPECT_NE(box->text(), BoxPath(second));
  done->close();
}

// A run in batches over packages of its names, or beside an older run's higher-numbered ones,
// asks first, naming them: "取消" touches nothing; "覆盖" removes the older run's packages (with
// their failed lists) so that only this run's are left.
TEST_F(RunOutcomeTest, ABatchedRunNeverLeavesAnOlderRunsHigherPackagesBeside) {
  StartWindow();
  Nav(2);
  Page().SetBatchRowsForTesting(2);
  Import(MarketRows(0, 4), "four.txt");
  const std::string csv = dir_.Path("long.csv");
  ChooseSavePath(csv);
  const std::string one = dir_.Path("long-1.csv"), three = dir_.Path("long-3.csv"),
                    five = dir_.Path("long-5.csv"), ten = dir_.Path("long-10.csv");
  for (const std::string& path : {one, three, five, ten, FailedListPath(three)})
    ASSERT_TRUE(WriteFileBytes(path, "older"));
  ASSERT_TRUE(WriteFileBytes(dir_.Path("long-03.csv"), "not a batch of ours"));
  const QString batches = QString::fromUtf8(messages::kBatchesQuestion)
                              .arg(4)
                              .arg(2)
                              .arg(BoxPath(one), BoxPath(dir_.Path("long-2.csv")));
  const QString question = Utf8(messages::kPackagesExist) + "\n" + BoxPath(one) + "\n" +
                           Utf8(messages::kStaleBatchPackages) + "\n" + BoxPath(three) + "\n" +
                           BoxPath(five) + "\n" + BoxPath(ten) + "\n" +
                           Utf8(messages::kReplaceQuestion);
  const std::size_t requests = market_.RequestCount();
  UserDialogs::QueueAnswer(true);
  UserDialogs::QueueChoice(2);  // "取消"
  QTest::mouseClick(&Button("generate"), Qt::LeftButton);
  ExpectMessages({{messages::kTitleNotice, batches}, {messages::kTitleNotice, question}});
  EXPECT_EQ(market_.RequestCount(), requests);
  for (const std::string& path : {one, three, five, ten}) EXPECT_TRUE(FileExists(path)) << path;

  UserDialogs::QueueAnswer(true);
  UserDialogs::QueueChoice(0);  // "覆盖"
  QTest::mouseClick(&Button("generate"), Qt::LeftButton);
  ExpectMessages({{messages::kTitleNotice, batches}, {messages::kTitleNotice, question}});
  for (const std::string& path : {three, five, ten, FailedListPath(three)})
    EXPECT_FALSE(FileExists(path)) << path;
  EXPECT_TRUE(FileExists(dir_.Path("long-03.csv")));
  ASSERT_TRUE(WaitUntil(
      [&] { return FileExists(dir_.Path("long-2.csv")) && Button("generate").isEnabled(); },
      120000));
  EXPECT_EQ(PackageIds(one), Ids(MarketRows(0, 2)));
  EXPECT_EQ(PackageIds(dir_.Path("long-2.csv")), Ids(MarketRows(2, 2)));
  EXPECT_NE(Child<QLineEdit>(Window(), "savePathBox")->text(), BoxPath(csv));
  Page().lastCompletionWindow()->close();
}

// A run stopped and the program closed: the next start offers to go on with it; "继续采集"
// loads that run's list and save path and collects only what the journal lacks.
TEST_F(RunOutcomeTest, AnUnfinishedRunIsOfferedAtTheNextStart) {
  const std::vector<ItemRow> rows = MarketRows(0, 10);
  const std::string csv = dir_.Path("later.csv");
  StartWindow();
  Nav(2);
  Import(rows, "ten.txt");
  ChooseSavePath(csv);
  market_.SetDelayMs(100);
  QTest::mouseClick(&Button("generate"), Qt::LeftButton);
  HoldMidRun(3);
  QTest::mouseClick(&Button("stop"), Qt::LeftButton);
  CollectionRun& stopped = Window().State().collection->Run();
  ASSERT_TRUE(WaitUntil([&] { return !stopped.Snapshot().active; }, 30000));
  started_.window.reset();
  market_.SetDelayMs(0);
  ASSERT_TRUE(FileExists(JournalPath(csv)));

  market_.ClearRequests();
  UserDialogs::QueueChoice(0);  // "继续采集"
  StartWindow();
  const QList<UserDialogs::Message> said = UserDialogs::TakeMessages();
  ASSERT_EQ(said.size(), 1);
  EXPECT_TRUE(said[0].text.startsWith(Utf8(messages::kUnfinishedAtStart) + BoxPath(csv)))
      << said[0].text.toStdString();
  ASSERT_NE(WaitForCompletion(), nullptr);
  EXPECT_EQ(PackageIds(csv), Ids(rows));
  EXPECT_EQ(List().RowCount(), 10);
  EXPECT_GT(Window().State().collection->Snapshot().resumed, 0);
  EXPECT_FALSE(FileExists(JournalPath(csv)));
  EXPECT_TRUE(UnfinishedRuns(dir_.Root()).empty());
}

}  // namespace
}  // namespace kestrune

namespace kestrune {
namespace {

QStringList LineTexts(const CompletionWindow& done) {
  QStringList texts;
  for (const QLabel* line : done.lineLabels) texts << line->text();
  return texts;
}

// "与上次的数据包比较，只生成新增和有变化的宝贝" ticked with the mouse proposes the package written
// last from the list; the run writes only the changed item and the completion window gives the
// comparison's counts. A damaged manifest is said in a message box whose "重新采集全部" collects
// every item.
TEST_F(RunOutcomeTest, TheComparisonWithTheLastPackageWritesOnlyWhatChanged) {
  StartWindow();
  Nav(2);
  const std::vector<ItemRow> rows = MarketRows(0, 4);
  Import(rows, "four.txt");
  const std::string old = dir_.Path("old.csv");
  ChooseSavePath(old);
  QTest::mouseClick(&Button("generate"), Qt::LeftButton);
  // Closed, the window is deleted: a later one may be made at its address, so it is told by a
  // guarded pointer, not by the address.
  const QPointer<CompletionWindow> first = WaitForCompletion();
  ASSERT_NE(first, nullptr);
  first->close();
  ASSERT_TRUE(WaitUntil([&] { return Button("generate").isEnabled(); }));
  ASSERT_TRUE(market_.ChangeItem(rows[1].id, [](auto& item) { item.price = "66.60"; }));

  const std::string csv = dir_.Path("new.csv");
  ChooseSavePath(csv);
  auto* compare = Child<QCheckBox>(Window(), "compareWithEarlier");
  ASSERT_EQ(compare->text(), Utf8("与上次的数据包比较，只生成新增和有变化的宝贝"));
  QTest::mouseClick(compare, Qt::LeftButton, {}, QPoint(8, compare->height() / 2));
  ASSERT_TRUE(compare->isChecked());
  EXPECT_EQ(Child<QLineEdit>(Window(), "earlierPackageBox")->text(), BoxPath(old));
  market_.ClearRequests();
  QTest::mouseClick(&Button("generate"), Qt::LeftButton);
  ASSERT_TRUE(WaitUntil(
      [&] {
        return Page().lastCompletionWindow() &&
               (first.isNull() || Page().lastCompletionWindow() != first);
      },
      120000))
      << Log().toStdString();
  const QPointer<CompletionWindow> done = Page().lastCompletionWindow();
  const QStringList lines = LineTexts(*done);
  for (const char* line : {"新增：0", "有变化：1", "未变化：3", "已不在列表：0"})
    EXPECT_TRUE(lines.contains(Utf8(line))) << line << " in " << lines.join('|').toStdString();
  ASSERT_NE(done->packageLabel, nullptr);
  EXPECT_EQ(PackageIds(csv), Ids({rows[1]}));
  done->close();
  ASSERT_TRUE(WaitUntil([&] { return Button("generate").isEnabled(); }));

  // A damaged manifest: said, and "重新采集全部" one click away.
  std::string manifest;
  ASSERT_TRUE(ReadFileBytes(dir_.Path("old.manifest"), manifest));
  manifest[manifest.size() / 2] ^= 1;
  ASSERT_TRUE(WriteFileBytes(dir_.Path("old.manifest"), manifest));
  const std::string all = dir_.Path("all.csv");
  ChooseSavePath(all);
  Window().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
  QTest::mouseClick(Child<QLineEdit>(Window(), "earlierPackageBox"), Qt::LeftButton);
  ASSERT_EQ(QApplication::focusWidget(), Child<QLineEdit>(Window(), "earlierPackageBox"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(QApplication::focusWidget(), BoxPath(old));
  market_.ClearRequests();
  {
    RealDialogs real;
    ModalAnswers answers({[&](QWidget* modal) {
      auto* asked = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(asked, nullptr);
      EXPECT_TRUE(asked->text().startsWith(Utf8("上次的数据包的清单文件已损坏，无法比较")))
          << asked->text().toStdString();
      QAbstractButton* collectAll = nullptr;
      for (QAbstractButton* b : asked->buttons())
        if (b->text() == Utf8("重新采集全部")) collectAll = b;
      ASSERT_NE(collectAll, nullptr);
      QTest::mouseClick(collectAll, Qt::LeftButton);
    }});
    QTest::mouseClick(&Button("generate"), Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([&] { return answers.Answered() == 1; }));
  }
  ASSERT_TRUE(WaitUntil(
      [&] {
        return Page().lastCompletionWindow() &&
               (done.isNull() || Page().lastCompletionWindow() != done);
      },
      120000))
      << Log().toStdString();
  CompletionWindow* whole = Page().lastCompletionWindow();
  EXPECT_FALSE(LineTexts(*whole).join('|').contains(Utf8("有变化")));
  EXPECT_EQ(PackageIds(all), Ids(rows));
  whole->close();
}

// A comparison stopped and the program closed: at the next start, "继续采集" in the offer's own
// message box goes on with it as a comparison with the same earlier package (the box ticked,
// the package named), and writes only what changed.
TEST_F(RunOutcomeTest, AnUnfinishedComparisonOfferedAtTheNextStartGoesOnAsOne) {
  StartWindow();
  Nav(2);
  const std::vector<ItemRow> rows = MarketRows(0, 10);
  Import(rows, "ten.txt");
  const std::string old = dir_.Path("old.csv");
  ChooseSavePath(old);
  QTest::mouseClick(&Button("generate"), Qt::LeftButton);
  CompletionWindow* first = WaitForCompletion();
  ASSERT_NE(first, nullptr);
  first->close();
  ASSERT_TRUE(WaitUntil([&] { return Button("generate").isEnabled(); }));
  ASSERT_TRUE(market_.ChangeItem(rows[8].id, [](auto& item) { item.price = "55.50"; }));

  const std::string csv = dir_.Path("new.csv");
  ChooseSavePath(csv);
  auto* compare = Child<QCheckBox>(Window(), "compareWithEarlier");
  QTest::mouseClick(compare, Qt::LeftButton, {}, QPoint(8, compare->height() / 2));
  ASSERT_TRUE(compare->isChecked());
  ASSERT_EQ(Child<QLineEdit>(Window(), "earlierPackageBox")->text(), BoxPath(old));
  market_.SetDelayMs(100);
  QTest::mouseClick(&Button("generate"), Qt::LeftButton);
  HoldMidRun(3);
  QTest::mouseClick(&Button("stop"), Qt::LeftButton);
  CollectionRun& stopped = Window().State().collection->Run();
  ASSERT_TRUE(WaitUntil([&] { return !stopped.Snapshot().active; }, 30000));
  started_.window.reset();
  market_.SetDelayMs(0);
  ASSERT_TRUE(FileExists(JournalPath(csv)));

  {
    RealDialogs real;
    ModalAnswers answers({[&](QWidget* modal) {
      auto* asked = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(asked, nullptr);
      EXPECT_TRUE(asked->text().startsWith(Utf8(messages::kUnfinishedAtStart) + BoxPath(csv)))
          << asked->text().toStdString();
      QAbstractButton* goOn = nullptr;
      for (QAbstractButton* b : asked->buttons())
        if (b->text() == Utf8("继续采集")) goOn = b;
      ASSERT_NE(goOn, nullptr);
      QTest::mouseClick(goOn, Qt::LeftButton);
    }});
    started_ = StartUp(MarketplaceStartUp(market_, dir_.Root()));
    ASSERT_NE(started_.window, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return answers.Answered() == 1; }));
  }
  CompletionWindow* done = WaitForCompletion();
  ASSERT_NE(done, nullptr);
  const QStringList lines = LineTexts(*done);
  for (const char* line : {"新增：0", "有变化：1", "未变化：9", "已不在列表：0"})
    EXPECT_TRUE(lines.contains(Utf8(line))) << line << " in " << lines.join('|').toStdString();
  EXPECT_GT(Window().State().collection->Snapshot().resumed, 0);
  EXPECT_EQ(PackageIds(csv), Ids({rows[8]}));
  EXPECT_TRUE(FileExists(ChangesPath(csv)));
  EXPECT_TRUE(Child<QCheckBox>(Window(), "compareWithEarlier")->isChecked());
  EXPECT_EQ(Child<QLineEdit>(Window(), "earlierPackageBox")->text(), BoxPath(old));
  done->close();
}

// A list that needs batches cannot be compared: with the box ticked, a message box says so
// before the batches are offered; "取消" collects nothing, "重新采集全部" unticks the box and goes
// on to the batches.
TEST_F(RunOutcomeTest, AComparisonIsNotMadeInBatches) {
  StartWindow();
  Nav(2);
  Page().SetBatchRowsForTesting(2);
  Import(MarketRows(0, 3), "three.txt");
  const std::string csv = dir_.Path("long.csv");
  ChooseSavePath(csv);
  auto* compare = Child<QCheckBox>(Window(), "compareWithEarlier");
  QTest::mouseClick(compare, Qt::LeftButton, {}, QPoint(8, compare->height() / 2));
  ASSERT_TRUE(compare->isChecked());
  const QString said = QString::fromUtf8(messages::kCompareNotInBatches).arg(2);
  const auto answerWith = [&](const char* button) {
    return [&, button](QWidget* modal) {
      auto* asked = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(asked, nullptr);
      EXPECT_TRUE(asked->text().startsWith(said)) << asked->text().toStdString();
      QAbstractButton* chosen = nullptr;
      for (QAbstractButton* b : asked->buttons())
        if (b->text() == Utf8(button)) chosen = b;
      ASSERT_NE(chosen, nullptr) << button;
      QTest::mouseClick(chosen, Qt::LeftButton);
    };
  };
  const std::size_t requests = market_.RequestCount();
  {
    RealDialogs real;
    ModalAnswers answers({answerWith("取消")});
    QTest::mouseClick(&Button("generate"), Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([&] { return answers.Answered() == 1; }));
  }
  EXPECT_EQ(market_.RequestCount(), requests);
  EXPECT_TRUE(compare->isChecked());
  {
    RealDialogs real;
    ModalAnswers answers({answerWith("重新采集全部"), [](QWidget* modal) {
                            auto* asked = qobject_cast<QMessageBox*>(modal);
                            ASSERT_NE(asked, nullptr);
                            EXPECT_TRUE(asked->text().startsWith(Utf8("列表中有3个宝贝")))
                                << asked->text().toStdString();
                            QTest::mouseClick(asked->button(QMessageBox::Yes), Qt::LeftButton);
                          }});
    QTest::mouseClick(&Button("generate"), Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([&] { return answers.Answered() == 2; }));
  }
  EXPECT_FALSE(compare->isChecked());
  ASSERT_TRUE(WaitUntil(
      [&] { return FileExists(dir_.Path("long-2.csv")) && Button("generate").isEnabled(); },
      120000));
  EXPECT_FALSE(FileExists(ChangesPath(dir_.Path("long-1.csv"))));
  if (Page().lastCompletionWindow()) Page().lastCompletionWindow()->close();
}

}  // namespace
}  // namespace kestrune
