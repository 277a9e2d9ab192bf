// Every process-wide switch the tests flip, in one place. Making a TestEnvironment turns the
// test seams on (message boxes and file dialogs, and opening addresses on the desktop, answer
// from queues the test fills); when it goes, every switch is back where the program has it: the
// real clock, the libcurl client, the system's certificate store and no refusal handler, the
// desktop's own tray, real dialogs and real desktop opening. A test (or its fixture) holds one
// for its whole life, so nothing it changed outlives it. Programs that use it link the http
// library.
#pragma once

#include "http/curl_http_client.h"
#include "http/http_client.h"
#include "text/clock.h"

// The window's switches exist only in programs built with the window library.
#if __has_include(<QWidget>)
#include "shell/desktop_open.h"
#include "shell/tray.h"
#include "shell/user_dialogs.h"
#define KESTRUNE_TEST_ENVIRONMENT_WINDOW 1
#endif

namespace kestrune {

class TestEnvironment {
 public:
  TestEnvironment() { On(); }
  ~TestEnvironment() { Reset(); }
  TestEnvironment(const TestEnvironment&) = delete;
  TestEnvironment& operator=(const TestEnvironment&) = delete;

  // The seams that make the window testable: queued answers instead of people and the desktop.
  static void On() {
#ifdef KESTRUNE_TEST_ENVIRONMENT_WINDOW
    UserDialogs::SetTestMode(true);
    DesktopOpen::SetTestMode(true);
#endif
  }
  // Every switch back to what the program itself uses.
  static void Reset() {
    SetClockForTesting(nullptr);
    SetDefaultHttpClient(nullptr);
    SetCertificateAuthorityFile("");
    SetCertificateRefusedHandler({});
#ifdef KESTRUNE_TEST_ENVIRONMENT_WINDOW
    UserDialogs::SetTestMode(false);
    DesktopOpen::SetTestMode(false);
    TrayIcon::SetAvailableForTesting(-1);
#endif
  }
};

}  // namespace kestrune
