#include "discovery/list_crawler.h"

#include <system_error>
#include <thread>

#include "discovery/address_rules.h"
#include "discovery/list_pages.h"
#include "doc/regex_matcher.h"
#include "http/fetch_page.h"
#include "text/clock.h"
#include "text/gbk.h"
#include "text/text_search.h"

namespace kestrune {
namespace {

struct TakenPage {
  int page = 0;
  int totalPages = 0;
  int listKind = 0;
  std::string listFilter;
  std::string shopHost;
  std::string shopScheme;
};

// Takes the next page number and the discovery fields it is fetched with, as one step.
bool TakePage(DiscoveryState& state, TakenPage& taken) {
  std::lock_guard<std::mutex> lock(state.mutex);
  const int total = state.totalPages.load();
  if (state.pagesTaken.load() >= total) return false;
  taken.page = ++state.pagesTaken;
  taken.totalPages = total;
  taken.listKind = state.listKind;
  taken.listFilter = state.listFilter;
  taken.shopHost = state.shopHost;
  taken.shopScheme = state.shopScheme;
  return true;
}

bool AllPagesTaken(DiscoveryState& state) {
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.pagesTaken.load() == state.totalPages.load();
}

}  // namespace

void CrawlerThreads::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  ended_.wait(lock, [this] { return running_ == 0; });
}

bool CrawlerThreads::WaitFor(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return ended_.wait_for(lock, timeout, [this] { return running_ == 0; });
}

bool CrawlerThreads::Finished() {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_ == 0;
}

void CrawlerThreads::ThreadEnded() {
  std::lock_guard<std::mutex> lock(mutex_);
  --running_;
  ended_.notify_all();
}

void CrawlListPages(const CrawlSetup& setup, int threadNumber) {
  DiscoveryState& state = *setup.state;
  const std::string n = std::to_string(threadNumber);
  RegexMatcher matcher;  // this thread's own
  TakenPage taken;
  auto stopped = [&setup] { return setup.stopRequested && setup.stopRequested(); };
  while (!stopped() && TakePage(state, taken)) {
    const std::string mode = setup.modeWord ? setup.modeWord() : ListModeWord();
    std::string text;
    const std::string address = ListPageAddress(mode, taken.listKind, taken.shopHost,
                                                taken.listFilter, taken.page, taken.shopScheme);
    if (!address.empty())
      text = PageText(FetchPage(
          address, {.timeoutSeconds = setup.fetchTimeoutSeconds, .stop = setup.stopRequested}));
    // An abandoned fetch is no page that was read.
    if (text.empty() && stopped()) break;
    setup.log->Append(LogLine(GBK("  线程：") + n + GBK("  正在读取宝贝列表 第：  ") +
                              std::to_string(taken.page) + " /" + std::to_string(taken.totalPages) +
                              GBK(" 页")));

    ListPageItems items = ExtractListItems(CutItemArea(text), matcher, setup.itemHost);
    for (const std::string& id : items.skippedIds)
      setup.log->Append(
          LogLine(GBK("  线程：") + n + GBK("  宝贝ID不是数字，已跳过：") + LogExcerpt(id)));
    for (const ItemRow& row : items.rows) setup.itemList->AppendRow(row);

    setup.log->Append(LogLine(GBK("  线程：") + n + GBK("  读取成功，成功提取了：  ") +
                              std::to_string(setup.itemList->RowCount()) + GBK("  个宝贝")));
    setup.itemList->UpdateItemCount();
    ++state.pagesRead;
    if (AllPagesTaken(state)) {
      setup.log->Append(LogLine(GBK("  宝贝下载完成 【共提取了：  ") +
                                std::to_string(setup.itemList->RowCount()) + GBK("  个宝贝】")));
    }
  }
}

std::shared_ptr<CrawlerThreads> StartCrawlerThreads(const CrawlSetup& setup, int threads) {
  auto handle = std::make_shared<CrawlerThreads>(threads);
  auto shared = std::make_shared<const CrawlSetup>(setup);
  int started = 0;
  for (int n = 1; n <= threads; ++n) {
    try {
      std::thread([shared, handle, n]() mutable {
        CrawlListPages(*shared, n);
        shared.reset();  // the ports are let go before a waiter is told
        handle->ThreadEnded();
      }).detach();
      ++started;
    } catch (const std::system_error&) {
      handle->ThreadEnded();  // this one never runs
    }
  }
  return started > 0 ? handle : nullptr;
}

}  // namespace kestrune
