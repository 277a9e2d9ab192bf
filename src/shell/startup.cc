/*
 * Brings the program from its options to a shown main window, or to an exit status when it cannot
 * go on. StartUp rejects broken settings first, then builds the shared context, window and splash,
 * and fetches the credential pool on a second thread while this one serves events. An empty pool
 * ends the start; otherwise the window is filled, shown and handed to the caller.
 */
#include "shell/startup.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>
#include <cstdio>
#include <thread>

#include "app/certificates.h"
#include "app/package_folder.h"
#include "engine/save_location.h"
#include "http/fetch_page.h"
#include "http/plain_download.h"
#include "openplatform/credential_pool.h"
#include "openplatform/signing.h"
#include "shell/housekeeping.h"
#include "shell/messages.h"
#include "shell/navigation_bar.h"
#include "shell/qt_text.h"
#include "shell/settings_page.h"
#include "shell/skin.h"
#include "shell/splash.h"
#include "shell/user_dialogs.h"
#include "text/gbk.h"

namespace kestrune {
namespace {

// Keeps the window thread serving events while the pool downloads, so the splash paints.
CredentialPool LoadPoolKeepingEventsFlowing(const std::string& vendorBaseUrl, int rotation,
                                            int timeoutSeconds) {
  auto result = std::make_shared<CredentialPool>();
  auto done = std::make_shared<std::atomic<bool>>(false);
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done->load()) loop.quit();
  });
  // Captures by value: the thread has its own copies of the address and numbers and shares
  // ownership of result and done.
  std::thread loader([=] {
    *result = LoadCredentialPool(vendorBaseUrl, rotation, timeoutSeconds);
    // Set only after the pool is stored, so whoever sees true may read the whole result.
    done->store(true);
  });
  poll.start();
  // A load that ends between this check and exec() is still noticed, as the timer keeps polling
  // done every 10 ms inside the loop.
  if (!done->load()) loop.exec();
  loader.join();  // already finished: done is set
  return std::move(*result);
}

void Wait(int ms) {
  if (ms <= 0) return;
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace

StartUpResult StartUp(const StartUpOptions& options) {
  StartUpResult result;
  // Before anything goes out: a broken setting would otherwise quietly mean a default address.
  const bool deployBroken = !options.deployError.empty();
  // With both errors present, the deployment one is reported; status 2 marks either.
  if (deployBroken || !options.settingsError.empty()) {
    const std::string detail =
        GbkToUtf8(deployBroken ? options.deployError : options.settingsError);
    std::fprintf(stderr, "kestrune: %s\n", detail.c_str());
    const std::string text = std::string(deployBroken ? messages::kDeploySettingsInvalid
                                                      : messages::kSettingsFileInvalid) +
                             "\n" + detail;
    UserDialogs::Inform(nullptr, messages::kTitleNotice, text.c_str());
    result.exitStatus = 2;
    return result;
  }
  InstallSkinStyle();
  auto context = std::make_shared<ShellContext>();
  context->runDirectory = options.runDirectory;
  context->packageFolder = options.packageFolder;
  context->deploy = options.deploy;

  auto window = std::make_unique<MainWindow>(context);
  // Needs the window first, because it is given the window's log port.
  ApplyCertificateSettings(options.deploy, window->LogPort());
  InstallSkin(*window);

  Splash splash;
  splash.show();
  context->state.vendorBaseUrl = options.deploy.vendorBaseUrl;
  splash.SetStatus(QStringLiteral("正在连接服务器--"));
  // No event loop is running yet, so the splash changes only appear when events are processed by
  // hand.
  QCoreApplication::processEvents();
  splash.SetStatus(QStringLiteral("正在加载预定信息--"));
  splash.SetProgress(65);
  QCoreApplication::processEvents();
  if (options.splashShown) options.splashShown(splash);

  // Without an address nothing is fetched, and the check for an empty pool below decides.
  if (context->state.vendorBaseUrl.empty())
    std::fprintf(stderr, "kestrune: vendor_base_url is not set in kestrune.ini [deploy]\n");
  else
    context->state.credentialPool = LoadPoolKeepingEventsFlowing(
        context->state.vendorBaseUrl, options.deploy.rotation, options.deploy.fetchTimeoutSeconds);
  if (context->state.credentialPool.empty()) {
    splash.SetStatus(QString::fromUtf8(messages::kCredentialLoadFailed));
    // Copied out because the splash is a local that ends with this function.
    result.splashStatus = splash.Status();
    QCoreApplication::processEvents();
    UserDialogs::Inform(&splash, messages::kTitleNotice, messages::kCredentialLoadFailed);
    result.exitStatus = 1;
    return result;
  }

  window->ShowStartBanner();
  window->SetSavePathText(ToQString(FreshPackagePath(context->PackageFolder())));
  splash.SetProgress(85);

  window->BuildNavigationBar();
  window->ShowPracticeAddresses(options.practice);
  window->LoadSettings();
  window->InstallTrayIcon();

  splash.SetProgress(100);
  QCoreApplication::processEvents();
  Wait(options.splashWaitMs);
  result.splashStatus = splash.Status();
  splash.close();
  window->show();
  // Once the window is up: an unfinished run of an earlier start is offered to go on with.
  QTimer::singleShot(0, window.get(), [w = window.get()] { w->OfferUnfinishedRun(); });
  StartHousekeeping(*window);
  if (options.pinToFirstProcessor) PinProcessToFirstProcessor();
  // Last use of the local pointer: moving it leaves the window object in place, so the pointer
  // held by the queued timer call stays good.
  result.window = std::move(window);
  return result;
}

}  // namespace kestrune
