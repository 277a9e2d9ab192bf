// What the desktop program holds for its whole life: the run directory, the deployment
// settings and the application state. Shared by the window, start-up and the ports, so a late
// worker or crawler thread never outlives what it reads.
#pragma once

#include <string>

#include "app/app_state.h"
#include "app/deploy_settings.h"

namespace kestrune {

struct ShellContext {
  std::string runDirectory;  // GBK, no trailing separator
  // Where data packages go by default (GBK, no trailing separator): the run directory, or the
  // documents folder's Kestrune when the run directory is the hidden user data folder.
  std::string packageFolder;
  // The folder packages go to by default: packageFolder, or the run directory when none is set.
  const std::string& PackageFolder() const {
    return packageFolder.empty() ? runDirectory : packageFolder;
  }
  DeploySettings deploy;
  AppState state;
};

}  // namespace kestrune
