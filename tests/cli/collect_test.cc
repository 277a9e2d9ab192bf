#include "cli/collect.h"
#include "cli/console_ports.h"
#include "cli/stop_signals.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "asked_items.h"
#include "child_process.h"
#include "comma_locale.h"
#include "condition_wait.h"
#include "csv_reader.h"
#include "market_items.h"

#include "app/run_directory.h"
#include "engine/collection_run.h"
#include "engine/list_file.h"
#include "engine/package_format.h"
#include "engine/run_journal.h"
#include "platform/console.h"
#include "platform/file_faults.h"
#include "print_records.h"
#include "sandbox/marketplace.h"
#include "stream_text.h"
#include "temp_dir.h"
#include "text/files.h"
#include "text/gbk.h"
#include "text/profile.h"

namespace kestrune {
namespace {

// A stream that keeps what is written to it and shows each write to a hook, on the writing
// thread (each piece the console log writes out, which it flushes, is one write).
class HookedStream {
 public:
  explicit HookedStream(std::function<void(const std::string&)> hook) : hook_(std::move(hook)) {
    cookie_io_functions_t io{};
    io.write = [](void* self, const char* data, std::size_t size) -> ssize_t {
      auto* me = static_cast<HookedStream*>(self);
      const std::string piece(data, size);
      me->text_ += piece;
      me->hook_(piece);
      return static_cast<ssize_t>(size);
    };
    file_ = fopencookie(this, "w", io);
  }
  ~HookedStream() { std::fclose(file_); }
  std::FILE* File() { return file_; }
  const std::string& Text() {
    std::fflush(file_);
    return text_;
  }

 private:
  std::function<void(const std::string&)> hook_;
  std::string text_;
  std::FILE* file_ = nullptr;
};

struct CliFixture {
  TempDir home;
  sandbox::Marketplace market;
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  explicit CliFixture(int items = 5) : market(Options(items)) {
    EXPECT_TRUE(market.Start());
    EXPECT_TRUE(market.WriteDeployFile(home.Root(), 10, 10));
    CreateFolder(home.Path("options"));
  }
  ~CliFixture() {
    std::fclose(out);
    std::fclose(err);
    market.Stop();
  }
  static sandbox::MarketplaceOptions Options(int items) {
    sandbox::MarketplaceOptions o;
    o.itemCount = items;
    return o;
  }
  std::vector<ItemRow> Rows(int n) {
    std::vector<ItemRow> rows;
    for (int i = 0; i < n; ++i) {
      const auto& item = market.Items().Items()[static_cast<std::size_t>(i)];
      rows.push_back({item.title, item.price, "http://x/" + item.numIid, item.numIid});
    }
    return rows;
  }
  CollectRequest Request(std::vector<ItemRow> rows, std::string savePath = "") {
    CollectRequest r;
    r.runDirectory = home.Root();
    r.rows = std::move(rows);
    r.savePath = std::move(savePath);
    r.logOut = err;
    r.resultOut = out;
    return r;
  }
};

TEST(CollectTest, WritesThePackageAndPrintsTheCounts) {
  CliFixture f;
  ASSERT_TRUE(WriteProfileValue(f.home.Path("options/options.ini"), "SAVE", "type", "4"));
  auto rows = f.Rows(3);
  const ItemRow gone{"gone", "", "http://x/123456789", "123456789"};
  rows.insert(rows.begin() + 1, gone);
  const std::string csv = f.home.Path("out.csv");
  CollectOutcome o = CollectItems(f.Request(rows, csv));
  EXPECT_EQ(o.exitCode, 3);  // written, one item missing
  const std::string failedList = f.home.Path("out.failed.txt");
  EXPECT_EQ(ReadAll(f.out),
            "下载总数： 4\n成功下载： 3\n下载失败： 1\n图片下载失败： 0\n失败宝贝ID： 123456789\n"
            "数据包： " +
                csv + "\n失败列表： " + failedList + "\n失败 1 个： 宝贝不存在或已下架\n");
  std::string text;
  ASSERT_TRUE(ReadFileBytes(csv, text));
  EXPECT_EQ(
      text.compare(0, PackageHeader(PackageLayout::k4X).size(), PackageHeader(PackageLayout::k4X)),
      0);
  const std::string log = ReadAll(f.err);
  EXPECT_EQ(log.find('\r'), std::string::npos);
  EXPECT_NE(log.find("去除空ID宝贝【实际宝贝数量为4  个宝贝】\n"), std::string::npos);
  EXPECT_NE(log.find(" 文件写成功！\n"), std::string::npos);
  // Not a terminal: the progress is a plain line, the last one with the whole run's figures.
  EXPECT_EQ(log.find('\033'), std::string::npos);
  EXPECT_NE(log.find("\n进度： 宝贝 4/4  成功 3  失败 1"), std::string::npos) << log;

  // The failed list holds exactly the failed row; collecting it asks for that item only.
  std::vector<ItemRow> again;
  ASSERT_TRUE(ReadListFile(failedList, again));
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0], gone);
  f.market.ClearRequests();
  // It fails again: nothing collected, so no package.
  EXPECT_EQ(CollectItems(f.Request(again, f.home.Path("retry.csv"))).exitCode, 1);
  EXPECT_FALSE(FileExists(f.home.Path("retry.csv")));
  // The error answer is asked again with every pair.
  EXPECT_EQ(AskedItemIdSet(f.market), std::set<std::string>{"123456789"});
}

TEST(CollectTest, EveryItemSucceededExitsWithZeroAndWritesNoFailedList) {
  CliFixture f;
  const std::string csv = f.home.Path("all.csv");
  CollectOutcome o = CollectItems(f.Request(f.Rows(2), csv));
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(ReadAll(f.out),
            "下载总数： 2\n成功下载： 2\n下载失败： 0\n图片下载失败： 0\n数据包： " + csv + "\n");
  EXPECT_FALSE(FileExists(f.home.Path("all.failed.txt")));
}

TEST(CollectTest, DefaultPathAndRelativeOut) {
  CliFixture f;
  CollectOutcome o = CollectItems(f.Request(f.Rows(1)));
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.csvPath.rfind(f.home.Path("csv"), 0), 0u);
  EXPECT_TRUE(FileExists(o.csvPath));
  // The picture folder sits beside the CSV.
  EXPECT_TRUE(std::filesystem::is_directory(o.csvPath.substr(0, o.csvPath.size() - 4)));
}

// count rows of as many ids, none of them in the marketplace.
std::vector<ItemRow> ManyRows(int count) {
  std::vector<ItemRow> rows;
  for (int i = 0; i < count; ++i) rows.push_back({"t", "", "", std::to_string(900000000 + i)});
  return rows;
}

TEST(CollectTest, RefusalsExitWithOne) {
  CliFixture f;
  struct Case {
    std::vector<ItemRow> rows;
    std::string out;
    bool useDefault;
    const char* message;
  } cases[] = {
      {{}, "", true, "宝贝列表为空"},
      {ManyRows(1001), "", true, "每次采集数量不超过1000个，如超过，请按帮助拆分为几次分别采集！"},
  };
  for (const Case& c : cases) {
    CollectRequest r = f.Request(c.rows, c.out);
    r.useDefaultSavePath = c.useDefault;
    EXPECT_EQ(CollectItems(r).exitCode, 1) << c.message;
    EXPECT_NE(ReadAll(f.err).find(c.message), std::string::npos) << c.message;
  }
  EXPECT_EQ(ReadAll(f.out), "");
}

// The limit counts items, not rows: 1200 rows of three items (a shop added again and again)
// are collected as three, with --batches as without it.
TEST(CollectTest, RepeatedIdsCountOnceAgainstTheLimit) {
  CliFixture f;
  const std::vector<ItemRow> three = f.Rows(3);
  std::vector<ItemRow> rows;
  for (int i = 0; i < 1200; ++i) rows.push_back(three[static_cast<std::size_t>(i % 3)]);
  for (const bool batches : {false, true}) {
    const std::string csv = f.home.Path(batches ? "batches.csv" : "one.csv");
    CollectRequest r = f.Request(rows, csv);
    r.batches = batches;
    EXPECT_EQ(CollectItems(r).exitCode, 0) << batches;
    std::string text;
    ASSERT_TRUE(ReadFileBytes(csv, text)) << batches;
    EXPECT_EQ(ReadCsv(text).size(), 3u + 3u) << batches;  // three header lines, three records
    EXPECT_NE(ReadAll(f.err).find("去除重复ID宝贝【共去除1197  个重复宝贝】"), std::string::npos);
  }
}

std::string Bytes(const std::string& path) {
  std::string text;
  EXPECT_TRUE(ReadFileBytes(path, text)) << path;
  return text;
}

// The ids of a package's records in order (num_iid is the 37th column of the 5.X layout).
std::vector<std::string> PackageIds(const std::string& csv) {
  std::string text;
  EXPECT_TRUE(ReadFileBytes(csv, text)) << csv;
  std::vector<std::string> ids;
  const auto records = ReadCsv(text);
  for (std::size_t i = ReadCsv(PackageHeader(PackageLayout::k5X)).size(); i < records.size(); ++i)
    ids.push_back(records[i].at(36));
  return ids;
}

std::size_t Occurrences(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
    ++n;
  return n;
}

// A list in three batches (3, 3 and 1 items) with an item of batch 1 and the one of batch 3
// failing: one summary for the whole list, every batch's journal kept; a plain run again asks for
// every item; --retry-failed asks only for the failed two, and leaves every package as it was
// while they still fail; once they are back, batch 1's package holds every item in list order,
// batch 3 gets its package, batch 2's is untouched, and no journal or failed list is left.
TEST(CollectTest, RetryFailedOfAListInBatchesAsksOnlyForTheFailedItems) {
  CliFixture f(7);
  const std::vector<ItemRow> rows = f.Rows(7);
  const std::string csv = f.home.Path("shop.csv");
  const std::string one = f.home.Path("shop-1.csv"), two = f.home.Path("shop-2.csv"),
                    three = f.home.Path("shop-3.csv");
  std::vector<std::string> packages = {one, two, three};
  f.market.SetWithheldItems({rows[1].id, rows[6].id});
  auto run = [&](bool retry, std::string& out) {
    CollectRequest r = f.Request(retry ? std::vector<ItemRow>() : rows, csv);
    r.batches = !retry;
    r.retryFailed = retry;
    r.batchRows = 3;
    std::FILE* stdoutFile = std::tmpfile();
    r.resultOut = stdoutFile;
    const int code = CollectItems(r).exitCode;
    out = ReadAll(stdoutFile);
    std::fclose(stdoutFile);
    return code;
  };
  std::string out;
  ASSERT_EQ(run(false, out), 3);
  // One summary, with the list's counts and each batch's files.
  EXPECT_EQ(Occurrences(out, "下载总数："), 1u) << out;
  EXPECT_NE(out.find("下载总数： 7\n成功下载： 5\n下载失败： 2\n"), std::string::npos) << out;
  EXPECT_NE(out.find("失败宝贝ID： " + rows[1].id + " " + rows[6].id + "\n"), std::string::npos);
  EXPECT_NE(out.find("第 1 批数据包： " + one + "\n第 1 批失败列表： " + FailedListPath(one)),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("第 2 批数据包： " + two + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("第 3 批未生成数据包： " + three + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("失败 2 个： "), std::string::npos) << out;
  for (const std::string& package : packages)
    EXPECT_TRUE(JournalKeptForRetry(JournalPath(package))) << package;

  // A plain run of the list starts anew over the kept journals.
  f.market.ClearRequests();
  ASSERT_EQ(run(false, out), 3);
  EXPECT_EQ(AskedItemIdSet(f.market).size(), 7u);
  const std::string firstBytes = Bytes(one), secondBytes = Bytes(two);

  // Still failing: only the two are asked for, and nothing changes.
  f.market.ClearRequests();
  EXPECT_EQ(run(true, out), 3);
  EXPECT_EQ(AskedItemIdSet(f.market), (std::set<std::string>{rows[1].id, rows[6].id}));
  EXPECT_EQ(Bytes(one), firstBytes);
  EXPECT_EQ(Bytes(two), secondBytes);
  EXPECT_FALSE(FileExists(three));
  EXPECT_NE(out.find("下载总数： 7\n成功下载： 5\n"), std::string::npos) << out;

  // A retry killed in batch 1 after its failed item failed again: that batch's journal has an
  // entry after its mark, and the next retry goes on from it all the same.
  {
    JournalItem again;
    again.itemId = rows[1].id;
    again.failure = {GBK("宝贝不存在或已下架"), "item not found"};
    std::string frame = JournalFrame(JournalItemPayload(again));
    std::string journal = Bytes(JournalPath(one));
    ASSERT_TRUE(WriteFileBytes(JournalPath(one), journal + frame));
    ASSERT_FALSE(JournalKeptForRetry(JournalPath(one)));
  }

  // Back: each failed item asked for once more, the packages whole and in list order.
  f.market.SetWithheldItems({});
  f.market.ClearRequests();
  EXPECT_EQ(run(true, out), 0);
  EXPECT_EQ(AskedItemIdSet(f.market), (std::set<std::string>{rows[1].id, rows[6].id}));
  // Pictures only of those two (a picture's file name starts with its item's id).
  for (const auto& r : f.market.Requests()) {
    if (r.path == "/router/rest" || r.path.find("/vnqx_api/") != std::string::npos) continue;
    const std::string name = r.path.substr(r.path.rfind('/') + 1);
    EXPECT_TRUE(name.rfind(rows[1].id, 0) == 0 || name.rfind(rows[6].id, 0) == 0) << r.path;
  }
  EXPECT_EQ(PackageIds(one), (std::vector<std::string>{rows[0].id, rows[1].id, rows[2].id}));
  EXPECT_EQ(Bytes(two), secondBytes);
  EXPECT_EQ(PackageIds(three), std::vector<std::string>{rows[6].id});
  EXPECT_NE(out.find("下载总数： 7\n成功下载： 7\n下载失败： 0\n"), std::string::npos) << out;
  for (const std::string& package : packages) {
    EXPECT_FALSE(FileExists(JournalPath(package))) << package;
    EXPECT_FALSE(FileExists(FailedListPath(package))) << package;
  }
  EXPECT_EQ(run(true, out), 2);
  EXPECT_NE(ReadAll(f.err).find("无法重试失败的宝贝"), std::string::npos);
}

TEST(CollectTest, UnusableOutIsRefusedBeforeAnyRequest) {
  CliFixture f;
  const std::string list = f.home.Path("list.csv");
  ASSERT_TRUE(WriteListFile(list, f.Rows(1)));
  std::filesystem::create_symlink(f.home.Path("options/options.ini"), f.home.Path("link.csv"));
  ASSERT_TRUE(WriteFileBytes(f.home.Path("options/options.ini"), "[SAVE]\r\n"));
  const std::string protectedFiles[] = {list, f.home.Path("kestrune.ini"),
                                        f.home.Path("options/options.ini")};
  std::vector<std::string> before;
  for (const auto& p : protectedFiles) {
    before.emplace_back();
    ASSERT_TRUE(ReadFileBytes(p, before.back()));
  }
  struct Case {
    std::string out;
    const char* message;
  } cases[] = {
      {f.home.Path("missing/x.csv"), "保存的文件夹不存在："},
      {"/proc/x.csv", "保存的文件夹不能写入："},
      {f.home.Path("x.txt"), "数据包文件名必须以.csv结尾："},
      {f.home.Path("kestrune.ini"), "数据包文件名必须以.csv结尾："},
      {f.home.Path("options"), "数据包文件名必须以.csv结尾："},
      {f.home.Path("./options/../list.csv"), "数据包不能写到列表文件或配置文件上："},
      {f.home.Path("link.csv"), "数据包不能写到列表文件或配置文件上："},  // options.ini
  };
  for (const Case& c : cases) {
    CollectRequest r = f.Request(f.Rows(1), c.out);
    r.listPath = list;
    EXPECT_EQ(CollectItems(r).exitCode, 2) << c.out;
    EXPECT_NE(ReadAll(f.err).find(c.message), std::string::npos) << c.out;
  }
  EXPECT_EQ(f.market.RequestCount(), 0u);  // not even the credential list
  EXPECT_EQ(ReadAll(f.out), "");
  for (std::size_t i = 0; i < std::size(protectedFiles); ++i) {
    std::string after;
    ASSERT_TRUE(ReadFileBytes(protectedFiles[i], after));
    EXPECT_EQ(after, before[i]) << protectedFiles[i];
  }
}

TEST(CollectTest, EmptyPoolAndUnwritableCsv) {
  CliFixture f;
  // The folder disappears while the run works: the package cannot be written.
  ASSERT_TRUE(CreateFolder(f.home.Path("later")));
  CollectRequest r = f.Request(f.Rows(1), f.home.Path("later/x.csv"));
  r.onLogLine = [&f](const std::string& line) {
    if (line.find(GBK("正在写文件...")) != std::string::npos)
      std::filesystem::remove_all(f.home.Path("later"));
  };
  CollectOutcome o = CollectItems(r);
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_FALSE(o.packageWritten);
  EXPECT_EQ(ReadAll(f.out), "下载总数： 1\n成功下载： 1\n下载失败： 0\n图片下载失败： 0\n");
  EXPECT_NE(ReadAll(f.err).find("文件写入失败："), std::string::npos);

  ASSERT_TRUE(WriteProfileValue(f.home.Path("kestrune.ini"), "deploy", "vendor_base_url",
                                "http://127.0.0.1:1/vnqx_api/"));
  EXPECT_EQ(CollectItems(f.Request(f.Rows(1))).exitCode, 1);
  EXPECT_NE(ReadAll(f.err).find("预定信息 加载失败，请重新启动--\n"), std::string::npos);
}

TEST(CollectTest, StopAfterThePackageWasWrittenKeepsIt) {
  CliFixture f;
  // Ctrl-C arrives once the package is on disk, while the run is still winding down; the end
  // step goes on only once the console's loop has passed the stop on to the run.
  std::atomic<const CollectionRun*> started{nullptr};
  const std::string csv = f.home.Path("late.csv");
  CollectRequest r = f.Request(f.Rows(2), csv);
  r.onLogLine = [&started](const std::string& line) {
    if (line.find(GBK(" 文件写成功！")) == std::string::npos) return;
    RequestCollectStop();
    ASSERT_TRUE(WaitForCondition([&] { return started.load() && started.load()->StopRequested(); },
                                 std::chrono::seconds(30)));
  };
  r.onRunStarted = [&started](const CollectionRun& run) { started = &run; };
  CollectOutcome o = CollectItems(r);
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_TRUE(FileExists(csv));
  EXPECT_EQ(ReadAll(f.out),
            "下载总数： 2\n成功下载： 2\n下载失败： 0\n图片下载失败： 0\n数据包： " + csv + "\n");
  EXPECT_EQ(ReadAll(f.err).find("已停止"), std::string::npos);
}

TEST(CollectTest, StopRequestEndsWith130AndNoCsv) {
  CliFixture f;
  // The stop comes as the first item starts, on the worker's thread, before its request; from
  // then on the marketplace holds every answer, so no item can finish before the stop is seen.
  const std::string csv = f.home.Path("stopped.csv");
  CollectRequest r = f.Request(f.Rows(5), csv);
  r.onLogLine = [&f](const std::string& line) {
    if (line.find(GBK("开始下载")) == std::string::npos) return;
    f.market.SetHang(true);
    RequestCollectStop();
  };
  CollectOutcome o = CollectItems(r);
  f.market.SetHang(false);
  EXPECT_EQ(o.exitCode, 130);
  EXPECT_FALSE(FileExists(csv));
  EXPECT_EQ(ReadAll(f.out), "");
}

TEST(CollectTest, ConsoleProgramCollectsAndStopsOnSignals) {
  CliFixture f(3);
  const std::string list = f.home.Path("list.csv");
  ASSERT_TRUE(WriteListFile(list, f.Rows(3)));
  std::string listBytes;
  ASSERT_TRUE(ReadFileBytes(list, listBytes));
  const std::string errFile = f.home.Path("stderr.txt");
  const std::string cli = KESTRUNE_CLI_PATH;
  const std::string csv = f.home.Path("cli.csv");
  auto collect = [&](const std::string& out) {
    return StartChild({cli, "--home", f.home.Root(), "collect", "--list", list, "--out", out}, "",
                      errFile);
  };
  EXPECT_EQ(ChildExitCode(collect(csv)), 0);
  EXPECT_TRUE(FileExists(csv));
  EXPECT_EQ(ChildExitCode(StartChild({cli, "--home", f.home.Root(), "collect"})), 2);
  // The package never replaces the work list.
  EXPECT_EQ(ChildExitCode(collect(list)), 2);
  std::string after;
  ASSERT_TRUE(ReadFileBytes(list, after));
  EXPECT_EQ(after, listBytes);

  // A stop once the run is under way: once an item has started, the marketplace holds every
  // answer (the slow answers keep the first ones from finishing before that) until the stop.
  f.market.SetDelayMs(300);
  for (const StopRequest stop : kStopRequests) {
    const int signal = static_cast<int>(stop);
    const std::string hung = f.home.Path("hung" + std::to_string(signal) + ".csv");
    const ProcessId pid = collect(hung);
    ASSERT_TRUE(
        WaitForOutput([&](std::string& t) { return ReadFileBytes(errFile, t); }, "开始下载"))
        << signal;
    f.market.SetHang(true);
    SendStopRequest(pid, stop);
    EXPECT_EQ(ChildExitCode(pid), 130) << signal;
    f.market.SetHang(false);
    EXPECT_FALSE(FileExists(hung)) << signal;
    std::string err;
    ReadFileBytes(errFile, err);
    EXPECT_NE(err.find("已停止"), std::string::npos) << signal;
  }
}

// The console program under a German locale (decimal comma) in every variable that names one:
// the adjusted prices of its package keep their point.
TEST(CollectTest, ConsoleProgramWritesPricesWithAPointUnderACommaLocale) {
  ASSERT_TRUE(PrepareCommaLocale()) << "the comma-decimal locale could not be built";
  CliFixture f(4);
  const std::string options = f.home.Path("options/options.ini");
  ASSERT_TRUE(WriteProfileValue(options, "PR_INFO", "p_type", GBK("真")));
  ASSERT_TRUE(WriteProfileValue(options, "PR_INFO", "price", "90"));
  ASSERT_TRUE(WriteProfileValue(options, "PR_INFO", "price_num", "1"));
  const std::string list = f.home.Path("list.csv");
  ASSERT_TRUE(WriteListFile(list, f.Rows(4)));
  const std::string csv = f.home.Path("comma.csv");
  const char* names[] = {"LC_ALL", "LC_NUMERIC", "LANG"};
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  for (const char* name : names) {
    const char* value = std::getenv(name);
    saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    setenv(name, kCommaLocaleName, 1);
  }
  const int exitCode = ChildExitCode(StartChild(
      {KESTRUNE_CLI_PATH, "--home", f.home.Root(), "collect", "--list", list, "--out", csv}));
  for (const auto& [name, value] : saved) {
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
  ASSERT_EQ(exitCode, 0);
  std::string text, error;
  ASSERT_TRUE(ReadFileBytes(csv, text));
  auto records = ReadCsv(text, &error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(records.size(), 3u + 4u);
  int withPoint = 0;
  for (std::size_t i = 3; i < records.size(); ++i) {
    ASSERT_EQ(records[i].size(), 48u);
    const sandbox::CatalogueItem* item = f.market.Items().Find(records[i][36]);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(records[i][7], AdjustedPriceText(item->price, 90, 1)) << item->price;
    EXPECT_EQ(records[i][30].substr(0, records[i][30].find(':')),
              AdjustedPriceText(item->skus[0].price, 90, 1));
    withPoint += records[i][7].find('.') != std::string::npos;
  }
  EXPECT_GT(withPoint, 0);
}

// On a terminal the progress line stays below the log, redrawn in place (never a line of its
// own per update); at the end it is finished with a line end. Elsewhere it is a plain line.
TEST(ConsoleLogTest, ProgressLineOnATerminalIsRedrawnInPlace) {
  std::FILE* out = std::tmpfile();
  ConsoleLog log(out, ConsoleLog::Output::kTerminal);
  int asked = 0;
  log.SetReadout([&asked] { return "宝贝 " + std::to_string(++asked) + "/9"; });
  log.Append("a\r\n");
  log.Append("b\r\n");
  log.Finish();
  const std::string text = ReadAll(out);
  std::fclose(out);
  // Each log line first takes the progress line away, then puts it back after itself.
  EXPECT_EQ(text.rfind("a\n宝贝 ", 0), 0u) << text;
  EXPECT_NE(text.find("/9\r\033[Kb\n宝贝 "), std::string::npos) << text;
  // The last readout is asked for at the end, whatever the time, and ends its line.
  const std::string last = "\r\033[K宝贝 " + std::to_string(asked) + "/9\n";
  ASSERT_GE(text.size(), last.size());
  EXPECT_EQ(text.substr(text.size() - last.size()), last) << text;
  EXPECT_EQ(text.find("\n\n"), std::string::npos) << text;

  std::FILE* plain = std::tmpfile();
  ConsoleLog pipe(plain, ConsoleLog::Output::kPlain);
  pipe.SetReadout([] { return std::string("宝贝 3/3"); });
  pipe.Append("c\r\n");
  pipe.Finish();
  const std::string lines = ReadAll(plain);
  std::fclose(plain);
  EXPECT_EQ(lines.find('\r'), std::string::npos);
  EXPECT_EQ(lines.find('\033'), std::string::npos);
  EXPECT_EQ(lines.substr(lines.size() - std::string("\n进度： 宝贝 3/3\n").size()),
            "\n进度： 宝贝 3/3\n");
}

// The progress line cut to a terminal's width, counted in display columns: a Chinese character
// takes two and is never split, and a text that fits is left whole.
TEST(ConsoleLogTest, ProgressLineIsCutToTheTerminalsColumns) {
  const struct {
    const char* text;
    int columns;
    const char* fitted;
  } cases[] = {
      {"abc", 0, "abc"},                       // width unknown: whole
      {"abc", -1, "abc"},                      // nonsense width: whole
      {"abc", 3, "abc"},                       // fits exactly
      {"abcdef", 4, "abcd"},                   // plain text cut
      {"宝贝 172/1000", 13, "宝贝 172/1000"},  // 2+2+1+8 columns: fits exactly
      {"宝贝 172/1000", 12, "宝贝 172/100"},
      {"宝贝", 3, "宝"},  // the second would reach column 4: not half of it
      {"宝贝", 1, ""},    // not even one wide character
      {"第 2 批", 4, "第 2"},
      {"ｘ全角", 2, "ｘ"},             // full-width Latin is wide too
      {"e\xcc\x81x", 1, "e\xcc\x81"},  // e and a combining accent: one column
      {"a\xff\xfe!", 3, "a\xff\xfe"},  // stray bytes are a column each, never dropped
      {"宝贝 172/1000  成功 160  失败 12  每分钟 35 个  剩余约 23 分  图片 800 张", 79,
       "宝贝 172/1000  成功 160  失败 12  每分钟 35 个  剩余约 23 分  图片 800 张"},
      {"宝贝 172/1000  成功 160  失败 12  每分钟 35 个  剩余约 23 分  图片 800 张", 39,
       "宝贝 172/1000  成功 160  失败 12  每分"},  // 38 columns; "钟" would end at 40
  };
  for (const auto& c : cases)
    EXPECT_EQ(FitToColumns(c.text, c.columns), c.fitted) << c.text << " in " << c.columns;
}

// On a terminal of 20 columns every drawing of the progress line takes at most 19 of them, so
// the terminal never wraps it and "\r" takes all of it away; the last line, never redrawn, is
// whole.
TEST(ConsoleLogTest, ProgressLineOnANarrowTerminalNeverWraps) {
  std::FILE* out = std::tmpfile();
  ConsoleLog log(out, ConsoleLog::Output::kTerminal);
  log.SetColumnsForTesting(20);
  const std::string readout = "第 1 批 / 共 2 批  宝贝 3/9  成功 3";
  log.SetReadout([&readout] { return readout; });
  log.Append("a\r\n");
  log.Append("b\r\n");
  log.Finish();
  const std::string text = ReadAll(out);
  std::fclose(out);
  const std::string cut = FitToColumns(readout, 19);
  EXPECT_EQ(cut, "第 1 批 / 共 2 批  ");
  EXPECT_EQ(text, "a\n" + cut + "\r\033[Kb\n" + cut + "\r\033[K" + readout + "\n");
}

// The width is the terminal's own, read again at each redraw: a pseudo-terminal of 37 columns
// says 37, one made 52 wide since says 52, and a file says nothing.
TEST(ConsoleLogTest, TerminalColumnsAreTheTerminals) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::FILE* terminal = std::fopen(ptsname(master), "w");
  ASSERT_NE(terminal, nullptr);
  struct winsize size {};
  size.ws_col = 37;
  size.ws_row = 10;
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &size), 0);
  EXPECT_EQ(TerminalColumns(terminal), 37);
  size.ws_col = 52;
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &size), 0);
  EXPECT_EQ(TerminalColumns(terminal), 52);
  std::fclose(terminal);
  close(master);
  std::FILE* file = std::tmpfile();
  EXPECT_EQ(TerminalColumns(file), 0);
  std::fclose(file);
}

// While a run's lines are written (a slow terminal, a full pipe), the workers that log go on:
// their lines are gathered and reach the stream together, in one write, in order, each whole,
// and without a further line or the log's end to push them out.
TEST(ConsoleLogTest, LinesLoggedDuringAWriteGoOutTogetherByThemselves) {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> writes;
  bool release = false;
  HookedStream out([&](const std::string& piece) {
    std::unique_lock<std::mutex> lock(mutex);
    writes.push_back(piece);
    changed.notify_all();
    // The first write is held until the test lets it go.
    if (writes.size() == 1) changed.wait(lock, [&] { return release; });
  });
  const auto written = [&] {
    std::lock_guard<std::mutex> lock(mutex);
    return writes;
  };
  {
    ConsoleLog log(out.File(), ConsoleLog::Output::kPlain);
    log.SetReadout([] { return std::string(); });
    std::thread first([&log] { log.Append("a\r\n"); });
    ASSERT_TRUE(WaitForCondition([&] { return written().size() == 1; }, std::chrono::seconds(30)));
    std::atomic<bool> logged{false};
    std::string expected;
    for (char c = 'b'; c <= 'z'; ++c) expected += std::string(3, c) + "\n";
    std::thread more([&log, &logged] {
      for (char c = 'b'; c <= 'z'; ++c) log.Append(std::string(3, c) + "\r\n");
      logged = true;
    });
    // Logging waits for no write under way (the bound only ends the wait for a log that would).
    EXPECT_TRUE(WaitForCondition([&] { return logged.load(); }, std::chrono::seconds(5)));
    {
      std::lock_guard<std::mutex> lock(mutex);
      release = true;
    }
    changed.notify_all();
    first.join();
    more.join();
    ASSERT_TRUE(WaitForCondition([&] { return written().size() >= 2; }, std::chrono::seconds(30)))
        << "the lines gathered meanwhile were never written";
    EXPECT_EQ(written(), (std::vector<std::string>{"a\n", expected}));

    // A line logged just after a write, and the log's end straight after it: nothing is lost.
    log.Append("last\r\n");
  }
  const std::vector<std::string> all = written();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back(), "last\n");
  std::string text;
  for (const std::string& piece : all) text += piece;
  EXPECT_EQ(text, out.Text());
}

// Without a run (no readout, or after Finish) a line is written as it comes.
TEST(ConsoleLogTest, OutsideARunEachLineIsWrittenAtOnce) {
  std::vector<std::string> writes;
  HookedStream out([&writes](const std::string& piece) { writes.push_back(piece); });
  ConsoleLog log(out.File(), ConsoleLog::Output::kPlain);
  log.Append("a\r\n");
  log.Append("b\r\n");
  log.SetReadout([] { return std::string(); });
  log.Finish();
  log.Append("c\r\n");
  EXPECT_EQ(writes, (std::vector<std::string>{"a\n", "b\n", "c\n"}));
}

TEST(ConsoleLogTest, PrintsUtf8WithoutCrOrControlCharacters) {
  std::FILE* out = std::tmpfile();
  ConsoleLog log(out);
  log.Append(GBK("标题\x1b[2J") + "\r\n");
  EXPECT_EQ(ReadAll(out), "标题?[2J\n");
  std::fclose(out);
}

}  // namespace
}  // namespace kestrune

namespace kestrune {
namespace {

// The console program keeps its stop handlers once a command's work is done: a stop that comes
// after the package is written (the command winding down, the process ending) ends it with the
// command's own exit code, not by the signal.
TEST(CollectTest, AStopAfterTheWorkIsDoneEndsWithTheCommandsExitCode) {
  const ChildEnd end = RunInChild([] {},
                                  [] {
                                    StopSignalScope::KeepHandlersUntilExit();
                                    { StopSignalScope collecting; }
                                    std::raise(SIGTERM);
                                    return StopSignalled();
                                  });
  EXPECT_TRUE(end.ended);
  EXPECT_FALSE(end.endedFromOutside) << "ended by the signal";
  EXPECT_EQ(end.exitCode, 0);
}

}  // namespace
}  // namespace kestrune
