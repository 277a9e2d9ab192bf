#include "discovery/address_rules.h"

#include <climits>

#include "text/gbk.h"
#include "text/text_search.h"

namespace kestrune {

const std::string& SingleItemModeWord() { return GBK("单品"); }
const std::string& ListModeWord() { return GBK("列表"); }
const std::string& ShopModeWord() { return GBK("店铺"); }

std::string AddressScheme(std::string_view address) {
  return FindGbk(address, "https://") < FindGbk(address, "http://") ? "https://" : "http://";
}

std::string AddressHost(std::string_view address) {
  return Trim(ExtractBetween(address, AddressScheme(address), "/"));
}

bool IsShopHost(std::string_view host, const ItemHosts& hosts) {
  return !host.empty() && host != hosts.itemHost && host != hosts.tmallHost;
}

std::string ItemPageId(std::string_view pageText) {
  static constexpr std::string_view kMarkers[][2] = {
      {"itemId:\"", "\","},
      {"itemId:'", "',"},
      {"item_id\" value=\"", "\"/>"},
  };
  for (const auto& marker : kMarkers) {
    std::string id = ExtractBetween(pageText, marker[0], marker[1]);
    if (!Trim(id).empty()) return id;
  }
  return "";
}

std::string ItemPageTitle(std::string_view pageText) {
  std::string title = ExtractBetween(pageText, "<title>", "</title>");
  if (title.empty()) title = ExtractBetween(pageText, "<title >", "</title>");
  return title;
}

CategoryAddress RecognizeCategory(std::string_view address) {
  // Each test that matches overrides the earlier ones.
  CategoryAddress result;
  if (Contains(address, "scid=")) {
    result = {1, Trim(ExtractBetween(address, "&scid=", "&"))};
  }
  if (Contains(address, "catId=")) {
    result = {2, Trim(ExtractBetween(address, "&catId=", "&"))};
  }
  if (Contains(address, "category-")) {
    result = {2, Trim(ExtractBetween(address, "category-", "."))};
  }
  if (Contains(address, "searcy_type") || Contains(address, "categoryp")) {
    result = {3, Trim(address)};
  }
  return result;
}

int LeadingCount(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  long long value = 0;
  bool any = false;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    any = true;
    value = value * 10 + (text[pos] - '0');
    if (value > INT_MAX) return 0;
  }
  return any ? static_cast<int>(value) : 0;
}

FirstPageInfo ReadFirstPage(std::string_view pageText) {
  FirstPageInfo info;
  info.total =
      Trim(ExtractBetween(pageText, GBK("共搜索到<span>"), GBK("</span>个符合条件的商品。")));
  std::string pageInfo = ExtractBetween(pageText, "<span class=\"page-info\">", "</span>");
  if (pageInfo.empty()) pageInfo = ExtractBetween(pageText, "<b class=\"ui-page-s-len\">", "</b>");
  info.pagesText = TextAfterLast(pageInfo, "/");
  info.pages = LeadingCount(info.pagesText);
  if (info.pages > kMaxCrawlPages) {
    info.pages = kMaxCrawlPages;
    info.capped = true;
  }
  return info;
}

}  // namespace kestrune
