// kestrune: the desktop program.
//   kestrune [--home DIR] [--sandbox] [--screenshots DIR]
//   kestrune PACKAGE.csv
// --home chooses the run directory; --sandbox starts the practice marketplace in this process,
// runs against it and lists its addresses (stdout, start page); --screenshots (with --sandbox)
// walks through the pages and saves PNG pictures of them into DIR, then ends. A data package
// given (a file opened with the program) is shown in the package viewer alone, which needs
// neither credentials nor the main window; the program ends when it is closed.
#include <QApplication>
#include <QPointer>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/deploy_settings.h"
#include "app/package_folder.h"
#include "app/run_directory.h"
#include "app/write_leftovers.h"
#include "http/curl_http_client.h"
#include "platform/process.h"
#include "platform/single_instance.h"
#include "shell/package_viewer.h"
#include "shell/qt_text.h"
#include "shell/startup.h"
#include "shell/translations.h"
#include "text/files.h"

#ifdef KESTRUNE_HAVE_SANDBOX
#include "sandbox/marketplace.h"
#include "sandbox/shops.h"
#include "shell/screenshot_tour.h"
#endif

namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: kestrune [--home DIR] [--sandbox] [--screenshots DIR]\n"
               "       kestrune PACKAGE.csv\n");
}

}  // namespace

int main(int argc, char** argv) {
  kestrune::InitHttpTransport();
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);  // the window hides to the tray
  kestrune::InstallChineseTranslations(app);

  std::string home;
  std::string screenshots;
  bool sandbox = false;
  QString package;
  // Qt reads the wide command line on Windows, so no character is lost to the system code page;
  // its own options (-platform, -style) are taken out.
  const QStringList args = app.arguments();
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--home") && i + 1 < args.size()) {
      home = kestrune::ToGbk(args[++i]);
    } else if (args[i] == QLatin1String("--sandbox")) {
      sandbox = true;
    } else if (args[i] == QLatin1String("--screenshots") && i + 1 < args.size()) {
      screenshots = args[++i].toStdString();
    } else if (package.isEmpty() && !args[i].startsWith(QLatin1Char('-')) &&
               args[i].endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)) {
      package = args[i];
    } else {
      Usage();
      return 2;
    }
  }

  if (!package.isEmpty()) {
    kestrune::PackageViewer viewer(nullptr, false);
    app.setQuitOnLastWindowClosed(true);
    viewer.show();
    viewer.Open(kestrune::ToGbk(package));
    const int status = app.exec();
    std::fflush(nullptr);
    std::_Exit(status);
  }

  kestrune::StartUpOptions options;
  kestrune::RunDirectoryKind kind = kestrune::RunDirectoryKind::kChosen;
  options.runDirectory = kestrune::ResolveRunDirectory(home, argv[0], &kind);
  // One copy per run directory: a second start shows the running copy's window (hidden in the
  // tray, perhaps) and ends, instead of a second copy on the same settings, logs and packages.
  // The claim's wake comes from its own thread; the window is reached on the window's thread.
  struct Shown {
    QPointer<kestrune::MainWindow> window;
    bool asked = false;  // a wake that came while start-up ran: answered once the window is up
    void BringBack() {
      if (window.isNull()) {
        asked = true;
        return;
      }
      window->BringBack();
      std::printf("kestrune: a second start brought the window back\n");
      std::fflush(stdout);
    }
  };
  auto shown = std::make_shared<Shown>();
  std::unique_ptr<kestrune::InstanceClaim> instance;
  if (screenshots.empty()) {
    const std::string name = kestrune::InstanceName(options.runDirectory);
    for (int tries = 0; tries < 3 && !instance; ++tries) {
      instance = kestrune::InstanceClaim::Claim(name, [shown] {
        QMetaObject::invokeMethod(
            qApp, [shown] { shown->BringBack(); }, Qt::QueuedConnection);
      });
      // The copy that holds the name may be ending just now: then the name is claimed again.
      if (!instance && kestrune::WakeRunningInstance(name)) {
        std::printf("kestrune: already running for %s; its window is shown\n",
                    kestrune::NativePath(options.runDirectory).c_str());
        return 0;
      }
    }
  }
  options.packageFolder =
      kestrune::DefaultPackageFolder(options.runDirectory, kind, kestrune::UserDocumentsFolder());
  options.deploy = kestrune::LoadDeploySettings(options.runDirectory, &options.deployError);
  options.settingsError =
      kestrune::ProfileFileRefusal(kestrune::OptionsFilePath(options.runDirectory));
  kestrune::RemoveRunDirectoryLeftovers(options.runDirectory);

#ifdef KESTRUNE_HAVE_SANDBOX
  std::unique_ptr<kestrune::sandbox::Marketplace> market;
  if (sandbox) {
    market = std::make_unique<kestrune::sandbox::Marketplace>();
    if (!market->Start(0)) {
      std::fprintf(stderr, "kestrune: the practice marketplace could not start\n");
      return 1;
    }
    options.deploy.vendorBaseUrl = market->VendorBaseUrl();
    options.deploy.gatewayUrl = market->GatewayUrl();
    options.deploy.itemHost = market->ItemHost();
    options.deploy.tmallHost = market->TmallHost();
    options.deploy.rotation = market->Options().rotation;
    // The port is new on every start: the addresses to practise with go to stdout and onto the
    // start page.
    const kestrune::sandbox::PracticeAddresses practice =
        kestrune::sandbox::PracticeAddressesOf(*market);
    std::printf("kestrune: practice marketplace on %s\n", market->BaseUrl().c_str());
    const struct {
      const char* mode;
      const std::string& address;
    } listed[] = {
        {"单个采集", practice.item}, {"列表采集", practice.category}, {"店铺采集", practice.shop}};
    for (const auto& row : listed)
      if (!row.address.empty()) std::printf("  %s  %s\n", row.mode, row.address.c_str());
    std::fflush(stdout);
    options.practice.item = QString::fromStdString(practice.item);
    options.practice.category = QString::fromStdString(practice.category);
    options.practice.shop = QString::fromStdString(practice.shop);
    if (!screenshots.empty())
      options.splashShown = [screenshots](QWidget& splash) {
        kestrune::SaveSplashPicture(splash, screenshots);
      };
  }
#else
  if (sandbox || !screenshots.empty()) {
    std::fprintf(stderr, "kestrune: this build has no practice marketplace\n");
    return 2;
  }
#endif

  kestrune::StartUpResult started = kestrune::StartUp(options);
  if (!started.window) return started.exitStatus;
  shown->window = started.window.get();
  if (shown->asked) shown->BringBack();
  QObject::connect(started.window.get(), &kestrune::MainWindow::ExitConfirmed, &app,
                   [] { QCoreApplication::exit(0); });
#ifdef KESTRUNE_HAVE_SANDBOX
  if (market)
    started.window->SetExampleShopAddress(
        kestrune::ToQString("http://" + market->ShopHost() + "/"));
  if (!screenshots.empty()) {
    if (!market) {
      Usage();
      return 2;
    }
    const int status = kestrune::RunScreenshotTour(*started.window, *market, screenshots);
    std::fflush(nullptr);
    std::_Exit(status);
  }
#endif
  const int status = app.exec();
  // The exit ends the program at once: running workers are not waited for.
  std::fflush(nullptr);
  std::_Exit(status);
}
