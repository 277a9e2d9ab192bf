// Whole collection runs over loopback while the marketplace misbehaves. Every run must end with
// counts that add up, a CSV whose rows are whole and unchanged, and pictures that are either
// complete or empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <set>
#include <thread>

#include "condition_wait.h"
#include "engine/list_file.h"
#include "hostile_server.h"
#include "market_items.h"
#include "platform/file_faults.h"
#include "platform/files.h"
#include "print_records.h"
#include "run_fixture.h"

namespace kestrune::e2e {
namespace {

using namespace std::chrono_literals;

// Counts add up, the CSV holds exactly the successful rows, and every other item is tracked as
// failed once, in item-number order, with a row whose id is missing from the package.
void ExpectConsistent(const RunResult& r, int total) {
  ASSERT_TRUE(r.ended);
  ASSERT_TRUE(r.completion.shown);
  EXPECT_EQ(r.completion.total, total);
  EXPECT_EQ(r.completion.succeeded + r.completion.failed, total);
  ASSERT_TRUE(r.csvExists);
  EXPECT_EQ(static_cast<int>(r.records.size()), r.completion.succeeded);
  ASSERT_EQ(static_cast<int>(r.failedItems.size()), r.completion.failed);
  // What both programs say of the run: the counts, the package, and the failed list when some
  // item failed.
  std::vector<std::string> said = {"下载总数： " + std::to_string(total),
                                   "成功下载： " + std::to_string(r.completion.succeeded),
                                   "下载失败： " + std::to_string(r.completion.failed),
                                   "图片下载失败： " + std::to_string(r.picturesFailed),
                                   "数据包： " + GbkToUtf8(r.outcome->packagePath)};
  if (r.completion.failed > 0) said.push_back("失败列表： " + GbkToUtf8(r.outcome->failedListPath));
  // Then the failures by reason: every failed item counted once, under a reason of its own.
  int grouped = 0;
  for (const auto& [reason, count] : FailureGroups(r.failedItems)) {
    said.push_back("失败 " + std::to_string(count) + " 个： " + GbkToUtf8(reason));
    grouped += count;
  }
  EXPECT_EQ(grouped, r.completion.failed);
  for (const FailedItem& item : r.failedItems) EXPECT_FALSE(item.failure.reason.empty());
  EXPECT_EQ(r.outcomeLines, said);
  std::set<std::string> written;
  for (const auto& fields : r.records)
    if (fields.size() > kIdColumn) written.insert(fields[kIdColumn]);
  for (std::size_t i = 0; i < r.failedItems.size(); ++i) {
    EXPECT_GE(r.failedItems[i].itemNumber, 1);
    EXPECT_LE(r.failedItems[i].itemNumber, total);
    if (i > 0) {
      EXPECT_LT(r.failedItems[i - 1].itemNumber, r.failedItems[i].itemNumber);
    }
    EXPECT_FALSE(written.count(r.failedItems[i].row.id)) << r.failedItems[i].row.id;
  }
}

// Every item number claimed once and finished once.
void ExpectEveryItemOnce(RecordingLog& log, int total) {
  std::multiset<int> claimed, done;
  const std::string claim = GBK("  开始下载 第：");
  const std::string finish = GBK(" 个宝贝 下载完成！");
  for (const auto& line : log.Lines()) {
    if (line.find(GBK("线程：")) == std::string::npos) continue;  // picture lines name no worker
    std::size_t at = line.find(claim);
    if (at != std::string::npos) claimed.insert(std::atoi(line.c_str() + at + claim.size()));
    at = line.find(GBK(" 第："));
    if (at != std::string::npos && line.size() >= finish.size() + 2 &&
        line.compare(line.size() - 2 - finish.size(), finish.size(), finish) == 0)
      done.insert(std::atoi(line.c_str() + at + GBK(" 第：").size()));
  }
  std::multiset<int> all;
  for (int n = 1; n <= total; ++n) all.insert(n);
  EXPECT_EQ(claimed, all);
  EXPECT_EQ(done, all);
}

sandbox::MarketplaceOptions Catalogue(int items) {
  sandbox::MarketplaceOptions o;
  o.itemCount = items;
  return o;
}

TEST(RunFaults, GatewayErrorBurstsOnSomeKeysLoseNothing) {
  E2eRun f(Catalogue(40));
  f.AddItems(0, 40);
  const CredentialPool keys = f.market->Credentials();
  ASSERT_EQ(keys.size(), 3u);
  // Bursts of errors on one or two keys at a time, moving on every five item starts, so they
  // follow the run however fast it goes; the third key always answers.
  const std::vector<std::set<std::string>> phases = {
      {keys[0].appKey}, {}, {keys[0].appKey, keys[1].appKey}, {keys[1].appKey}, {}};
  f.market->SetErrorKeys(phases[0]);
  std::atomic<int> starts{0};
  const std::string start = GBK("开始下载 第：");
  f.log->SetHook([&](const std::string& line) {
    if (line.find(start) == std::string::npos) return;
    f.market->SetErrorKeys(phases[(++starts / 5) % phases.size()]);
  });
  ASSERT_EQ(f.Start(), SessionRefusal::kNone);
  RunResult r = f.Finish();
  ExpectConsistent(r, 40);
  EXPECT_EQ(r.completion.succeeded, 40);
  EXPECT_GT(f.log->Count(GBK("正在重试！")), 0);
  std::vector<std::string> ids = f.CheckRows(r, false);
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 40u);
  ExpectEveryItemOnce(*f.log, 40);
  EXPECT_GT(f.FailingPictures(), 0);
  EXPECT_EQ(r.picturesFailed, f.FailingPictures());
}

TEST(RunFaults, HungGatewayTimesOutAndTheRunGoesOn) {
  E2eRun f(Catalogue(25), 1, 1);
  f.AddItems(0, 25);
  f.credentials = f.market->Credentials();  // the vendor list would hang as well
  f.market->SetHang(true);
  ASSERT_EQ(f.Start(), SessionRefusal::kNone);
  ASSERT_TRUE(f.log->WaitFor(GBK("开始下载")));
  // Until each worker's first item has timed out (1 s each), however slow the machine is.
  ASSERT_TRUE(WaitForCondition([&] { return f.run->Run().FailedItems().size() >= 5; }, 120s));
  f.market->SetHang(false);
  RunResult r = f.Finish();
  ExpectConsistent(r, 25);
  EXPECT_GE(r.completion.failed, 5);  // at least the first item of each worker
  EXPECT_GT(r.completion.succeeded, 0);
  f.CheckRows(r, true);
  ExpectEveryItemOnce(*f.log, 25);
}

TEST(RunFaults, DroppedAndCutConnectionsGiveWholeRowsOrNone) {
  E2eRun f(Catalogue(40));
  f.AddItems(0, 40);
  f.market->SetDelayMs(5);
  // The faults change with every item start, so they follow the run however fast it goes.
  std::atomic<int> starts{0};
  const std::string start = GBK("开始下载 第：");
  f.log->SetHook([&](const std::string& line) {
    if (line.find(start) == std::string::npos) return;
    const int i = ++starts;
    f.market->SetDropConnection(i % 4 == 1);
    f.market->SetCutBody(i % 4 == 3);
  });
  ASSERT_EQ(f.Start(), SessionRefusal::kNone);
  RunResult r = f.Finish();
  ExpectConsistent(r, 40);
  EXPECT_GT(r.completion.failed, 0);
  EXPECT_GT(r.completion.succeeded, 0);
  f.CheckRows(r, true);
  ExpectEveryItemOnce(*f.log, 40);
}

// A gateway of its own that answers some items with hostile bodies and the others as the
// marketplace would; pictures still come from the marketplace.
TEST(RunFaults, HostileApiBodies) {
  sandbox::MarketplaceOptions o = Catalogue(12);
  // A 50 MB description with picture tags at both ends.
  sandbox::CatalogueItem big = PlainItem();
  big.numIid = "9000050";
  std::string filler;
  const std::string piece = "&lt;p&gt;" + GBK("段落文字") + " 0123456789&lt;/p&gt;\n";
  while (filler.size() < kHugeBodyBytes) filler += piece;
  big.desc = "&lt;img src=&quot;http://" + kHost + "/imgextra/taobao/big_0.gif&quot;&gt;" + filler +
             "&lt;img src=&quot;http://" + kHost + "/elsewhere/big_1.jpg&quot;&gt;";
  big.itemImgs = {{"/bao/uploaded/i1/big_0.jpg", "", 0}};
  o.extraItems = {big};
  // Time enough for the huge body on a loaded machine (under Wine 2 s were once too few): this
  // is about what the bodies hold, not about time-outs.
  E2eRun f(o, 20);
  f.settings.downloadDescriptionPictures = true;
  const auto& all = f.market->Items().Items();

  std::mt19937 random(7);
  auto garbage = [&random](std::size_t n) {
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(random());
    return s;
  };
  // Invalid byte sequences put into the title and the description of a good answer.
  auto spoil = [](std::string body, const std::string& bad) {
    for (const char* tag : {"<title>", "<desc>"}) {
      std::size_t at = body.find(tag);
      if (at != std::string::npos) body.insert(at + std::string(tag).size(), bad);
    }
    return body;
  };
  std::map<std::string, std::string> bodies;
  for (const auto& item : all) bodies[item.numIid] = f.GatewayAnswer(item);
  const std::string utf8Bad = "\xC3\x28\xFF\x80\xE4\xB8 \xF0\x9F\x98";
  bodies[all[0].numIid] = garbage(20000);
  bodies[all[1].numIid] = "\0\0\0" + garbage(300);
  bodies[all[2].numIid] =
      bodies[all[2].numIid].substr(0, bodies[all[2].numIid].size() / 2) + garbage(500);
  bodies[all[3].numIid] = spoil(bodies[all[3].numIid], utf8Bad);
  {
    // Declared GBK, with bytes that are not GBK.
    std::string gbk = sandbox::ItemGetResponseXml(all[4], f.market->ItemHost());
    bodies[all[4].numIid] = spoil(gbk, "\x81\x7F\xFF\xA1 \x80\x81");
  }
  bodies[all[5].numIid] = "<error_response><msg>" + garbage(64) + "</msg></error_response>";
  bodies[all[6].numIid] = "<?xml version=\"1.0\" encoding=\"" + garbage(12) + "\"?>" +
                          bodies[all[6].numIid].substr(bodies[all[6].numIid].find("?>") + 2);

  HostileServer gateway([&bodies](const std::string& target) {
    const std::size_t at = target.find("num_iid=");
    std::string id = at == std::string::npos ? "" : target.substr(at + 8);
    id = id.substr(0, id.find('&'));
    auto found = bodies.find(id);
    return HttpAnswer(found == bodies.end() ? "" : found->second, "text/xml;charset=UTF-8");
  });
  f.deploy.gatewayUrl = gateway.Base() + "/router/rest";
  for (const auto& item : all) f.rows.push_back({item.title, "", "", item.numIid});
  ASSERT_EQ(f.Start(), SessionRefusal::kNone);
  RunResult r = f.Finish();
  const int total = static_cast<int>(all.size());
  ExpectConsistent(r, total);
  ExpectEveryItemOnce(*f.log, total);

  // Each row is what the record assembly makes of the body that was sent (description pictures
  // aside, which the run saved and pointed at local files).
  std::map<std::string, std::vector<std::string>> expected;
  std::set<std::string> want;
  for (const auto& [id, body] : bodies) {
    expected[id] = f.ExpectedFields(body, id);
    if (!expected[id].empty()) want.insert(id);
  }
  std::set<std::string> got;
  for (const auto& fields : r.records) {
    ASSERT_EQ(fields.size(), kColumns);
    const std::string& id = fields[kIdColumn];
    got.insert(id);
    std::vector<std::string> wanted = expected[id];
    std::vector<std::string> actual = fields;
    for (auto* v : {&wanted, &actual}) {
      if (v->size() != kColumns) continue;
      (*v)[kPicturesColumn].clear();
      (*v)[20].clear();  // the description
    }
    EXPECT_EQ(actual, wanted) << id;
  }
  EXPECT_EQ(got, want);
  EXPECT_FALSE(got.count(all[0].numIid));
  EXPECT_TRUE(got.count(all[3].numIid));
  EXPECT_TRUE(got.count(all[4].numIid));
  EXPECT_TRUE(got.count(big.numIid));
  // The big description kept its length and had both pictures made local.
  for (const auto& fields : r.records) {
    if (fields[kIdColumn] != big.numIid) continue;
    EXPECT_GT(fields[20].size(), kHugeBodyBytes / 2);  // entities decoded
    EXPECT_EQ(fields[20].find("http://"), std::string::npos);
    int local = 0;
    for (std::size_t at = 0; (at = fields[20].find("file://", at)) != std::string::npos; ++at)
      ++local;
    EXPECT_EQ(local, 2);
  }
}

TEST(RunFaults, HangingPicturesTimeOut) {
  sandbox::MarketplaceOptions o = Catalogue(6);
  sandbox::CatalogueItem item = PlainItem();
  item.numIid = "9000060";
  item.itemImgs = {{"/bao/uploaded/i1/9000060_0.jpg", "", 0},
                   {"/bao/uploaded/hang/9000060_1.jpg", "", 1}};
  item.propImgs = {{"/bao/uploaded/hang/9000060_p0.png", "1627207:28320", 0}};
  item.desc = "&lt;img src=&quot;http://" + kHost +
              "/imgextra/taobao/hang/9000060_d.gif&quot;&gt;" + "&lt;img src=&quot;http://" +
              kHost + "/imgextra/taobao/9000060_d1.gif&quot;&gt;";
  o.extraItems = {item};
  // Two seconds for a download, which the pictures that do not hang must never need, however
  // loaded the machine: so one picture at a time per worker (hung pictures among parallel ones
  // are the parallel-pictures test's), and under Wine the first connections took more than one.
  E2eRun f(o, 2, 2);
  f.settings.downloadDescriptionPictures = true;
  f.settings.parallelPictures = 1;
  f.AddItems(0, 7);
  ASSERT_EQ(f.Start(), SessionRefusal::kNone);
  RunResult r = f.Finish();
  ExpectConsistent(r, 7);
  EXPECT_EQ(r.completion.succeeded, 7);
  ExpectEveryItemOnce(*f.log, 7);
  // Failure mode 3: the hung description picture was tried again and then removed; the other
  // one is local. Main and property pictures that hung are empty files.
  bool seen = false;
  for (const auto& fields : r.records) {
    if (fields[kIdColumn] != item.numIid) continue;
    seen = true;
    EXPECT_EQ(fields[20].find("hang/"), std::string::npos);
    EXPECT_NE(fields[20].find("src=\"\">"), std::string::npos) << fields[20];
    EXPECT_NE(fields[20].find("file://"), std::string::npos);
    f.CheckPictures(item.numIid, fields[kPicturesColumn], false);
  }
  EXPECT_TRUE(seen);
  EXPECT_EQ(f.log->Count(GBK("字节集为0 正在重新下载")), 1);
  // The three hung pictures of the item and the empty one of the catalogue.
  EXPECT_EQ(f.FailingPictures(), 4);
  EXPECT_EQ(r.picturesFailed, 4);
}

TEST(RunFaults, SaveFolderThatCannotBeWrittenIsRefusedAtTheStart) {
  E2eRun f(Catalogue(5));
  f.AddItems(0, 5);
  // A plain file where the folder should be: nothing below it can be created, even by root.
  const std::string blocked = f.dir.Root() + kPathSeparator + "blocked";
  ASSERT_TRUE(WriteFileBytes(blocked, "x"));
  const std::size_t requests = f.market->RequestCount();
  // And a folder that takes no new file, even from root or an administrator.
  const std::string unwritable = MakeUnwritableFolder(f.dir.Root());
  ASSERT_FALSE(unwritable.empty());
  for (const std::string& path :
       {blocked + kPathSeparator + "csv1.csv", unwritable + kPathSeparator + "x.csv"}) {
    f.savePath = path;
    EXPECT_EQ(f.Start(), SessionRefusal::kSavePath) << path;
  }
  RemoveUnwritableFolder(unwritable);
  EXPECT_FALSE(f.run);
  EXPECT_EQ(f.market->RequestCount(), requests);
  EXPECT_TRUE(f.log->Lines().empty());
}

// Items whose answer gives no row say why on their basic-information line, are tracked as
// failed with the row they were claimed with, and are named once more at the end of the run.
TEST(RunFaults, FailedItemsSayWhyAndAreNamedAtTheEnd) {
  E2eRun f(Catalogue(2));
  const auto& good = f.market->Items().Items();
  struct Case {
    std::string id;
    HostileReply reply;
    std::string reason;  // UTF-8; "" for an item that succeeds
  } cases[] = {
      {good[0].numIid, HttpAnswer(f.GatewayAnswer(good[0]), "text/xml"), ""},
      {"7000001", HttpAnswer(""), "没有收到回复"},
      // cut off mid-body: the transport's reason, its own text in brackets
      {"7000002", CutAnswer(f.GatewayAnswer(good[0])), "平台回复中途中断（传输中断）"},
      {"7000003",
       HttpAnswer("<error_response><code>15</code><msg>Remote\r\nerror</msg>"
                  "<sub_msg>item not found</sub_msg></error_response>"),
       "宝贝不存在或已下架（错误代码：15 错误信息：Remote  error item not found）"},
      {"7000007",  // a message without end is cut short
       HttpAnswer("<error_response><code>7</code><msg>" + std::string(5000, 'x') +
                  "</msg></error_response>"),
       "调用次数超过限制，请稍后再试（错误代码：7 错误信息：" + std::string(200, 'x') + "...）"},
      {"7000008",
       HttpAnswer("<error_response><code>25</code><msg>Invalid signature</msg></error_response>"),
       "签名无效（错误代码：25 错误信息：Invalid signature）"},
      {"7000009",
       HttpAnswer("<error_response><code>999</code><msg>Something new</msg></error_response>"),
       "平台返回错误（错误代码：999 错误信息：Something new）"},
      {"7000004", HttpAnswer("\x01\x02 not xml <<"), "回复无法读取"},
      {"7000005", HttpAnswer("<item_get_response><other/></item_get_response>"), "回复无法读取"},
      {"7000006", HttpAnswer("<item_get_response><item><cid>1</cid></item></item_get_response>"),
       "回复中的宝贝没有标题"},
      {good[1].numIid, HttpAnswer(f.GatewayAnswer(good[1]), "text/xml"), ""},
  };
  std::map<std::string, HostileReply> replies;
  for (const Case& c : cases) {
    replies[c.id] = c.reply;
    f.rows.push_back({"t" + c.id, "1.00", "http://x/" + c.id, c.id});
  }
  HostileServer gateway([&replies](const std::string& target) {
    const std::size_t at = target.find("num_iid=");
    std::string id = at == std::string::npos ? "" : target.substr(at + 8);
    id = id.substr(0, id.find('&'));
    auto found = replies.find(id);
    return found == replies.end() ? HttpAnswer("") : found->second;
  });
  f.deploy.gatewayUrl = gateway.Base() + "/router/rest";
  ASSERT_EQ(f.Start(), SessionRefusal::kNone);
  RunResult r = f.Finish();
  const int total = static_cast<int>(std::size(cases));
  ExpectConsistent(r, total);
  ExpectEveryItemOnce(*f.log, total);

  std::vector<int> failedNumbers;
  std::string failedIds;
  for (int n = 1; n <= total; ++n) {
    const Case& c = cases[n - 1];
    const std::string of = GBK(" 第：") + std::to_string(n) + "/" + std::to_string(total);
    const std::string ok = GBK("  获取成功") + of + GBK(" 个宝贝   基本信息！");
    const std::string failed =
        GBK("  获取失败") + of + GBK(" 个宝贝   基本信息！原因：") + Utf8ToGbk(c.reason) + "\r\n";
    int okLines = 0, failedLines = 0;
    for (const auto& line : f.log->Lines()) {
      if (line.find(ok) != std::string::npos) ++okLines;
      if (line.size() > failed.size() &&
          line.compare(line.size() - failed.size(), failed.size(), failed) == 0)
        ++failedLines;
    }
    EXPECT_EQ(okLines, c.reason.empty() ? 1 : 0) << c.id;
    EXPECT_EQ(failedLines, c.reason.empty() ? 0 : 1) << c.id;
    if (c.reason.empty()) continue;
    failedNumbers.push_back(n);
    failedIds += (failedIds.empty() ? "" : " ") + c.id;
  }
  std::vector<int> tracked;
  for (const FailedItem& item : r.failedItems) {
    tracked.push_back(item.itemNumber);
    EXPECT_EQ(item.row, f.rows[static_cast<std::size_t>(item.itemNumber - 1)]);
    // The item carries the reason its log line gives, for the list's row and the console.
    EXPECT_EQ(GbkToUtf8(item.failure.text), cases[item.itemNumber - 1].reason) << item.row.id;
  }
  EXPECT_EQ(tracked, failedNumbers);
  const std::vector<std::string> lines = f.log->Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find(GBK("  下载失败的宝贝ID：") + failedIds + "\r\n"), std::string::npos)
      << lines.back();
}

TEST(RunFaults, ListEditedDuringTheRun) {
  E2eRun f(Catalogue(80));
  f.AddItems(0, 40);
  f.market->SetDelayMs(15);
  std::vector<ItemRow> other;
  for (int i = 40; i < 80; ++i) {
    const auto& item = f.market->Items().Items()[i];
    other.push_back({item.title, item.price, "http://x/" + item.numIid, item.numIid});
  }
  const std::string listFile = f.dir.Root() + "/other.txt";
  ASSERT_TRUE(WriteListFile(listFile, other));
  ASSERT_EQ(f.Start(), SessionRefusal::kNone);

  ASSERT_TRUE(f.log->WaitFor(GBK("下载完成！")));
  for (int i = 0; i < 5; ++i) f.items->RemoveRow(0);  // "删除" on the top rows
  ASSERT_TRUE(f.log->WaitFor(GBK(" 第：12/40")));
  // "导入列表": the list is emptied and filled from the file.
  while (f.items->RowCount() > 0) f.items->RemoveRow(f.items->RowCount() - 1);
  std::vector<ItemRow> imported;
  ASSERT_TRUE(ReadListFile(listFile, imported));
  for (const auto& row : imported) f.items->AppendRow(row);
  f.items->UpdateItemCount();

  // The run collects the list as it was at its start: the edits change the list only.
  RunResult r = f.Finish();
  ExpectConsistent(r, 40);
  ExpectEveryItemOnce(*f.log, 40);
  EXPECT_EQ(r.completion.succeeded, 40);
  std::vector<std::string> ids = f.CheckRows(r, false);
  std::sort(ids.begin(), ids.end());
  std::vector<std::string> started;
  for (const auto& row : f.rows) started.push_back(row.id);
  std::sort(started.begin(), started.end());
  EXPECT_EQ(ids, started);
  EXPECT_EQ(f.items->ItemCount(), 40);
}

TEST(RunFaults, PauseAndResumeManyTimes) {
  E2eRun f(Catalogue(30));
  f.AddItems(0, 30);
  f.market->SetDelayMs(5);
  ASSERT_EQ(f.Start(), SessionRefusal::kNone);
  // Forty pauses, each resumed once the run is held, and the next one only once the run has
  // moved on again (a new log line) or ended.
  for (int i = 0; i < 40; ++i) {
    f.run->PauseOrResume();
    ASSERT_TRUE(WaitForCondition([&] { return f.run->Snapshot().held; }, 30s));
    const std::size_t lines = f.log->Lines().size();
    f.run->PauseOrResume();
    ASSERT_TRUE(WaitForCondition(
        [&] { return f.log->Lines().size() > lines || f.run->Snapshot().ended; }, 60s));
  }
  EXPECT_FALSE(f.run->Snapshot().held);  // an even number of presses: running
  RunResult r = f.Finish();
  ExpectConsistent(r, 30);
  EXPECT_EQ(r.completion.succeeded, 30);
  f.CheckRows(r, false);
  ExpectEveryItemOnce(*f.log, 30);
  EXPECT_EQ(r.picturesFailed, f.FailingPictures());
}

// A stop pressed while a worker waits for the window to take one of its log lines, for a line
// of every phase of a run.
struct StopCase {
  const char* name;
  const char* line;  // UTF-8; the first log line containing it presses "停止"
};

class StopDuringPhase : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopDuringPhase, NoCsvAndNothingAfterward) {
  sandbox::MarketplaceOptions o = Catalogue(4);
  o.extraItems = {ShirtItem()};
  o.credentials = {{"k1", std::string(32, 'a')}, {"k2", std::string(32, 'b')}};
  E2eRun f(o);
  f.market->SetErrorKeys({"k1"});
  f.settings.downloadDescriptionPictures = true;
  f.AddItems(0, 5);
  const std::string trigger = Utf8ToGbk(GetParam().line);
  std::atomic<bool> pressed{false};
  std::atomic<int> afterStop{0};
  f.log->SetHook([&](const std::string& line) {
    if (pressed) {
      ++afterStop;
    } else if (line.find(trigger) != std::string::npos) {
      pressed = true;
      f.run->Stop();
    }
  });
  ASSERT_EQ(f.Start(), SessionRefusal::kNone);
  ASSERT_TRUE(f.run->Wait(60s));
  ASSERT_TRUE(pressed) << GetParam().name;
  // Every worker has ended, so nothing can log any more: the lines counted below are all.
  ASSERT_FALSE(f.run->Snapshot().active);
  // Only workers already past their checkpoint when the stop came may finish that one line.
  EXPECT_LT(afterStop, kWorkerCount);
  EXPECT_FALSE(FileExists(f.savePath));
  EXPECT_FALSE(f.observer->FinishedWith());
  EXPECT_EQ(f.log->Count(GBK(" 文件写成功！")), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Phases, StopDuringPhase,
    ::testing::Values(StopCase{"Claim", "开始下载 第："}, StopCase{"Retry", "正在重试！"},
                      StopCase{"BasicInformation", "基本信息"}, StopCase{"Description", "描述信息"},
                      StopCase{"DescriptionPicture", "描述图片"},
                      StopCase{"DescriptionPictureRetry", "正在重新下载"},
                      StopCase{"MainPictures", "张 宝贝主图数据"},
                      StopCase{"PropertyPictures", "销售属性图片数据"},
                      StopCase{"ItemDone", "个宝贝 下载完成！"},
                      StopCase{"EndStep", "正在写文件..."}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

TEST(RunFaults, StopRightAfterStartAndDuringHungRequests) {
  {
    E2eRun f(Catalogue(10));
    f.AddItems(0, 10);
    ASSERT_EQ(f.Start(), SessionRefusal::kNone);
    f.run->Stop();
    ASSERT_TRUE(f.run->Wait(30s));
    EXPECT_FALSE(FileExists(f.savePath));
    EXPECT_FALSE(f.observer->FinishedWith());
  }
  {
    // Hung picture downloads with a long time-out: stop abandons them.
    sandbox::MarketplaceOptions o = Catalogue(0);
    sandbox::CatalogueItem item = PlainItem();
    item.itemImgs = {{"/bao/uploaded/hang/9000002_0.jpg", "", 0}};
    o.extraItems = {item};
    E2eRun f(o, 60, 60);
    f.AddItems(0, 1);
    ASSERT_EQ(f.Start(), SessionRefusal::kNone);
    ASSERT_TRUE(f.log->WaitFor(GBK("张 宝贝主图数据")));
    // The download is under way once its request has reached the marketplace.
    ASSERT_TRUE(WaitForCondition(
        [&] {
          for (const auto& request : f.market->Requests())
            if (request.path.find("/hang/") != std::string::npos) return true;
          return false;
        },
        20s));
    f.run->Stop();
    ASSERT_TRUE(f.run->Wait(20s));
    EXPECT_FALSE(FileExists(f.savePath));
  }
  {
    // Every worker's gateway call hung, with a long time-out: stop ends them all, each in its
    // worker's own thread.
    E2eRun f(Catalogue(10), 60, 60);
    f.AddItems(0, 10);
    f.credentials = f.market->Credentials();  // the vendor list would hang as well
    f.market->SetHang(true);
    ASSERT_EQ(f.Start(), SessionRefusal::kNone);
    ASSERT_TRUE(WaitForCondition(
        [&] {
          int calls = 0;
          for (const auto& request : f.market->Requests())
            if (request.path == "/router/rest") ++calls;
          return calls >= 5;
        },
        20s));
    f.run->Stop();
    ASSERT_TRUE(f.run->Wait(20s));
    EXPECT_FALSE(FileExists(f.savePath));
    EXPECT_EQ(f.log->Count(GBK("个宝贝 下载完成！")), 0);
  }
}

}  // namespace
}  // namespace kestrune::e2e
