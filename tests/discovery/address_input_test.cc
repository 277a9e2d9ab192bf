#include "discovery/address_input.h"

#include <gtest/gtest.h>

#include "text/gbk.h"

namespace kestrune {
namespace {

const ItemHosts kTaobao{"item.taobao.com", "detail.tmall.com"};
const ItemHosts kPractice{"127.0.0.1:9", "localhost:9"};

TEST(AddressInput, EachKindOfTextIsToldApartBeforeAnyFetch) {
  struct Case {
    const char* text;
    const ItemHosts& hosts;
    AddressKind kind;
  } cases[] = {
      {"", kTaobao, AddressKind::kNotAddress},
      {"hello world", kTaobao, AddressKind::kNotAddress},
      {"item.taobao.com/item.htm?id=1", kTaobao, AddressKind::kNotAddress},
      {"ftp://item.taobao.com/", kTaobao, AddressKind::kNotAddress},
      {"http:///item.htm", kTaobao, AddressKind::kNotAddress},
      {" 520123456789 ", kTaobao, AddressKind::kBareId},
      {"https://item.taobao.com/item.htm?id=520123456789", kTaobao, AddressKind::kItem},
      {"HTTPS://Detail.Tmall.com/item.htm?id=5", kTaobao, AddressKind::kItem},
      {"http://shop1.taobao.com/", kTaobao, AddressKind::kShop},
      {"http://shop1.taobao.com", kTaobao, AddressKind::kShop},
      {"http://abc.tmall.com/search.htm?search=y", kTaobao, AddressKind::kShop},
      {"http://shop1.taobao.com/category-77.htm", kTaobao, AddressKind::kCategory},
      {"http://shop1.taobao.com/search.htm?x=1&scid=9&y", kTaobao, AddressKind::kCategory},
      {"https://www.jd.com/item.htm?id=5", kTaobao, AddressKind::kOtherSite},
      {"http://evil-taobao.com/", kTaobao, AddressKind::kOtherSite},
      // The practice marketplace: its shops live under the Tmall host's name, an item page
      // is on any of its hosts, and another server is another site.
      {"http://127.0.0.1:9/item.htm?id=3", kPractice, AddressKind::kItem},
      {"http://shop.localhost:9/item.htm?id=3", kPractice, AddressKind::kItem},
      {"http://shop2.localhost:9/", kPractice, AddressKind::kShop},
      {"http://shop2.localhost:9/category-4.htm", kPractice, AddressKind::kCategory},
      {"http://127.0.0.1:10/", kPractice, AddressKind::kOtherSite},
      {"http://1.127.0.0.1:9/", kPractice, AddressKind::kOtherSite},
  };
  for (const Case& c : cases)
    EXPECT_EQ(static_cast<int>(ClassifyAddress(c.text, c.hosts)), static_cast<int>(c.kind))
        << c.text;
}

TEST(AddressInput, AMisfitNamesTheModeThatFits) {
  const std::string& single = SingleItemModeWord();
  const std::string& list = ListModeWord();
  const std::string& shop = ShopModeWord();
  const std::string item = "https://item.taobao.com/item.htm?id=520123456789";
  const std::string shopHome = "http://shop1.taobao.com/";
  const std::string category = "http://shop1.taobao.com/category-77.htm";
  struct Case {
    std::string text;
    const std::string& mode;
    const char* message;  // "" when it may be right
  } cases[] = {
      {item, single, ""},
      {"520123456789", single, ""},
      {item, list, "这是宝贝地址，请使用“单个采集”"},
      {item, shop, "这是宝贝地址，请使用“单个采集”"},
      {"520123456789", shop, "这是宝贝ID，请使用“单个采集”"},
      {shopHome, single, "这是店铺地址，请使用“店铺采集”"},
      {shopHome, list, "这是店铺地址，请使用“店铺采集”"},
      {shopHome, shop, ""},
      {category, single, "这是分类地址，请使用“列表采集”"},
      {category, list, ""},
      {category, shop, ""},
      {"taobao", single, "这不是网页地址：请粘贴以 http:// 或 https:// 开头的宝贝地址，或宝贝ID"},
      {"taobao", shop, "这不是网页地址：请粘贴以 http:// 或 https:// 开头的完整地址"},
      {"https://www.jd.com/x", single, "这不是淘宝或天猫的地址：www.jd.com"},
      {"anything", "", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AddressMisfit(c.text, c.mode, kTaobao), Utf8ToGbk(c.message)) << c.text;
}

TEST(AddressInput, ManyLinesGiveOneRowPerItemAndKeepTheRest) {
  const std::vector<std::string> lines = AddressLines(
      " 11 \r\nhttps://item.taobao.com/item.htm?spm=a&id=22&ns=1\n\n\r"
      "http://shop1.taobao.com/\rhttps://item.taobao.com/item.htm?xid=5\n 11");
  ASSERT_EQ(lines.size(), 5u);
  const ItemLines got = ItemRowsOfLines(lines, kTaobao);
  const std::vector<ItemRow> want = {
      {"", "", "http://item.taobao.com/item.htm?id=11", "11"},
      {"", "", "https://item.taobao.com/item.htm?spm=a&id=22&ns=1", "22"},
      {"", "", "http://item.taobao.com/item.htm?id=11", "11"},
  };
  EXPECT_EQ(got.rows, want);
  EXPECT_EQ(got.unrecognised, (std::vector<std::string>{"http://shop1.taobao.com/",
                                                        "https://item.taobao.com/item.htm?xid=5"}));
  EXPECT_EQ(AddedSummary(2, 1, 2), GBK("添加了 2 个，已在列表中 1 个，无法识别 2 个"));
}

}  // namespace
}  // namespace kestrune
