// A whole console collection against the practice marketplace: 1000 items with 3 main, 2
// property and 4 description pictures each, description pictures on, one picture at a time, 5 ms
// per answer. Pending file writes are settled (sync) before every timed case. Reports
// the wall time against the ideal bound (requests per item x 5 ms x items / 5 workers), the
// console program's CPU time per item and its peak memory beside the CSV's size. A second case
// downloads five 30 MB pictures at once and reports the peak memory. BM_TransportFloor makes
// the same requests and files with bare libcurl, for the floor under the CPU figure. The first case
// runs with the run's journal (its entries pushed to the disk every second), with the journal
// left to the system's cache (KESTRUNE_JOURNAL=nosync) and without it (KESTRUNE_JOURNAL=off: the
// items held in memory), and prints one line with what the journal and its syncs cost in wall
// time; a third compares the peak memory of 100 and 1000 items whose descriptions are 100 KB each.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#ifndef _WIN32
#include <unistd.h>
#endif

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
constexpr int kDelayMs = 5;
constexpr int kRequestsPerItem = 1 + 3 + 2 + 4;  // API call, main, property, description

sandbox::CatalogueItem PictureItem(int index) {
  sandbox::CatalogueItem i;
  i.numIid = std::to_string(7000000 + index);
  i.title = GBK("基准宝贝 ") + std::to_string(index);
  i.cid = "50000436";
  i.price = "59.00";
  i.num = "10";
  i.props = "1627207:28320;1627207:28326";
  i.propertyAlias = GBK("1627207:28320:深红色");
  i.approveStatus = "onsale";
  i.freightPayer = "buyer";
  i.skus = {{"59.00", "5", "", "1627207:28320"}, {"69.00", "5", "", "1627207:28326"}};
  const std::string base = "/bao/uploaded/i1/" + i.numIid + "_";
  for (int k = 0; k < 3; ++k) i.itemImgs.push_back({base + std::to_string(k) + ".jpg", "", k});
  for (int k = 0; k < 2; ++k)
    i.propImgs.push_back(
        {base + "p" + std::to_string(k) + ".png", k ? "1627207:28326" : "1627207:28320", k});
  const std::string host = sandbox::kPictureHostMarker;
  std::string desc = "&lt;p&gt;" + GBK("宝贝详情，品质保证") + "&lt;/p&gt;";
  for (int k = 0; k < 4; ++k)
    desc += "&lt;p&gt;&lt;IMG align=&quot;absmiddle&quot; src=&quot;http://" + host +
            "/imgextra/taobao/" + i.numIid + "_d" + std::to_string(k) + ".gif&quot;&gt;&lt;/p&gt;";
  i.desc = desc;
  return i;
}

// Writes every item of the marketplace into home's list file.
void WriteWorkList(const sandbox::Marketplace& market, const std::string& home) {
  std::vector<ItemRow> rows;
  for (const auto& item : market.Items().Items())
    rows.push_back({item.title, item.price, "http://x/" + item.numIid, item.numIid});
  WriteListFile(home + "/list.txt", rows);
}

// Waits for the child. Its peak memory is read from the system while it runs (its own high-water
// mark, taken every few milliseconds): the peak the wait reports counts from before the child's
// start, so it holds the size of this process with its marketplace at that moment.
ChildEnd WaitWatchingPeak(ProcessId pid) {
  double peak = 0;
  ChildEnd end;
  while (!(end = WaitForChild(pid, 0)).ended) {
#ifdef __linux__
    std::FILE* status = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    char line[256];
    while (status && std::fgets(line, sizeof line, status))
      if (std::strncmp(line, "VmHWM:", 6) == 0) peak = std::max(peak, std::atof(line + 6) / 1024);
    if (status) std::fclose(status);
#endif
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
#ifdef __linux__
  end.peakMegabytes = peak;
#endif
  return end;
}

// For profiling the console program alone: KESTRUNE_BENCH_SERVE=SECONDS prints its command line
// and keeps the marketplace up that long instead of running it; true when it did.
bool ServedOnly(benchmark::State& state, const std::string& home) {
  const char* serve = std::getenv("KESTRUNE_BENCH_SERVE");
  if (!serve) return false;
  std::printf("%s --home %s collect --list %s/list.txt --out %s/bench.csv\n", KESTRUNE_CLI_PATH,
              home.c_str(), home.c_str(), home.c_str());
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::seconds(std::atoi(serve)));
  std::filesystem::remove_all(home);
  state.SkipWithError("served only");
  return true;
}

// Removes what a run left in home (the package, its picture folder, its failed list), so each run
// starts from the same state as the floor's, which removes its files too: a picture written over
// an older file of its name costs the file system a flush that a new file does not.
void RemovePackage(const std::string& home) {
  std::error_code error;
  std::filesystem::remove(home + "/bench.csv", error);
  std::filesystem::remove(home + "/bench.failed.txt", error);
  std::filesystem::remove_all(home + "/bench", error);
}

// Runs the program of args to its end and takes its wall time as the iteration's; false, with the
// benchmark skipped, when it cannot start or fails.
bool RunTimedChild(benchmark::State& state, const std::vector<std::string>& args, double& wall,
                   ChildEnd& end) {
#ifndef _WIN32
  ::sync();  // what an earlier case left in the cache is not written out during this one
  static bool said = false;
  if (!said) {
    said = true;
    std::printf("pending file writes are settled (sync) before each timed case\n");
    std::fflush(stdout);
  }
#endif
  const auto start = std::chrono::steady_clock::now();
  const ProcessId pid = SpawnChild(args);
  if (pid == kNoProcess) {
    state.SkipWithError(("cannot start " + args.front()).c_str());
    return false;
  }
  end = WaitWatchingPeak(pid);
  wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.SetIterationTime(wall);
  if (end.endedFromOutside || end.exitCode != 0) {
    state.SkipWithError((args.front() + " failed").c_str());
    return false;
  }
  return true;
}

// How a run keeps its finished items: a journal pushed to the disk, one left to the cache, none.
enum JournalMode { kNoJournal = 0, kSyncedJournal = 1, kCachedJournal = 2 };

// Runs kestrune-cli collect on home's list into csv, with the run's journal or without it.
// threadPerWorker: each of the five workers on a thread of its own (KESTRUNE_WORKERS=threads)
// instead of the five taking turns on one transfer loop.
bool RunConsoleCollect(benchmark::State& state, const std::string& home, const std::string& csv,
                       double& wall, ChildEnd& end, int journal = kSyncedJournal,
                       bool threadPerWorker = false) {
  const char* value = journal == kNoJournal ? "off" : journal == kCachedJournal ? "nosync" : "";
  const char* workers = threadPerWorker ? "threads" : "";
#ifdef _WIN32
  _putenv_s("KESTRUNE_JOURNAL", value);
  _putenv_s("KESTRUNE_WORKERS", workers);
#else
  for (const auto& [name, v] :
       {std::pair{"KESTRUNE_JOURNAL", value}, {"KESTRUNE_WORKERS", workers}})
    if (*v)
      setenv(name, v, 1);
    else
      unsetenv(name);
#endif
  return RunTimedChild(
      state,
      {KESTRUNE_CLI_PATH, "--home", home, "collect", "--list", home + "/list.txt", "--out", csv},
      wall, end);
}

// The kItems picture items, and nothing else.
sandbox::MarketplaceOptions PictureItems() {
  sandbox::MarketplaceOptions options;
  options.itemCount = 0;
  for (int i = 0; i < kItems; ++i) options.extraItems.push_back(PictureItem(i));
  return options;
}

// The network-bound ideal of a run of kItems: requests per item x delay x items / 5 workers.
constexpr double kBoundSeconds = kRequestsPerItem * kDelayMs / 1000.0 * kItems / 5;

// The wall times of BM_ConsoleCollect's modes, medians over its repetitions; once each mode has
// as many runs as the others, a line with what the journal and its syncs cost against a run
// without the journal.
void JournalCost(int mode, double wall) {
  static std::vector<double> walls[3];
  walls[mode].push_back(wall);
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  // Once, when the last mode has as many runs as the others.
  if (mode != kNoJournal || walls[kSyncedJournal].empty() ||
      walls[kNoJournal].size() != walls[kSyncedJournal].size() ||
      walls[kNoJournal].size() != walls[kCachedJournal].size())
    return;
  const double none = median(walls[kNoJournal]), synced = median(walls[kSyncedJournal]),
               cached = median(walls[kCachedJournal]);
  std::printf(
      "journal cost (medians of %zu/%zu/%zu runs): wall %.2f s with the synced journal, %.2f s "
      "with it left to the cache, %.2f s without; the journal %+.1f%%, its syncs %+.1f%%\n",
      walls[kSyncedJournal].size(), walls[kCachedJournal].size(), walls[kNoJournal].size(), synced,
      cached, none, (cached / none - 1) * 100, (synced / cached - 1) * 100);
  std::fflush(stdout);
}

// The CPU per item of the console program (with its synced journal) and of the two floors, medians
// over their runs; once each has as many runs as the others, one line with them and the ratio of
// the console program to the floor of one thread over curl's multi interface.
// The console program with a thread per worker is the design the transfer loop replaced.
enum CpuCase { kCpuConsole = 0, kCpuFloorMulti = 1, kCpuFloorThreads = 2, kCpuConsoleThreads = 3 };
void CpuComparison(int which, double msPerItem) {
  static std::vector<double> cpu[4];
  cpu[which].push_back(msPerItem);
  if (cpu[0].empty() || cpu[0].size() != cpu[1].size() || cpu[1].size() != cpu[2].size() ||
      cpu[2].size() != cpu[3].size())
    return;
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const auto all = [](const std::vector<double>& v) {
    std::string text;
    for (double x : v) text += (text.empty() ? "" : " ") + std::to_string(x).substr(0, 5);
    return text;
  };
  const double console = median(cpu[0]), multi = median(cpu[1]), threads = median(cpu[2]),
               ownThreads = median(cpu[3]);
  std::printf(
      "CPU ms per item (medians of %zu runs): kestrune-cli %.3f [%s], floor one thread over curl "
      "multi %.3f [%s], floor five blocking threads %.3f [%s]; kestrune-cli / floor %.3fx; "
      "kestrune-cli with a thread per worker %.3f [%s]\n",
      cpu[0].size(), console, all(cpu[0]).c_str(), multi, all(cpu[1]).c_str(), threads,
      all(cpu[2]).c_str(), console / multi, ownThreads, all(cpu[3]).c_str());
  std::fflush(stdout);
}

// Starts market and readies home for a console collection of all its items, pictures downloaded
// (fall mode 3), parallel at a time; false, with the benchmark skipped, when it cannot.
bool ReadyConsoleRun(benchmark::State& state, sandbox::Marketplace& market, const std::string& home,
                     int parallel) {
  if (!market.Start() || !market.WriteDeployFile(home)) {
    state.SkipWithError("marketplace did not start");
    return false;
  }
  CreateFolder(home + "/options");
  const std::string ini = home + "/options/options.ini";
  if (!WriteProfileValue(ini, "DL_PIC", "download", GBK("真")) ||
      !WriteProfileValue(ini, "DL_PIC", "fall", "3") ||
      !WriteProfileValue(ini, "DL_PIC", "parallel", std::to_string(parallel))) {
    state.SkipWithError("options.ini could not be written");
    return false;
  }
  WriteWorkList(market, home);
  return true;
}

// journal: a JournalMode; 3: the synced journal with a thread per worker.
void BM_ConsoleCollect(benchmark::State& state) {
  const std::string home = MakeTemporaryFolder("kestrune-bench-");
  sandbox::Marketplace market(PictureItems());
  // One picture at a time: the requests one after another as the floor makes them, so the wall
  // time compares with its bare replay (BM_ConsoleCollectParallelPictures has four at a time).
  if (!ReadyConsoleRun(state, market, home, 1)) return;
  market.SetDelayMs(kDelayMs);
  if (ServedOnly(state, home)) return;

  for (auto _ : state) {
    const std::string csv = home + "/bench.csv";
    double wall = 0;
    ChildEnd end;
    const bool threadPerWorker = state.range(0) == 3;
    const int mode = threadPerWorker ? kSyncedJournal : static_cast<int>(state.range(0));
    if (!RunConsoleCollect(state, home, csv, wall, end, mode, threadPerWorker)) return;
    std::string bytes;
    ReadFileBytes(csv, bytes);
    const double cpu = end.userSeconds + end.systemSeconds;
    const double bound = kBoundSeconds;
    const double csvMb = bytes.size() / 1048576.0;
    const double peakMb = end.peakMegabytes;
    state.counters["wall_s"] = wall;
    state.counters["bound_s"] = bound;
    state.counters["wall_per_bound"] = wall / bound;
    state.counters["cpu_ms_per_item"] = cpu * 1000 / kItems;
    state.counters["user_ms_per_item"] = end.userSeconds * 1000 / kItems;
    state.counters["sys_ms_per_item"] = end.systemSeconds * 1000 / kItems;
    state.counters["peak_mb"] = peakMb;
    state.counters["csv_mb"] = csvMb;
    state.counters["memory_goal_mb"] = 2 * csvMb + 40;
    state.counters["requests"] = static_cast<double>(market.RequestCount());
    state.counters["journal"] = static_cast<double>(mode);
    market.ClearRequests();
    RemovePackage(home);
    if (threadPerWorker) {
      CpuComparison(kCpuConsoleThreads, cpu * 1000 / kItems);
      continue;
    }
    JournalCost(mode, wall);
    if (mode == kSyncedJournal) CpuComparison(kCpuConsole, cpu * 1000 / kItems);
  }
  std::filesystem::remove_all(home);
}
BENCHMARK(BM_ConsoleCollect)
    ->ArgName("journal")
    ->Arg(kSyncedJournal)
    ->Arg(kCachedJournal)
    ->Arg(kNoJournal)
    ->Arg(3)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// Pictures downloaded several at a time: 1000 items with 3 main, 1 property and 4 description
// pictures each at 20 ms per answer, with one picture at a time per worker (DL_PIC/parallel=1)
// and four. Beside each wall time the network-bound ideal for its number: per item the API call
// and, for each kind of pass (description, then main and property together), ceil(pictures /
// parallel) answers one after another, x 20 ms x items / 5 workers. Once both have run as often,
// a line with the medians and the ratio of four to one.
constexpr int kParallelDelayMs = 20;
constexpr int kParallelDescriptionPictures = 4;
constexpr int kParallelItemPictures = 3 + 1;

double ParallelBoundSeconds(int parallel) {
  const auto rounds = [parallel](int pictures) { return (pictures + parallel - 1) / parallel; };
  const int answers = 1 + rounds(kParallelDescriptionPictures) + rounds(kParallelItemPictures);
  return answers * kParallelDelayMs / 1000.0 * kItems / 5;
}

void ParallelCost(int parallel, double wall) {
  static std::vector<double> walls[2];
  const int slot = parallel == 1 ? 0 : 1;
  walls[slot].push_back(wall);
  if (walls[0].empty() || walls[0].size() != walls[1].size()) return;
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double one = median(walls[0]), four = median(walls[1]);
  std::printf(
      "parallel pictures (medians of %zu runs): one at a time %.2f s (ideal %.2f s, %.3fx), four "
      "at a time %.2f s (ideal %.2f s, %.3fx); four take %.1f%% of one's wall time\n",
      walls[0].size(), one, ParallelBoundSeconds(1), one / ParallelBoundSeconds(1), four,
      ParallelBoundSeconds(4), four / ParallelBoundSeconds(4), four / one * 100);
  std::fflush(stdout);
}

sandbox::MarketplaceOptions EightPictureItems() {
  sandbox::MarketplaceOptions options;
  options.itemCount = 0;
  for (int i = 0; i < kItems; ++i) {
    sandbox::CatalogueItem item = PictureItem(i);
    item.propImgs.resize(1);
    options.extraItems.push_back(item);
  }
  return options;
}

void BM_ConsoleCollectParallelPictures(benchmark::State& state) {
  const int parallel = static_cast<int>(state.range(0));
  const std::string home = MakeTemporaryFolder("kestrune-bench-");
  sandbox::Marketplace market(EightPictureItems());
  if (!ReadyConsoleRun(state, market, home, parallel)) return;
  market.SetDelayMs(kParallelDelayMs);
  for (auto _ : state) {
    double wall = 0;
    ChildEnd end;
    if (!RunConsoleCollect(state, home, home + "/bench.csv", wall, end)) return;
    const double cpu = end.userSeconds + end.systemSeconds;
    state.counters["parallel"] = parallel;
    state.counters["wall_s"] = wall;
    state.counters["bound_s"] = ParallelBoundSeconds(parallel);
    state.counters["bound_1_s"] = ParallelBoundSeconds(1);
    state.counters["wall_per_bound"] = wall / ParallelBoundSeconds(parallel);
    state.counters["cpu_ms_per_item"] = cpu * 1000 / kItems;
    state.counters["peak_mb"] = end.peakMegabytes;
    state.counters["requests"] = static_cast<double>(market.RequestCount());
    state.counters["pictures_at_once"] = market.MostPicturesAtOnce();
    market.ClearRequests();
    RemovePackage(home);
    ParallelCost(parallel, wall);
  }
  std::filesystem::remove_all(home);
}
BENCHMARK(BM_ConsoleCollectParallelPictures)
    ->ArgName("parallel")
    ->Arg(1)
    ->Arg(4)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// The same requests and files made by transport_floor, the plainest client there is: what the
// network and the file system alone cost, the floor under BM_ConsoleCollect's figures. threads 0:
// one thread driving five handles over curl's multi interface (the floor the console program is
// held to); 1: five blocking threads with a handle each.
void BM_TransportFloor(benchmark::State& state) {
  const std::string home = MakeTemporaryFolder("kestrune-bench-");
  sandbox::Marketplace market(PictureItems());
  if (!market.Start()) {
    state.SkipWithError("marketplace did not start");
    return;
  }
  market.SetDelayMs(kDelayMs);
  for (auto _ : state) {
    double wall = 0;
    ChildEnd end;
    const bool threads = state.range(0) != 0;
    if (!RunTimedChild(state,
                       {KESTRUNE_FLOOR_PATH, market.BaseUrl(), std::to_string(kItems),
                        home + "/floor", threads ? "threads" : "multi"},
                       wall, end))
      return;
    std::filesystem::remove_all(home + "/floor");
    state.counters["wall_s"] = wall;
    state.counters["wall_per_bound"] = wall / kBoundSeconds;
    state.counters["cpu_ms_per_item"] = (end.userSeconds + end.systemSeconds) * 1000 / kItems;
    state.counters["user_ms_per_item"] = end.userSeconds * 1000 / kItems;
    state.counters["sys_ms_per_item"] = end.systemSeconds * 1000 / kItems;
    state.counters["requests"] = static_cast<double>(market.RequestCount());
    market.ClearRequests();
    CpuComparison(threads ? kCpuFloorThreads : kCpuFloorMulti,
                  (end.userSeconds + end.systemSeconds) * 1000 / kItems);
  }
  std::filesystem::remove_all(home);
}
BENCHMARK(BM_TransportFloor)
    ->ArgName("threads")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// items items whose descriptions hold 100 KB of text each (no description pictures), with the
// journal or without it: the peak memory of 1000 such items should stay within 10 MB of 100.
void BM_ConsoleCollectLongDescriptions(benchmark::State& state) {
  const int items = static_cast<int>(state.range(0));
  const bool journal = state.range(1) != 0;
  const std::string home = MakeTemporaryFolder("kestrune-bench-");
  sandbox::MarketplaceOptions options;
  options.itemCount = 0;
  std::string text;
  while (text.size() < 100 * 1024)
    text += "&lt;p&gt;" + GBK("宝贝详情，品质保证，") + "0123456789 abcdefghij&lt;/p&gt;";
  for (int i = 0; i < items; ++i) {
    sandbox::CatalogueItem item = PictureItem(i);
    item.desc = text + std::to_string(i);
    options.extraItems.push_back(item);
  }
  sandbox::Marketplace market(options);
  if (!market.Start() || !market.WriteDeployFile(home)) {
    state.SkipWithError("marketplace did not start");
    return;
  }
  WriteWorkList(market, home);
  if (ServedOnly(state, home)) return;
  for (auto _ : state) {
    const std::string csv = home + "/bench.csv";
    double wall = 0;
    ChildEnd end;
    if (!RunConsoleCollect(state, home, csv, wall, end, journal ? kSyncedJournal : kNoJournal))
      return;
    std::string bytes;
    ReadFileBytes(csv, bytes);
    state.counters["items"] = items;
    state.counters["journal"] = journal;
    state.counters["wall_s"] = wall;
    state.counters["cpu_ms_per_item"] = (end.userSeconds + end.systemSeconds) * 1000 / items;
    state.counters["peak_mb"] = end.peakMegabytes;
    state.counters["csv_mb"] = bytes.size() / 1048576.0;
  }
  std::filesystem::remove_all(home);
}
BENCHMARK(BM_ConsoleCollectLongDescriptions)
    ->ArgNames({"items", "journal"})
    ->Args({100, 1})
    ->Args({1000, 1})
    ->Args({100, 0})
    ->Args({1000, 0})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// Five items with one 30 MB main picture each, downloaded by the five workers at once: the
// console program's peak memory against the goal of 200 MB.
void BM_ConsoleCollectBigPictures(benchmark::State& state) {
  constexpr int kBigItems = 5;
  constexpr std::size_t kPictureBytes = std::size_t{30} << 20;
  const std::string home = MakeTemporaryFolder("kestrune-bench-");
  sandbox::MarketplaceOptions options;
  options.itemCount = 0;
  for (int i = 0; i < kBigItems; ++i) {
    sandbox::CatalogueItem item = PictureItem(i);
    item.itemImgs = {
        {"/bao/uploaded/i1/padded-" + std::to_string(kPictureBytes) + "/" + item.numIid + "_0.jpg",
         "", 0}};
    item.propImgs.clear();
    item.desc = "plain";
    options.extraItems.push_back(item);
  }
  sandbox::Marketplace market(options);
  if (!market.Start() || !market.WriteDeployFile(home)) {
    state.SkipWithError("marketplace did not start");
    return;
  }
  WriteWorkList(market, home);
  for (auto _ : state) {
    const std::string csv = home + "/bench.csv";
    double wall = 0;
    ChildEnd end;
    if (!RunConsoleCollect(state, home, csv, wall, end)) return;
    std::uintmax_t saved = 0;
    for (const auto& entry : std::filesystem::directory_iterator(home + "/bench"))
      saved += entry.is_regular_file() ? entry.file_size() : 0;
    state.counters["wall_s"] = wall;
    state.counters["peak_mb"] = end.peakMegabytes;
    state.counters["memory_goal_mb"] = 200;
    state.counters["saved_mb"] = saved / 1048576.0;
  }
  std::filesystem::remove_all(home);
}
BENCHMARK(BM_ConsoleCollectBigPictures)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace kestrune

BENCHMARK_MAIN();
