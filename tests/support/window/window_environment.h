// The switches of the window tests: those of TestEnvironment plus the seams that make the window
// testable, where queued answers stand in for people and the desktop (message boxes and file
// dialogs, opening addresses, the tray). On turns the seams on; Reset puts every switch back
// where the desktop program has it.
#pragma once

#include "shell/desktop_open.h"
#include "shell/tray.h"
#include "shell/user_dialogs.h"
#include "test_environment.h"

namespace kestrune {

struct WindowTestEnvironment {
  static void On() {
    UserDialogs::SetTestMode(true);
    DesktopOpen::SetTestMode(true);
  }
  static void Reset() {
    TestEnvironment::Reset();
    UserDialogs::SetTestMode(false);
    DesktopOpen::SetTestMode(false);
    TrayIcon::SetAvailableForTesting(-1);
  }
};

}  // namespace kestrune
