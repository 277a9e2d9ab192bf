// Following a source shop with kestrune-cli collect --since: 1000 items with 3 main and 2
// property pictures each, 20 ms per answer of the practice marketplace. A full run writes the
// earlier package; then a comparison of the same, unchanged list against it (no picture may be
// downloaded; its wall time against the full run's), and one after 10% of the items changed
// (half of them a price, half a new main picture: only those new pictures may be downloaded).
// Run with one and with four pictures at a time per worker (DL_PIC/parallel): the comparison asks
// only for the 1000 items, so its share depends on how long the pictures of the full run take.
// Prints one line with the figures of each.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "engine/list_file.h"
#include "platform/child_process.h"
#include "platform/temporary_folder.h"
#include "sandbox/marketplace.h"
#include "text/files.h"
#include "text/gbk.h"
#include "text/profile.h"

namespace kestrune {
namespace {

constexpr int kItems = 1000;
constexpr int kDelayMs = 20;

sandbox::CatalogueItem PictureItem(int index) {
  sandbox::CatalogueItem i;
  i.numIid = std::to_string(8000000 + index);
  i.title = GBK("跟踪宝贝 ") + std::to_string(index);
  i.cid = "50000436";
  i.price = "59.00";
  i.num = "10";
  i.props = "1627207:28320;1627207:28326";
  i.approveStatus = "onsale";
  i.skus = {{"59.00", "5", "", "1627207:28320"}, {"69.00", "5", "", "1627207:28326"}};
  const std::string base = "/bao/uploaded/i1/1/" + i.numIid + "_";
  for (int k = 0; k < 3; ++k) i.itemImgs.push_back({base + std::to_string(k) + ".jpg", "", k});
  for (int k = 0; k < 2; ++k)
    i.propImgs.push_back(
        {base + "p" + std::to_string(k) + ".png", k ? "1627207:28326" : "1627207:28320", k});
  i.desc = "&lt;p&gt;" + GBK("宝贝详情") + "&lt;/p&gt;";
  return i;
}

int PictureRequests(const sandbox::Marketplace& market) {
  int n = 0;
  for (const auto& r : market.Requests()) n += r.path.rfind("/bao/", 0) == 0;
  return n;
}

// One console collection to its end; its wall time in seconds, negative when it failed.
double Collect(const std::string& home, const std::string& out, const std::string& since) {
  std::vector<std::string> args = {KESTRUNE_CLI_PATH, "--home",           home,    "collect",
                                   "--list",          home + "/list.txt", "--out", out};
  if (!since.empty()) args.insert(args.end(), {"--since", since});
  const auto start = std::chrono::steady_clock::now();
  const ProcessId pid = SpawnChild(args, home + "/stdout.txt", home + "/stderr.txt");
  if (pid == kNoProcess) return -1;
  const ChildEnd end = WaitForChild(pid, 600000);
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return end.ended && !end.endedFromOutside && end.exitCode == 0 ? wall : -1;
}

void BM_FollowShop(benchmark::State& state) {
  const int parallel = static_cast<int>(state.range(0));
  const std::string home = MakeTemporaryFolder("kestrune-follow-");
  sandbox::MarketplaceOptions options;
  options.itemCount = 0;
  for (int i = 0; i < kItems; ++i) options.extraItems.push_back(PictureItem(i));
  sandbox::Marketplace market(options);
  if (!market.Start() || !market.WriteDeployFile(home) || !CreateFolder(home + "/options")) {
    state.SkipWithError("marketplace did not start");
    return;
  }
  if (!WriteProfileValue(home + "/options/options.ini", "DL_PIC", "parallel",
                         std::to_string(parallel))) {
    state.SkipWithError("options.ini could not be written");
    return;
  }
  std::vector<ItemRow> rows;
  for (const auto& item : market.Items().Items())
    rows.push_back({item.title, item.price, "http://x/" + item.numIid, item.numIid});
  WriteListFile(home + "/list.txt", rows);
  market.SetDelayMs(kDelayMs);
  int run = 0;
  for (auto _ : state) {
    const std::string old = home + "/old" + std::to_string(run) + ".csv";
    market.ClearRequests();
    const double full = Collect(home, old, "");
    const int fullPictures = PictureRequests(market);
    market.ClearRequests();
    const double same = Collect(home, home + "/same" + std::to_string(run) + ".csv", old);
    const int samePictures = PictureRequests(market);
    // 10% changed: every twentieth item's price, and the item ten after each a new picture.
    int newPictures = 0;
    for (int i = 0; i < kItems; i += 20) {
      const std::string id = market.Items().Items()[static_cast<std::size_t>(i)].numIid;
      market.ChangeItem(id,
                        [](auto& item) { item.price = item.price == "49.00" ? "39.00" : "49.00"; });
      const std::string other = market.Items().Items()[static_cast<std::size_t>(i + 10)].numIid;
      market.ChangeItem(other, [&](auto& item) {
        sandbox::CataloguePicture p;
        p.path = "/bao/uploaded/i1/1/" + other + "_n" + std::to_string(run) + ".jpg";
        p.position = static_cast<int>(item.itemImgs.size());
        item.itemImgs.push_back(p);
      });
      ++newPictures;
    }
    market.ClearRequests();
    const double changed = Collect(home, home + "/changed" + std::to_string(run) + ".csv", old);
    const int changedPictures = PictureRequests(market);
    if (full < 0 || same < 0 || changed < 0) {
      state.SkipWithError("a collection failed");
      break;
    }
    state.SetIterationTime(full + same + changed);
    state.counters["full_s"] = full;
    state.counters["unchanged_s"] = same;
    state.counters["unchanged_share"] = same / full;
    state.counters["unchanged_pictures"] = samePictures;
    state.counters["changed_s"] = changed;
    state.counters["changed_pictures"] = changedPictures;
    std::printf(
        "follow, %d picture(s) at a time: full run %.2f s (%d pictures); unchanged comparison %.2f "
        "s = %.1f%% of it, %d "
        "pictures downloaded; 10%% changed %.2f s, %d pictures downloaded (%d new ones)\n",
        parallel, full, fullPictures, same, same / full * 100, samePictures, changed,
        changedPictures, newPictures);
    std::fflush(stdout);
    ++run;
  }
  std::filesystem::remove_all(home);
}
BENCHMARK(BM_FollowShop)->Arg(1)->Arg(4)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace kestrune

BENCHMARK_MAIN();
