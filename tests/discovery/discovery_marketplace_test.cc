// Add-to-list and the crawler against the practice marketplace over loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <set>

#include "discovery/add_to_list.h"
#include "discovery/address_rules.h"
#include "engine/memory_item_list.h"
#include "http/fetch_page.h"
#include "print_records.h"
#include "recording_log.h"
#include "sandbox/marketplace.h"
#include "sandbox/shops.h"
#include "text/gbk.h"

namespace kestrune {
namespace {

using sandbox::CatalogueItem;
using sandbox::Marketplace;
using sandbox::MarketplaceOptions;

constexpr auto kCrawlTimeout = std::chrono::seconds(60);

class DiscoveryMarketplace : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    MarketplaceOptions options;
    options.itemCount = 100;  // 25 items a shop: three result pages
    options.shopCount = 4;    // one shop per page style
    market_ = new Marketplace(options);
    ASSERT_TRUE(market_->Start());
  }
  static void TearDownTestSuite() {
    delete market_;
    market_ = nullptr;
  }
  void SetUp() override { market_->ClearRequests(); }

  AddToListResult Add(const std::string& mode, const std::string& address) {
    AddToListParams params;
    params.address = address;
    params.modeWord = mode;
    params.hosts = {market_->ItemHost(), market_->TmallHost()};
    params.fetchTimeoutSeconds = 20;
    AddToListResult result = AddToList(params, {list_, log_}, state_);
    if (result.crawl) {
      EXPECT_TRUE(result.crawl->WaitFor(kCrawlTimeout));
    }
    return result;
  }

  // The search requests that reached the marketplace, by target.
  std::vector<std::string> SearchTargets() {
    std::vector<std::string> targets;
    for (const auto& r : market_->Requests())
      if (r.path != "/item.htm") targets.push_back(r.target);
    return targets;
  }

  // Checks the list holds exactly the items, once each, with their titles and prices.
  void ExpectRowsAre(const std::vector<const CatalogueItem*>& items, int lastPriceless = 0) {
    std::vector<ItemRow> rows = list_->Rows();
    ASSERT_EQ(rows.size(), items.size());
    std::map<std::string, ItemRow> byId;
    for (const ItemRow& row : rows) EXPECT_TRUE(byId.emplace(row.id, row).second) << row.id;
    for (std::size_t i = 0; i < items.size(); ++i) {
      const CatalogueItem& item = *items[i];
      auto found = byId.find(item.numIid);
      ASSERT_NE(found, byId.end()) << item.numIid;
      const bool priceless = i + lastPriceless >= items.size();
      EXPECT_EQ(
          found->second,
          (ItemRow{item.title, priceless ? "" : item.price,
                   "http://" + market_->ItemHost() + "/item.htm?id=" + item.numIid, item.numIid}));
    }
  }

  static Marketplace* market_;
  std::shared_ptr<MemoryItemList> list_ = std::make_shared<MemoryItemList>();
  std::shared_ptr<RecordingLog> log_ = std::make_shared<RecordingLog>();
  std::shared_ptr<DiscoveryState> state_ = std::make_shared<DiscoveryState>();
};

Marketplace* DiscoveryMarketplace::market_ = nullptr;

TEST_F(DiscoveryMarketplace, SingleItemByEachIdMarkerAndTitleForm) {
  std::map<std::pair<int, bool>, const CatalogueItem*> picked;
  for (const CatalogueItem& item : market_->Items().Items())
    picked.emplace(
        std::make_pair(sandbox::ItemPageIdMarker(item), sandbox::ItemPageSpacedTitle(item)), &item);
  ASSERT_EQ(picked.size(), 6u);
  int n = 0;
  for (const auto& [form, item] : picked) {
    // Either item host serves the page; the address is kept as typed.
    const std::string host = n % 2 ? market_->TmallHost() : market_->ItemHost();
    const std::string address = "http://" + host + "/item.htm?id=" + item->numIid;
    EXPECT_EQ(Add(SingleItemModeWord(), address).outcome, AddToListOutcome::kRowAdded);
    ASSERT_EQ(list_->RowCount(), ++n);
    EXPECT_EQ(list_->Rows().back(), (ItemRow{item->title, "", address, item->numIid}))
        << form.first << " " << form.second;
  }
  EXPECT_EQ(list_->ItemCount(), n);
  EXPECT_TRUE(log_->Messages().empty());
}

TEST_F(DiscoveryMarketplace, FetchesCallTheWaitHook) {
  // A window thread keeps its events going through the hook while the page is on its way.
  market_->SetDelayMs(150);
  std::atomic<int> calls{0};
  AddToListParams params;
  params.address =
      "http://" + market_->ItemHost() + "/item.htm?id=" + market_->Items().Items().front().numIid;
  params.modeWord = SingleItemModeWord();
  params.hosts = {market_->ItemHost(), market_->TmallHost()};
  params.waitHook = [&calls] { ++calls; };
  EXPECT_EQ(AddToList(params, {list_, log_}, state_).outcome, AddToListOutcome::kRowAdded);
  market_->SetDelayMs(0);
  EXPECT_GT(calls.load(), 0);
}

TEST_F(DiscoveryMarketplace, NothingOrOneFailureLine) {
  // A blank address or no mode: nothing at all.
  EXPECT_EQ(Add(SingleItemModeWord(), "   ").outcome, AddToListOutcome::kNothing);
  EXPECT_EQ(Add("", "http://" + market_->ItemHost() + "/item.htm?id=1").outcome,
            AddToListOutcome::kNothing);
  EXPECT_EQ(market_->RequestCount(), 0u);
  EXPECT_TRUE(log_->Messages().empty());

  const std::string itemFailure = GBK("  地址输入不正确，未识别到宝贝！");
  const std::string shopFailure = GBK("  店铺地址输入不正确，未识别到宝贝！");
  // A page that was read but holds no item id is a wrong address; one that cannot be read (an
  // item the marketplace answers 404 for, a closed port) says so and names the host.
  EXPECT_EQ(Add(SingleItemModeWord(), sandbox::ShopHomeAddress(*market_, 1)).outcome,
            AddToListOutcome::kFailed);
  EXPECT_EQ(Add(SingleItemModeWord(), "http://" + market_->ItemHost() + "/item.htm?id=1").outcome,
            AddToListOutcome::kFailed);
  EXPECT_EQ(Add(SingleItemModeWord(), "http://127.0.0.1:1/item.htm?id=1").outcome,
            AddToListOutcome::kFailed);
  EXPECT_EQ(log_->Messages(),
            (std::vector<std::string>{
                itemFailure, GBK("  无法访问该地址（HTTP状态 404）：") + market_->ItemHost(),
                GBK("  无法访问该地址（连接失败）：127.0.0.1:1")}));
  market_->ClearRequests();

  // Item hosts and a missing host are never shops, and nothing is fetched for them.
  for (const std::string& address :
       {"http://" + market_->ItemHost() + "/item.htm?id=5", "http://" + market_->TmallHost() + "/",
        std::string("shop.example/")})
    EXPECT_EQ(Add(ShopModeWord(), address).outcome, AddToListOutcome::kFailed) << address;
  EXPECT_EQ(market_->RequestCount(), 0u);
  EXPECT_EQ(log_->CountStartingWith(shopFailure), 3);

  // An unrecognised category address.
  EXPECT_EQ(
      Add(ListModeWord(), sandbox::ShopHomeAddress(*market_, 1) + "search.htm?scid=6").outcome,
      AddToListOutcome::kFailed);
  EXPECT_EQ(log_->Messages().back(), GBK("  分类地址输入不正确，未识别到宝贝！"));
  EXPECT_EQ(market_->RequestCount(), 0u);
  EXPECT_EQ(list_->RowCount(), 0);
}

TEST_F(DiscoveryMarketplace, PageWithoutPageInfoOrEmptyFetch) {
  // A category without items shows no page info.
  EXPECT_EQ(Add(ListModeWord(),
                sandbox::ShopHomeAddress(*market_, 2) + "search.htm?search=y&scid=1&viewType=grid")
                .outcome,
            AddToListOutcome::kFailed);
  EXPECT_EQ(log_->Messages(),
            (std::vector<std::string>{GBK("  共搜索到：0 个商品"), GBK("  该分类未识别到宝贝！")}));
  // A shop that cannot be reached says so, and nothing is read from a page that never came.
  EXPECT_EQ(Add(ShopModeWord(), "http://shop1.localhost:1/").outcome, AddToListOutcome::kFailed);
  std::vector<std::string> messages = log_->Messages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[2], GBK("  无法访问该地址（连接失败）：shop1.localhost:1"));
  EXPECT_EQ(list_->RowCount(), 0);
}

TEST_F(DiscoveryMarketplace, EveryShopStyleIsCrawledCompletely) {
  for (int shop = 1; shop <= 4; ++shop) {
    SCOPED_TRACE(shop);
    list_ = std::make_shared<MemoryItemList>();
    log_ = std::make_shared<RecordingLog>();
    market_->ClearRequests();
    const auto items = sandbox::ShopItems(market_->Items(), shop);
    ASSERT_EQ(items.size(), 25u);
    ASSERT_EQ(Add(ShopModeWord(), sandbox::ShopHomeAddress(*market_, shop)).outcome,
              AddToListOutcome::kCrawlStarted);
    // The shop-street shop shows no price for its last item.
    ExpectRowsAre(items, sandbox::StyleOfShop(shop) == sandbox::ShopStyle::kShopStreet ? 1 : 0);
    EXPECT_EQ(list_->ItemCount(), 25);

    // The first page once for the numbers, then every page exactly once.
    std::vector<std::string> targets = SearchTargets();
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(targets,
              (std::vector<std::string>{"/search.htm?&pageNum=1", "/search.htm?&pageNum=2",
                                        "/search.htm?&pageNum=3", "/search.htm?search=y"}));
    EXPECT_EQ(log_->Messages()[0], GBK("  共搜索到：25 个商品"));
    EXPECT_EQ(log_->Messages()[1], GBK("  宝贝页码从第 1 页到第  3  页下载，总页码数是 3 页！"));
  }
}

TEST_F(DiscoveryMarketplace, LogLinesCountTheWholeList) {
  list_ = std::make_shared<MemoryItemList>(
      std::vector<ItemRow>{{"a", "", "x", "1"}, {"b", "", "y", "2"}});
  ASSERT_EQ(Add(ShopModeWord(), sandbox::DemoShopAddress(*market_)).outcome,
            AddToListOutcome::kCrawlStarted);
  EXPECT_EQ(list_->RowCount(), 27);
  std::vector<std::string> messages = log_->Messages();
  std::map<int, int> readingPages;
  int readLines = 0, doneLines = 0, fullDoneLines = 0;
  for (const std::string& m : messages) {
    for (int page = 1; page <= 3; ++page)
      for (int n = 1; n <= 5; ++n)
        if (m == GBK("  线程：") + std::to_string(n) + GBK("  正在读取宝贝列表 第：  ") +
                     std::to_string(page) + GBK(" /3 页"))
          ++readingPages[page];
    if (m.rfind(GBK("  线程："), 0) == 0 &&
        m.find(GBK("  读取成功，成功提取了：  ")) != std::string::npos)
      ++readLines;
    if (m.rfind(GBK("  宝贝下载完成 【共提取了：  "), 0) == 0) ++doneLines;
    if (m == GBK("  宝贝下载完成 【共提取了：  27  个宝贝】")) ++fullDoneLines;
  }
  EXPECT_EQ(readingPages, (std::map<int, int>{{1, 1}, {2, 1}, {3, 1}}));
  EXPECT_EQ(readLines, 3);
  EXPECT_GE(doneLines, 1);
  EXPECT_LE(doneLines, 3);  // once by every thread that finishes a page after the last was taken
  // A thread may finish early and count what is there by then; the last one counts all.
  EXPECT_GE(fullDoneLines, 1);
}

TEST_F(DiscoveryMarketplace, ListKindsBuildTheirPageAddresses) {
  const int shop = 2;
  const auto all = sandbox::ShopItems(market_->Items(), shop);
  const std::string home = sandbox::ShopHomeAddress(*market_, shop);
  const std::string scid = sandbox::ShopCategoryOf(market_->Items(), *all[0]);
  const std::string cat = sandbox::MarketCategoryOf(market_->Items(), *all[0]);
  auto inShopCategory = [&](const CatalogueItem* i) {
    return sandbox::ShopCategoryOf(market_->Items(), *i) == scid;
  };
  auto inMarketCategory = [&](const CatalogueItem* i) {
    return sandbox::MarketCategoryOf(market_->Items(), *i) == cat;
  };

  struct Case {
    std::string address;
    std::function<bool(const CatalogueItem*)> keep;
    std::string pagePrefix;  // page p is asked as pagePrefix + p
  } cases[] = {
      {home + "search.htm?search=y&scid=" + scid + "&viewType=grid", inShopCategory,
       "/search.htm?&search=y&scid=" + scid + "&viewType=grid&orderType=_hotsell&pageNum="},
      {home + "search.htm?search=y&catId=" + cat + "&viewType=grid", inMarketCategory,
       "/search.htm?&search=y&catId=" + cat + "&viewType=grid&orderType=_hotsell&pageNum="},
      {home + "category-" + cat + ".htm", inMarketCategory,
       "/search.htm?&search=y&catId=" + cat + "&viewType=grid&orderType=_hotsell&pageNum="},
      // Kind 3 keeps the typed address whole, so the shop filters by both keys.
      {home + "search.htm?search=y&scid=" + scid + "&categoryp=" + cat,
       [&](const CatalogueItem* i) { return inShopCategory(i) && inMarketCategory(i); },
       "/search.htm?search=y&scid=" + scid + "&categoryp=" + cat + "&pageNum="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    list_ = std::make_shared<MemoryItemList>();
    market_->ClearRequests();
    std::vector<const CatalogueItem*> expected;
    std::copy_if(all.begin(), all.end(), std::back_inserter(expected), c.keep);
    ASSERT_EQ(Add(ListModeWord(), c.address).outcome, AddToListOutcome::kCrawlStarted);
    ExpectRowsAre(expected);
    const int pages = static_cast<int>((expected.size() + 9) / 10);
    std::vector<std::string> targets = SearchTargets();
    ASSERT_EQ(targets.size(), static_cast<std::size_t>(pages + 1));
    std::vector<std::string> wanted;
    for (int p = 1; p <= pages; ++p) wanted.push_back(c.pagePrefix + std::to_string(p));
    std::vector<std::string> crawled(targets.begin() + 1, targets.end());
    // The "#anchor" part of a kind-3 address stays on the client side.
    for (std::string& t : crawled) t = t.substr(0, t.find('#'));
    std::sort(crawled.begin(), crawled.end());
    EXPECT_EQ(crawled, wanted);
  }
}

// The category links on a shop's pages, in the order they appear.
std::vector<std::string> CategoryLinksOn(const std::string& page) {
  std::vector<std::string> links;
  const std::string marker = "href=\"";
  for (std::size_t at = page.find(marker); at != std::string::npos;
       at = page.find(marker, at + 1)) {
    const std::size_t start = at + marker.size();
    const std::string link = page.substr(start, page.find('"', start) - start);
    if (RecognizeCategory(link).listKind != 0) links.push_back(link);
  }
  return links;
}

// A person finds a category on the shop's pages and pastes it in list mode: every link there
// collects exactly its category, in each page style.
TEST_F(DiscoveryMarketplace, EveryCategoryLinkOnTheShopPagesCollectsItsCategory) {
  std::set<std::string> forms;
  for (int shop = 1; shop <= 4; ++shop) {
    SCOPED_TRACE(shop);
    const std::string home = sandbox::ShopHomeAddress(*market_, shop);
    const std::vector<std::string> links = CategoryLinksOn(FetchPage(home));
    ASSERT_EQ(links.size(), 5u);  // three shop categories, two marketplace ones
    // The result and category pages carry the same links.
    EXPECT_EQ(CategoryLinksOn(FetchPage(home + "search.htm?search=y")), links);
    EXPECT_EQ(CategoryLinksOn(FetchPage(links.back())), links);

    const auto all = sandbox::ShopItems(market_->Items(), shop);
    std::set<const CatalogueItem*> covered[2];  // by shop category, by marketplace category
    for (const std::string& link : links) {
      SCOPED_TRACE(link);
      EXPECT_EQ(link.rfind(home, 0), 0u);
      const CategoryAddress category = RecognizeCategory(link);
      const bool byShop = category.listKind == 1;
      forms.insert(byShop                                        ? "scid"
                   : link.find("category-") != std::string::npos ? "path"
                                                                 : "catId");
      std::vector<const CatalogueItem*> expected;
      for (const CatalogueItem* item : all)
        if ((byShop ? sandbox::ShopCategoryOf(market_->Items(), *item)
                    : sandbox::MarketCategoryOf(market_->Items(), *item)) == category.listFilter)
          expected.push_back(item);
      ASSERT_FALSE(expected.empty());
      covered[byShop ? 0 : 1].insert(expected.begin(), expected.end());
      list_ = std::make_shared<MemoryItemList>();
      ASSERT_EQ(Add(ListModeWord(), link).outcome, AddToListOutcome::kCrawlStarted);
      ExpectRowsAre(expected, sandbox::StyleOfShop(shop) == sandbox::ShopStyle::kShopStreet &&
                                      expected.back() == all.back()
                                  ? 1
                                  : 0);
    }
    EXPECT_EQ(covered[0].size(), all.size());
    EXPECT_EQ(covered[1].size(), all.size());
  }
  EXPECT_EQ(forms, (std::set<std::string>{"scid", "catId", "path"}));
}

// The addresses the desktop program lists for practice each give rows in their mode.
TEST_F(DiscoveryMarketplace, PracticeAddressesGiveRowsInTheirModes) {
  const sandbox::PracticeAddresses practice = sandbox::PracticeAddressesOf(*market_);
  const auto shop = sandbox::ShopItems(market_->Items(), 1);
  ASSERT_FALSE(shop.empty());

  EXPECT_EQ(Add(SingleItemModeWord(), practice.item).outcome, AddToListOutcome::kRowAdded);
  ASSERT_EQ(list_->RowCount(), 1);
  EXPECT_EQ(list_->Rows()[0].id, shop[0]->numIid);

  list_ = std::make_shared<MemoryItemList>();
  ASSERT_EQ(Add(ListModeWord(), practice.category).outcome, AddToListOutcome::kCrawlStarted);
  std::vector<const CatalogueItem*> category;
  for (const CatalogueItem* item : shop)
    if (sandbox::MarketCategoryOf(market_->Items(), *item) ==
        sandbox::MarketCategoryOf(market_->Items(), *shop[0]))
      category.push_back(item);
  ASSERT_GT(category.size(), 10u);  // more than one result page
  ExpectRowsAre(category);

  list_ = std::make_shared<MemoryItemList>();
  ASSERT_EQ(Add(ShopModeWord(), practice.shop).outcome, AddToListOutcome::kCrawlStarted);
  ExpectRowsAre(shop);
}

TEST_F(DiscoveryMarketplace, SwitchToSingleItemModeStopsFetching) {
  AddToListParams params;
  params.address = sandbox::ShopHomeAddress(*market_, 1);
  params.modeWord = ShopModeWord();
  params.hosts = {market_->ItemHost(), market_->TmallHost()};
  params.liveModeWord = [] { return SingleItemModeWord(); };
  AddToListResult result = AddToList(params, {list_, log_}, state_);
  ASSERT_EQ(result.outcome, AddToListOutcome::kCrawlStarted);
  ASSERT_TRUE(result.crawl->WaitFor(kCrawlTimeout));
  EXPECT_EQ(SearchTargets().size(), 1u);  // the first page only
  EXPECT_EQ(list_->RowCount(), 0);
  // The pages are still taken and logged as not read, and the crawl does not claim to be whole.
  EXPECT_EQ(log_->CountStartingWith(GBK("  线程：")), 6);
  for (int p = 1; p <= 3; ++p)
    EXPECT_EQ(log_->Count(GBK("  第 ") + std::to_string(p) +
                          GBK(" 页读取失败（已不在店铺或列表模式，未读取）：")),
              1);
  EXPECT_EQ(log_->CountStartingWith(GBK("  宝贝下载完成")), 0);
  EXPECT_EQ(
      log_->Messages().back(),
      GBK("  宝贝列表读取不完整 【读取了：  0 / 3  页，本次提取了：  0 / 25  个宝贝，读取失败：  "
          "3  页】"));
  EXPECT_FALSE(CrawlWasWhole(*state_));
}

TEST_F(DiscoveryMarketplace, SecondClickWhileCrawlingSharesThePageCounter) {
  market_->SetDelayMs(30);  // keeps the first crawl busy while the second click comes
  AddToListParams params;
  params.modeWord = ShopModeWord();
  params.hosts = {market_->ItemHost(), market_->TmallHost()};
  params.address = sandbox::ShopHomeAddress(*market_, 1);
  AddToListResult first = AddToList(params, {list_, log_}, state_);
  params.address = sandbox::ShopHomeAddress(*market_, 2);
  AddToListResult second = AddToList(params, {list_, log_}, state_);
  ASSERT_TRUE(first.crawl && second.crawl);
  EXPECT_TRUE(first.crawl->WaitFor(kCrawlTimeout));
  EXPECT_TRUE(second.crawl->WaitFor(kCrawlTimeout));
  market_->SetDelayMs(0);
  // Old and new threads together read every page of the second shop.
  std::set<std::string> ids;
  for (const ItemRow& row : list_->Rows()) ids.insert(row.id);
  for (const CatalogueItem* item : sandbox::ShopItems(market_->Items(), 2))
    EXPECT_EQ(ids.count(item->numIid), 1u) << item->numIid;
  EXPECT_EQ(state_->pagesTaken.load(), 3);
}

TEST_F(DiscoveryMarketplace, CrawlOutlivesItsCaller) {
  std::weak_ptr<MemoryItemList> watched = list_;
  std::shared_ptr<CrawlerThreads> crawl;
  {
    AddToListParams params;
    params.address = sandbox::ShopHomeAddress(*market_, 3);
    params.modeWord = ShopModeWord();
    params.hosts = {market_->ItemHost(), market_->TmallHost()};
    auto state = std::make_shared<DiscoveryState>();
    crawl = AddToList(params, {list_, log_}, state).crawl;
    list_.reset();
    log_.reset();
  }
  ASSERT_TRUE(crawl);
  ASSERT_TRUE(crawl->WaitFor(kCrawlTimeout));
  EXPECT_TRUE(crawl->Finished());
  EXPECT_TRUE(watched.expired());  // the threads let the ports go before they were done
}

}  // namespace
}  // namespace kestrune
