#include "discovery/add_to_list.h"

#include <charconv>
#include <system_error>

#include "http/fetch_page.h"
#include "text/clock.h"
#include "text/gbk.h"
#include "text/text_search.h"

namespace kestrune {
namespace {

struct Fetched {
  std::string text;
  std::string failure;  // "" when a whole 2xx answer came
  bool stopped = false;
};

Fetched Fetch(const AddToListParams& params, const std::string& address) {
  Fetched fetched;
  fetched.text = PageText(FetchPage(address, {.timeoutSeconds = params.fetchTimeoutSeconds,
                                              .pump = params.waitHook,
                                              .stop = params.stopRequested,
                                              .failure = &fetched.failure}));
  fetched.stopped = fetched.text.empty() && params.stopRequested && params.stopRequested();
  return fetched;
}

void Log(const AddToListPorts& ports, const std::string& message) {
  ports.log->Append(LogLine(message));
}

AddToListResult Failed(const AddToListPorts& ports, const std::string& message) {
  Log(ports, message);
  return {AddToListOutcome::kFailed, nullptr};
}

// A page that could not be read says so, with its host and why, rather than blaming the
// address's form.
AddToListResult Unreachable(const AddToListPorts& ports, const std::string& address,
                            const std::string& failure) {
  return Failed(ports, GBK("  无法访问该地址（") + failure + GBK("）：") +
                           LoggedAddress(UrlHost(address, true)));
}

// The item total the first page shows, when it is a plain number.
int ItemTotalOf(const std::string& total) {
  int value = 0;
  const char* end = total.data() + total.size();
  const auto [at, error] = std::from_chars(total.data(), end, value);
  if (total.empty() || error != std::errc() || at != end || value < 0) return -1;
  return value;
}

AddToListResult AddSingleItem(const AddToListParams& params, const AddToListPorts& ports) {
  const Fetched fetched = Fetch(params, params.address);
  if (fetched.stopped) return {};
  if (!fetched.failure.empty()) return Unreachable(ports, params.address, fetched.failure);
  const std::string& text = fetched.text;
  const std::string id = ItemPageId(text);
  if (Trim(id).empty()) return Failed(ports, GBK("  地址输入不正确，未识别到宝贝！"));
  if (!IsDigitsId(id)) return Failed(ports, GBK("  宝贝ID不是数字，已跳过：") + LogExcerpt(id));
  const std::string title = ItemPageTitle(text);
  if (Trim(title).empty()) return Failed(ports, GBK("  地址输入不正确，未识别到宝贝！"));
  if (ports.itemList->AppendNewRows({{title, "", params.address, id}}) > 0) {
    Log(ports, AlreadyListedLine(1));
    return {AddToListOutcome::kAlreadyListed, nullptr};
  }
  return {AddToListOutcome::kRowAdded, nullptr};
}

// Reads the total and the page count from the first result page and starts the crawl.
AddToListResult ReadFirstPageAndCrawl(const AddToListParams& params, const AddToListPorts& ports,
                                      const std::shared_ptr<DiscoveryState>& state,
                                      const std::string& text) {
  const FirstPageInfo info = ReadFirstPage(text);
  Log(ports, GBK("  共搜索到：") + info.total + GBK(" 个商品"));
  if (info.pages <= 0) return Failed(ports, GBK("  该分类未识别到宝贝！"));
  std::string pages = info.pagesText;
  if (info.capped) {
    pages = std::to_string(info.pages);
    Log(ports, GBK("  页码数 ") + LogExcerpt(info.pagesText) + GBK(" 超过上限，只读取前 ") + pages +
                   GBK(" 页！"));
  }
  Log(ports, GBK("  宝贝页码从第 1 页到第  ") + pages + GBK("  页下载，总页码数是 ") + pages +
                 GBK(" 页！"));
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->totalPages = info.pages;
    state->pagesTaken = 0;
    state->pagesRead = 0;
    state->pagesLost = 0;
    state->rowsFound = 0;
    state->rowsListed = 0;
    state->itemTotal = ItemTotalOf(info.total);
    ++state->crawl;
  }
  CrawlSetup setup;
  setup.state = state;
  setup.itemList = ports.itemList;
  setup.log = ports.log;
  setup.modeWord = params.liveModeWord;
  if (!setup.modeWord) setup.modeWord = [mode = params.modeWord] { return mode; };
  setup.itemHost = params.hosts.itemHost;
  setup.fetchTimeoutSeconds = params.fetchTimeoutSeconds;
  setup.stopRequested = params.stopRequested;
  AddToListResult result;
  result.crawl = StartCrawlerThreads(setup);
  result.outcome = result.crawl ? AddToListOutcome::kCrawlStarted : AddToListOutcome::kFailed;
  return result;
}

AddToListResult AddShop(const AddToListParams& params, const AddToListPorts& ports,
                        const std::shared_ptr<DiscoveryState>& state) {
  const std::string host = AddressHost(params.address);
  const std::string scheme = AddressScheme(params.address);
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->shopHost = host;
    state->shopScheme = scheme;
  }
  if (!IsShopHost(host, params.hosts))
    return Failed(ports, GBK("  店铺地址输入不正确，未识别到宝贝！"));
  const std::string first = scheme + host + "/search.htm?search=y";
  const Fetched fetched = Fetch(params, first);
  if (fetched.stopped) return {};
  if (!fetched.failure.empty()) return Unreachable(ports, first, fetched.failure);
  if (fetched.text.empty()) Log(ports, GBK("  店铺地址输入不正确，未识别到宝贝！"));
  return ReadFirstPageAndCrawl(params, ports, state, fetched.text);
}

AddToListResult AddCategory(const AddToListParams& params, const AddToListPorts& ports,
                            const std::shared_ptr<DiscoveryState>& state) {
  const CategoryAddress category = RecognizeCategory(params.address);
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->listKind = category.listKind;
    state->listFilter = category.listFilter;
  }
  if (category.listFilter.empty())
    return Failed(ports, GBK("  分类地址输入不正确，未识别到宝贝！"));
  const Fetched fetched = Fetch(params, params.address);
  if (fetched.stopped) return {};
  if (!fetched.failure.empty()) return Unreachable(ports, params.address, fetched.failure);
  const std::string& text = fetched.text;
  if (text.empty()) Log(ports, GBK("  店铺地址输入不正确，未识别到宝贝！1"));
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->shopHost = AddressHost(params.address);
    state->shopScheme = AddressScheme(params.address);
  }
  return ReadFirstPageAndCrawl(params, ports, state, text);
}

}  // namespace

AddToListResult AddToList(const AddToListParams& params, const AddToListPorts& ports,
                          const std::shared_ptr<DiscoveryState>& state) {
  if (Trim(params.address).empty()) return {};
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->listFilter.clear();
    state->listKind = 0;
  }
  if (params.modeWord == SingleItemModeWord()) return AddSingleItem(params, ports);
  if (params.modeWord == ShopModeWord()) return AddShop(params, ports, state);
  if (params.modeWord == ListModeWord()) return AddCategory(params, ports, state);
  return {};
}

}  // namespace kestrune
