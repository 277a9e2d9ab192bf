#include "sandbox/marketplace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "doc/xml_document.h"
#include "http/fetch_page.h"
#include "temp_dir.h"
#include "text/gbk.h"
#include "text/profile.h"

namespace kestrune::sandbox {
namespace {

TEST(Catalogue, SameSeedSameItemsAndEveryItemComplete) {
  CatalogueOptions options;
  options.seed = 42;
  options.itemCount = 1000;
  const Catalogue a(options), b(options);
  options.seed = 43;
  const Catalogue other(options);
  ASSERT_EQ(a.Items().size(), 1000u);
  std::set<std::string> ids;
  for (std::size_t i = 0; i < a.Items().size(); ++i) {
    const CatalogueItem& x = a.Items()[i];
    EXPECT_EQ(ItemGetResponseXml(x, "h:1"), ItemGetResponseXml(b.Items()[i], "h:1"));
    ids.insert(x.numIid);
    ASSERT_FALSE(x.itemImgs.empty());
    ASSERT_FALSE(x.propImgs.empty());
    ASSERT_FALSE(x.skus.empty());
    EXPECT_EQ(a.Find(x.numIid), &x);
  }
  EXPECT_EQ(ids.size(), 1000u);
  EXPECT_NE(ItemGetResponseXml(a.Items()[0], "h:1"), ItemGetResponseXml(other.Items()[0], "h:1"));
  EXPECT_EQ(a.Find("nope"), nullptr);
  // Titles are Chinese in GBK and survive the round trip through UTF-8.
  const std::string& title = a.Items()[0].title;
  EXPECT_GE(static_cast<unsigned char>(title[0]), 0x81);
  EXPECT_EQ(Utf8ToGbk(GbkToUtf8(title)), title);
}

TEST(Catalogue, ResponseDocumentReadsByTheWorkersPaths) {
  const Catalogue c;
  const CatalogueItem& item = c.Items()[5];
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadText(ItemGetResponseXml(item, "127.0.0.1:9")));
  EXPECT_EQ(doc.GetText("item_get_response/item/title"), item.title);
  EXPECT_EQ(doc.GetText("item_get_response/item/outer_id"), item.outerId);
  EXPECT_EQ(doc.GetText("item_get_response/item/property_alias"), item.propertyAlias);
  EXPECT_EQ(doc.GetText("item_get_response/item/prop_imgs/@1/url"),
            "http://127.0.0.1:9" + item.propImgs[0].path);
  EXPECT_EQ(doc.ChildCount("item_get_response/item/skus"), static_cast<int>(item.skus.size()));
  EXPECT_EQ(doc.GetText("@1/msg"), "");

  XmlDocument error;
  ASSERT_TRUE(error.LoadText(ErrorResponseXml(25, "Invalid signature")));
  EXPECT_EQ(error.GetText("@1/msg"), "Invalid signature");
  EXPECT_EQ(error.GetText("error_response/code"), "25");
}

TEST(Marketplace, ServesUnderItsThreeHostTextsAndRecordsRequests) {
  Marketplace market;
  ASSERT_TRUE(market.Start());
  EXPECT_TRUE(market.Running());
  const std::string path = "/vnqx_api//logo.xml";
  const std::string list = FetchPage(market.BaseUrl() + path);
  ASSERT_NE(list.find("appsecret=\""), std::string::npos);
  EXPECT_EQ(FetchPage("http://" + market.TmallHost() + path), list);
  EXPECT_EQ(FetchPage("http://" + market.ShopHost() + path), list);
  EXPECT_EQ(FetchPage(market.BaseUrl() + "/nothing/here"), "");  // 404 with an empty body

  const std::vector<RecordedRequest> requests = market.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, path);
  EXPECT_EQ(requests[0].Header("user-agent"), kFetchUserAgent);
  EXPECT_EQ(requests[1].Header("Host"), market.TmallHost());
  EXPECT_EQ(requests[2].Header("Host"), market.ShopHost());
  EXPECT_FALSE(requests[0].HasHeader("Cookie"));
  market.ClearRequests();
  EXPECT_EQ(market.RequestCount(), 0u);
}

TEST(Marketplace, WritesTheDeployFilePointingAtItself) {
  TempDir dir;
  MarketplaceOptions options;
  options.rotation = 9;
  Marketplace market(options);
  ASSERT_TRUE(market.Start());
  ASSERT_TRUE(market.WriteDeployFile(dir.Root(), 5, 6));
  const std::string file = dir.Path("kestrune.ini");
  EXPECT_EQ(ReadProfileValue(file, "deploy", "vendor_base_url"), market.BaseUrl() + "/vnqx_api/");
  EXPECT_EQ(ReadProfileValue(file, "deploy", "gateway_url"), market.BaseUrl() + "/router/rest");
  EXPECT_EQ(ReadProfileValue(file, "deploy", "item_host"), market.ItemHost());
  EXPECT_EQ(ReadProfileValue(file, "deploy", "tmall_host"), market.TmallHost());
  EXPECT_NE(market.ItemHost(), market.TmallHost());
  EXPECT_EQ(ReadProfileValue(file, "deploy", "rotation"), "9");
  EXPECT_EQ(ReadProfileValue(file, "deploy", "fetch_timeout_seconds"), "5");
  EXPECT_EQ(ReadProfileValue(file, "deploy", "download_timeout_seconds"), "6");
}

TEST(Marketplace, FaultSwitchesTakeEffectWhileRunning) {
  Marketplace market;
  ASSERT_TRUE(market.Start());
  const std::string url = market.VendorBaseUrl() + "/logo.xml";
  const std::string whole = FetchPage(url);
  ASSERT_NE(whole, "");

  market.SetHang(true);
  EXPECT_EQ(FetchPage(url, {.timeoutSeconds = 1}), "");
  market.SetHang(false);
  EXPECT_EQ(FetchPage(url), whole);

  market.SetDelayMs(1500);
  EXPECT_EQ(FetchPage(url, {.timeoutSeconds = 1}), "");
  market.SetDelayMs(0);

  market.SetDropConnection(true);
  EXPECT_EQ(FetchPage(url), "");
  market.SetDropConnection(false);
  EXPECT_EQ(FetchPage(url), whole);
}

TEST(Marketplace, StopReleasesHungRequestsAndThePortCanBeTakenAgain) {
  Marketplace market;
  ASSERT_TRUE(market.Start());
  const int port = market.Port();
  market.SetHang(true);
  std::thread caller(
      [&] { FetchPage(market.BaseUrl() + "/vnqx_api//logo.xml", {.timeoutSeconds = 20}); });
  while (market.RequestCount() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  market.Stop();
  caller.join();
  EXPECT_FALSE(market.Running());
  market.Stop();  // twice is fine

  Marketplace again;
  ASSERT_TRUE(again.Start(port));
  EXPECT_EQ(again.Port(), port);
  Marketplace clash;
  EXPECT_FALSE(clash.Start(port));
}

}  // namespace
}  // namespace kestrune::sandbox
