// kestrune-cli add, then collect, against the practice marketplace: the console's whole path.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "child_process.h"
#include "engine/list_file.h"
#include "sandbox/marketplace.h"
#include "sandbox/shops.h"
#include "temp_dir.h"
#include "text/files.h"
#include "text/gbk.h"

namespace kestrune {
namespace {

struct Ran {
  int exitCode = -1;
  std::string out;
};

// Runs the console program with args; stderr goes to errFile, stdout beside it.
Ran RunCli(std::vector<std::string> args, const std::string& errFile) {
  args.insert(args.begin(), KESTRUNE_CLI_PATH);
  const std::string outFile = errFile + ".out";
  Ran ran;
  ran.exitCode = ChildExitCode(StartChild(args, outFile, errFile));
  ReadFileBytes(outFile, ran.out);
  return ran;
}

TEST(DiscoveryCli, AddShopAndSingleThenCollect) {
  sandbox::MarketplaceOptions options;
  options.shopCount = 4;
  sandbox::Marketplace market(options);
  ASSERT_TRUE(market.Start());
  TempDir home;
  ASSERT_TRUE(market.WriteDeployFile(home.Root(), 20, 20));
  const std::string list = home.Path("list.txt");
  const std::string err = home.Path("stderr.txt");
  Ran shop = RunCli(
      {"--home", home.Root(), "add", "shop", sandbox::ShopHomeAddress(market, 2), "--list", list},
      err);
  ASSERT_EQ(shop.exitCode, 0);
  std::string stderrText;
  ASSERT_TRUE(ReadFileBytes(err, stderrText));
  // Log lines reach stderr in UTF-8, without the CR of the log (the text stream adds the
  // system's own line end).
  EXPECT_NE(stderrText.find(std::string("  共搜索到：25 个商品") + kTextLineEnd),
            std::string::npos);

  std::vector<ItemRow> rows;
  ASSERT_TRUE(ReadListFile(list, rows));
  std::set<std::string> ids;
  for (const ItemRow& row : rows) ids.insert(row.id);
  std::set<std::string> expected;
  for (const auto* item : sandbox::ShopItems(market.Items(), 2)) expected.insert(item->numIid);
  EXPECT_EQ(ids, expected);

  // A single item is added after the rows the file holds.
  const sandbox::CatalogueItem& first = market.Items().Items().front();
  const std::string itemAddress = "http://" + market.ItemHost() + "/item.htm?id=" + first.numIid;
  ASSERT_EQ(
      RunCli({"--home", home.Root(), "add", "single", itemAddress, "--list", list}, err).exitCode,
      0);
  std::vector<ItemRow> more;
  ASSERT_TRUE(ReadListFile(list, more));
  ASSERT_EQ(more.size(), rows.size() + 1);
  EXPECT_EQ(more.back().id, first.numIid);
  EXPECT_EQ(more.back().price, "");
  EXPECT_EQ(more.back().address, itemAddress);

  // Nothing found: exit 1 and the file stays as it was; a bad mode is a usage error.
  std::string before;
  ASSERT_TRUE(ReadFileBytes(list, before));
  EXPECT_EQ(
      RunCli({"--home", home.Root(), "add", "shop", itemAddress, "--list", list}, err).exitCode, 1);
  EXPECT_EQ(RunCli({"--home", home.Root(), "add", "everything", "x", "--list", list}, err).exitCode,
            2);
  std::string after;
  ASSERT_TRUE(ReadFileBytes(list, after));
  EXPECT_EQ(after, before);

  const std::string csv = home.Path("package.csv");
  Ran collect = RunCli({"--home", home.Root(), "collect", "--list", list, "--out", csv}, err);
  EXPECT_EQ(collect.exitCode, 0);
  EXPECT_NE(collect.out.find("成功下载： 26"), std::string::npos) << collect.out;
  EXPECT_NE(collect.out.find("下载失败： 0"), std::string::npos) << collect.out;
  EXPECT_TRUE(FileExists(csv));
}

// Items the list file holds already are never added again, and the output says how many were
// left out; finding only such items is no failure.
TEST(DiscoveryCli, AddLeavesOutItemsTheListHolds) {
  sandbox::MarketplaceOptions options;
  options.shopCount = 4;
  sandbox::Marketplace market(options);
  ASSERT_TRUE(market.Start());
  TempDir home;
  ASSERT_TRUE(market.WriteDeployFile(home.Root(), 20, 20));
  const std::string list = home.Path("list.txt");
  const std::string err = home.Path("stderr.txt");
  const auto items = sandbox::ShopItems(market.Items(), 2);
  ASSERT_EQ(items.size(), 25u);
  const std::string item = "http://" + market.ItemHost() + "/item.htm?id=" + items[7]->numIid;
  const std::string shop = sandbox::ShopHomeAddress(market, 2);
  struct Step {
    std::string mode, address, said, logged;
    std::size_t rows;
  } steps[] = {
      {"single", item, "1 items added to " + list + kTextLineEnd, "", 1},
      {"shop", shop,
       "24 items added to " + list + " (1 already listed, not added again)" + kTextLineEnd,
       "  已在列表中的宝贝未重复添加：  1  个", 25},
      {"shop", shop,
       "0 items added to " + list + " (25 already listed, not added again)" + kTextLineEnd,
       "  已在列表中的宝贝未重复添加：  25  个", 25},
      {"single", item,
       "0 items added to " + list + " (1 already listed, not added again)" + kTextLineEnd,
       "  已在列表中的宝贝未重复添加：  1  个", 25},
  };
  for (const Step& step : steps) {
    const Ran ran =
        RunCli({"--home", home.Root(), "add", step.mode, step.address, "--list", list}, err);
    EXPECT_EQ(ran.exitCode, 0) << step.said;
    EXPECT_EQ(ran.out, step.said);
    std::string stderrText;
    ASSERT_TRUE(ReadFileBytes(err, stderrText));
    EXPECT_NE(stderrText.find(step.logged), std::string::npos) << stderrText;
    std::vector<ItemRow> rows;
    ASSERT_TRUE(ReadListFile(list, rows));
    std::set<std::string> ids;
    for (const ItemRow& row : rows) ids.insert(row.id);
    EXPECT_EQ(rows.size(), step.rows) << step.said;
    EXPECT_EQ(ids.size(), step.rows) << step.said;
  }
}

// A crawl that loses a result page still adds what it found, names the lost page and exits 3,
// so a script can tell a partial list from a whole one.
TEST(DiscoveryCli, AddExitsThreeWhenResultPagesAreLost) {
  sandbox::MarketplaceOptions options;
  options.shopCount = 4;
  sandbox::Marketplace market(options);
  ASSERT_TRUE(market.Start());
  TempDir home;
  ASSERT_TRUE(market.WriteDeployFile(home.Root(), 20, 20));
  market.SetFailingResultPages({2});
  const std::string list = home.Path("list.txt");
  const std::string err = home.Path("stderr.txt");
  const std::string address = sandbox::ShopHomeAddress(market, 2);
  Ran shop = RunCli({"--home", home.Root(), "add", "shop", address, "--list", list}, err);
  EXPECT_EQ(shop.exitCode, 3);
  EXPECT_NE(shop.out.find("15 items added to"), std::string::npos) << shop.out;
  std::string stderrText;
  ASSERT_TRUE(ReadFileBytes(err, stderrText));
  const std::string host = sandbox::ShopHostOf(market, 2);
  EXPECT_NE(stderrText.find("  第 2 页读取失败（HTTP状态 503）：http://" + host +
                            "/search.htm?&pageNum=2" + kTextLineEnd),
            std::string::npos)
      << stderrText;
  EXPECT_NE(stderrText.find("  宝贝列表读取不完整 【读取了：  2 / 3  页，本次提取了：  15 / 25  "
                            "个宝贝，读取失败：  1  页】"),
            std::string::npos)
      << stderrText;
  EXPECT_EQ(stderrText.find("宝贝下载完成"), std::string::npos);

  // The rows of pages 1 and 3 are in the file, once each.
  std::vector<ItemRow> rows;
  ASSERT_TRUE(ReadListFile(list, rows));
  const auto items = sandbox::ShopItems(market.Items(), 2);
  std::set<std::string> expected, ids;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (i / sandbox::kItemsPerResultPage != 1) expected.insert(items[i]->numIid);
  for (const ItemRow& row : rows) ids.insert(row.id);
  EXPECT_EQ(ids, expected);
  EXPECT_EQ(rows.size(), expected.size());

  // The same shop whole again: exit 0.
  market.SetFailingResultPages({});
  EXPECT_EQ(
      RunCli({"--home", home.Root(), "add", "shop", address, "--list", home.Path("whole.txt")}, err)
          .exitCode,
      0);
}

// A stop in the middle of a crawl keeps the rows found until then: the pages still due hang, so
// the crawl cannot have finished by itself.
TEST(DiscoveryCli, AddStopsOnSignalsAndKeepsTheRowsFound) {
  sandbox::MarketplaceOptions options;
  options.itemCount = 300;
  options.shopCount = 1;
  sandbox::Marketplace market(options);
  ASSERT_TRUE(market.Start());
  TempDir home;
  ASSERT_TRUE(market.WriteDeployFile(home.Root(), 60, 60));
  std::set<std::string> shop;
  for (const auto* item : sandbox::ShopItems(market.Items(), 1)) shop.insert(item->numIid);
  ASSERT_GT(shop.size(), 50u);
  market.SetDelayMs(100);  // five threads need a good while for 30 pages

  for (const StopRequest stop : kStopRequests) {
    const int signal = static_cast<int>(stop);
    const std::string list = home.Path("list" + std::to_string(signal) + ".txt");
    const std::string err = home.Path("stderr.txt");
    market.SetHang(false);
    const ProcessId pid = StartChild({KESTRUNE_CLI_PATH, "--home", home.Root(), "add", "shop",
                                      sandbox::DemoShopAddress(market), "--list", list},
                                     "", err);
    ASSERT_TRUE(WaitForOutput([&](std::string& t) { return ReadFileBytes(err, t); },
                              "读取成功，成功提取了"))
        << signal;
    market.SetHang(true);
    SendStopRequest(pid, stop);
    EXPECT_EQ(ChildExitCode(pid), 130) << signal;
    std::vector<ItemRow> rows;
    ASSERT_TRUE(ReadListFile(list, rows)) << signal;
    EXPECT_GE(rows.size(), 10u) << signal;  // at least the page that was read
    EXPECT_LT(rows.size(), shop.size()) << signal;
    std::set<std::string> ids;
    for (const ItemRow& row : rows) {
      EXPECT_TRUE(shop.count(row.id)) << row.id;
      ids.insert(row.id);
    }
    EXPECT_EQ(ids.size(), rows.size()) << signal;
  }
  market.SetHang(false);
  market.SetDelayMs(0);
}

// Both console readers of list files take a UTF-8 file as UTF-8 and say so; what add writes
// back is GBK.
TEST(DiscoveryCli, Utf8ListFilesAreReadAsUtf8ByAddAndCollect) {
  sandbox::Marketplace market;
  ASSERT_TRUE(market.Start());
  TempDir home;
  ASSERT_TRUE(market.WriteDeployFile(home.Root(), 20, 20));
  const std::string err = home.Path("stderr.txt");
  const auto& items = market.Items().Items();
  ASSERT_GE(items.size(), 2u);
  auto address = [&](const sandbox::CatalogueItem& item) {
    return "http://" + market.ItemHost() + "/item.htm?id=" + item.numIid;
  };
  const std::string utf8Row =
      GbkToUtf8(items[0].title) + "||" + items[0].numIid + "||1.00||" + address(items[0]) + "\r\n";
  const std::string note = std::string("  列表文件是UTF-8编码，已按UTF-8读取！") + kTextLineEnd;

  const std::string list = home.Path("list.txt");
  ASSERT_TRUE(WriteFileBytes(list, utf8Row));
  ASSERT_EQ(RunCli({"--home", home.Root(), "add", "single", address(items[1]), "--list", list}, err)
                .exitCode,
            0);
  std::string stderrText;
  ASSERT_TRUE(ReadFileBytes(err, stderrText));
  EXPECT_NE(stderrText.find(note), std::string::npos) << stderrText;
  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(list, bytes));
  EXPECT_EQ(bytes.substr(0, items[0].title.size()), items[0].title);  // GBK now
  std::vector<ItemRow> rows;
  ASSERT_TRUE(ReadListFile(list, rows));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].title, items[0].title);

  const std::string marked = home.Path("marked.txt");
  ASSERT_TRUE(WriteFileBytes(marked, "\xEF\xBB\xBF" + utf8Row));
  Ran collect = RunCli(
      {"--home", home.Root(), "collect", "--list", marked, "--out", home.Path("p.csv")}, err);
  EXPECT_EQ(collect.exitCode, 0) << collect.out;
  EXPECT_NE(collect.out.find("成功下载： 1"), std::string::npos) << collect.out;
  ASSERT_TRUE(ReadFileBytes(err, stderrText));
  EXPECT_NE(stderrText.find(note), std::string::npos) << stderrText;
}

TEST(DiscoveryCli, DemoWritesAPackage) {
  TempDir out;
  Ran demo = RunCli({"demo", "--out", out.Path("pkg")}, out.Path("stderr.txt"));
  ASSERT_EQ(demo.exitCode, 0) << demo.out;
  EXPECT_NE(demo.out.find("demo: 34 items found in the demo shop"), std::string::npos) << demo.out;
  EXPECT_NE(demo.out.find("成功下载： 34"), std::string::npos) << demo.out;
  const std::string package = out.Root() + kPathSeparator + "pkg" + kPathSeparator + "csv";
  EXPECT_NE(demo.out.find("demo: data package " + package), std::string::npos) << demo.out;
}

}  // namespace
}  // namespace kestrune
