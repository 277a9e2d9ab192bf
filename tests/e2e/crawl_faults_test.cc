// The crawler over loopback against a shop whose result pages are hostile: a 50 MB page, binary
// garbage, bytes that are not GBK, an answer cut off mid-body and one that never comes. The good
// pages still give every item once; the bad ones give nothing and end the crawl normally.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "discovery/add_to_list.h"
#include "discovery/address_rules.h"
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

constexpr int kPages = 7;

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
    return HttpAnswer(found == pages.end() ? "" : found->second);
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
  // Every page was read and logged once, and the crawl said it was done.
  int reading = 0, finished = 0;
  for (const auto& line : log->Messages()) {
    if (line.find(GBK("正在读取宝贝列表")) != std::string::npos) ++reading;
    if (line.find(GBK("宝贝下载完成")) != std::string::npos) ++finished;
  }
  EXPECT_EQ(reading, kPages);
  EXPECT_GE(finished, 1);
  market.Stop();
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
