// The program's start: splash, credential pool, default data package path, navigation bar,
// settings, tray icon, then the main window. Without a single credential pair, or with a
// deployment file that holds an empty or invalid key, the program says so and ends without
// showing the window.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/deploy_settings.h"
#include "platform/process.h"
#include "shell/main_window.h"

namespace kestrune {

struct StartUpOptions {
  std::string runDirectory;   // GBK, no trailing separator
  std::string packageFolder;  // GBK; "" = the run directory (DefaultPackageFolder)
  DeploySettings deploy;
  std::string deployError;          // GBK; when set, start-up shows it and ends with status 2
  std::string settingsError;        // GBK; options.ini cannot be read: the same
  int splashWaitMs = 300;           // the pause with a full progress bar
  bool pinToFirstProcessor = true;  // restrict the process to processor 0
  PracticeAddresses practice;       // listed on the start page when given (--sandbox)
  // Called once the splash shows its loading state, while the credential pool loads (the
  // screenshot tour takes its picture there).
  std::function<void(QWidget& splash)> splashShown;
};

struct StartUpResult {
  std::unique_ptr<MainWindow> window;  // shown; null when start-up failed
  int exitStatus = 0;                  // 1 when start-up failed, 2 for bad deployment settings
  QString splashStatus;                // the splash's last status text
};

StartUpResult StartUp(const StartUpOptions& options);

}  // namespace kestrune
