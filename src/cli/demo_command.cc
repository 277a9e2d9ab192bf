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
#include "platform/console.h"
#include "platform/temporary_folder.h"

#ifdef KESTRUNE_HAVE_SANDBOX
#include "app/run_directory.h"
#include "app/settings_file.h"
#include "cli/collect.h"
#include "cli/command_help.h"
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

#ifndef KESTRUNE_HAVE_SANDBOX

int RunDemoCommand(const CommandContext&, const std::vector<std::string>&) {
  PrintConsoleText(stderr,
                   "demo: this build has no practice marketplace (cpp-httplib was missing)\n");
  return 1;
}

#else

namespace {

int Usage() {
  PrintConsoleText(stderr, "%s", UsageLine(*FindCommand("demo")).c_str());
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

}  // namespace

int RunDemoCommand(const CommandContext&, const std::vector<std::string>& args) {
  std::string outGbk = "kestrune-demo";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--out" && i + 1 < args.size()) {
      outGbk = args[++i];
    } else {
      return Usage();
    }
  }
  const auto started = std::chrono::steady_clock::now();
  outGbk = AbsolutePath(outGbk);
  while (outGbk.size() > 1 && outGbk.back() == '/') outGbk.pop_back();
  if (!CreateFolders(outGbk)) {
    PrintConsoleText(stderr, "demo: cannot create the folder %s\n", GbkToUtf8(outGbk).c_str());
    return 1;
  }

  TemporaryHome home;
  if (home.Path().empty()) {
    PrintConsoleText(stderr, "demo: cannot create a temporary folder\n");
    return 1;
  }
  const std::string homeGbk = PathFromNative(home.Path());

  sandbox::Marketplace market;
  if (!market.Start(0) || !market.WriteDeployFile(homeGbk, 30, 30)) {
    PrintConsoleText(stderr, "demo: the practice marketplace did not start\n");
    return 1;
  }
  // Default settings, with description pictures downloaded.
  SettingsRecord settings;
  settings.downloadDescriptionPictures = true;
  settings.failureHandling = PictureFailureMode::kRetryThenDelete;
  CreateFolders(homeGbk + std::string(kPathSeparatorText) + "options");
  if (SaveSettingsFile(OptionsFilePath(homeGbk), settings) != SaveSettingsResult::kSaved) {
    PrintConsoleText(stderr, "demo: the settings file could not be written\n");
    return 1;
  }

  const std::string shop = sandbox::DemoShopAddress(market);
  PrintConsoleText(stdout, "demo: practice marketplace at %s, demo shop %s\n",
                   market.BaseUrl().c_str(), shop.c_str());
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
  PrintConsoleText(stdout, "demo: %zu items found in the demo shop\n", rows.size());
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
    PrintConsoleText(stdout, "demo: data package %s (pictures in the folder beside it)\n",
                     NativePath(outcome.csvPath).c_str());
  } else {
    PrintConsoleText(stdout, "demo: no data package was written\n");
  }
  PrintConsoleText(stdout, "demo: %d items, %d succeeded, %d failed, %.1f s\n", outcome.total,
                   outcome.succeeded, outcome.failed, seconds);
  return outcome.exitCode;
}

#endif

}  // namespace kestrune
