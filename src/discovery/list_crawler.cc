#include "discovery/list_crawler.h"

#include <algorithm>
#include <system_error>

#include "discovery/address_rules.h"
#include "discovery/list_pages.h"
#include "doc/regex_matcher.h"
#include "http/fetch_page.h"
#include "platform/detached_thread.h"
#include "text/clock.h"
#include "text/gbk.h"
#include "text/text_search.h"

namespace kestrune {
namespace {

struct TakenPage {
  int crawl = 0;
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
  taken.crawl = state.crawl;
  taken.totalPages = total;
  taken.listKind = state.listKind;
  taken.listFilter = state.listFilter;
  taken.shopHost = state.shopHost;
  taken.shopScheme = state.shopScheme;
  return true;
}

// The counts of one crawl, taken together under the state's mutex.
struct CrawlTally {
  int pagesRead = 0, pagesLost = 0, totalPages = 0, rowsFound = 0, itemTotal = -1;
  int rowsListed = 0;
  bool Whole() const {
    return pagesLost == 0 && pagesRead == totalPages && (itemTotal < 0 || rowsFound >= itemTotal);
  }
};

CrawlTally TallyOf(const DiscoveryState& state) {
  return {state.pagesRead.load(), state.pagesLost.load(), state.totalPages.load(),
          state.rowsFound.load(), state.itemTotal,        state.rowsListed.load()};
}

// Counts a finished page into the crawl it was taken for; true when it was that crawl's last, so
// exactly one thread writes the closing line, once every page is in. tally: the counts then.
// rows: found on the page; listed: of them, left out as already listed.
bool FinishPage(DiscoveryState& state, const TakenPage& taken, bool lost, int rows, int listed,
                CrawlTally& tally) {
  std::lock_guard<std::mutex> lock(state.mutex);
  if (taken.crawl != state.crawl) return false;  // a later click started another crawl
  if (lost) {
    ++state.pagesLost;
  } else {
    ++state.pagesRead;
  }
  state.rowsFound += rows;
  state.rowsListed += listed;
  tally = TallyOf(state);
  return tally.pagesRead + tally.pagesLost == tally.totalPages;
}

// Why a fetched result page gives no rows; "" when it gives some.
std::string UnreadablePage(const std::string& text, const ListPageItems& items,
                           const std::string& area) {
  if (text.empty()) return GBK("应答为空");
  if (area.empty()) return GBK("页面中没有宝贝列表");
  if (items.style == PageStyle::kNone) return GBK("宝贝列表中没有宝贝");
  return "";
}

// A whole crawl keeps its familiar line; one that lost something counts what came against what
// the shop claims.
std::string ClosingLine(const CrawlTally& tally, int listRows) {
  if (tally.Whole())
    return GBK("  宝贝下载完成 【共提取了：  ") + std::to_string(listRows) + GBK("  个宝贝】");
  std::string rows = std::to_string(tally.rowsFound);
  if (tally.itemTotal >= 0) rows += " / " + std::to_string(tally.itemTotal);
  return GBK("  宝贝列表读取不完整 【读取了：  ") + std::to_string(tally.pagesRead) + " / " +
         std::to_string(tally.totalPages) + GBK("  页，本次提取了：  ") + rows +
         GBK("  个宝贝，读取失败：  ") + std::to_string(tally.pagesLost) + GBK("  页】");
}

}  // namespace

std::string AlreadyListedLine(int rows) {
  return GBK("  已在列表中的宝贝未重复添加：  ") + std::to_string(rows) + GBK("  个");
}

bool CrawlWasWhole(DiscoveryState& state) {
  std::lock_guard<std::mutex> lock(state.mutex);
  return TallyOf(state).Whole();
}

std::string LoggedAddress(std::string_view address) {
  std::string out(address);
  // A login written into the address stays out of the log.
  const std::size_t scheme = out.find("://");
  const std::size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
  const std::size_t hostEnd = std::min(out.find('/', hostStart), out.size());
  const std::size_t at = out.rfind('@', hostEnd);
  if (at != std::string::npos && at >= hostStart && at < hostEnd)
    out.erase(hostStart, at + 1 - hostStart);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return out;
}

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
    std::string failure;
    const std::string address = ListPageAddress(mode, taken.listKind, taken.shopHost,
                                                taken.listFilter, taken.page, taken.shopScheme);
    if (address.empty()) {
      failure = GBK("已不在店铺或列表模式，未读取");
    } else {
      text = PageText(FetchPage(address, {.timeoutSeconds = setup.fetchTimeoutSeconds,
                                          .stop = setup.stopRequested,
                                          .failure = &failure}));
    }
    // An abandoned fetch is no page that was read.
    if (text.empty() && stopped()) break;
    setup.log->Append(LogLine(GBK("  线程：") + n + GBK("  正在读取宝贝列表 第：  ") +
                              std::to_string(taken.page) + " /" + std::to_string(taken.totalPages) +
                              GBK(" 页")));

    ListPageItems items;
    if (failure.empty()) {
      const std::string area = CutItemArea(text);
      items = ExtractListItems(area, matcher, setup.itemHost);
      failure = UnreadablePage(text, items, area);
    }
    bool last = false;
    CrawlTally tally;
    if (!failure.empty()) {
      setup.log->Append(LogLine(GBK("  线程：") + n + GBK("  第 ") + std::to_string(taken.page) +
                                GBK(" 页读取失败（") + failure + GBK("）：") +
                                LoggedAddress(address)));
      last = FinishPage(state, taken, true, 0, 0, tally);
    } else {
      for (const std::string& id : items.skippedIds)
        setup.log->Append(
            LogLine(GBK("  线程：") + n + GBK("  宝贝ID不是数字，已跳过：") + LogExcerpt(id)));
      const int listed = setup.itemList->AppendNewRows(items.rows);

      setup.log->Append(LogLine(GBK("  线程：") + n + GBK("  读取成功，成功提取了：  ") +
                                std::to_string(setup.itemList->RowCount()) + GBK("  个宝贝")));
      last = FinishPage(state, taken, false, static_cast<int>(items.rows.size()), listed, tally);
    }
    if (last) {
      setup.log->Append(LogLine(ClosingLine(tally, setup.itemList->RowCount())));
      if (tally.rowsListed > 0) setup.log->Append(LogLine(AlreadyListedLine(tally.rowsListed)));
    }
  }
}

std::shared_ptr<CrawlerThreads> StartCrawlerThreads(const CrawlSetup& setup, int threads) {
  auto handle = std::make_shared<CrawlerThreads>(threads);
  auto shared = std::make_shared<const CrawlSetup>(setup);
  int started = 0;
  for (int n = 1; n <= threads; ++n) {
    try {
      StartDetachedThread([shared, handle, n]() mutable {
        CrawlListPages(*shared, n);
        shared.reset();  // the ports are let go before a waiter is told
        handle->ThreadEnded();
      });
      ++started;
    } catch (const std::system_error&) {
      handle->ThreadEnded();  // this one never runs
    }
  }
  return started > 0 ? handle : nullptr;
}

}  // namespace kestrune
