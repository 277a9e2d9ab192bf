// Many page fetches at once, each on its own request thread and transfer, against the practice
// marketplace's gateway: every caller gets its own item back.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "doc/xml_document.h"
#include "http/fetch_page.h"
#include "openplatform/signing.h"
#include "sandbox/marketplace.h"

namespace kestrune {
namespace {

TEST(ConcurrentFetch, HundredFetchesFromTenThreadsGetTheRightBodies) {
  sandbox::MarketplaceOptions options;
  options.itemCount = 100;
  sandbox::Marketplace market(options);
  ASSERT_TRUE(market.Start());
  const auto& items = market.Items().Items();

  std::atomic<int> right{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 10; ++t) {
    threads.emplace_back([&, t] {
      for (int k = 0; k < 10; ++k) {
        const auto& item = items[static_cast<std::size_t>(t * 10 + k)];
        const auto& pair = market.Credentials()[static_cast<std::size_t>(k) % 3];
        XmlDocument doc;
        doc.LoadText(
            FetchPage(ItemGetUrl(market.GatewayUrl(), item.numIid, pair), {.timeoutSeconds = 30}));
        if (doc.GetText("item_get_response/item/title") == item.title &&
            doc.GetText("item_get_response/item/price") == item.price) {
          ++right;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(right.load(), 100);
  EXPECT_EQ(market.RequestCount(), 100u);
}

}  // namespace
}  // namespace kestrune
