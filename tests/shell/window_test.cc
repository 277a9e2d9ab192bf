#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <algorithm>
#include <cstdlib>
#include <thread>

#include "app/log_file.h"
#include "find_child.h"
#include "shell/collect_page.h"
#include "shell/completion_window.h"
#include "shell/gui_gate.h"
#include "shell/pictures.h"
#include "shell/run_observer.h"
#include "shell/tray.h"
#include "text/clock.h"
#include "text/files.h"
#include "text/gbk.h"
#include "wait_until.h"
#include "window_fixture.h"

namespace kestrune {
namespace {

class MainWindowTest : public WindowTest {
 protected:
  // Runs f on a thread of its own while the window keeps serving events.
  template <typename F>
  void FromWorker(F f) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
      f();
      done = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return done.load(); }));
    worker.join();
  }
};

TEST_F(MainWindowTest, LayoutOfTheWindow) {
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("Kestrune V3.18"));
  EXPECT_EQ(window_->size(), QSize(703, 625 - 32));  // the caption bar is not ours
  // It can be resized down to a sensible minimum, up without bound, and maximised.
  EXPECT_EQ(window_->minimumSize(), QSize(480, 320));
  EXPECT_GT(window_->maximumWidth(), 4000);
  EXPECT_GT(window_->maximumHeight(), 4000);
  const Qt::WindowFlags flags = window_->windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_TRUE(Child<QStatusBar>(*window_, "statusBar")->isVisible());
  // The caption's version, spelt as the status bar spells it.
  auto* version =
      Child<QStatusBar>(*window_, "statusBar")->findChild<QLabel*>(QStringLiteral("versionLabel"));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->text(), Utf8("版本号：V3.1.8"));

  // The banner is drawn to the window's right edge: its last column is the picture's, not the
  // window's background.
  const QImage shot = window_->grab().toImage();
  const QImage expected = BannerPicture(1)
                              .scaled(Child<QLabel>(*window_, "banner")->size(),
                                      Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .toImage();
  const int edge = window_->width() - 1;
  const int bannerX =
      Child<QLabel>(*window_, "banner")->mapFrom(window_.get(), QPoint(edge, 0)).x();
  int worst = 0;
  for (int y = 0; y < expected.height(); ++y) {
    const QColor got = shot.pixelColor(edge, Child<QLabel>(*window_, "banner")->y() + y);
    const QColor want = expected.pixelColor(bannerX, y);
    worst = std::max({worst, std::abs(got.red() - want.red()), std::abs(got.green() - want.green()),
                      std::abs(got.blue() - want.blue())});
  }
  EXPECT_LE(worst, 6);
  EXPECT_FALSE(Child<QPushButton>(*window_, "pms")->isVisible());
  EXPECT_FALSE(Child<QPushButton>(*window_, "exampleAddress")->isVisible());
  EXPECT_TRUE(Child<QPushButton>(*window_, "generate")->isEnabled());
  EXPECT_FALSE(Child<QPushButton>(*window_, "pause")->isEnabled());
  EXPECT_FALSE(Child<QPushButton>(*window_, "stop")->isEnabled());
  const struct {
    int top, maximum, value;
  } sliders[] = {{88, 361, 180}, {113, 201, 101}, {137, 201, 101}};
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(Child<QSlider>(*window_, QStringLiteral("tintSlider%1").arg(i))->geometry(),
              QRect(760, sliders[i - 1].top, 125, 20));
    EXPECT_EQ(Child<QSlider>(*window_, QStringLiteral("tintSlider%1").arg(i))->maximum(),
              sliders[i - 1].maximum);
    EXPECT_EQ(Child<QSlider>(*window_, QStringLiteral("tintSlider%1").arg(i))->value(),
              sliders[i - 1].value);
  }
  Child<QPushButton>(*window_, "exampleAddress")->click();
  EXPECT_TRUE(
      Child<QLineEdit>(*window_, "addressBox")->text().startsWith(QStringLiteral("http://")));
}

TEST_F(MainWindowTest, CloseBoxHidesToTheTrayOrAsksWithoutOne) {
  window_->InstallTrayIcon();
  EXPECT_EQ(Child<TrayIcon>(*window_, "trayIcon")->Tip(), QStringLiteral("Kestrune V3.18"));

  TrayIcon::SetAvailableForTesting(0);  // no notification area
  EXPECT_FALSE(window_->close());
  EXPECT_TRUE(window_->isVisible());
  EXPECT_EQ(UserDialogs::TakeExitQuestions(), 1);

  TrayIcon::SetAvailableForTesting(1);
  EXPECT_FALSE(window_->close());
  EXPECT_FALSE(window_->isVisible());
  EXPECT_EQ(UserDialogs::TakeExitQuestions(), 0);
  Child<TrayIcon>(*window_, "trayIcon")->Activate(QSystemTrayIcon::DoubleClick);
  EXPECT_TRUE(window_->isVisible());
  // D-Bus notification areas send a single click (Trigger) only: it restores too.
  EXPECT_FALSE(window_->close());
  ASSERT_FALSE(window_->isVisible());
  Child<TrayIcon>(*window_, "trayIcon")->Activate(QSystemTrayIcon::Trigger);
  EXPECT_TRUE(window_->isVisible());
  EXPECT_FALSE(window_->isMinimized());
  Child<TrayIcon>(*window_, "trayIcon")->Activate(QSystemTrayIcon::Context);
  EXPECT_TRUE(Child<QMenu>(*window_, "systemMenu")->isVisible());
  Child<QMenu>(*window_, "systemMenu")->close();
}

// What a second start of the program asks of the running one: the window back from the tray or
// from the task bar, at its normal size, in front and active.
TEST_F(MainWindowTest, BringBackShowsTheWindowFromTheTrayOrMinimised) {
  window_->InstallTrayIcon();
  TrayIcon::SetAvailableForTesting(1);
  EXPECT_FALSE(window_->close());
  ASSERT_FALSE(window_->isVisible());
  window_->BringBack();
  EXPECT_TRUE(window_->isVisible());
  EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  window_->showMinimized();
  window_->BringBack();
  EXPECT_FALSE(window_->isMinimized());
  EXPECT_TRUE(window_->isVisible());
}

TEST_F(MainWindowTest, SystemMenuExitAsksFirst) {
  QList<QAction*> actions = Child<QMenu>(*window_, "systemMenu")->actions();
  ASSERT_EQ(actions.size(), 1);
  EXPECT_EQ(actions[0]->text(), Utf8("退出程序"));
  UserDialogs::QueueExitAnswer(true);
  bool exited = false;
  QObject::connect(window_.get(), &MainWindow::ExitConfirmed, [&] { exited = true; });
  actions[0]->trigger();
  EXPECT_TRUE(exited);
  EXPECT_EQ(UserDialogs::TakeExitQuestions(), 1);
}

TEST_F(MainWindowTest, RunObserverFromAWorkerOpensTheCompletionWindow) {
  auto view =
      std::make_shared<RunObserver>(GuiGate::Create(), Child<CollectPage>(*window_, "collectPage"));
  FromWorker([&] {
    view->Running(true);
    view->PauseCaption(GBK("继续"));
  });
  EXPECT_FALSE(Child<QPushButton>(*window_, "generate")->isEnabled());
  EXPECT_TRUE(Child<QPushButton>(*window_, "pause")->isEnabled());
  EXPECT_TRUE(Child<QPushButton>(*window_, "stop")->isEnabled());
  EXPECT_EQ(Child<QPushButton>(*window_, "pause")->text(), Utf8("继续"));

  SessionOutcome outcome;
  outcome.end = SessionEnd::kWritten;
  outcome.total = 7;
  outcome.succeeded = 5;
  outcome.failed = 2;
  outcome.packagePath = "/p/x.csv";
  FromWorker([&] {
    view->Finished(outcome);
    view->Running(false);
  });
  CompletionWindow* done = Child<CollectPage>(*window_, "collectPage")->lastCompletionWindow();
  ASSERT_NE(done, nullptr);
  EXPECT_TRUE(done->isVisible());
  EXPECT_EQ(done->windowTitle(), Utf8("复制完成！"));
  // The form's 212 × 148 grown for the lines below its four labels, which stay where they were.
  EXPECT_EQ(done->width(), 212);
  EXPECT_GT(done->height(), 148);
  EXPECT_EQ(done->failedLabel->geometry(), QRect(40, 80, 500, 24));
  EXPECT_EQ(done->picturesFailedLabel->text(), Utf8("图片下载失败： 0"));
  EXPECT_FALSE(done->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(done->windowFlags().testFlag(Qt::CustomizeWindowHint));
  EXPECT_EQ(done->totalLabel->text(), Utf8("下载总数： 7"));
  EXPECT_EQ(done->succeededLabel->text(), Utf8("成功下载： 5"));
  EXPECT_EQ(done->failedLabel->text(), Utf8("下载失败： 2"));
  EXPECT_EQ(done->packageLabel->text(), Utf8("数据包： /p/x.csv"));
  EXPECT_TRUE(Child<QPushButton>(*window_, "generate")->isEnabled());
  EXPECT_FALSE(Child<QPushButton>(*window_, "pause")->isEnabled());
  QCoreApplication::processEvents();
  const QRect screen = done->screen()->availableGeometry();
  EXPECT_EQ(done->frameGeometry().right(), screen.right() - 10);
  EXPECT_EQ(done->frameGeometry().bottom(), screen.bottom() - 30);
  done->close();

  EXPECT_EQ(CompletionWindow::CornerPosition(QRect(0, 0, 1024, 768), QSize(212, 148)),
            QPoint(1024 - 212 - 10, 768 - 148 - 30));
  // A taskbar at the top or the bottom: the area above or below it.
  EXPECT_EQ(CompletionWindow::CornerPosition(QRect(0, 40, 1366, 728), QSize(212, 148)),
            QPoint(1366 - 212 - 10, 40 + 728 - 148 - 30));
  // Taller than the area: its caption stays inside.
  EXPECT_EQ(CompletionWindow::CornerPosition(QRect(0, 0, 853, 500), QSize(212, 600)),
            QPoint(853 - 212 - 10, 0));
}

TEST_F(MainWindowTest, PackageWriteFailureIsReported) {
  auto view =
      std::make_shared<RunObserver>(GuiGate::Create(), Child<CollectPage>(*window_, "collectPage"));
  SessionOutcome outcome;
  outcome.end = SessionEnd::kWriteFailed;
  outcome.packagePath = "/nowhere/x.csv";
  FromWorker([&] { view->Finished(outcome); });
  // Said once the worker has gone on; no run kept a package, so no save dialog follows.
  QList<UserDialogs::Message> shown;
  ASSERT_TRUE(WaitUntil([&] {
    shown += UserDialogs::TakeMessages();
    return !shown.isEmpty();
  }));
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown[0].title, Utf8("提示"));
  EXPECT_EQ(shown[0].text,
            Utf8("数据包文件写入失败：/nowhere/x.csv\n保存数据包的文件夹已经不存在。"));
}

TEST_F(MainWindowTest, LogLinesAppearAsWritten) {
  std::shared_ptr<OperationLog> log = window_->LogPort();
  FromWorker([&] {
    log->Append(GBK("2013年11月21日10时  第一行") + "\r\n");
    log->Append(GBK("2013年11月21日10时  地址输入不正确，未识别到宝贝！") + "\r\n\r\n");
  });
  EXPECT_EQ(
      Child<QPlainTextEdit>(*window_, "logBox")->toPlainText(),
      Utf8("2013年11月21日10时  第一行\n2013年11月21日10时  地址输入不正确，未识别到宝贝！\n\n"));
}

// A long run adds tens of thousands of lines: the view keeps the newest 5000, whole and in
// order, and still shows the last one; the day's log file keeps every line.
TEST_F(MainWindowTest, LogViewKeepsTheNewest5000Lines) {
  std::shared_ptr<OperationLog> log = window_->LogPort();
  // From the window thread, as the address box's crawl start logs (a worker's line takes the
  // same path once it is on that thread).
  for (int n = 1; n <= 6200; ++n) log->Append(GBK("线程：1  第 ") + std::to_string(n) + "\r\n");
  auto* view = Child<QPlainTextEdit>(*window_, "logBox");
  QStringList lines = view->toPlainText().split(QLatin1Char('\n'));
  ASSERT_EQ(lines.takeLast(), QString());  // the text ends with the last line's break
  ASSERT_EQ(lines.size(), 5000);
  for (int i = 0; i < lines.size(); ++i)
    ASSERT_EQ(lines[i], Utf8("线程：1  第 ") + QString::number(1201 + i)) << i;
  EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
  std::string kept;
  ASSERT_TRUE(ReadFileBytes(DailyLogFile(dir_.Root()).PathFor(NowLocal()), kept));
  std::string all;
  for (int n = 1; n <= 6200; ++n) all += GBK("线程：1  第 ") + std::to_string(n) + "\r\n";
  EXPECT_TRUE(kept == all) << kept.size() << " bytes, not " << all.size();
}

}  // namespace
}  // namespace kestrune
