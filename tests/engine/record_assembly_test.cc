#include "engine/record_assembly.h"

#include <gtest/gtest.h>

#include "comma_locale.h"
#include "fake_ports.h"
#include "text/gbk.h"

namespace kestrune {
namespace {

TEST(RecordAssemblyTest, CleanTitleAndDescription) {
  EXPECT_EQ(CleanTitle("A&amp;B*C|D"), "A B C D");
  EXPECT_EQ(CleanTitle("Tom&apos;s"), "Tom's");
  EXPECT_EQ(CleanTitle("a.b?c"), "a b c");
  EXPECT_EQ(CleanTitle("x&amp;amp;y"), "x y");
  EXPECT_EQ(CleanTitle("<b>  x"), " b   x");
  EXPECT_EQ(CleanDescription("&lt;img src=&quot;http://x/a.jpg&quot;&gt;, ok"),
            "<img src=\"\"http://x/a.jpg\"\">" + GBK("，") + " ok");
  EXPECT_EQ(
      CleanDescription("a&amp;nbsp;b&amp;ldquo;c&amp;rdquo;&amp;hellip;&amp;mdash;\r\nz&amp;"),
      "a b" + GBK("“") + "c" + GBK("”…—") + "z&amp;");
  // A raw quote is doubled like the ones made from "&quot;": each reads as one quote.
  EXPECT_EQ(CleanDescription("<img alt=\"\" src=&quot;x&quot;>\""),
            "<img alt=\"\"\"\" src=\"\"x\"\">\"\"");
}

TEST(RecordAssemblyTest, AdjustPrice) {
  struct Case {
    std::string price, percent, result;
  } cases[] = {
      {"99.00", "100", "99"},
      {"12.50", "90", "11.25"},
      {"19.90", "110", "21.89"},
      {"12.00", "", "0"},
      {"10.00", GBK("９０"), "9"},
      // A price that is not a plain decimal is not read by its leading digits: it stays as it is.
      {"abc", "100", "abc"},
      {GBK("１２．５"), "100", GBK("１２．５")},
      {"8.5yuan", "200", "8.5yuan"},
      {"-3", "100", "-3"},
      {"1e2", "100", "1e2"}};
  for (const Case& c : cases) EXPECT_EQ(AdjustPrice(c.price, c.percent), c.result) << c.price;
}

TEST(RecordAssemblyTest, AdjustedPriceRoundedToTheDecimalPlaces) {
  struct Case {
    std::string price, percent, decimals, result;
  } cases[] = {
      {"2.675", "100", "2", "2.68"},   // on the decimal digits, not the binary value
      {"19.90", "110", "0", "22"},     // 21.89
      {"19.90", "110", "1", "21.9"},   //
      {"19.90", "110", "4", "21.89"},  // nothing to cut: the shortest form as before
      {"10.00", "33.3333", "2", "3.33"},
      {"0.99", "50", "0", "0"},       // 0.495: too small for a price then, so the item fails
      {"1.25", "100", "1", "1.3"},    // half away from zero
      {"1.25", "-100", "1", "-1.3"},  //
      {"12.50", "90", "", "11.25"},   // an empty box: not rounded
      {"12.50", "90", "x", "11.25"},  // nor a box that holds no number of places
  };
  for (const Case& c : cases)
    EXPECT_EQ(AdjustPrice(c.price, c.percent, c.decimals), c.result)
        << c.price << " " << c.percent << " " << c.decimals;
}

constexpr char kResponse[] =
    "<?xml version=\"1.0\" encoding=\"GBK\"?><item_get_response><item>"
    "<title>Shirt&amp;Tie 2013.</title><cid>50000436</cid><seller_cids>1,2</seller_cids>"
    "<location><state>ZJ</state><city>HZ</city></location><price>100.00</price><num>9</num>"
    "<food_security><contact>1,2</contact><supplier>S</supplier></food_security>"
    "<freight_payer>seller</freight_payer><props>1:2</props><approve_status>onsale</approve_status>"
    "<has_warranty>true</has_warranty><property_alias>1:2:red</property_alias>"
    "<skus><sku><price>10.00</price><quantity>5</quantity><outer_id></outer_id>"
    "<properties>1:2</properties></sku><sku><price>12.00</price><quantity>0</quantity>"
    "<outer_id>X</outer_id><properties>1:3</properties></sku></skus>"
    "<desc>&lt;p&gt;hi,&quot;x&quot;&lt;/p&gt;</desc></item></item_get_response>";

struct Fixture {
  RecordingLog log;
  RunSettings settings;
  WorkerContext ctx;
  Fixture() {
    ctx.worker = 2;
    ctx.log = &log;
    ctx.settings = &settings;
  }
};

TEST(RecordAssemblyTest, SkuListWithAndWithoutSettings) {
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadText(kResponse));
  RunSettings s;
  EXPECT_EQ(BuildSkuText(doc, s), "10.00:5::1:2;12.00:0:X:1:3;;");
  s.adjustPrice = true;
  s.pricePercent = "90";
  s.uniformStock = true;
  s.stockNumber = "100";
  EXPECT_EQ(BuildSkuText(doc, s), "9:100::1:2;10.8:100:X:1:3;;");
  s.stockNumber = " ";  // the box text goes in unchanged, blanks at the ends of the list go
  EXPECT_EQ(BuildSkuText(doc, s), "9: ::1:2;10.8: :X:1:3;;");
  XmlDocument empty;
  EXPECT_EQ(BuildSkuText(empty, s), ";");
}

TEST(RecordAssemblyTest, AssemblesAndMapsCodes) {
  Fixture f;
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadText(kResponse));
  f.settings.adjustPrice = true;
  f.settings.pricePercent = "90";
  ItemRecord r;
  ASSERT_TRUE(AssembleItemRecord(doc, f.ctx, 3, 7, r));
  EXPECT_EQ(r.title, "Shirt Tie 2013 ");
  EXPECT_EQ(r.seller_cids, "1,2");
  EXPECT_EQ(r.state, "ZJ");
  EXPECT_EQ(r.price, "90");
  EXPECT_EQ(r.num, "9");
  EXPECT_EQ(r.freight_payer, "1");  // 5.X numbering
  EXPECT_EQ(r.props, "1:2;");
  EXPECT_EQ(r.approve_status, "200");
  EXPECT_EQ(r.has_warranty, "1");
  EXPECT_EQ(r.property_alias, "1:2:red;");
  EXPECT_EQ(r.skus, "9:5::1:2;10.8:0:X:1:3;;");
  EXPECT_EQ(r.desc, "<p>hi" + GBK("，") + "\"\"x\"\"</p>");
  EXPECT_EQ(r.food_security.substr(0, 12), "contact:1" + GBK("，") + "2");
  EXPECT_NE(r.food_security.find(";supplier:S;"), std::string::npos);

  auto lines = f.log.Lines();
  ASSERT_EQ(lines.size(), 4u);
  const char* expected[] = {"线程：2  开始获取 第：3/7 个宝贝   基本信息！\r\n",
                            "线程：2  获取成功 第：3/7 个宝贝   基本信息！\r\n",
                            "线程：2  开始获取 第：3/7  个宝贝   描述信息！\r\n",
                            "线程：2  成功获取 第：3/7  个宝贝   描述信息！\r\n"};
  for (int i = 0; i < 4; ++i) {
    const std::string want = Utf8ToGbk(expected[i]);
    ASSERT_GE(lines[i].size(), want.size());
    EXPECT_EQ(lines[i].substr(lines[i].size() - want.size()), want) << i;
  }

  f.settings.layout = (true) ? PackageLayout::k4X : PackageLayout::k5X;
  ASSERT_TRUE(AssembleItemRecord(doc, f.ctx, 3, 7, r));
  EXPECT_EQ(r.freight_payer, "2");
}

// With "库存统一为" ticked the item's own quantity agrees with its SKUs: the box's value without
// SKUs, their sum with them. Unticked, the platform's quantities stay.
TEST(RecordAssemblyTest, UniformStockSetsTheItemsQuantityToo) {
  struct Case {
    int skus;
    bool uniform;
    std::string stock, num, skuText;
  } cases[] = {
      {0, false, "100", "72", ";"},
      {0, true, "100", "100", ";"},
      {0, true, "0", "0", ";"},
      {2, false, "100", "72", "10.00:5::1:2;12.00:0:X:1:3;;"},
      {2, true, "100", "200", "10.00:100::1:2;12.00:100:X:1:3;;"},
      {3, true, "999999", "2999997", "1.00:999999::;1.00:999999::;1.00:999999::;;"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.settings.uniformStock = c.uniform;
    f.settings.stockNumber = c.stock;
    std::string skus;
    if (c.skus == 2) {
      skus =
          "<skus><sku><price>10.00</price><quantity>5</quantity><outer_id></outer_id>"
          "<properties>1:2</properties></sku><sku><price>12.00</price><quantity>0</quantity>"
          "<outer_id>X</outer_id><properties>1:3</properties></sku></skus>";
    } else if (c.skus == 3) {
      skus = "<skus>";
      for (int i = 0; i < 3; ++i) skus += "<sku><price>1.00</price><quantity>7</quantity></sku>";
      skus += "</skus>";
    }
    XmlDocument doc;
    ASSERT_TRUE(
        doc.LoadText("<item_get_response><item><title>t</title><price>5.00</price><num>72"
                     "</num>" +
                     skus + "</item></item_get_response>"));
    ItemRecord r;
    ASSERT_TRUE(AssembleItemRecord(doc, f.ctx, 1, 1, r));
    EXPECT_TRUE(r.makesRow);
    EXPECT_EQ(r.num, c.num) << c.skus << " " << c.uniform << " " << c.stock;
    EXPECT_EQ(r.skus, c.skuText) << c.skus << " " << c.uniform << " " << c.stock;
  }
}

TEST(RecordAssemblyTest, CodeMappingsTable) {
  struct Case {
    const char *payer, *status, *warranty;
    bool format4x;
    const char *payerOut, *statusOut, *warrantyOut;
  } cases[] = {{"buyer", "", "false", true, "1", "100", "0"},
               {"buyer", "instock", "TRUE", false, "2", "instock", "0"},
               {"", "onsale", "", false, "0", "200", "0"},
               {"other", "x", "true", true, "other", "x", "1"}};
  for (const Case& c : cases) {
    Fixture f;
    f.settings.layout = (c.format4x) ? PackageLayout::k4X : PackageLayout::k5X;
    XmlDocument doc;
    ASSERT_TRUE(doc.LoadText(
        std::string("<item_get_response><item><title>t</title><freight_payer>") + c.payer +
        "</freight_payer><approve_status>" + c.status + "</approve_status><has_warranty>" +
        c.warranty + "</has_warranty><props>a;</props></item></item_get_response>"));
    ItemRecord r;
    ASSERT_TRUE(AssembleItemRecord(doc, f.ctx, 1, 1, r));
    EXPECT_EQ(r.freight_payer, c.payerOut) << c.payer;
    EXPECT_EQ(r.approve_status, c.statusOut) << c.status;
    EXPECT_EQ(r.has_warranty, c.warrantyOut) << c.warranty;
    EXPECT_EQ(r.props, "a;");
  }
}

TEST(RecordAssemblyTest, ResponseWithoutItem) {
  Fixture f;
  f.settings.adjustPrice = true;  // an empty price is no decimal to adjust: it stays empty
  XmlDocument doc;
  doc.LoadText("<error_response><code>7</code><msg>limit</msg></error_response>");
  ItemRecord r;
  ASSERT_TRUE(AssembleItemRecord(doc, f.ctx, 1, 1, r));
  EXPECT_EQ(r.title, "");
  EXPECT_EQ(r.freight_payer, "0");
  EXPECT_EQ(r.approve_status, "100");
  EXPECT_EQ(r.has_warranty, "0");
  EXPECT_EQ(r.props, ";");
  EXPECT_EQ(r.skus, ";");
  EXPECT_EQ(r.property_alias, ";");
  EXPECT_EQ(r.price, "");
  EXPECT_EQ(r.food_security,
            "contact:;design_code:;factory:;factory_site:;food_additive:;mix:;period:;"
            "plan_storage:;prd_license_no:;product_date_end:;product_date_start:;"
            "stock_date_end:;stock_date_start:;supplier:;");
  EXPECT_EQ(f.log.Lines().size(), 4u);
}

// Under a locale whose decimal sign is a comma (the desktop program runs under the user's),
// prices are still read and written with a point.
TEST(RecordAssemblyTest, PricesKeepTheirPointUnderACommaLocale) {
  CommaLocale comma;
  ASSERT_TRUE(comma.Active()) << "the comma-decimal locale could not be built";
  EXPECT_EQ(AdjustPrice("594.00", "90"), "534.6");
  EXPECT_EQ(AdjustPrice("12.5", "100.5", "2"), "12.56");
  Fixture f;
  f.settings.adjustPrice = true;
  f.settings.pricePercent = "90.5";
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadText(kResponse));
  ItemRecord r;
  ASSERT_TRUE(AssembleItemRecord(doc, f.ctx, 1, 1, r));
  EXPECT_TRUE(r.makesRow);
  EXPECT_EQ(r.price, "90.5");
  EXPECT_EQ(r.skus, "9.05:5::1:2;10.86:0:X:1:3;;");
}

// A price that is not a number above 0 of at most 99999999.99 (after adjustment, or as it comes
// without) fails the item with a line that names it; the item makes no row.
TEST(RecordAssemblyTest, APriceThatIsNoPriceFailsTheItem) {
  struct Case {
    std::string price, skuPrice;
    bool adjust;
    std::string percent;
    bool makesRow;
    std::string reason;  // after "原因：" (UTF-8)
  } cases[] = {
      {"99.00", "10.00", false, "", true, ""},
      {"99999999.99", "0.01", false, "", true, ""},
      {"inf", "10.00", false, "", false, "价格无效：inf"},
      {"1e+19", "10.00", false, "", false, "价格无效：1e+19"},
      {"-5", "10.00", false, "", false, "价格无效：-5"},
      {"0", "10.00", false, "", false, "价格无效：0"},
      {"0.00", "10.00", false, "", false, "价格无效：0.00"},
      {"100000000", "10.00", false, "", false, "价格无效：100000000"},
      {"", "10.00", false, "", false, "价格无效："},
      {" 99", "10.00", false, "", false, "价格无效： 99"},
      {"99.00", "nan", false, "", false, "SKU价格无效：nan"},
      {"99.00", "-1", false, "", false, "SKU价格无效：-1"},
      // Adjustments that make no price.
      {"99.00", "10.00", true, "1" + std::string(30, '0'), false,
       "价格无效：9.9e+29（调整前：99.00）"},
      {"99.00", "10.00", true, "200000000", false, "价格无效：198000000（调整前：99.00）"},
      {"99.00", "10.00", true, "-10", false, "价格无效：-9.9（调整前：99.00）"},
      {"99.00", "10.00", true, "", false, "价格无效：0（调整前：99.00）"},
      {"1" + std::string(400, '0'), "10.00", true, "100", false,
       "价格无效：inf（调整前：1" + std::string(199, '0') + "...）"},  // cut short
      // The platform's own price is a plain decimal, with adjustment or without: it is never
      // read by its leading digits.
      {"1e+19", "10.00", true, "100", false, "价格无效：1e+19"},
      {"12abc", "10.00", true, "100", false, "价格无效：12abc"},
      {"1e2", "10.00", true, "100", false, "价格无效：1e2"},
      {"12abc", "10.00", false, "", false, "价格无效：12abc"},
      {"10.", "10.00", true, "100", false, "价格无效：10."},
      {".5", "10.00", true, "100", false, "价格无效：.5"},
      {"+5", "10.00", true, "100", false, "价格无效：+5"},
      {"-5", "10.00", true, "-100", false, "价格无效：-5"},
      {"99.00", "abc", true, "50", false, "SKU价格无效：abc"},
      {"99.00", "1e+19", true, "100", false, "SKU价格无效：1e+19"},
      {"99.00", "9.9 ", true, "100", false, "SKU价格无效：9.9 "},
      {"99.00", "", true, "100", false, "SKU价格无效："},
      {"0.50", "10.80", true, "100", true, ""},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.settings.adjustPrice = c.adjust;
    f.settings.pricePercent = c.percent;
    XmlDocument doc;
    // The third SKU's price is no price either: the first one in document order is named.
    std::string xml = "<item_get_response><item><title>t</title><price>" + c.price +
                      "</price><skus><sku><price>12.00</price></sku><sku><price>" + c.skuPrice +
                      "</price></sku>" + (c.makesRow ? "" : "<sku><price>-7</price></sku>") +
                      "</skus></item></item_get_response>";
    ASSERT_TRUE(doc.LoadText(xml));
    ItemRecord r;
    ASSERT_TRUE(AssembleItemRecord(doc, f.ctx, 2, 3, r));
    EXPECT_EQ(r.makesRow, c.makesRow) << c.price << " " << c.skuPrice;
    auto lines = f.log.Lines();
    ASSERT_EQ(lines.size(), 4u);
    const std::string want =
        c.makesRow
            ? Utf8ToGbk("线程：2  获取成功 第：2/3 个宝贝   基本信息！\r\n")
            : Utf8ToGbk("线程：2  获取失败 第：2/3 个宝贝   基本信息！原因：" + c.reason + "\r\n");
    ASSERT_GE(lines[1].size(), want.size());
    EXPECT_EQ(lines[1].substr(lines[1].size() - want.size()), want) << c.price << " " << c.skuPrice;
  }
}

TEST(RecordAssemblyTest, ReplacementsInTitleAndOutsideTheDescriptionsTags) {
  const std::string shop = GBK("旺旺店");
  std::array<TextReplacement, 3> rows = {{{"QQ123", "QQ456"}, {"", "never"}, {"QQ456", "tel"}}};
  // Row after row: row three sees what row one made; an empty "from" does nothing.
  EXPECT_EQ(ReplaceInTitle("QQ123 QQ1234", rows), "tel tel4");
  EXPECT_EQ(ReplaceInDescription("<a title=\"\"QQ123\"\">QQ123</a><img alt=QQ123>QQ123", rows),
            "<a title=\"\"QQ123\"\">tel</a><img alt=QQ123>tel");
  // A "<" without a ">" after it opens no tag.
  EXPECT_EQ(ReplaceInDescription("1<2 QQ123", rows), "1<2 tel");
  // By GBK character: a trail byte that reads as "|" or "A" is never matched on its own.
  const std::string bar = GBK("表");  // B1ED
  const std::string trailA =
      "\x81"
      "A";
  rows = {{{"|", "/"}, {"A", "B"}, {shop, GBK("小店")}}};
  EXPECT_EQ(ReplaceInTitle(trailA + "A|" + shop, rows), trailA + "B/" + GBK("小店"));
  EXPECT_EQ(ReplaceInDescription("<p>" + trailA + "A</p>" + shop, rows),
            "<p>" + trailA + "B</p>" + GBK("小店"));
  // In the description the texts take its clean-ups: quotes doubled, commas full-width.
  rows = {{{"a,b", "\"c\""}, {}, {}}};
  EXPECT_EQ(ReplaceInDescription("x a" + GBK("，") + "b y", rows), "x \"\"c\"\" y");

  Fixture f;
  f.settings.replacements = {{{GBK("领带"), GBK("腰带")}, {"2013", "2014"}, {}}};
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadText("<item_get_response><item><title>" + Utf8ToGbk("衬衫领带 2013") +
                           "</title><price>1</price><desc>&lt;img alt=&quot;2013&quot;&gt;2013" +
                           Utf8ToGbk("领带") + "</desc></item></item_get_response>"));
  ItemRecord r;
  ASSERT_TRUE(AssembleItemRecord(doc, f.ctx, 1, 1, r));
  EXPECT_EQ(r.title, GBK("衬衫腰带 2014"));
  EXPECT_EQ(r.desc, "<img alt=\"\"2013\"\">2014" + GBK("腰带"));
}

}  // namespace
}  // namespace kestrune
