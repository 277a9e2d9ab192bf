// The built desktop program under the X server, used from the keyboard alone: real key events
// go in through the X test extension (xdotool), no mouse event is sent. It starts against the
// practice marketplace (--sandbox), goes to "店铺采集", types the demo shop's address, waits
// until the list holds the shop's items (read back through Ctrl+A, Ctrl+C and the clipboard),
// presses "生成数据包", closes the completion window with Esc and leaves through "退出系统". The
// package on disk must hold exactly the demo shop's items.
//
// There is no window manager: where one would give a new window the focus, the test does
// (xdotool windowfocus, which sets the X input focus and is no mouse event).
//
// Run under an X server of its own (ctest wraps it in xvfb-run); DISPLAY must be set.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <set>
#include <string>

#include "csv_reader.h"
#include "sandbox/marketplace.h"
#include "sandbox/shops.h"
#include "temp_dir.h"
#include "text/files.h"

namespace kestrune {
namespace {

constexpr int kStepMs = 60000;  // the bound of every wait: generous, never a measure

// Runs a tool to its end; its stdout, or nothing when it could not run or failed.
QString Tool(const QString& program, const QStringList& args, bool* ok = nullptr) {
  QProcess process;
  process.start(program, args);
  bool done = process.waitForFinished(kStepMs);
  if (!done) {
    process.kill();
    process.waitForFinished(5000);
  }
  done = done && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
  if (ok) *ok = done;
  return done ? QString::fromUtf8(process.readAllStandardOutput()) : QString();
}

// Asks f until it is true, polling at a person's pace; false when the bound has passed.
template <typename F>
bool Eventually(F f, int boundMs = kStepMs) {
  QDeadlineTimer deadline(boundMs);
  while (!f()) {
    if (deadline.hasExpired()) return false;
    QThread::msleep(50);
  }
  return true;
}

class XInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X display";
    xdotool_ = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    xclip_ = QStandardPaths::findExecutable(QStringLiteral("xclip"));
    ASSERT_FALSE(xdotool_.isEmpty()) << "xdotool is missing (scripts/setup installs it)";
    ASSERT_FALSE(xclip_.isEmpty()) << "xclip is missing (scripts/setup installs it)";
  }
  void TearDown() override {
    if (program_.state() != QProcess::NotRunning) {
      program_.kill();
      program_.waitForFinished(5000);
    }
  }

  // Key names as xdotool knows them ("Tab", "shift+Tab", "ctrl+a"), sent one by one to the
  // window that has the X input focus.
  void Keys(const QStringList& keys) {
    bool ok = false;
    Tool(xdotool_,
         QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30")} + keys,
         &ok);
    ASSERT_TRUE(ok) << keys.join(QLatin1Char(' ')).toStdString();
  }
  void Type(const QString& text) {
    bool ok = false;
    Tool(xdotool_, {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text},
         &ok);
    ASSERT_TRUE(ok);
  }
  // The visible top-level window whose name is exactly name; "" while there is none.
  QString Window(const QString& name) {
    const QString found =
        Tool(xdotool_, {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                        QStringLiteral("--name"), QLatin1Char('^') + name + QLatin1Char('$')});
    return found.split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(0);
  }
  // What a window manager does when a window appears: it gets the keyboard.
  QString FocusWhenShown(const QString& name) {
    QString id;
    EXPECT_TRUE(Eventually([&] { return !(id = Window(name)).isEmpty(); }))
        << "no window " << name.toStdString();
    if (id.isEmpty()) return id;
    bool ok = false;
    Tool(xdotool_, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), id}, &ok);
    EXPECT_TRUE(ok);
    return id;
  }
  QString Clipboard() {
    return Tool(xclip_,
                {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
  }
  // Puts text on the clipboard from outside (xclip keeps serving it until another owner comes).
  void SetClipboard(const QString& text) {
    QProcess xclip;
    xclip.start(xclip_,
                {QStringLiteral("-i"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    ASSERT_TRUE(xclip.waitForStarted(kStepMs));
    xclip.write(text.toUtf8());
    xclip.closeWriteChannel();
    ASSERT_TRUE(xclip.waitForFinished(kStepMs));  // it forks to serve the selection
    ASSERT_TRUE(Eventually([&] { return Clipboard() == text; }));
  }
  // Reads the program's stdout up to the line that starts with prefix (trimmed); its rest.
  QString OutputLine(const QString& prefix) {
    QString line;
    EXPECT_TRUE(Eventually([&] {
      while (program_.canReadLine() || program_.waitForReadyRead(100)) {
        if (!program_.canReadLine()) continue;
        const QString next = QString::fromUtf8(program_.readLine()).trimmed();
        if (next.startsWith(prefix)) {
          line = next.mid(prefix.size()).trimmed();
          return true;
        }
      }
      return false;
    })) << "no line "
        << prefix.toStdString();
    return line;
  }
  // The csv*.csv packages in the run directory.
  QStringList Packages() const {
    return QDir(QString::fromStdString(home_.Root()))
        .entryList({QStringLiteral("csv*.csv")}, QDir::Files);
  }

  TempDir home_;
  QProcess program_;
  QString xdotool_;
  QString xclip_;
};

TEST_F(XInputTest, TheDemoShopIsCollectedWithKeysOnly) {
  // The practice marketplace of the program is built from the same seed as this one.
  sandbox::Marketplace catalogue;
  std::set<std::string> shopIds;
  for (const sandbox::CatalogueItem* item : sandbox::ShopItems(catalogue.Items(), 1))
    shopIds.insert(item->numIid);
  ASSERT_GT(shopIds.size(), 10u);

  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
  program_.setProcessEnvironment(environment);
  program_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  program_.start(QStringLiteral(KESTRUNE_DESKTOP_PATH),
                 {QStringLiteral("--sandbox"), QStringLiteral("--home"),
                  QString::fromStdString(home_.Root())});
  ASSERT_TRUE(program_.waitForStarted(kStepMs));
  const QString shop = OutputLine(QStringLiteral("店铺采集"));
  ASSERT_TRUE(shop.startsWith(QStringLiteral("http://"))) << shop.toStdString();
  ASSERT_FALSE(FocusWhenShown(QStringLiteral("Kestrune V3.18")).isEmpty());
  SetClipboard(QStringLiteral("nothing copied yet"));

  // The keys start in the navigation bar: "店铺采集" is three to the right. Its address box
  // takes the focus with the hint selected, so the typed address replaces it; Enter adds.
  ASSERT_NO_FATAL_FAILURE(Keys({QStringLiteral("Right"), QStringLiteral("Right"),
                                QStringLiteral("Right"), QStringLiteral("Return")}));
  ASSERT_NO_FATAL_FAILURE(Type(shop));
  ASSERT_NO_FATAL_FAILURE(Keys({QStringLiteral("Return")}));

  // To the list, the long way round that does not pass "添加到列表" (grey while the shop's
  // pages are read): back to the bar, then back from the log past the comparison's three
  // controls and the list's buttons.
  QStringList toList(11, QStringLiteral("shift+Tab"));
  ASSERT_NO_FATAL_FAILURE(Keys(toList));
  // The shop's items, read back as a person would check: all selected, addresses copied. An
  // empty list says that nothing is selected, in a box that Enter closes.
  QStringList addresses;
  ASSERT_TRUE(Eventually([&] {
    Keys({QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")});
    QString copied;
    const bool answered = Eventually([&] {
      copied = Clipboard();
      return copied != QStringLiteral("nothing copied yet") ||
             !Window(QStringLiteral("提示")).isEmpty();
    });
    if (!answered) return false;
    if (!Window(QStringLiteral("提示")).isEmpty()) {
      FocusWhenShown(QStringLiteral("提示"));
      Keys({QStringLiteral("Return")});
      EXPECT_TRUE(Eventually([&] { return Window(QStringLiteral("提示")).isEmpty(); }));
      FocusWhenShown(QStringLiteral("Kestrune V3.18"));
      return false;
    }
    addresses = copied.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return addresses.size() >= static_cast<qsizetype>(shopIds.size());
  })) << addresses.size()
      << " of " << shopIds.size() << " addresses copied";
  EXPECT_EQ(addresses.size(), static_cast<qsizetype>(shopIds.size()));

  // Tab past the list's four buttons to "生成数据包", Space presses it.
  ASSERT_TRUE(Packages().isEmpty());
  ASSERT_NO_FATAL_FAILURE(
      Keys({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab"),
            QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")}));
  ASSERT_TRUE(Eventually([&] { return !Packages().isEmpty(); }, 5 * kStepMs))
      << "no package in " << home_.Root();

  // The package holds the demo shop's items, each once.
  const std::string package = home_.Path(Packages().front().toStdString());
  std::string text;
  ASSERT_TRUE(ReadFileBytes(package, text));
  std::string error;
  const auto records = ReadCsv(text, &error);
  ASSERT_GE(records.size(), 3u) << error;
  std::multiset<std::string> ids;
  for (std::size_t i = 3; i < records.size(); ++i)
    if (records[i].size() > 36) ids.insert(records[i][36]);
  EXPECT_EQ(ids, std::multiset<std::string>(shopIds.begin(), shopIds.end()));

  // The completion window closes with Esc.
  ASSERT_FALSE(FocusWhenShown(QStringLiteral("复制完成！")).isEmpty());
  ASSERT_NO_FATAL_FAILURE(Keys({QStringLiteral("Escape")}));
  EXPECT_TRUE(Eventually([&] { return Window(QStringLiteral("复制完成！")).isEmpty(); }));

  // Out through "退出系统": the focus is back on "生成数据包"; Tab past the comparison's three
  // controls to the log and on to the bar, End, Enter. In the confirmation Enter would stay ("取
  // 消" is the default): Tab to "确 定", Space.
  ASSERT_FALSE(FocusWhenShown(QStringLiteral("Kestrune V3.18")).isEmpty());
  ASSERT_NO_FATAL_FAILURE(Keys({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab"),
                                QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("End"),
                                QStringLiteral("Return")}));
  ASSERT_FALSE(FocusWhenShown(QStringLiteral("退出程序？")).isEmpty());
  ASSERT_NO_FATAL_FAILURE(Keys({QStringLiteral("Tab"), QStringLiteral("space")}));
  ASSERT_TRUE(program_.waitForFinished(kStepMs)) << "the program did not end";
  EXPECT_EQ(program_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program_.exitCode(), 0);
}

}  // namespace
}  // namespace kestrune

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
