#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "condition_wait.h"
#include "csv_reader.h"
#include "engine/item_pictures.h"
#include "engine/list_file.h"
#include "engine/package_format.h"
#include "engine/record_assembly.h"
#include "http/fetch_page.h"
#include "market_items.h"
#include "native_path.h"
#include "run_support.h"
#include "sandbox/pictures.h"
#include "text/gbk.h"
#include "text/md5.h"

namespace kestrune {
namespace {

using namespace std::chrono_literals;

std::string Q(const std::string& v) { return "\"" + v + "\""; }

std::string Join(const std::vector<std::string>& columns) {
  std::string row;
  for (std::size_t i = 0; i < columns.size(); ++i) row += (i ? "," : "") + columns[i];
  return row + "\r\n";
}

const std::string kNoFood =
    "contact:;design_code:;factory:;factory_site:;food_additive:;mix:;period:;plan_storage:;"
    "prd_license_no:;product_date_end:;product_date_start:;stock_date_end:;stock_date_start:;"
    "supplier:;";

// The picture names of a picture list, in order.
std::vector<std::string> PictureNames(const std::string& list) {
  std::vector<std::string> names;
  for (std::size_t at = 0; at < list.size();) {
    names.push_back(list.substr(at, 32));
    std::size_t end = list.find("|;", at);
    if (end == std::string::npos) break;
    at = end + 2;
  }
  return names;
}

// The data lines of a package, sorted (workers finish in any order).
std::vector<std::string> SortedRows(const std::string& csv, int headerLines) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < csv.size();) {
    std::size_t end = csv.find("\r\n", at);
    if (end == std::string::npos) end = csv.size() - 2;
    lines.push_back(csv.substr(at, end + 2 - at));
    at = end + 2;
  }
  lines.erase(lines.begin(), lines.begin() + std::min<std::size_t>(headerLines, lines.size()));
  std::sort(lines.begin(), lines.end());
  return lines;
}

class WholeRunTest : public ::testing::TestWithParam<int> {};

TEST_P(WholeRunTest, SmallCatalogueByteForByte) {
  const int format = GetParam();
  sandbox::MarketplaceOptions options;
  options.itemCount = 2;
  options.extraItems = {ShirtItem(), PlainItem()};
  RunFixture f(options);
  f.settings.layout = (format == 4) ? PackageLayout::k4X : PackageLayout::k5X;
  f.settings.downloadDescriptionPictures = true;
  f.AddRow("9000001", "shirt");
  f.AddRow("", "no id");
  f.AddRow("9000002", "plain");
  f.AddRow("9999999", "gone");
  ASSERT_EQ(f.Start(), StartRunResult::kStarted);
  ASSERT_TRUE(f.Wait());

  EXPECT_EQ(f.items->ItemCount(), 3);
  ASSERT_EQ(f.view->Completions().size(), 1u);
  EXPECT_EQ(f.view->Completions()[0].total, 3);
  EXPECT_EQ(f.view->Completions()[0].succeeded, 2);
  EXPECT_EQ(f.view->Completions()[0].failed, 1);
  EXPECT_FALSE(f.view->Running());

  const std::string csv = f.Csv();
  const std::string header = PackageHeader(format == 4 ? PackageLayout::k4X : PackageLayout::k5X);
  ASSERT_EQ(csv.compare(0, header.size(), header), 0);
  auto records = ReadCsv(csv);
  ASSERT_EQ(records.size(), format == 4 ? 3u : 5u);
  const std::size_t columns = format == 4 ? 46 : 48;
  for (const auto& r : records) EXPECT_EQ(r.size(), columns);

  // The shirt's row, found by its id, gives the picture names to expect.
  const auto& shirt = records[format == 4 ? 1 : 3][0] == GBK("真丝衬衫 领带  2013")
                          ? records[format == 4 ? 1 : 3]
                          : records[format == 4 ? 2 : 4];
  const std::string pictures = shirt[format == 4 ? 35 : 28];
  const std::vector<std::string> names = PictureNames(pictures);
  ASSERT_EQ(names.size(), 3u);
  const std::string m = format == 4 ? ":0:" : ":1:";
  EXPECT_EQ(pictures, names[0] + m + "0:|;" + names[1] + m + "1:|;" + names[2] +
                          (format == 4 ? ":1:0:" : ":2:0:") + "1627207:28320|;");

  const std::string host = f.market->ItemHost();
  const std::string folder = GBK("真丝衬衫领带2013");
  const std::string a1 = host + "/imgextra/taobao/9000001_d0.gif";
  const std::string a2 = host + "/pic/" + GBK("中文") + "/9000001.jpg";
  const std::string a4 = host + "/imgextra/taobao/9000001_bg.png";
  auto descFile = [&](const std::string& a, const std::string& type) {
    return JoinPath(f.PictureFolder(), folder + "/" + Md5Hex(a, true) + "." + type);
  };
  auto local = [&](const std::string& a, const std::string& type) {
    return LocalAddress(descFile(a, type));
  };
  const std::string desc = "<p>" + GBK("详情") + " \"\"A\"\"" + GBK("，") + " ok</p><IMG src=\"\"" +
                           local(a1, "gif") + "\"\"><img src=\"\"" + local(a2, "jpg") +
                           "\"\" /><img src=\"\"\"\"><table background=\"\"" + local(a4, "png") +
                           "\"\"></table>";
  const std::string food = "contact:0571-1" + GBK("，") +
                           "2;design_code:;factory:" + GBK("杭州茶厂") +
                           ";factory_site:;food_additive:;mix:;period:;plan_storage:;"
                           "prd_license_no:;product_date_end:;product_date_start:;"
                           "stock_date_end:;stock_date_start:;supplier:;";
  const std::string title = GBK("真丝衬衫 领带  2013");
  const std::string skus =
      "128.00:10:A-1-0:1627207:28320;20509:28314;138.00:20:A-1-1:1627207:28320;20509:28315;;";
  const std::string alias = GBK("1627207:28320:深红色;");
  const std::string tmall = "http://" + f.market->TmallHost() + "/item.htm?id=";
  // One column per entry, in the layout's order.
  // clang-format off
  std::vector<std::string> expected;
  if (format == 4) {
    expected.push_back(Join({Q(title), "50000436", Q(",12,34,"), "0", Q(GBK("浙江")), Q(GBK("杭州")),
                             Q("1"), "128.00", "0", "30", "14", "2", "5.00", "20.00", "10.00", "",
                             "", "0", "1", "1", "0", "1", Q("2013-11-21 10:13:20"), "", Q(desc), "",
                             Q("20000:3275069;1627207:28320;"), "", "", "0", "0",
                             Q("2013-11-22 09:00:00"), "200", "", "0", Q(pictures), Q(""), Q(skus),
                             Q("20000"), Q(GBK("花语")), Q("A-1"), Q(alias + ";"), "0", Q("9000001"),
                             "9000001", Q(tmall + "9000001&")}));
    expected.push_back(Join({Q("Plain \"\"Q\"\" item"), "1", Q(""), "0", Q(""), Q(""), Q("1"),
                             "9.90", "0", "3", "", "0", "", "", "", "", "", "0", "0", "1", "0", "1",
                             Q(""), "", Q("plain"), "", Q(";"), "", "", "0", "0", Q(""), "100", "",
                             "0", Q(""), Q(""), Q(";"), Q(""), Q(""), Q(""), Q(";;"), "0",
                             Q("9000002"), "9000002", Q(tmall + "9000002&")}));
  } else {
    expected.push_back(Join({Q(title), "50000436", Q(",12,34,"), "1", Q(GBK("浙江")), Q(GBK("杭州")),
                             "1", "128.00", "0", "30", "14", "1", "5.00", "20.00", "10.00", "0", "1",
                             "1", "0", Q("2013-11-21 10:13:20"), Q(desc),
                             Q("20000:3275069;1627207:28320;"), "0", "0", Q("2013-11-22 09:00:00"),
                             "200", "", "0", Q(pictures), Q(""), Q(skus), Q("20000"), Q(GBK("花语")),
                             Q("A-1"), Q(alias), "0", "9000001", "0", "2", "", "1", "0", "0", food,
                             Q("mall_zw:1"), "bulk:0.5", "2", Q("")}));
    expected.push_back(Join({Q("Plain \"\"Q\"\" item"), "1", Q(""), "1", Q(""), Q(""), "1", "9.90",
                             "0", "3", "", "0", "", "", "", "0", "0", "1", "0", Q(""), Q("plain"),
                             Q(";"), "0", "0", Q(""), "100", "", "0", Q(""), Q(""), Q(";"), Q(""),
                             Q(""), Q(""), Q(";"), "0", "9000002", "0", "2", "", "1", "0", "0",
                             kNoFood, Q(""), "", "", Q("")}));
  }
  // clang-format on
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(SortedRows(csv, format == 4 ? 1 : 3), expected);

  // Pictures on disk: the main and property pictures by name, the description ones by type.
  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(JoinPath(f.PictureFolder(), names[0] + ".tbi"), bytes));
  EXPECT_EQ(bytes, sandbox::PictureBytes("/bao/uploaded/i1/9000001_0.jpg"));
  ASSERT_TRUE(ReadFileBytes(JoinPath(f.PictureFolder(), names[1] + ".tbi"), bytes));
  EXPECT_EQ(bytes, "");
  ASSERT_TRUE(ReadFileBytes(JoinPath(f.PictureFolder(), names[2] + ".tbi"), bytes));
  EXPECT_EQ(bytes, sandbox::PictureBytes("/bao/uploaded/i2/9000001_p0.png"));
  ASSERT_TRUE(ReadFileBytes(descFile(a1, "gif"), bytes));
  EXPECT_EQ(bytes, sandbox::PictureBytes("/imgextra/taobao/9000001_d0.gif"));
  ASSERT_TRUE(ReadFileBytes(descFile(a2, "jpg"), bytes));
  EXPECT_EQ(bytes, sandbox::PictureBytes("/pic/" + GBK("中文") + "/9000001.jpg"));
  ASSERT_TRUE(ReadFileBytes(descFile(a4, "png"), bytes));
  EXPECT_EQ(bytes, sandbox::PictureBytes("/imgextra/taobao/9000001_bg.png"));

  // The Chinese path went out percent-encoded; the empty picture was asked for twice.
  int encoded = 0, empty = 0;
  for (const auto& r : f.market->Requests()) {
    if (r.target == "/pic/%D6%D0%CE%C4/9000001.jpg") ++encoded;
    if (r.target == "/elsewhere/empty/9000001_e.jpg") ++empty;
  }
  EXPECT_EQ(encoded, 1);
  EXPECT_EQ(empty, 2);
  // Both empty pictures of the shirt are counted, once each, though one was asked for twice.
  EXPECT_EQ(f.run->Snapshot().picturesFailed, 2);
  const std::vector<std::string> got = f.Messages();
  EXPECT_NE(std::find(got.begin(), got.end(), GBK("  下载失败的图片： 2 张")), got.end());
}

INSTANTIATE_TEST_SUITE_P(Layouts, WholeRunTest, ::testing::Values(4, 5));

TEST(RunTest, LogLinesOfOneItemInOrder) {
  sandbox::MarketplaceOptions options;
  options.itemCount = 0;
  options.extraItems = {ShirtItem()};
  RunFixture f(options);
  f.settings.downloadDescriptionPictures = true;
  f.AddRow("9000001", "shirt");
  ASSERT_EQ(f.Start(), StartRunResult::kStarted);
  ASSERT_TRUE(f.Wait());
  std::vector<std::string> got = f.Messages();
  ASSERT_GE(got.size(), 3u);
  // The worker that claimed the item.
  const std::string claim = got[1];
  ASSERT_EQ(claim.rfind(GBK("线程：")), 0u);
  const std::string w = claim.substr(GBK("线程：").size(), 1);
  // The two pictures that come back empty are named, with the reason.
  const std::string host = "http://" + f.market->ItemHost();
  const std::string emptyDesc = host + "/elsewhere/empty/9000001_e.jpg";
  const std::string emptyMain = host + "/bao/uploaded/i1/empty/9000001_1.jpg";
  std::vector<std::string> want = {
      "  去除空ID宝贝【实际宝贝数量为1  个宝贝】",
      "线程：W  开始下载 第：1/1 个宝贝:shirt",
      "线程：W  开始获取 第：1/1 个宝贝   基本信息！",
      "线程：W  获取成功 第：1/1 个宝贝   基本信息！",
      "线程：W  开始获取 第：1/1  个宝贝   描述信息！",
      "线程：W  成功获取 第：1/1  个宝贝   描述信息！",
      " 线程：W  正在下载第:1/1 个宝贝 描述图片 1/3",
      " 线程：W  正在下载第:1/1 个宝贝 描述图片 2/3",
      " 线程：W  正在下载第:1/1 个宝贝 描述图片 3/3",
      "  图片下载失败：" + emptyDesc + "（应答为空）",
      " 线程：W  第:1/1 个宝贝 描述图片 字节集为0 正在重新下载 3/3",
      "  图片下载失败：" + emptyDesc + "（应答为空）",
      " 线程：W  正在下载第:1/1 个宝贝 描述图片 1/1",
      "  开始下载 第：1/1  个宝贝   宝贝主图数据！",
      "  正在下载 第：1/2  张 宝贝主图数据... ",
      "  正在下载 第：2/2  张 宝贝主图数据... ",
      "  图片下载失败：" + emptyMain + "（应答为空）",
      "  下载完毕 第：1/1  个宝贝   宝贝主图数据！",
      "  开始下载 第：1/1  个宝贝   销售属性图片数据！",
      "  正在下载 第：1/1  张 销售属性图片数据... ",
      "  下载完毕 第：1/1  个宝贝   销售属性图片数据！",
      " 线程：W 第：1/1 个宝贝 下载完成！",
  };
  for (auto& line : want) {
    line = Utf8ToGbk(line);
    std::size_t at = line.find('W');
    if (at != std::string::npos && at < 12) line.replace(at, 1, w);
  }
  ASSERT_EQ(got.size(), want.size() + 3);
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << i;
  // The end step runs on whichever worker finished last; one that claimed no item names the
  // run's last item too, so the line is the same whichever it is.
  const std::string& end = got[want.size()];
  const std::string v = end.substr(1 + GBK("线程：").size(), 1);
  EXPECT_EQ(end, " " + GBK("线程：") + v +
                     GBK(" 第：1/1 个宝贝 下载完成！成功： 1 失败：0 正在写文件..."));
  // The empty description picture and the empty main picture.
  EXPECT_EQ(got[want.size() + 1], GBK("  下载失败的图片： 2 张"));
  EXPECT_EQ(got.back(), GBK(" 文件写成功！"));
}

TEST(RunTest, RetriesWithTwoPairs) {
  sandbox::MarketplaceOptions options;
  options.itemCount = 0;
  options.extraItems = {PlainItem()};
  options.credentials = {{"k1", std::string(32, 'a')}, {"k2", std::string(32, 'b')}};
  RunFixture f(options);

  // Every pair answers with an error: claim, two retries, give-up, no row.
  f.market->SetErrorKeys({"k1", "k2"});
  f.AddRow("9000002", "plain");
  ASSERT_EQ(f.Start(), StartRunResult::kStarted);
  ASSERT_TRUE(f.Wait());
  std::vector<std::string> got = f.Messages();
  ASSERT_GE(got.size(), 5u);
  const std::string w = got[1].substr(GBK("线程：").size(), 1);
  const std::string who = GBK("线程：") + w;
  EXPECT_EQ(got[1], who + GBK("  开始下载 第：1/1 个宝贝:plain"));
  EXPECT_EQ(got[2], who + GBK("  第1个宝贝下载失败！正在重试！"));
  EXPECT_EQ(got[3], who + GBK("  第1个宝贝下载失败！正在重试！"));
  EXPECT_EQ(got[4],
            who + GBK("  第1个宝贝下载失败！####################请联系工具开始页下方的在线客服！"));
  // Nothing succeeded: no package, no completion window, but a report of it.
  EXPECT_TRUE(f.view->Completions().empty());
  ASSERT_EQ(f.view->NothingCollectedReports().size(), 1u);
  EXPECT_FALSE(f.view->NothingCollectedReports()[0].olderKept);
  EXPECT_FALSE(FileExists(f.savePath));
  EXPECT_EQ(f.run->Snapshot().failed, 1);
  EXPECT_TRUE(f.run->Snapshot().nothingCollected);
  std::vector<std::string> keys;
  for (const auto& r : f.market->Requests())
    if (r.path == "/router/rest")
      keys.push_back(r.target.find("app_key=k1") != std::string::npos ? "k1" : "k2");
  EXPECT_EQ(keys, (std::vector<std::string>{"k1", "k2", "k1"}));

  // An error on the first pair, then a good answer: one retry line and a row.
  f.market->SetErrorKeys({"k1"});
  f.log = std::make_shared<RecordingLog>();
  ASSERT_EQ(f.Start(), StartRunResult::kStarted);
  ASSERT_TRUE(f.Wait());
  got = f.Messages();
  int retries = 0, giveUps = 0;
  for (const auto& m : got) {
    if (m.find(GBK("正在重试！")) != std::string::npos) ++retries;
    if (m.find(GBK("在线客服")) != std::string::npos) ++giveUps;
  }
  EXPECT_EQ(retries, 1);
  EXPECT_EQ(giveUps, 0);
  EXPECT_EQ(f.view->Completions().back().succeeded, 1);
  EXPECT_EQ(SortedRows(f.Csv(), 3).size(), 1u);
}

TEST(RunTest, StartRunChecks) {
  RunFixture f;
  EXPECT_EQ(f.Start(), StartRunResult::kEmptyList);
  EXPECT_FALSE(f.run);
  f.AddRow("1");
  f.savePath = "";
  EXPECT_EQ(f.Start(), StartRunResult::kNoSavePath);
  f.savePath = f.dir.Path("csv100.csv");
  for (int i = 2; i <= 1001; ++i) f.AddRow(std::to_string(i));
  EXPECT_EQ(f.Start(), StartRunResult::kTooManyRows);  // 1001 items
  EXPECT_EQ(f.items->RowCount(), 1001);
  EXPECT_FALSE(f.run);
  EXPECT_TRUE(f.log->Lines().empty());
}

// The limit counts items: 1500 rows holding 1000 ids (250 repeats, 250 rows without an id)
// start a run of the 1000.
TEST(RunTest, TheRowLimitCountsEachIdOnce) {
  RunFixture f;
  for (int i = 0; i < 1000; ++i) f.AddRow(std::to_string(900000000 + i));
  for (int i = 0; i < 500; ++i) f.AddRow(i % 2 ? "" : std::to_string(900000000 + i));
  ASSERT_EQ(f.Start(), StartRunResult::kStarted);
  StopRun(*f.run);  // what the items give is not the point here
  ASSERT_TRUE(f.Wait());
  EXPECT_EQ(f.run->Snapshot().total, 1000);
  EXPECT_EQ(f.log->Count(GBK("  去除重复ID宝贝【共去除250  个重复宝贝】")), 1);
}

// A run that collected nothing never replaces an earlier package with a header-only one.
TEST(RunTest, NothingCollectedKeepsTheOlderPackage) {
  RunFixture f;
  f.settings.layout = (true) ? PackageLayout::k4X : PackageLayout::k5X;
  ASSERT_TRUE(WriteFileBytes(f.savePath, "older package"));
  for (int i = 0; i < 3; ++i) f.AddRow("");
  ASSERT_EQ(f.Start(), StartRunResult::kStarted);
  ASSERT_TRUE(f.Wait());
  EXPECT_EQ(f.Csv(), "older package");
  EXPECT_TRUE(f.view->Completions().empty());
  ASSERT_EQ(f.view->NothingCollectedReports().size(), 1u);
  EXPECT_EQ(f.view->NothingCollectedReports()[0].path, f.savePath);
  EXPECT_TRUE(f.view->NothingCollectedReports()[0].olderKept);
  EXPECT_FALSE(f.view->Running());
  const RunSnapshot end = f.run->Snapshot();
  EXPECT_TRUE(end.ended);
  EXPECT_FALSE(end.packageWritten);
  EXPECT_TRUE(end.olderPackageKept);
  EXPECT_EQ(f.items->RowCount(), 0);
  std::vector<std::string> got = f.Messages();
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0], GBK("  去除空ID宝贝【实际宝贝数量为0  个宝贝】"));
  EXPECT_NE(got[1].find(GBK(" 第：0/0 个宝贝 下载完成！成功： 0 失败：0")), std::string::npos);
  EXPECT_EQ(got[1].find(GBK("正在写文件")), std::string::npos);
  EXPECT_EQ(got[2], GBK("  下载失败的图片： 0 张"));
  EXPECT_EQ(got[3], GBK("  没有采集到任何宝贝，未生成数据包"));
  EXPECT_EQ(got[4], GBK("  原有的数据包未被替换：") + f.savePath);
}

TEST(RunTest, UnusableSavePathIsRefusedBeforeAnyRequest) {
  RunFixture f;
  f.AddRow(f.market->Items().Items()[0].numIid);
  f.AddRow("");
  for (const std::string& path : {f.dir.Path("missing/csv1.csv"), std::string("/proc/csv1.csv"),
                                  f.dir.Path("csv1.txt"), std::string("csv1.csv")}) {
    f.savePath = path;
    EXPECT_EQ(f.Start(), StartRunResult::kSavePathUnusable) << path;
  }
  EXPECT_FALSE(f.run);
  EXPECT_EQ(f.market->RequestCount(), 0u);
  EXPECT_TRUE(f.log->Lines().empty());
  EXPECT_EQ(f.items->RowCount(), 2);  // not even the rows without an id are gone
  EXPECT_FALSE(FileExists(f.dir.Path("missing")));
}

// The path was good at the start; during the run a folder took its place. The user is told, no
// completion window claims a package, and the package is kept to be written elsewhere.
TEST(RunTest, UnwritableCsvIsReportedWithoutCompletion) {
  RunFixture f;
  f.AddRow(f.market->Items().Items()[0].numIid);
  f.AddRow("123");  // no such item: it fails, so the package has a failed list
  RunSetup setup = f.Setup();
  setup.fetchPage = [path = f.savePath](std::string_view url, const std::function<bool()>& stop) {
    std::filesystem::create_directories(path);
    return FetchPage(url, {.stop = stop, .followRedirects = false});
  };
  ASSERT_EQ(StartRun(f.run, std::move(setup)), StartRunResult::kStarted);
  ASSERT_TRUE(f.Wait());
  const std::vector<std::string> got = f.Messages();
  EXPECT_NE(std::find(got.begin(), got.end(), GBK(" 文件写入失败：") + f.savePath), got.end());
  EXPECT_EQ(f.view->WriteFailures(), std::vector<std::string>{f.savePath});
  EXPECT_FALSE(f.run->Snapshot().packageWritten);
  EXPECT_TRUE(f.run->Snapshot().packageKept);
  EXPECT_TRUE(f.view->Completions().empty());
  EXPECT_FALSE(f.view->Running());
  EXPECT_FALSE(FileExists(FailedListPath(f.savePath)));

  EXPECT_FALSE(WritePackageAgain(*f.run, f.dir.Path("missing/other.csv")));
  EXPECT_TRUE(f.run->Snapshot().packageKept);  // still there for another try
  const std::string other = f.dir.Path("other.csv");
  ASSERT_TRUE(WritePackageAgain(*f.run, other));
  const RunSnapshot end = f.run->Snapshot();
  EXPECT_TRUE(end.packageWritten);
  EXPECT_FALSE(end.packageKept);
  EXPECT_EQ(end.packagePath, other);
  EXPECT_EQ(end.failedListPath, FailedListPath(other));
  std::string text;
  ASSERT_TRUE(ReadFileBytes(other, text));
  EXPECT_EQ(ReadCsv(text).size(), 4u);  // three header lines and the one row
  std::vector<ItemRow> failedRows;
  ASSERT_TRUE(ReadListFile(FailedListPath(other), failedRows));
  ASSERT_EQ(failedRows.size(), 1u);
  EXPECT_EQ(failedRows[0].id, "123");
  EXPECT_FALSE(WritePackageAgain(*f.run, f.dir.Path("third.csv")));  // nothing kept any more
}

// A later run at the same path without failures removes the failed list of an earlier one.
TEST(RunTest, FailedListFollowsTheLatestRun) {
  RunFixture f;
  f.AddRow(f.market->Items().Items()[0].numIid);
  f.AddRow("123");
  ASSERT_EQ(f.Start(), StartRunResult::kStarted);
  ASSERT_TRUE(f.Wait());
  const std::string list = FailedListPath(f.savePath);
  EXPECT_EQ(f.run->Snapshot().failedListPath, list);
  EXPECT_TRUE(FileExists(list));
  f.items->RemoveRow(1);
  ASSERT_EQ(f.Start(), StartRunResult::kStarted);
  ASSERT_TRUE(f.Wait());
  EXPECT_EQ(f.run->Snapshot().failedListPath, "");
  EXPECT_TRUE(f.run->Snapshot().failedListWritten);
  EXPECT_FALSE(FileExists(list));
}

// Only the first row of an id stays, after the rows without one are gone; the run's count and
// its lines then agree with the package.
TEST(RunTest, RepeatedIdsAreRemovedAtStart) {
  RunFixture f;
  const std::string a = f.market->Items().Items()[0].numIid;
  const std::string b = f.market->Items().Items()[1].numIid;
  for (const char* id : {"A", "", "B", "A", "", "B", "A"})
    f.AddRow(*id == 'A' ? a : *id == 'B' ? b : "", id);
  f.items->AppendRow({"no id", "", "", ""});
  ASSERT_EQ(f.Start(), StartRunResult::kStarted);
  ASSERT_TRUE(f.Wait());
  ASSERT_EQ(f.items->RowCount(), 2);
  EXPECT_EQ(f.items->Cell(0, ItemColumn::kId), a);
  EXPECT_EQ(f.items->Cell(1, ItemColumn::kId), b);
  EXPECT_EQ(f.run->Snapshot().total, 2);
  const std::vector<std::string> got = f.Messages();
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got[0], GBK("  去除重复ID宝贝【共去除3  个重复宝贝】"));
  EXPECT_EQ(got[1], GBK("  去除空ID宝贝【实际宝贝数量为2  个宝贝】"));
  ASSERT_EQ(f.view->Completions().size(), 1u);
  EXPECT_EQ(f.view->Completions()[0].succeeded, 2);
  EXPECT_EQ(f.view->Completions()[0].failed, 0);
  EXPECT_EQ(ReadCsv(f.Csv()).size(), 5u);  // the three header lines and one row each
}

TEST(RunTest, PauseHoldsEveryWorkerAndResumeFinishes) {
  sandbox::MarketplaceOptions options;
  options.itemCount = 30;
  RunFixture f(options);
  f.market->SetDelayMs(20);
  for (const auto& item : f.market->Items().Items()) f.AddRow(item.numIid);
  ASSERT_EQ(f.Start(), StartRunResult::kStarted);
  ASSERT_TRUE(f.log->WaitFor(GBK("下载完毕")));
  PauseOrResume(*f.run);
  EXPECT_EQ(f.view->Caption(), GBK("继续"));
  // Requests under way complete; then every worker waits at its checkpoint, where it neither
  // logs nor asks for anything until it is let go.
  ASSERT_TRUE(WaitForCondition([&] { return f.run->Snapshot().workersHeld == 5; }, 30s));
  const std::size_t held = f.log->Lines().size();
  const std::size_t requests = f.market->RequestCount();
  EXPECT_FALSE(f.Wait(0));
  EXPECT_EQ(f.run->Snapshot().workersHeld, 5);
  EXPECT_EQ(f.log->Lines().size(), held);
  EXPECT_EQ(f.market->RequestCount(), requests);
  PauseOrResume(*f.run);
  EXPECT_EQ(f.view->Caption(), GBK("暂停"));
  ASSERT_TRUE(f.Wait());
  EXPECT_EQ(f.view->Completions().at(0).succeeded, 30);
}

TEST(RunTest, StopLeavesNoCsvAndKeepsPictures) {
  sandbox::MarketplaceOptions options;
  options.itemCount = 40;
  RunFixture f(options);
  f.market->SetDelayMs(30);
  for (const auto& item : f.market->Items().Items()) f.AddRow(item.numIid);
  ASSERT_EQ(f.Start(), StartRunResult::kStarted);
  ASSERT_TRUE(f.log->WaitFor(GBK("下载完毕")));
  PauseOrResume(*f.run);  // stopped while held: the caption stays "继续"
  StopRun(*f.run);
  EXPECT_FALSE(f.view->Running());
  ASSERT_TRUE(f.Wait(30));
  const std::size_t lines = f.log->Lines().size();
  // Every worker has returned once the fixture holds the only share of the run: no line came
  // after the end.
  ASSERT_TRUE(WaitForCondition([&] { return f.run.use_count() == 1; }, 30s));
  EXPECT_EQ(f.log->Lines().size(), lines);
  EXPECT_FALSE(FileExists(f.savePath));
  EXPECT_TRUE(f.view->Completions().empty());
  int saved = 0;
  for (const auto& e : std::filesystem::directory_iterator(f.PictureFolder()))
    if (e.path().extension() == ".tbi") ++saved;
  EXPECT_GT(saved, 0);

  // The next run starts running with the caption "暂停"; its first press holds it.
  f.market->SetDelayMs(0);
  f.log = std::make_shared<RecordingLog>();
  ASSERT_EQ(f.Start(), StartRunResult::kStarted);
  EXPECT_EQ(f.view->Caption(), GBK("暂停"));
  PauseOrResume(*f.run);
  EXPECT_EQ(f.view->Caption(), GBK("继续"));
  PauseOrResume(*f.run);
  EXPECT_EQ(f.view->Caption(), GBK("暂停"));
  ASSERT_TRUE(f.Wait());
  EXPECT_EQ(f.view->Completions().at(0).succeeded, 40);
  EXPECT_TRUE(FileExists(f.savePath));
}

TEST(RunTest, StopAbandonsAHungRequest) {
  RunFixture f;
  f.AddRow(f.market->Items().Items()[0].numIid);
  f.market->SetHang(true);
  ASSERT_EQ(f.Start(), StartRunResult::kStarted);
  // The item's request has reached the server, which holds it (told by its path: it may have
  // come in before Start returned).
  ASSERT_TRUE(WaitForCondition(
      [&] {
        for (const auto& r : f.market->Requests())
          if (r.path == "/router/rest") return true;
        return false;
      },
      30s));
  StopRun(*f.run);
  EXPECT_TRUE(f.Wait(10));
  f.market->SetHang(false);
  EXPECT_FALSE(FileExists(f.savePath));
}

TEST(RunTest, TwoHundredItems) {
  sandbox::MarketplaceOptions options;
  options.itemCount = 200;
  RunFixture f(options);
  f.settings.downloadDescriptionPictures = true;
  f.settings.adjustPrice = true;
  f.settings.pricePercent = "90";
  for (const auto& item : f.market->Items().Items()) f.AddRow(item.numIid);
  ASSERT_EQ(f.Start(), StartRunResult::kStarted);
  ASSERT_TRUE(f.Wait(600));
  EXPECT_EQ(f.view->Completions().at(0).succeeded, 200);
  auto records = ReadCsv(f.Csv());
  ASSERT_EQ(records.size(), 203u);
  std::set<std::string> ids;
  for (std::size_t i = 3; i < records.size(); ++i) {
    EXPECT_EQ(records[i].size(), 48u);
    ids.insert(records[i][36]);
  }
  EXPECT_EQ(ids.size(), 200u);
  // The generated faults: an error page is no picture (retried, then removed from the
  // description, and no file of it is left), an empty main picture gives an empty file, a
  // Chinese path is fetched percent-encoded.
  const auto& broken = f.market->Items().Items()[6];
  const std::string folder = JoinPath(
      f.PictureFolder(), DescriptionFolderName(CleanTitle(broken.title), broken.numIid) + "/");
  const std::string address =
      f.market->ItemHost() + "/imgextra/taobao/broken/" + broken.numIid + "_b.gif";
  for (const char* type : {".gif", ".3C21444F43.JPG", "..JPG"})
    EXPECT_FALSE(FileExists(folder + Md5Hex(address, true) + type)) << type;
  EXPECT_EQ(f.log->Count(GBK("  图片下载失败：http://") + address + GBK("（HTTP状态 500）")), 2);
  for (std::size_t i = 3; i < records.size(); ++i)
    EXPECT_EQ(records[i][20].find("/broken/"), std::string::npos) << records[i][36];
  // Every picture the package lacks is counted: the error pages and the empty main pictures.
  int lacking = 0;
  for (const auto& item : f.market->Items().Items()) {
    lacking += item.desc.find("/broken/") != std::string::npos;
    for (const auto& p : item.itemImgs) lacking += p.path.find("/empty/") != std::string::npos;
  }
  EXPECT_GT(lacking, 20);
  EXPECT_EQ(f.run->Snapshot().picturesFailed, lacking);
  int encoded = 0;
  for (const auto& r : f.market->Requests())
    if (r.target.rfind("/pic/%CD%BC%C6%AC/", 0) == 0) ++encoded;
  EXPECT_GT(encoded, 0);
}

}  // namespace
}  // namespace kestrune
