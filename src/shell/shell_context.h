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
  DeploySettings deploy;
  AppState state;
};

}  // namespace kestrune
