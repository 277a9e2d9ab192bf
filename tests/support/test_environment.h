// Every process-wide switch the core's tests flip, in one place. When a TestEnvironment goes,
// every switch is back where the program has it: the real clock, the libcurl client, the
// system's certificate store and no refusal handler. A test (or its fixture) holds one for its
// whole life, so nothing it changed outlives it. Programs that use it link the http library.
// The window's own switches are in window/window_environment.h.
#pragma once

#include "http/curl_http_client.h"
#include "http/http_client.h"
#include "text/clock.h"

namespace kestrune {

class TestEnvironment {
 public:
  TestEnvironment() = default;
  ~TestEnvironment() { Reset(); }
  TestEnvironment(const TestEnvironment&) = delete;
  TestEnvironment& operator=(const TestEnvironment&) = delete;

  // Every switch back to what the program itself uses.
  static void Reset() {
    SetClockForTesting(nullptr);
    SetDefaultHttpClient(nullptr);
    SetCertificateAuthorityFile("");
    SetCertificateRefusedHandler({});
  }
};

}  // namespace kestrune
