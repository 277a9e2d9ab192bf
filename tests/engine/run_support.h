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

// The message of a log line: without the leading date-time text and the CR LF.
inline std::string Message(const std::string& line) {
  std::size_t p = 0;
  while (p < line.size() && line[p] >= '0' && line[p] <= '9') {
    while (p < line.size() && line[p] >= '0' && line[p] <= '9') ++p;
    p += 2;  // the unit character
  }
  std::string m = line.substr(p);
  if (m.size() >= 2 && m.compare(m.size() - 2, 2, "\r\n") == 0) m.resize(m.size() - 2);
  return m;
}

struct RunFixture {
  TempDir dir;
  std::unique_ptr<sandbox::Marketplace> market;
  std::shared_ptr<FakeItemList> items = std::make_shared<FakeItemList>();
  std::shared_ptr<FakeLog> log = std::make_shared<FakeLog>();
  std::shared_ptr<FakeSettings> settings = std::make_shared<FakeSettings>();
  std::shared_ptr<FakeRunView> view = std::make_shared<FakeRunView>();
  PackageSettingsCopies copies;
  std::shared_ptr<CollectionRun> run;
  std::string savePath;

  explicit RunFixture(sandbox::MarketplaceOptions options = {}) {
    market = std::make_unique<sandbox::Marketplace>(std::move(options));
    EXPECT_TRUE(market->Start());
    savePath = dir.Root() + "/csv100.csv";
    copies.pictureFailureMode = 3;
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
    s.settingsCopies = &copies;
    s.gatewayUrl = market->GatewayUrl();
    s.tmallHost = market->TmallHost();
    return s;
  }
  StartRunResult Start() { return StartRun(run, Setup()); }
  bool Wait(int seconds = 120) { return WaitForRunEnd(*run, std::chrono::seconds(seconds)); }
  std::string PictureFolder() const { return dir.Root() + "/csv100"; }
  std::vector<std::string> Messages() {
    std::vector<std::string> out;
    for (const std::string& l : log->Lines()) out.push_back(Message(l));
    return out;
  }
  std::string Csv() {
    std::string text;
    ReadFileBytes(savePath, text);
    return text;
  }
};

}  // namespace kestrune
