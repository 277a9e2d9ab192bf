// kestrune-cli demo [--out DIR]: the main job on the practice marketplace, in one command. The
// marketplace runs in-process on loopback with a temporary home whose kestrune.ini points at it;
// its demo shop is added in shop mode and every item found is collected with the default
// settings plus description pictures into a data package in DIR (default ./kestrune-demo/).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "cli/commands.h"
#include "platform/temporary_folder.h"

#ifdef KESTRUNE_HAS_SANDBOX
#include "app/run_directory.h"
#include "app/settings_file.h"
#include "cli/collect.h"
#include "cli/console_ports.h"
#include "discovery/add_to_list.h"
#include "engine/save_location.h"
#include "http/fetch_page.h"
#include "sandbox/marketplace.h"
#include "sandbox/shops.h"
#include "text/files.h"
#include "text/gbk.h"
#endif

namespace kestrune {

#ifndef KESTRUNE_HAS_SANDBOX

int RunDemoCommand(const CommandContext&, const std::vector<std::string>&) {
  std::fprintf(stderr, "demo: this build has no practice marketplace (cpp-httplib was missing)\n");
  return 1;
}

#else

namespace {

int Usage() {
  std::fprintf(stderr, "usage: kestrune-cli demo [--out DIR]\n");
  return 2;
}

// A temporary run directory, removed with everything in it afterwards.
class TemporaryHome {
 public:
  TemporaryHome() { path_ = MakeTemporaryFolder("kestrune-demo-home-"); }
  ~TemporaryHome() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }  // native; "" when it could not be made

 private:
  std::string path_;
};

std::string Absolute(const std::string& nativePath) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(nativePath, ec);
  return ec ? nativePath : p.lexically_normal().string();
}

}  // namespace

int RunDemoCommand(const CommandContext&, const std::vector<std::string>& args) {
  std::string outDir = "kestrune-demo";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--out" && i + 1 < args.size()) {
      outDir = args[++i];
    } else {
      return Usage();
    }
  }
  const auto started = std::chrono::steady_clock::now();
  outDir = Absolute(outDir);
  while (outDir.size() > 1 && outDir.back() == '/') outDir.pop_back();
  const std::string outGbk = PathFromNative(outDir);
  if (!CreateFolders(outGbk)) {
    std::fprintf(stderr, "demo: cannot create the folder %s\n", outDir.c_str());
    return 1;
  }

  TemporaryHome home;
  if (home.Path().empty()) {
    std::fprintf(stderr, "demo: cannot create a temporary folder\n");
    return 1;
  }
  const std::string homeGbk = PathFromNative(home.Path());

  sandbox::Marketplace market;
  if (!market.Start(0) || !market.WriteDeployFile(homeGbk, 30, 30)) {
    std::fprintf(stderr, "demo: the practice marketplace did not start\n");
    return 1;
  }
  // Default settings, with description pictures downloaded.
  SettingsRecord settings;
  settings.downloadDescriptionPictures = true;
  settings.failureHandlingItem = 3;
  CreateFolders(homeGbk + "/options");
  SaveSettingsFile(OptionsFilePath(homeGbk), settings);

  const std::string shop = sandbox::DemoShopAddress(market);
  std::printf("demo: practice marketplace at %s, demo shop %s\n", market.BaseUrl().c_str(),
              shop.c_str());
  std::fflush(stdout);

  auto items = std::make_shared<ConsoleItemList>();
  auto log = std::make_shared<ConsoleLog>(stderr);
  AddToListParams params;
  params.address = shop;
  params.modeWord = ShopModeWord();
  params.hosts = {market.ItemHost(), market.TmallHost()};
  params.fetchTimeoutSeconds = 30;  // as the deployment file written above says
  AddToListResult added = AddToList(params, {items, log}, std::make_shared<DiscoveryState>());
  if (added.crawl) added.crawl->Wait();
  log->Finish();
  std::vector<ItemRow> rows = items->Rows();
  std::printf("demo: %zu items found in the demo shop\n", rows.size());
  if (rows.empty()) return 1;

  CollectRequest request;
  request.runDirectory = homeGbk;
  request.rows = std::move(rows);
  request.savePath = DefaultPackagePath(outGbk);
  CollectOutcome outcome = CollectItems(request);
  market.Stop();

  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (outcome.packageWritten) {
    std::printf("demo: data package %s (pictures in the folder beside it)\n",
                NativePath(outcome.csvPath).c_str());
  } else {
    std::printf("demo: no data package was written\n");
  }
  std::printf("demo: %d items, %d succeeded, %d failed, %.1f s\n", outcome.total, outcome.succeeded,
              outcome.failed, seconds);
  return outcome.exitCode;
}

#endif

}  // namespace kestrune
