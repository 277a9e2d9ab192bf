#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "platform/files.h"
#include "platform/sockets.h"
#include "shell/navigation_bar.h"
#include "shell/qt_text.h"
#include "shell/settings_page.h"
#include "shell/startup.h"
#include "shell/tray.h"
#include "shell/user_dialogs.h"
#include "temp_dir.h"

#ifdef KESTRUNE_HAVE_SANDBOX
#include "find_child.h"
#include "sandbox/marketplace.h"
#endif

namespace kestrune {
namespace {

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

TEST_F(StartUpTest, ABrokenDeploymentFileIsSaidAndEndsWithStatusTwoBeforeTheSplash) {
  StartUpOptions options = Options();
  options.deploy.vendorBaseUrl = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/vnqx_api/";
  options.deployError = "gateway_url in /h/kestrune.ini [deploy] is empty; it must be an address";
  StartUpResult result = StartUp(options);
  EXPECT_EQ(result.window, nullptr);
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.splashStatus, QString());  // nothing was loaded
  const QList<UserDialogs::Message> shown = UserDialogs::TakeMessages();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown[0].title, QString::fromUtf8("提示"));
  EXPECT_EQ(shown[0].text, QString::fromUtf8("部署文件 kestrune.ini 的设置有误，程序无法启动：\n") +
                               QString::fromStdString(options.deployError));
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
  EXPECT_EQ(path.rfind(dir_.Root() + kPathSeparator + "csv", 0), 0u) << path;
  EXPECT_EQ(path.substr(path.size() - 4), ".csv");
  EXPECT_EQ(window.State().saveLocation.saveDirectory, dir_.Root() + kPathSeparator);
  EXPECT_EQ(window.State().saveLocation.csvBaseName,
            path.substr(dir_.Root().size() + 1, path.size() - dir_.Root().size() - 5));
  // The settings were loaded: a missing file chooses the third failure item.
  EXPECT_EQ(Child<QComboBox>(*Child<SettingsPage>(window, "settingsPage"), "failureHandling")
                ->currentIndex(),
            2);
  EXPECT_TRUE(UserDialogs::TakeMessages().isEmpty());
  market.Stop();
}

#endif

}  // namespace
}  // namespace kestrune
