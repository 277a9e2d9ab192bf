#include "engine/record_assembly.h"

#include <gtest/gtest.h>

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
      {"99.00", "100", "99"},      {"12.50", "90", "11.25"}, {"19.90", "110", "21.89"},
      {"12.00", "", "0"},          {"abc", "100", "0"},      {GBK("１２．５"), "100", "12.5"},
      {"10.00", GBK("９０"), "9"}, {"8.5yuan", "200", "17"}, {"-3", "100", "-3"}};
  for (const Case& c : cases) EXPECT_EQ(AdjustPrice(c.price, c.percent), c.result) << c.price;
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
  FakeSettings settings;
  PackageSettingsCopies copies;
  WorkerContext ctx;
  Fixture() {
    ctx.worker = 2;
    ctx.log = &log;
    ctx.settings = &settings;
    ctx.settingsCopies = &copies;
  }
};

TEST(RecordAssemblyTest, SkuListWithAndWithoutSettings) {
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadText(kResponse));
  FakeSettings s;
  EXPECT_EQ(BuildSkuText(doc, s), "10.00:5::1:2;12.00:0:X:1:3;;");
  s.adjust = true;
  s.percent = "90";
  s.uniform = true;
  s.stock = "100";
  EXPECT_EQ(BuildSkuText(doc, s), "9:100::1:2;10.8:100:X:1:3;;");
  s.stock = " ";  // the box text goes in unchanged, blanks at the ends of the list go
  EXPECT_EQ(BuildSkuText(doc, s), "9: ::1:2;10.8: :X:1:3;;");
  XmlDocument empty;
  EXPECT_EQ(BuildSkuText(empty, s), ";");
}

TEST(RecordAssemblyTest, AssemblesAndMapsCodes) {
  Fixture f;
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadText(kResponse));
  f.settings.adjust = true;
  f.settings.percent = "90";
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

  f.settings.format4x = true;
  ASSERT_TRUE(AssembleItemRecord(doc, f.ctx, 3, 7, r));
  EXPECT_EQ(r.freight_payer, "2");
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
    f.settings.format4x = c.format4x;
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
  f.settings.adjust = true;  // the own price is adjusted once, even without SKUs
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
  EXPECT_EQ(r.price, "0");
  EXPECT_EQ(r.food_security,
            "contact:;design_code:;factory:;factory_site:;food_additive:;mix:;period:;"
            "plan_storage:;prd_license_no:;product_date_end:;product_date_start:;"
            "stock_date_end:;stock_date_start:;supplier:;");
  EXPECT_EQ(f.log.Lines().size(), 4u);
}

}  // namespace
}  // namespace kestrune
