// What an address typed into the address box means, and what the first result page says.
// Pure functions over GBK texts; add-to-list strings them together with the fetches.
#pragma once

#include <string>
#include <string_view>

#include "http/deploy_defaults.h"

namespace kestrune {

// The three collection mode words (GBK).
const std::string& SingleItemModeWord();  // "单品"
const std::string& ListModeWord();        // "列表"
const std::string& ShopModeWord();        // "店铺"

// The two hosts that serve single item pages; neither is ever a shop. Exact, may carry a port.
struct ItemHosts {
  std::string itemHost = kDefaultItemHost;
  std::string tmallHost = kDefaultTmallHost;
};

// The scheme prefix a typed address is written with: "https://" when the first of the two
// prefixes (exact case) in it is "https://", else "http://" (also when it has none).
std::string AddressScheme(std::string_view address);

// The host written after the address's scheme prefix up to the next "/", trimmed; "" when there
// is none.
std::string AddressHost(std::string_view address);

// False for "" and for either item host (exact comparison).
bool IsShopHost(std::string_view host, const ItemHosts& hosts);

// The item id of an item page, by the three id markers in their order; "" when none yields a
// non-blank text. The id is returned untrimmed.
std::string ItemPageId(std::string_view pageText);

// The page title ("<title>" or "<title >"), untrimmed; "" when missing.
std::string ItemPageTitle(std::string_view pageText);

// A category recognised from a list address: kind 1 (scid), 2 (catId / category-) or
// 3 (the address taken whole); filter "" when not recognised.
struct CategoryAddress {
  int listKind = 0;
  std::string listFilter;
};
CategoryAddress RecognizeCategory(std::string_view address);

// No shop has more result pages than this; a page claiming more is crawled this far.
inline constexpr int kMaxCrawlPages = 2000;

// What the first result page of a shop or category tells.
struct FirstPageInfo {
  std::string total;      // the item total as written, trimmed; only shown
  std::string pagesText;  // the text after the last "/" of the page info
  int pages = 0;          // the page count, at most kMaxCrawlPages; 0 when not recognised
  bool capped = false;    // the page claimed more than kMaxCrawlPages
};
FirstPageInfo ReadFirstPage(std::string_view pageText);

// The leading decimal digits of text (after leading blanks) as a count; 0 when there are none
// or when the number does not fit.
int LeadingCount(std::string_view text);

}  // namespace kestrune
