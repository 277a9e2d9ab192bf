// A practice marketplace plus fake ports, wired into a RunSetup, for whole-run tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/run_controller.h"
#include "fake_ports.h"
#include "openplatform/signing.h"
#include "sandbox/marketplace.h"
#include "temp_dir.h"
#include "text/files.h"

namespace kestrune {

struct RunFixture {
  TempDir dir;
  std::unique_ptr<sandbox::Marketplace> market;
  std::shared_ptr<FakeItemList> items = std::make_shared<FakeItemList>();
  std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>();
  RunSettings settings;  // what the run is started with
  std::shared_ptr<FakeRunView> view = std::make_shared<FakeRunView>();
  std::shared_ptr<CollectionRun> run;
  std::string savePath;

  explicit RunFixture(sandbox::MarketplaceOptions options = {}) {
    market = std::make_unique<sandbox::Marketplace>(std::move(options));
    EXPECT_TRUE(market->Start());
    savePath = dir.Path("csv100.csv");
    settings.pictureFailureMode = TestFailureMode(3);
  }
  ~RunFixture() {
    if (run) {
      StopRun(*run);
      WaitForRunEnd(*run, std::chrono::seconds(60));
    }
    market->Stop();
  }
  void AddRow(const std::string& id, const std::string& title = "t") {
    items->AppendRow(ItemRow{title, "", "http://x/" + id, id});
  }
  RunSetup Setup() {
    RunSetup s;
    s.items = items;
    s.log = log;
    s.settings = settings;
    s.view = view;
    s.credentialPool = market->Credentials();
    s.savePath = savePath;
    s.gatewayUrl = market->GatewayUrl();
    s.tmallHost = market->TmallHost();
    return s;
  }
  StartRunResult Start() { return StartRun(run, Setup()); }
  bool Wait(int seconds = 120) { return WaitForRunEnd(*run, std::chrono::seconds(seconds)); }
  std::string PictureFolder() const { return dir.Path("csv100"); }
  std::vector<std::string> Messages() { return log->Messages(); }
  std::string Csv() {
    std::string text;
    ReadFileBytes(savePath, text);
    return text;
  }
};

}  // namespace kestrune
