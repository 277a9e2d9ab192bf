#include "discovery/address_rules.h"

#include <gtest/gtest.h>

#include "text/gbk.h"

namespace kestrune {
namespace {

TEST(AddressRules, HostAndShopHostChecks) {
  EXPECT_EQ(AddressHost("http://shop123.taobao.com/"), "shop123.taobao.com");
  EXPECT_EQ(AddressHost("  http://127.1:8080/search.htm"), "127.1:8080");
  EXPECT_EQ(AddressHost("http://no-slash.example"), "");
  EXPECT_EQ(AddressHost("shop.taobao.com/"), "");

  ItemHosts hosts{"127.0.0.1:9", "localhost:9"};
  EXPECT_TRUE(IsShopHost("127.1:9", hosts));
  EXPECT_FALSE(IsShopHost("", hosts));
  EXPECT_FALSE(IsShopHost("127.0.0.1:9", hosts));
  EXPECT_FALSE(IsShopHost("localhost:9", hosts));
  // Exact comparison: another port is another host.
  EXPECT_TRUE(IsShopHost("127.0.0.1:10", hosts));
}

TEST(AddressRules, HttpsAddressesGiveTheirHostAndScheme) {
  struct Case {
    const char* address;
    const char* scheme;
    const char* host;
  } cases[] = {
      {"https://shop123.taobao.com/", "https://", "shop123.taobao.com"},
      {" https://127.1:8443/search.htm?x=http://a/", "https://", "127.1:8443"},
      // The first prefix written decides; the prefixes are exact-case.
      {"http://a.com/?next=https://b.com/", "http://", "a.com"},
      {"HTTPS://a.com/", "http://", ""},
      {"https://no-slash.example", "https://", ""},
      {"shop.taobao.com/", "http://", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AddressScheme(c.address), c.scheme) << c.address;
    EXPECT_EQ(AddressHost(c.address), c.host) << c.address;
  }
}

TEST(AddressRules, ItemIdMarkersInOrder) {
  struct Case {
    const char* page;
    const char* id;
  } cases[] = {
      {"var g={itemId:\"111\",x:1}", "111"},
      {"var g={itemId:'222',x:1}", "222"},
      {"<input name=\"item_id\" value=\"333\"/>", "333"},
      // The first marker that yields a non-blank text wins, in the fixed order.
      {"<input name=\"item_id\" value=\"333\"/> {itemId:'222', itemId:\"111\",", "111"},
      {"{itemId:\"  \", itemId:'222',", "222"},
      // Letter case of the markers is ignored; the id comes back untrimmed.
      {"ITEMID:\" 44 \",", " 44 "},
      {"itemId=555", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ItemPageId(c.page), c.id) << c.page;
}

TEST(AddressRules, TitleInBothForms) {
  EXPECT_EQ(ItemPageTitle("<html><title>A b</title>"), "A b");
  EXPECT_EQ(ItemPageTitle("<html><TITLE >A b</title>"), "A b");
  EXPECT_EQ(ItemPageTitle("<title>" + GBK("中文标题") + "</title>"), GBK("中文标题"));
  EXPECT_EQ(ItemPageTitle("<title></title><title >x</title>"), "x");
  EXPECT_EQ(ItemPageTitle("<title>unclosed"), "");
}

TEST(AddressRules, CategoryRecognitionOverridesInOrder) {
  struct Case {
    const char* address;
    int kind;
    const char* filter;
  } cases[] = {
      {"http://s.taobao.com/search.htm?search=y&scid=123&x=1", 1, "123"},
      {"http://s.taobao.com/search.htm?scid=123&x=1", 1, ""},       // "?scid=" is not "&scid="
      {"http://s.taobao.com/search.htm?search=y&scid=123", 1, ""},  // no "&" after the id
      {"http://s.taobao.com/search.htm?a=1&catId=77&b=2", 2, "77"},
      {"http://s.taobao.com/category-4567.htm", 2, "4567"},
      {"http://s.taobao.com/search.htm?a=1&scid=5&catId=6&b", 2, "6"},
      {"http://s.taobao.com/search.htm?a=1&scid=5&categoryp=9", 3,
       "http://s.taobao.com/search.htm?a=1&scid=5&categoryp=9"},
      {"  http://s.taobao.com/search.htm?searcy_type=item&s=1  ", 3,
       "http://s.taobao.com/search.htm?searcy_type=item&s=1"},
      {"http://s.taobao.com/search.htm?SCID=5&x", 0, ""},  // recognition is exact-case
      {"http://s.taobao.com/", 0, ""},
      {"https://s.taobao.com/search.htm?search=y&scid=123&x=1", 1, "123"},
      {"https://s.taobao.com/category-4567.htm", 2, "4567"},
      {"https://s.taobao.com/search.htm?a=1&categoryp=9", 3,
       "https://s.taobao.com/search.htm?a=1&categoryp=9"},
  };
  for (const Case& c : cases) {
    CategoryAddress got = RecognizeCategory(c.address);
    EXPECT_EQ(got.listKind, c.kind) << c.address;
    EXPECT_EQ(got.listFilter, c.filter) << c.address;
  }
}

TEST(AddressRules, FirstPageTotalAndPageInfo) {
  const std::string total = GBK("共搜索到<span> 57 </span>个符合条件的商品。");
  FirstPageInfo a = ReadFirstPage(total + "<span class=\"page-info\">1/23</span>");
  EXPECT_EQ(a.total, "57");
  EXPECT_EQ(a.pagesText, "23");
  EXPECT_EQ(a.pages, 23);

  FirstPageInfo b = ReadFirstPage("<B class=\"ui-page-s-len\">1/4</b>");
  EXPECT_EQ(b.total, "");
  EXPECT_EQ(b.pages, 4);

  // The first form wins when both are present.
  EXPECT_EQ(
      ReadFirstPage("<span class=\"page-info\">1/2</span><b class=\"ui-page-s-len\">1/9</b>").pages,
      2);

  for (const char* page :
       {"no info", "<span class=\"page-info\">1/</span>", "<span class=\"page-info\">1/x</span>",
        "<span class=\"page-info\">1/0</span>", "<span class=\"page-info\">7</span>",
        "<span class=\"page-info\">1/99999999999</span>"})
    EXPECT_EQ(ReadFirstPage(page).pages, 0) << page;

  // A claimed count is crawled at most to the cap.
  const struct {
    const char* info;
    int pages;
    bool capped;
  } caps[] = {{"1/2000", 2000, false}, {"1/2001", 2000, true}, {"1/2000000000", 2000, true}};
  for (const auto& c : caps) {
    FirstPageInfo info =
        ReadFirstPage(std::string("<span class=\"page-info\">") + c.info + "</span>");
    EXPECT_EQ(info.pages, c.pages) << c.info;
    EXPECT_EQ(info.capped, c.capped) << c.info;
  }
}

}  // namespace
}  // namespace kestrune
