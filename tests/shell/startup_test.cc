#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>

#include "app/deploy_settings.h"
#include "app/package_folder.h"
#include "child_process.h"
#include "modal_answer.h"
#include "platform/sockets.h"
#include "shell/navigation_bar.h"
#include "shell/qt_text.h"
#include "shell/settings_page.h"
#include "shell/startup.h"
#include "shell/tray.h"
#include "shell/user_dialogs.h"
#include "temp_dir.h"
#include "text/files.h"

#ifdef KESTRUNE_HAVE_SANDBOX
#include "find_child.h"
#include "sandbox/marketplace.h"
#endif

namespace kestrune {
namespace {

QString Utf8(const char* text) { return QString::fromUtf8(text); }

// A loopback port nobody listens on.
int ClosedPort() {
  int port = 0;
  CloseSocket(ListenOnLoopback(1, port));
  return port;
}

class StartUpTest : public ::testing::Test {
 protected:
  StartUpOptions Options() {
    StartUpOptions options;
    options.runDirectory = dir_.Root();
    options.splashWaitMs = 0;
    options.pinToFirstProcessor = false;
    return options;
  }
  TempDir dir_;
};

TEST_F(StartUpTest, WithoutCredentialsItSaysSoAndEndsWithStatusOne) {
  const std::string vendors[] = {
      "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/vnqx_api/",
      "",  // not configured
  };
  for (const std::string& vendor : vendors) {
    SCOPED_TRACE(vendor);
    StartUpOptions options = Options();
    options.deploy.vendorBaseUrl = vendor;
    StartUpResult result = StartUp(options);
    EXPECT_EQ(result.window, nullptr);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.splashStatus, QString::fromUtf8("预定信息 加载失败，请重新启动--"));
    const QList<UserDialogs::Message> shown = UserDialogs::TakeMessages();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].title, QString::fromUtf8("提示"));
    EXPECT_EQ(shown[0].text, QString::fromUtf8("预定信息 加载失败，请重新启动--"));
    for (QWidget* top : QApplication::topLevelWidgets())
      EXPECT_FALSE(top->isVisible()) << top->objectName().toStdString();
  }
}

// The box names every bad key and what it must hold, in Chinese as the rest of the program.
TEST_F(StartUpTest, ABrokenDeploymentFileIsSaidAndEndsWithStatusTwoBeforeTheSplash) {
  const std::string file = DeployFilePath(dir_.Root());
  ASSERT_TRUE(WriteFileBytes(file, "[deploy]\r\ngateway_url=\r\nrotation=x\r\n"));
  StartUpOptions options = Options();
  options.deploy = LoadDeploySettings(dir_.Root(), &options.deployError);
  options.deploy.vendorBaseUrl = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/vnqx_api/";
  const QString shownFile = ToQString(file);
  StartUpResult result;
  {
    RealDialogs real;
    ModalAnswers answers({[&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->windowTitle(), QString::fromUtf8("提示"));
      EXPECT_EQ(box->text(),
                QString::fromUtf8("部署文件 kestrune.ini 的设置有误，程序无法启动：\n") +
                    shownFile +
                    QString::fromUtf8(" 的 [deploy] 中 gateway_url 为空，应当是以 http:// 或 "
                                      "https:// 开头的网址\n") +
                    shownFile +
                    QString::fromUtf8(" 的 [deploy] 中 rotation 是 \"x\"，应当是0 到 32 的整数"));
      ASSERT_EQ(box->buttons().size(), 1);
      EXPECT_EQ(box->buttons()[0]->text(), QString::fromUtf8("确定"));
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }});
    result = StartUp(options);
    EXPECT_EQ(answers.Answered(), 1u);
  }
  EXPECT_EQ(result.window, nullptr);
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.splashStatus, QString());  // nothing was loaded
}

#ifdef KESTRUNE_HAVE_SANDBOX

TEST_F(StartUpTest, AgainstThePracticeMarketplaceTheWindowComesUp) {
  sandbox::Marketplace market;
  ASSERT_TRUE(market.Start(0));
  StartUpOptions options = Options();
  options.deploy.vendorBaseUrl = market.VendorBaseUrl();
  options.deploy.gatewayUrl = market.GatewayUrl();
  options.deploy.rotation = market.Options().rotation;
  StartUpResult result = StartUp(options);
  ASSERT_NE(result.window, nullptr);
  EXPECT_EQ(result.exitStatus, 0);
  MainWindow& window = *result.window;
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.State().credentialPool.size(), market.Credentials().size());
  EXPECT_EQ(window.State().credentialPool[0].appSecret, market.Credentials()[0].appSecret);
  EXPECT_EQ(Child<NavigationBar>(window, "navigationBar")->ItemCount(), 7);
  EXPECT_EQ(Child<NavigationBar>(window, "navigationBar")->SelectedIndex(), 1);
  EXPECT_TRUE(window.State().collectionMode.empty());
  EXPECT_TRUE(Child<QLabel>(window, "bannerText")->text().isEmpty());
  EXPECT_NE(Child<TrayIcon>(window, "trayIcon"), nullptr);
  // The default package path in the run directory, split into folder and base name.
  const std::string path = ToGbk(Child<QLineEdit>(window, "savePathBox")->text());
  EXPECT_EQ(path.rfind(dir_.Path("csv"), 0), 0u) << path;
  EXPECT_EQ(path.substr(path.size() - 4), ".csv");
  EXPECT_EQ(window.State().saveLocation.saveDirectory, dir_.Path(""));
  EXPECT_EQ(window.State().saveLocation.csvBaseName,
            path.substr(dir_.Root().size() + 1, path.size() - dir_.Root().size() - 5));
  // The settings were loaded: a missing file chooses the third failure item.
  EXPECT_EQ(Child<QComboBox>(*Child<SettingsPage>(window, "settingsPage"), "failureHandling")
                ->currentIndex(),
            2);
  EXPECT_TRUE(UserDialogs::TakeMessages().isEmpty());
  // The start page names the folder packages go to.
  EXPECT_TRUE(
      Child<QTextBrowser>(window, "startBrowser")
          ->toPlainText()
          .contains(Utf8("数据包默认保存在：") + QString::fromStdString(NativePath(dir_.Root()))));
  market.Stop();
}

// Where the run directory is the hidden data folder, packages go to the documents folder's
// Kestrune: the save path proposes it, the start page names it, and "更改" starts there.
TEST_F(StartUpTest, PackagesGoToTheFolderStartUpWasGiven) {
  sandbox::Marketplace market;
  ASSERT_TRUE(market.Start(0));
  StartUpOptions options = Options();
  options.deploy.vendorBaseUrl = market.VendorBaseUrl();
  options.deploy.gatewayUrl = market.GatewayUrl();
  options.deploy.rotation = market.Options().rotation;
  TempDir documents;
  options.packageFolder =
      DefaultPackageFolder(options.runDirectory, RunDirectoryKind::kUserData, documents.Root());
  const std::string folder = documents.Path("Kestrune");
  ASSERT_EQ(options.packageFolder, folder);
  StartUpResult result = StartUp(options);
  ASSERT_NE(result.window, nullptr);
  MainWindow& window = *result.window;
  EXPECT_EQ(window.State().saveLocation.saveDirectory, documents.Path("Kestrune/"));
  EXPECT_TRUE(
      Child<QTextBrowser>(window, "startBrowser")
          ->toPlainText()
          .contains(Utf8("数据包默认保存在：") + QString::fromStdString(NativePath(folder))));
  EXPECT_FALSE(
      Child<QTextBrowser>(window, "startBrowser")->toPlainText().contains(Utf8("程序目录")));
  market.Stop();
}

#endif

#ifdef KESTRUNE_DESKTOP_PATH
// A second start on the same run directory while the first runs (shown or hidden in the tray)
// starts no second copy: it has the first show its window and ends with status 0. A start on
// another run directory is a copy of its own.
TEST(SingleCopy, ASecondStartBringsTheRunningWindowBack) {
  TempDir dir;
  const std::string out = dir.Path("first.txt");
  const ProcessId first =
      StartChild({KESTRUNE_DESKTOP_PATH, "--home", dir.Root(), "--sandbox"}, out, "");
  ASSERT_GT(first, 0);
  auto read = [&](std::string& text) { return ReadFileBytes(out, text); };
  const bool up = WaitForOutput(read, "  店铺采集  http://shop.localhost:");
  const std::string second = dir.Path("second.txt");
  const int status =
      up ? ChildExitCode(StartChild({KESTRUNE_DESKTOP_PATH, "--home",
                                     dir.Root() + kPathSeparatorText.data(), "--sandbox"},
                                    second, ""))
         : -1;
  const bool brought =
      up && WaitForOutput(read, "kestrune: a second start brought the window back");
  SendStopRequest(first, StopRequest::kTerminate);
  if (!WaitForChild(first, 10000).ended) {
    KillChild(first);
    WaitForChild(first);
  }
  ASSERT_TRUE(up);
  EXPECT_EQ(status, 0);
  std::string said;
  ASSERT_TRUE(ReadFileBytes(second, said));
  EXPECT_NE(said.find("kestrune: already running for "), std::string::npos) << said;
  EXPECT_EQ(said.find("practice marketplace"), std::string::npos) << "a second copy started";
  EXPECT_TRUE(brought);
}
#endif

}  // namespace
}  // namespace kestrune
