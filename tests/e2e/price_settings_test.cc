// Whole runs over the practice marketplace with the price and replacement settings of the
// settings page: the package shows prices rounded to the decimal places and the replaced title
// and description, keeps the point in its numbers under a comma-decimal locale, and never
// carries a price that is no price (such an item fails and goes into the failed list).
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "comma_locale.h"
#include "market_items.h"
#include "run_fixture.h"

namespace kestrune::e2e {
namespace {

constexpr std::size_t kPriceColumn = 7, kTitleColumn = 0, kDescColumn = 20, kSkuColumn = 30;

std::string SkuText(const sandbox::CatalogueItem& item, long long percent, int places) {
  std::string text;
  for (const auto& sku : item.skus)
    text += AdjustedPriceText(sku.price, percent, places) + ":" + sku.quantity + ":" + sku.outerId +
            ":" + sku.properties + ";";
  return text + ";";
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

TEST(PriceSettingsRun, PackageShowsRoundedPricesAndReplacedTexts) {
  sandbox::MarketplaceOptions o;
  o.itemCount = 8;
  sandbox::CatalogueItem half = ShirtItem();  // 12.50 at 90 is 11.25: the half rounds up
  half.price = "12.50";
  half.skus[1].price = "2.97";  // 2.673
  o.extraItems = {half};
  E2eRun f(o, 10, 10);
  f.settings.adjustPrice = true;
  f.settings.pricePercent = "90";
  f.settings.priceDecimals = "1";
  const std::string year = GBK("2013年"), line = GBK("宝贝详情");
  f.settings.replaceFrom[0] = year;
  f.settings.replaceTo[0] = GBK("2014年");
  f.settings.replaceFrom[1] = line;
  f.settings.replaceTo[1] = GBK("商品说明");
  f.settings.replaceFrom[2] = "imgextra";  // only inside tags: left alone
  f.settings.replaceTo[2] = "X";
  f.AddItems(0, 9);
  ASSERT_EQ(f.Start(), SessionRefusal::kNone);
  RunResult r = f.Finish();
  ASSERT_TRUE(r.ended);
  ASSERT_EQ(r.completion.failed, 0);
  ASSERT_EQ(r.records.size(), 9u);
  for (const auto& fields : r.records) {
    ASSERT_EQ(fields.size(), kColumns);
    const sandbox::CatalogueItem* item = f.market->Items().Find(fields[kIdColumn]);
    ASSERT_NE(item, nullptr);
    const std::string& id = item->numIid;
    EXPECT_EQ(fields[kPriceColumn], AdjustedPriceText(item->price, 90, 1)) << id;
    EXPECT_EQ(fields[kSkuColumn], SkuText(*item, 90, 1)) << id;
    if (id == half.numIid) {
      EXPECT_EQ(fields[kPriceColumn], "11.3");
      EXPECT_EQ(fields[kSkuColumn].substr(0, 5), "115.2");
      continue;
    }
    EXPECT_EQ(fields[kTitleColumn], Replaced(item->title, year, GBK("2014年"))) << id;
    const std::string& desc = fields[kDescColumn];
    EXPECT_EQ(desc.find(year), std::string::npos) << id;  // also in the title inside the text
    EXPECT_EQ(desc.find(line), std::string::npos) << id;
    EXPECT_NE(desc.find(GBK("商品说明")), std::string::npos) << id;
    if (item->desc.find("imgextra") != std::string::npos) {
      EXPECT_NE(desc.find("/imgextra/"), std::string::npos) << id;
    }
    EXPECT_EQ(desc.find("/X/"), std::string::npos) << id;
  }
}

TEST(PriceSettingsRun, AnItemWhosePriceIsNoPriceFailsAndSavesNoPictures) {
  auto bad = [](const std::string& id, const std::string& price, const std::string& skuPrice) {
    sandbox::CatalogueItem i = ShirtItem();
    i.numIid = id;
    i.price = price;
    i.skus[1].price = skuPrice;
    i.desc = "plain";
    return i;
  };
  sandbox::MarketplaceOptions o;
  o.itemCount = 3;
  o.extraItems = {bad("9300001", "inf", "1.00"), bad("9300002", "-5", "1.00"),
                  bad("9300003", "128.00", "1e+19"), bad("9300004", "20000.00", "1.00")};
  for (const bool adjust : {false, true}) {
    SCOPED_TRACE(adjust);
    E2eRun f(o, 10, 10);
    f.settings.adjustPrice = adjust;
    f.settings.pricePercent = "999999";  // 20000.00 becomes 199999800: no price either
    f.settings.priceDecimals = "";
    f.AddItems(0, adjust ? 7 : 6);
    ASSERT_EQ(f.Start(), SessionRefusal::kNone);
    RunResult r = f.Finish();
    ASSERT_TRUE(r.ended);
    std::set<std::string> failed;
    for (const FailedItem& item : r.failedItems) failed.insert(item.row.id);
    // A price that is not a plain decimal fails its item with adjustment or without ("inf",
    // "-5" and "1e+19" are never read by their leading digits); adjusted, 20000.00 fails too.
    std::set<std::string> want = {"9300001", "9300002", "9300003"};
    if (adjust) want.insert("9300004");
    EXPECT_EQ(failed, want);
    EXPECT_EQ(r.completion.failed, adjust ? 4 : 3);
    EXPECT_EQ(static_cast<int>(r.records.size()), r.completion.succeeded);
    EXPECT_EQ(r.completion.succeeded, 3);
    for (const auto& fields : r.records) {
      ASSERT_EQ(fields.size(), kColumns);
      EXPECT_EQ(want.count(fields[kIdColumn]), 0u) << fields[kIdColumn];
    }
    EXPECT_EQ(f.log->Count(GBK("原因：价格无效：inf")), 1);
    EXPECT_EQ(f.log->Count(GBK("原因：价格无效：-5")), 1);
    EXPECT_EQ(f.log->Count(GBK("原因：SKU价格无效：1e+19")), 1);
    EXPECT_EQ(f.log->Count(GBK("原因：价格无效：199999800（调整前：20000.00）")), adjust ? 1 : 0);
    // Pictures only of the items with rows.
    std::size_t pictures = 0;
    for (const auto& entry : std::filesystem::directory_iterator(f.PictureFolder()))
      if (entry.path().extension() == ".tbi") ++pictures;
    std::size_t wantPictures = 0;
    for (const auto& fields : r.records) {
      const sandbox::CatalogueItem* item = f.market->Items().Find(fields[kIdColumn]);
      ASSERT_NE(item, nullptr);
      wantPictures += item->itemImgs.size() + item->propImgs.size();
    }
    EXPECT_EQ(pictures, wantPictures);
  }
}

// The desktop program runs under the user's locale; a German one writes numbers with a comma.
TEST(PriceSettingsRun, PricesKeepTheirPointUnderACommaLocale) {
  CommaLocale comma;
  ASSERT_TRUE(comma.Active()) << "the comma-decimal locale could not be built";
  sandbox::MarketplaceOptions o;
  o.itemCount = 6;
  E2eRun f(o, 10, 10);
  f.settings.adjustPrice = true;
  f.settings.pricePercent = "90";
  f.settings.priceDecimals = "";
  f.AddItems(0, 6);
  ASSERT_EQ(f.Start(), SessionRefusal::kNone);
  RunResult r = f.Finish();
  ASSERT_TRUE(r.ended);
  ASSERT_EQ(r.records.size(), 6u);
  for (const auto& fields : r.records) {
    ASSERT_EQ(fields.size(), kColumns);
    const sandbox::CatalogueItem* item = f.market->Items().Find(fields[kIdColumn]);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(fields[kPriceColumn], AdjustedPriceText(item->price, 90, -1));
    EXPECT_EQ(fields[kSkuColumn], SkuText(*item, 90, -1));
  }
}

}  // namespace
}  // namespace kestrune::e2e
