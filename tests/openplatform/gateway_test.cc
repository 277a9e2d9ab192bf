// The signed item request against the practice marketplace's gateway, over loopback.
#include <gtest/gtest.h>

#include "doc/xml_document.h"
#include "http/fetch_page.h"
#include "openplatform/signing.h"
#include "sandbox/marketplace.h"
#include "text/gbk.h"

namespace kestrune {
namespace {

class GatewayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    market = new sandbox::Marketplace();
    ASSERT_TRUE(market->Start());
  }
  static void TearDownTestSuite() {
    delete market;
    market = nullptr;
  }

  // The response loaded as the workers load it.
  static XmlDocument Load(const std::string& url) {
    XmlDocument doc;
    doc.LoadText(FetchPage(url));
    return doc;
  }
  static const CredentialPair& Pair(int i) { return market->Credentials()[i]; }

  static sandbox::Marketplace* market;
};

sandbox::Marketplace* GatewayTest::market = nullptr;

TEST_F(GatewayTest, SignedItemRequestIsAnsweredWithTheItem) {
  // Find an item with everything: SKUs, property pictures and food-safety data.
  const sandbox::CatalogueItem* full = nullptr;
  for (const auto& item : market->Items().Items()) {
    if (item.hasFoodSecurity && item.skus.size() > 1) full = &item;
  }
  ASSERT_NE(full, nullptr);
  const XmlDocument doc = Load(ItemGetUrl(market->GatewayUrl(), full->numIid, Pair(0)));
  EXPECT_EQ(doc.GetText("@1/msg"), "");
  const std::string item = "item_get_response/item/";
  EXPECT_EQ(doc.GetText(item + "title"), full->title);
  EXPECT_TRUE(Utf8ToGbk(GbkToUtf8(full->title)) == full->title);
  EXPECT_EQ(doc.GetText(item + "price"), full->price);
  EXPECT_EQ(doc.GetText(item + "num"), full->num);
  EXPECT_EQ(doc.GetText(item + "cid"), full->cid);
  EXPECT_EQ(doc.GetText(item + "props"), full->props);
  EXPECT_EQ(doc.GetText(item + "location/state"), full->locationState);
  EXPECT_EQ(doc.GetText(item + "location/city"), full->locationCity);
  EXPECT_EQ(doc.GetText(item + "food_security/factory"), full->foodSecurity.factory);
  EXPECT_EQ(doc.GetText(item + "food_security/prd_license_no"), full->foodSecurity.prdLicenseNo);
  ASSERT_EQ(doc.ChildCount(item + "skus"), static_cast<int>(full->skus.size()));
  EXPECT_EQ(doc.GetText(item + "skus/@2/properties"), full->skus[1].properties);
  EXPECT_EQ(doc.GetText(item + "skus/@2/quantity"), full->skus[1].quantity);
  ASSERT_EQ(doc.ChildCount(item + "item_imgs"), static_cast<int>(full->itemImgs.size()));
  EXPECT_EQ(doc.GetText(item + "item_imgs/@1/url"),
            "http://" + market->ItemHost() + full->itemImgs[0].path);
  ASSERT_EQ(doc.ChildCount(item + "prop_imgs"), static_cast<int>(full->propImgs.size()));
  EXPECT_EQ(doc.GetText(item + "prop_imgs/@1/properties"), full->propImgs[0].properties);
  const std::string desc = doc.GetText(item + "desc");
  EXPECT_EQ(desc.substr(0, 9), "&lt;p&gt;");
  EXPECT_EQ(desc.find(sandbox::kPictureHostMarker), std::string::npos);
}

std::string Replaced(std::string url, const std::string& from, const std::string& to) {
  const std::size_t at = url.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) url.replace(at, from.size(), to);
  return url;
}

TEST_F(GatewayTest, AnyChangedByteBreaksTheSignature) {
  const auto& items = market->Items().Items();
  const std::string url = ItemGetUrl(market->GatewayUrl(), items[0].numIid, Pair(0));
  std::string flippedSign = url;
  flippedSign.back() = flippedSign.back() == 'A' ? 'B' : 'A';
  const std::string otherKey = Pair(1).appKey;
  const std::string timestamp = url.substr(url.find("&timestamp=") + 11, 19);
  std::string otherSecond = timestamp;
  otherSecond[18] = otherSecond[18] == '0' ? '1' : '0';
  const std::string changed[] = {
      Replaced(url, "wireless_desc &", "wireless_desc&"),
      Replaced(url, "num_iid=" + items[0].numIid, "num_iid=" + items[1].numIid),
      Replaced(url, "app_key=" + Pair(0).appKey, "app_key=" + otherKey),
      Replaced(url, timestamp, otherSecond),
      Replaced(url, "format=xml", "format=xml&extra=1"),
      flippedSign,
  };
  for (const std::string& bad : changed) {
    SCOPED_TRACE(bad);
    const XmlDocument doc = Load(bad);
    EXPECT_EQ(doc.GetText("@1/code"), "25");
    EXPECT_EQ(doc.GetText("@1/msg"), "Invalid signature");
  }
  EXPECT_EQ(Load(url).GetText("@1/msg"), "");
}

TEST_F(GatewayTest, PlatformErrorsAsTheWorkersSeeThem) {
  const std::string id = market->Items().Items()[3].numIid;
  EXPECT_EQ(Load(ItemGetUrl(market->GatewayUrl(), id, {"999", "0123456789abcdef0123456789abcdef"}))
                .GetText("@1/code"),
            "29");

  // A request signed an hour ago is stale.
  LocalTime now = NowLocal();
  SetClockForTesting([now] {
    LocalTime t = now;
    t.hour = now.hour >= 1 ? now.hour - 1 : now.hour + 1;
    return t;
  });
  const std::string stale = ItemGetUrl(market->GatewayUrl(), id, Pair(0));
  SetClockForTesting({});
  EXPECT_EQ(Load(stale).GetText("@1/msg"), "Invalid timestamp");

  market->SetErrorKeys({Pair(1).appKey});
  EXPECT_EQ(Load(ItemGetUrl(market->GatewayUrl(), id, Pair(1))).GetText("@1/msg"),
            "App Call Limited");
  EXPECT_EQ(Load(ItemGetUrl(market->GatewayUrl(), id, Pair(2))).GetText("@1/msg"), "");
  market->SetErrorKeys({});
  EXPECT_EQ(Load(ItemGetUrl(market->GatewayUrl(), id, Pair(1))).GetText("@1/msg"), "");

  // Ids the program itself never sends (its address for them is ""), signed by hand.
  auto itemGet = [](const std::string& id) {
    return BuildSignedUrl(market->GatewayUrl(), Pair(0).appKey, Pair(0).appSecret, "", "xml", "md5",
                          "taobao.item.get", {{"fields", kItemFieldsList}, {"num_iid", id}});
  };
  EXPECT_EQ(ItemGetUrl(market->GatewayUrl(), "12x", Pair(0)), "");
  EXPECT_EQ(Load(itemGet("")).GetText("@1/code"), "40");
  EXPECT_EQ(Load(itemGet("12x")).GetText("@1/code"), "41");
  const XmlDocument gone = Load(ItemGetUrl(market->GatewayUrl(), "1", Pair(0)));
  EXPECT_NE(gone.GetText("@1/msg"), "");
  EXPECT_EQ(gone.GetText("item_get_response/item/title"), "");
}

}  // namespace
}  // namespace kestrune
