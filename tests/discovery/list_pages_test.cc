#include "discovery/list_pages.h"

#include <gtest/gtest.h>

#include "discovery/address_rules.h"
#include "doc/regex_matcher.h"
#include "print_records.h"
#include "text/gbk.h"
#include "text/text_search.h"

namespace kestrune {
namespace {

TEST(ListPageAddress, TableByModeAndKind) {
  const std::string& shop = ShopModeWord();
  const std::string& list = ListModeWord();
  EXPECT_EQ(ListPageAddress(shop, 0, "s.example:81", "", 2),
            "http://s.example:81/search.htm?&pageNum=2");
  EXPECT_EQ(ListPageAddress(shop, 3, "s.example", "ignored", 1),
            "http://s.example/search.htm?&pageNum=1");
  EXPECT_EQ(
      ListPageAddress(list, 1, "s.example", "12", 3),
      "http://s.example/search.htm?&search=y&scid=12&viewType=grid&orderType=_hotsell&pageNum=3");
  EXPECT_EQ(
      ListPageAddress(list, 2, "s.example", "34", 1),
      "http://s.example/search.htm?&search=y&catId=34&viewType=grid&orderType=_hotsell&pageNum=1");
  EXPECT_EQ(ListPageAddress(list, 3, "s.example", "http://s.example/search.htm?categoryp=5", 2),
            "http://s.example/search.htm?categoryp=5&pageNum=2#anchor");
  EXPECT_EQ(ListPageAddress(list, 0, "s.example", "", 1), "");
  EXPECT_EQ(ListPageAddress(SingleItemModeWord(), 1, "s.example", "12", 1), "");
  EXPECT_EQ(ListPageAddress("", 1, "s.example", "12", 1), "");
}

TEST(ListPageAddress, KeepsTheTypedScheme) {
  const std::string& shop = ShopModeWord();
  const std::string& list = ListModeWord();
  EXPECT_EQ(ListPageAddress(shop, 0, "s.example:81", "", 2, "https://"),
            "https://s.example:81/search.htm?&pageNum=2");
  EXPECT_EQ(
      ListPageAddress(list, 1, "s.example", "12", 3, "https://"),
      "https://s.example/search.htm?&search=y&scid=12&viewType=grid&orderType=_hotsell&pageNum=3");
  EXPECT_EQ(
      ListPageAddress(list, 2, "s.example", "34", 1, "https://"),
      "https://s.example/search.htm?&search=y&catId=34&viewType=grid&orderType=_hotsell&pageNum=1");
  EXPECT_EQ(
      ListPageAddress(list, 3, "s.example", "https://s.example/s.htm?categoryp=5", 2, "https://"),
      "https://s.example/s.htm?categoryp=5&pageNum=2#anchor");
}

TEST(CutItemArea, FromSecondByteOfSortUpToFirstByteOfGoTo) {
  const std::string& sort = GBK("排序");
  const std::string& goTo = GBK("到第");
  const std::string page = "head" + sort + "ITEMS" + goTo + "tail" + goTo;
  EXPECT_EQ(CutItemArea(page), sort.substr(1) + "ITEMS" + goTo.substr(0, 1));
  // Without the sort marker the cut starts at the beginning.
  EXPECT_EQ(CutItemArea("ITEMS" + goTo), "ITEMS" + goTo.substr(0, 1));
  // Without the go-to marker after the sort marker the page has no item area.
  EXPECT_EQ(CutItemArea(goTo + "x" + sort + "ITEMS"), "");
  EXPECT_EQ(CutItemArea("plain"), "");
  EXPECT_EQ(CutItemArea(""), "");
}

TEST(CutItemArea, MarkersAreNotFoundAcrossCharacters) {
  // The trail byte of one character and the lead of the next can spell a marker's bytes; such a
  // straddling hit is not a marker.
  const std::string& goTo = GBK("到第");
  std::string straddle;
  straddle += static_cast<char>(0xB0);
  straddle += goTo.substr(0, 1);  // 0xB0 + lead byte of the marker form one character
  straddle += goTo.substr(1);
  straddle += static_cast<char>(0xB0);
  const std::string page = straddle + "ITEMS" + goTo;
  EXPECT_EQ(CutItemArea(page), straddle + "ITEMS" + goTo.substr(0, 1));
}

struct StyleFixture {
  const char* name;
  std::string area;
  PageStyle style;
  std::vector<ItemRow> rows;
};

std::string Ordinary(const std::string& link, const std::string& title, const std::string& price) {
  return "<dl><dt><a target=\"_blank\" href=\"" + link + "\" class=\"permalink\" style=\"\">\n" +
         title + "\n    </a></dt>\n" +
         (price.empty() ? "" : "<dd><s>&yen;</s><strong>" + price + "</strong>\n</dd>") + "</dl>\n";
}

std::vector<StyleFixture> StyleFixtures() {
  const std::string t1 = GBK("男装 夹克");
  const std::string t2 = GBK("女装 连衣裙");
  const std::string t3 = GBK("童装");
  return {
      {"ordinary",
       Ordinary("http://i.example/item.htm?id=101&f=s", t1, "10.00") +
           // A link without "&" after its id gives no row, but its price still pairs by order.
           Ordinary("http://i.example/item.htm?id=102", t2, "20.00") +
           Ordinary("HTTP://i.example/item.htm?ID=103&f=s", t3, "30.00"),
       PageStyle::kOrdinary,
       {{t1, "10.00", "http://H/item.htm?id=101", "101"},
        {t3, "30.00", "http://H/item.htm?id=103", "103"}}},
      {"designed",
       "<a class=\"item-name\" href=\"http://i.example/item.htm?id=201\" target=\"_blank\">" + t1 +
           "</a><span class=\"c-price\">1.50</span>\n"
           "<A CLASS=\"item-name\" href=\"http://i.example/item.htm?spm=x&id=202\" "
           "target=\"_blank\">" +
           t2 + "</a><span class=\"c-price\">2.50</span>",
       PageStyle::kDesigned,
       {{t1, "1.50", "http://H/item.htm?id=201", "201"},
        {t2, "2.50", "http://H/item.htm?id=202", "202"}}},
      {"shop street, fewer prices than items",
       "<a title=\"" + t1 + "\"  href=\"http://i.example/item.htm?id=301\" target=\"_blank\">" +
           "<img/></a><strong>5.00 " + GBK("元") + "</strong>\n<a title=\"" + t2 +
           "\"  href=\"http://i.example/item.htm?id=302\" target=\"_blank\"><img/></a>",
       PageStyle::kShopStreet,
       {{t1, "5.00", "http://H/item.htm?id=301", "301"},
        {t2, "", "http://H/item.htm?id=302", "302"}}},
      {"new tmall",
       "<a class=\"item-name\" data-spm=\"d1\" href=\"http://t.example/item.htm?id=401&rn=ab\" "
       "target=\"_blank\">" +
           t1 +
           "</a><span class=\"c-price\">9.90</span>\n"
           "<a class=\"item-name\" data-spm=\"d2\" href=\"http://t.example/item.htm?id=402\" "
           "target=\"_blank\">" +
           t2 + "</a><span class=\"c-price\">8.80</span>",
       PageStyle::kNewTmall,
       // Without "&" after the id the id is "" and the entry is skipped.
       {{t1, "9.90", "http://H/item.htm?id=401", "401"}}},
  };
}

TEST(ExtractListItems, EachStyleGivesIdsTitlesAndPrices) {
  RegexMatcher matcher;
  for (const StyleFixture& f : StyleFixtures()) {
    SCOPED_TRACE(f.name);
    ListPageItems got = ExtractListItems(f.area, matcher, "H");
    EXPECT_EQ(got.style, f.style);
    EXPECT_EQ(got.rows, f.rows);
  }
}

TEST(ExtractListItems, IdsThatAreNotDigitsGiveNoRow) {
  auto designed = [](const std::string& id, const std::string& price) {
    return "<a class=\"item-name\" href=\"http://i.example/item.htm?id=" + id +
           "\" target=\"_blank\">t" + price + "</a><span class=\"c-price\">" + price + "</span>\n";
  };
  const std::string area = designed("1,EVIL&method=taobao.item.delete&session=evil", "1") +
                           designed("77", "2") + designed("5#x", "3") + designed(" 8", "4") +
                           designed("9\n", "5") + designed("88", "6");
  RegexMatcher matcher;
  ListPageItems got = ExtractListItems(area, matcher, "H");
  ASSERT_EQ(got.rows.size(), 2u);
  EXPECT_EQ(got.rows[0].id, "77");
  EXPECT_EQ(got.rows[0].price, "2");  // prices still pair by page order
  EXPECT_EQ(got.rows[1].id, "88");
  EXPECT_EQ(got.rows[1].price, "6");
  EXPECT_EQ(got.skippedIds,
            (std::vector<std::string>{"1,EVIL&method=taobao.item.delete&session=evil", "5#x", " 8",
                                      "9\n"}));
}

TEST(ExtractListItems, NothingMatchesGivesNoRows) {
  RegexMatcher matcher;
  for (const std::string& area : {std::string(), std::string("<a href=\"x?id=1\">t</a>"),
                                  std::string("<a class=\"item-name\" href=\"x\">t</a>")}) {
    ListPageItems got = ExtractListItems(area, matcher, "H");
    EXPECT_EQ(got.style, PageStyle::kNone) << area;
    EXPECT_TRUE(got.rows.empty());
  }
}

TEST(ExtractListItems, HostilePageEndsWithoutCrash) {
  // 2 MB of near-matches of every style, unbalanced tags, NUL bytes and invalid GBK bytes,
  // between the markers of the item area.
  std::string body = "<html>" + GBK("排序");
  static const char kChunk[] =
      "<a class=\"item-name\" href=\"?id=<a title=\"\xFF\x80  href=\"id=<a target=\"_blank\" "
      "href=\"\x81<span class=\"c-price\">\0<strong>&yen;</s><strong>";
  const std::string chunk(kChunk, sizeof kChunk - 1);
  while (body.size() < 2 * 1024 * 1024) body += chunk;
  body += GBK("到第") + "\x81";
  const std::string area = CutItemArea(PageText(body));
  ASSERT_GT(area.size(), 2u * 1024 * 1024 - 200);
  RegexMatcher matcher;
  ListPageItems got = ExtractListItems(area, matcher, "H");
  for (const ItemRow& row : got.rows) EXPECT_FALSE(row.id.empty());
}

}  // namespace
}  // namespace kestrune
