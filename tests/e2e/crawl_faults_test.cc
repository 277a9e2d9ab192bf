// The crawler over loopback against a shop whose result pages are hostile: a 50 MB page, binary
// garbage, bytes that are not GBK, an answer cut off mid-body, one that never comes, an error
// status and a list without items. The good pages still give every item once; each bad one
// gives nothing, is named in the log with its reason, and the crawl says it is not whole. An
// address that cannot be reached says so instead of calling the address wrong.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "discovery/add_to_list.h"
#include "discovery/address_rules.h"
#include "discovery/list_crawler.h"
#include "engine/memory_item_list.h"
#include "hostile_server.h"
#include "http/curl_http_client.h"
#include "http/fetch_page.h"
#include "recording_log.h"
#include "sandbox/marketplace.h"
#include "sandbox/shops.h"
#include "text/gbk.h"

namespace kestrune {
namespace {

constexpr int kPages = 9;

// One click of "add to list" in shop mode on a server of the test's own, with fresh ports.
struct ShopClick {
  explicit ShopClick(const std::string& base) {
    params.address = base + "/";
    params.modeWord = ShopModeWord();
  }
  AddToListResult Click() { return AddToList(params, {list, log}, state); }

  std::shared_ptr<MemoryItemList> list = std::make_shared<MemoryItemList>();
  std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>();
  std::shared_ptr<DiscoveryState> state = std::make_shared<DiscoveryState>();
  AddToListParams params;
};

TEST(CrawlFaults, HostileResultPages) {
  InitHttpTransport();
  sandbox::MarketplaceOptions options;
  options.shopCount = 1;
  options.itemCount = kPages * sandbox::kItemsPerResultPage;
  sandbox::Marketplace market(options);
  ASSERT_TRUE(market.Start());
  const std::string shop = "http://" + sandbox::ShopHostOf(market, 1);

  // The shop's own pages, then spoilt ones in their place.
  std::map<std::string, std::string> pages;
  pages[""] = FetchPage(shop + "/search.htm?search=y");
  ASSERT_FALSE(pages[""].empty());
  for (int p = 1; p <= kPages; ++p) {
    pages[std::to_string(p)] = FetchPage(shop + "/search.htm?&pageNum=" + std::to_string(p));
    ASSERT_NE(pages[std::to_string(p)].find(GBK("到第")), std::string::npos) << p;
  }
  {
    // Page 2 grows to 50 MB inside its item area.
    std::string& page = pages["2"];
    std::string filler;
    const std::string piece = "<div class=\"ad\"><p>" + GBK("推荐商品") + "</p></div>\n";
    while (filler.size() < kHugeBodyBytes) filler += piece;
    page.insert(page.find(GBK("到第")), filler);
  }
  {
    // Page 3: bytes that are not GBK in every title, a NUL and a lone lead byte at the end.
    std::string& page = pages["3"];
    for (std::size_t at = 0;
         (at = page.find("class=\"permalink\" style=\"\">\n", at)) != std::string::npos;) {
      at += std::string("class=\"permalink\" style=\"\">\n").size();
      page.insert(at, std::string("\xFF\x80\x81\x7F\0", 5));
    }
    page += "\x81";
  }
  std::mt19937 random(11);
  std::string garbage(200000, '\0');
  for (char& c : garbage) c = static_cast<char>(random());
  const std::string cut = pages["5"];
  pages["4"] = garbage;

  // Page 9: the item area is there, the items are not.
  pages["9"] = GBK("<div>排序</div><p>") + GBK("没有找到宝贝") + GBK("</p>共9页，到第");

  HostileServer server([&](const std::string& target) {
    const std::size_t at = target.find("pageNum=");
    const std::string p = at == std::string::npos ? "" : target.substr(at + 8);
    if (p == "5") return CutAnswer(cut);
    if (p == "6") {
      HostileReply silent;
      silent.silent = true;
      return silent;
    }
    auto found = pages.find(p);
    const std::string body = found == pages.end() ? "" : found->second;
    // Page 8 comes whole, items and all, but with an error status.
    return HttpAnswer(body, "text/html; charset=GBK", p == "8" ? 500 : 200);
  });

  ShopClick click(server.Base());
  click.params.hosts = {market.ItemHost(), market.TmallHost()};
  click.params.fetchTimeoutSeconds = 8;  // the huge page must arrive in time, also under sanitizers
  AddToListResult result = click.Click();
  auto& list = click.list;
  auto& log = click.log;
  auto& state = click.state;
  ASSERT_EQ(result.outcome, AddToListOutcome::kCrawlStarted);
  ASSERT_TRUE(result.crawl->WaitFor(std::chrono::seconds(300)));
  EXPECT_EQ(state->pagesTaken, kPages);

  // Pages 1, 2, 3 and 7 give their items once each, with their titles and prices (the spoilt
  // titles keep the bytes they were given after the first ones).
  const auto items = sandbox::ShopItems(market.Items(), 1);
  std::map<std::string, int> page;
  for (std::size_t i = 0; i < items.size(); ++i)
    page[items[i]->numIid] = static_cast<int>(i) / sandbox::kItemsPerResultPage + 1;
  std::map<std::string, ItemRow> rows;
  for (const ItemRow& row : list->Rows()) {
    EXPECT_TRUE(rows.emplace(row.id, row).second) << row.id;
    EXPECT_EQ(row.address, "http://" + market.ItemHost() + "/item.htm?id=" + row.id);
  }
  std::set<int> pagesSeen;
  for (const auto& [id, row] : rows) {
    ASSERT_TRUE(page.count(id)) << id;
    pagesSeen.insert(page[id]);
    const sandbox::CatalogueItem* item = market.Items().Find(id);
    if (page[id] == 3) {
      EXPECT_NE(row.title.find(item->title), std::string::npos);
    } else {
      EXPECT_EQ(row.title, item->title);
    }
  }
  EXPECT_EQ(pagesSeen, (std::set<int>{1, 2, 3, 7}));
  EXPECT_EQ(rows.size(), 4u * sandbox::kItemsPerResultPage);
  // Every page was logged once; each lost one by its number, reason and address, and only the
  // read ones as read. One closing line counts what came against what the shop claims.
  int reading = 0, read = 0, finished = 0;
  for (const auto& line : log->Messages()) {
    if (line.find(GBK("正在读取宝贝列表")) != std::string::npos) ++reading;
    if (line.find(GBK("读取成功")) != std::string::npos) ++read;
    if (line.find(GBK("宝贝下载完成")) != std::string::npos) ++finished;
  }
  EXPECT_EQ(reading, kPages);
  EXPECT_EQ(read, 4);
  EXPECT_EQ(finished, 0);
  const std::map<int, std::string> lost = {{4, GBK("页面中没有宝贝列表")},
                                           {5, GBK("传输中断")},
                                           {6, GBK("读取超时")},
                                           {8, GBK("HTTP状态 500")},
                                           {9, GBK("宝贝列表中没有宝贝")}};
  for (const auto& [p, reason] : lost) {
    const std::string tail = GBK(" 页读取失败（") + reason + GBK("）：") + server.Base() +
                             "/search.htm?&pageNum=" + std::to_string(p) + "\r\n";
    EXPECT_EQ(log->Count(GBK("  第 ") + std::to_string(p) + tail), 1) << p << " " << reason;
  }
  EXPECT_EQ(log->Count(GBK("页读取失败")), static_cast<int>(lost.size()));
  EXPECT_EQ(
      log->Messages().back(),
      GBK("  宝贝列表读取不完整 【读取了：  4 / 9  页，本次提取了：  40 / 90  个宝贝，读取失败：  "
          "5  页】"));
  EXPECT_EQ(log->Count(GBK("宝贝列表读取不完整")), 1);
  EXPECT_FALSE(CrawlWasWhole(*state));
  market.Stop();
}

// Every page read, but fewer items than the first page claims (a page count that stops short):
// the crawl is not whole either.
TEST(CrawlFaults, FewerItemsThanClaimedIsNotWhole) {
  InitHttpTransport();
  sandbox::MarketplaceOptions options;
  options.shopCount = 1;
  options.itemCount = 25;
  sandbox::Marketplace market(options);
  ASSERT_TRUE(market.Start());
  const std::string shop = "http://" + sandbox::ShopHostOf(market, 1);
  std::string first = FetchPage(shop + "/search.htm?search=y");
  const std::string info = "<span class=\"page-info\">1/3</span>";
  ASSERT_NE(first.find(info), std::string::npos);
  first.replace(first.find(info), info.size(), "<span class=\"page-info\">1/2</span>");
  const std::string page1 = FetchPage(shop + "/search.htm?&pageNum=1");
  const std::string page2 = FetchPage(shop + "/search.htm?&pageNum=2");
  HostileServer server([&](const std::string& target) {
    if (target.find("pageNum=1") != std::string::npos) return HttpAnswer(page1);
    if (target.find("pageNum=2") != std::string::npos) return HttpAnswer(page2);
    return HttpAnswer(first);
  });
  ShopClick click(server.Base());
  click.params.hosts = {market.ItemHost(), market.TmallHost()};
  AddToListResult result = click.Click();
  ASSERT_EQ(result.outcome, AddToListOutcome::kCrawlStarted);
  ASSERT_TRUE(result.crawl->WaitFor(std::chrono::seconds(60)));
  EXPECT_EQ(click.list->RowCount(), 20);
  EXPECT_EQ(click.log->Count(GBK("页读取失败")), 0);
  EXPECT_EQ(
      click.log->Messages().back(),
      GBK("  宝贝列表读取不完整 【读取了：  2 / 2  页，本次提取了：  20 / 25  个宝贝，读取失败：  "
          "0  页】"));
  EXPECT_FALSE(CrawlWasWhole(*click.state));
}

// A page that cannot be read names its host and why; "地址输入不正确" is kept for pages that were
// read and do not hold what their mode needs.
TEST(CrawlFaults, UnreachableAddressesSaySo) {
  InitHttpTransport();
  HostileServer silent([](const std::string&) {
    HostileReply r;
    r.silent = true;
    return r;
  });
  HostileServer busy(
      [](const std::string&) { return HttpAnswer("<p>busy</p>", "text/html; charset=GBK", 503); });
  HostileServer empty([](const std::string&) { return HttpAnswer(""); });
  const std::string closed = "127.0.0.1:1";
  const std::string unreachable = GBK("  无法访问该地址（");
  struct Case {
    std::string mode;
    std::string address;
    std::vector<std::string> messages;
  } cases[] = {
      {SingleItemModeWord(),
       "http://" + closed + "/item.htm?id=5",
       {unreachable + GBK("连接失败）：") + closed}},
      {ShopModeWord(), "http://" + closed + "/", {unreachable + GBK("连接失败）：") + closed}},
      {ListModeWord(),
       "http://" + closed + "/search.htm?search=y&scid=5&viewType=grid",
       {unreachable + GBK("连接失败）：") + closed}},
      {SingleItemModeWord(),
       silent.Base() + "/item.htm?id=5",
       {unreachable + GBK("读取超时）：") + silent.Host()}},
      {ShopModeWord(), silent.Base() + "/", {unreachable + GBK("读取超时）：") + silent.Host()}},
      {SingleItemModeWord(),
       busy.Base() + "/item.htm?id=5",
       {unreachable + GBK("HTTP状态 503）：") + busy.Host()}},
      {ListModeWord(),
       busy.Base() + "/category-12.htm",
       {unreachable + GBK("HTTP状态 503）：") + busy.Host()}},
      // Read, but empty: the address is wrong, not unreachable.
      {SingleItemModeWord(),
       empty.Base() + "/item.htm?id=5",
       {GBK("  地址输入不正确，未识别到宝贝！")}},
      {ShopModeWord(),
       empty.Base() + "/",
       {GBK("  店铺地址输入不正确，未识别到宝贝！"), GBK("  共搜索到： 个商品"),
        GBK("  该分类未识别到宝贝！")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    ShopClick click(c.address);
    click.params.address = c.address;
    click.params.modeWord = c.mode;
    click.params.fetchTimeoutSeconds = 1;
    EXPECT_EQ(click.Click().outcome, AddToListOutcome::kFailed);
    EXPECT_EQ(click.log->Messages(), c.messages);
    EXPECT_EQ(click.list->RowCount(), 0);
  }
}

// A shop claiming two thousand million result pages is crawled to the cap. The crawler threads
// are told the mode changed, so they take every page number without fetching: the count of
// pages taken is the count of requests the crawl would make.
TEST(CrawlFaults, ClaimedPageCountIsCapped) {
  InitHttpTransport();
  HostileServer server([](const std::string&) {
    return HttpAnswer("<span class=\"page-info\">1/2000000000</span>");
  });
  ShopClick click(server.Base());
  click.params.liveModeWord = [] { return SingleItemModeWord(); };
  AddToListResult result = click.Click();
  auto& log = click.log;
  auto& state = click.state;
  ASSERT_EQ(result.outcome, AddToListOutcome::kCrawlStarted);
  ASSERT_TRUE(result.crawl->WaitFor(std::chrono::seconds(60)));
  EXPECT_EQ(state->totalPages, kMaxCrawlPages);
  EXPECT_EQ(state->pagesTaken, kMaxCrawlPages);
  EXPECT_EQ(server.Requests(), 1);
  const std::vector<std::string> lines = log->Messages();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1], GBK("  页码数 2000000000 超过上限，只读取前 2000 页！"));
  EXPECT_EQ(lines[2], GBK("  宝贝页码从第 1 页到第  2000  页下载，总页码数是 2000 页！"));
}

}  // namespace
}  // namespace kestrune
