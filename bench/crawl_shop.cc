// The list-page crawler against the practice marketplace: a whole shop of 1000 items (100 result
// pages) crawled by the five threads with 5 ms per answer, reported against the ideal bound
// (pages x 5 ms / 5 threads); and the reading of one result page (item-area cut and page styles)
// for each of the four styles, without the network.
#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "discovery/add_to_list.h"
#include "discovery/list_pages.h"
#include "doc/regex_matcher.h"
#include "engine/memory_item_list.h"
#include "http/curl_http_client.h"
#include "http/fetch_page.h"
#include "sandbox/marketplace.h"
#include "sandbox/shops.h"
#include "text/text_search.h"

namespace kestrune {
namespace {

constexpr int kItems = 1000;
constexpr int kDelayMs = 5;

class CountingList : public ItemList {
 public:
  int RowCount() override {
    std::lock_guard<std::mutex> l(m_);
    return static_cast<int>(rows_.size());
  }
  std::string Cell(int, ItemColumn) override { return ""; }
  void AppendRow(const ItemRow& row) override {
    std::lock_guard<std::mutex> l(m_);
    rows_.push_back(row);
  }
  int AppendNewRows(const std::vector<ItemRow>& rows) override {
    std::lock_guard<std::mutex> l(m_);
    std::unordered_set<std::string> listed;
    for (const ItemRow& row : rows_) listed.insert(row.id);
    std::vector<ItemRow> added = RowsNotListed(std::move(listed), rows);
    rows_.insert(rows_.end(), added.begin(), added.end());
    return static_cast<int>(rows.size() - added.size());
  }
  bool RemoveRow(int) override { return false; }
  void UpdateItemCount() override {}

 private:
  std::mutex m_;
  std::vector<ItemRow> rows_;
};

class NullLog : public OperationLog {
 public:
  void Append(const std::string&) override {}
};

void BM_CrawlShop(benchmark::State& state) {
  InitHttpTransport();
  sandbox::MarketplaceOptions options;
  options.itemCount = kItems;
  options.shopCount = 1;
  sandbox::Marketplace market(options);
  if (!market.Start()) {
    state.SkipWithError("marketplace did not start");
    return;
  }
  market.SetDelayMs(kDelayMs);
  const int pages = (kItems + sandbox::kItemsPerResultPage - 1) / sandbox::kItemsPerResultPage;
  int rows = 0;
  for (auto _ : state) {
    auto list = std::make_shared<CountingList>();
    auto state_ = std::make_shared<DiscoveryState>();
    AddToListParams params;
    params.address = sandbox::ShopHomeAddress(market, 1);
    params.modeWord = ShopModeWord();
    params.hosts = {market.ItemHost(), market.TmallHost()};
    AddToListResult result = AddToList(params, {list, std::make_shared<NullLog>()}, state_);
    if (!result.crawl) {
      state.SkipWithError("crawl did not start");
      return;
    }
    result.crawl->Wait();
    rows = list->RowCount();
  }
  // One request for the first page, then every page once.
  const double bound = (1 + pages) * kDelayMs / 1000.0 / kCrawlerThreadCount;
  state.counters["rows"] = rows;
  state.counters["pages"] = pages;
  state.counters["bound_s"] = bound;
  state.counters["pages_per_s"] = benchmark::Counter(
      static_cast<double>(pages * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CrawlShop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The first result page of a shop as the crawler reads it.
std::string ShopPage(sandbox::Marketplace& market, int shop) {
  return PageText(
      FetchPage("http://" + sandbox::ShopHostOf(market, shop) + "/search.htm?&pageNum=1"));
}

void BM_ReadResultPage(benchmark::State& state) {
  InitHttpTransport();
  sandbox::MarketplaceOptions options;
  options.itemCount = 160;
  options.shopCount = 4;
  sandbox::Marketplace market(options);
  if (!market.Start()) {
    state.SkipWithError("marketplace did not start");
    return;
  }
  const std::string page = ShopPage(market, static_cast<int>(state.range(0)) + 1);
  market.Stop();
  RegexMatcher matcher;
  std::size_t rows = 0;
  for (auto _ : state) {
    ListPageItems items = ExtractListItems(CutItemArea(page), matcher, "item.taobao.com");
    rows = items.rows.size();
    benchmark::DoNotOptimize(items);
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
// 0 ordinary, 1 designed, 2 shop street, 3 new Tmall.
BENCHMARK(BM_ReadResultPage)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kestrune

BENCHMARK_MAIN();
