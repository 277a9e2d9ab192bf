#include "discovery/list_pages.h"

#include "discovery/address_rules.h"
#include "doc/regex_matcher.h"
#include "text/gbk.h"
#include "text/text_search.h"

namespace kestrune {
namespace {

// How a style's item match gives the id.
enum class IdFrom { kLinkBeforeAmpersand, kGroup1, kGroup2, kGroup1UpToAmpersand };

struct StyleRule {
  PageStyle style;
  const char* itemPattern;
  IdFrom idFrom;
  int titleGroup;
  const char* pricePattern;
};

// The line feeds inside the patterns are part of the pages' markup.
constexpr StyleRule kStyles[] = {
    {PageStyle::kOrdinary,
     "<a target=\"_blank\" href=\"(.*?)\" class=\"permalink\" style=\"\">\n(.*?)\n\\s*</a>",
     IdFrom::kLinkBeforeAmpersand, 2, "&yen;</s><strong>(.*?)</strong>\n"},
    {PageStyle::kDesigned,
     "<a class=\"item-name\" href=\".*?id=(.*?)\" target=\"_blank\">(.*?)</a>", IdFrom::kGroup1, 2,
     "<span class=\"c-price\">(.*?)</span>"},
    {PageStyle::kShopStreet, "<a title=\"(.*?)\"  href=\".*?id=(.*?)\" target=\"_blank\">",
     IdFrom::kGroup2, 1, nullptr},  // its price pattern carries a Chinese word, see below
    {PageStyle::kNewTmall,
     "<a class=\"item-name\" .*? href=\".*?id=(.*?)\" target=\"_blank\">(.*?)</a>",
     IdFrom::kGroup1UpToAmpersand, 2, "<span class=\"c-price\">(.*?)</span>"},
};

std::string PricePattern(const StyleRule& rule) {
  if (rule.pricePattern) return rule.pricePattern;
  return GBK("<strong>(.*?) 元</strong>");
}

std::string IdOf(const StyleRule& rule, RegexMatcher& matcher, int match) {
  switch (rule.idFrom) {
    case IdFrom::kLinkBeforeAmpersand:
      return ExtractBetween(matcher.GetSubMatch(match, 1), "id=", "&");
    case IdFrom::kGroup1:
      return matcher.GetSubMatch(match, 1);
    case IdFrom::kGroup2:
      return matcher.GetSubMatch(match, 2);
    case IdFrom::kGroup1UpToAmpersand:
      return ExtractBetween(matcher.GetSubMatch(match, 1), "", "&");
  }
  return "";
}

}  // namespace

std::string ListPageAddress(std::string_view modeWord, int listKind, std::string_view shopHost,
                            std::string_view listFilter, int page, std::string_view scheme) {
  const std::string pageText = std::to_string(page);
  const std::string host = std::string(scheme) + std::string(shopHost);
  const std::string filter(listFilter);
  if (modeWord == ShopModeWord()) return host + "/search.htm?&pageNum=" + pageText;
  if (modeWord != ListModeWord()) return "";
  switch (listKind) {
    case 1:
      return host + "/search.htm?&search=y&scid=" + filter +
             "&viewType=grid&orderType=_hotsell&pageNum=" + pageText;
    case 2:
      return host + "/search.htm?&search=y&catId=" + filter +
             "&viewType=grid&orderType=_hotsell&pageNum=" + pageText;
    case 3:
      return filter + "&pageNum=" + pageText + "#anchor";
    default:
      return "";
  }
}

std::string CutItemArea(std::string_view pageText) {
  // The cut is by bytes: it starts at the second byte of "排序" and ends after the first byte of
  // "到第". The markers themselves are searched by character so no false match straddles two.
  std::size_t start = 0;
  std::size_t searchFrom = 0;
  const std::size_t sort = FindGbk(pageText, GBK("排序"));
  if (sort != std::string_view::npos) {
    start = sort + 1;
    searchFrom = sort + GBK("排序").size();
  }
  const std::size_t goTo = FindGbk(pageText, GBK("到第"), searchFrom);
  if (goTo == std::string_view::npos) return "";
  return std::string(pageText.substr(start, goTo + 1 - start));
}

ListPageItems ExtractListItems(std::string_view itemArea, RegexMatcher& matcher,
                               std::string_view itemHost) {
  ListPageItems result;
  if (itemArea.empty()) return result;
  for (const StyleRule& rule : kStyles) {
    matcher.Compile(rule.itemPattern, CrawlerRegexOptions());
    const int items = matcher.Execute(itemArea);
    if (items <= 0) continue;
    std::vector<std::pair<std::string, std::string>> entries;  // id, title
    entries.reserve(items);
    for (int i = 1; i <= items; ++i)
      entries.emplace_back(IdOf(rule, matcher, i), matcher.GetSubMatch(i, rule.titleGroup));

    matcher.Compile(PricePattern(rule), CrawlerRegexOptions());
    const int prices = matcher.Execute(itemArea);
    result.style = rule.style;
    for (int i = 1; i <= items; ++i) {
      auto& [id, title] = entries[i - 1];
      if (id.empty()) continue;
      if (!IsDigitsId(id)) {
        result.skippedIds.push_back(std::move(id));
        continue;
      }
      ItemRow row;
      row.title = std::move(title);
      if (i <= prices) row.price = matcher.GetSubMatch(i, 1);
      row.address = "http://" + std::string(itemHost) + "/item.htm?id=" + id;
      row.id = std::move(id);
      result.rows.push_back(std::move(row));
    }
    return result;
  }
  return result;
}

}  // namespace kestrune
