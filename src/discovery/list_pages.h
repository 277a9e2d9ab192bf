// The shop and category result pages: where page p lives, which part of a page holds the item
// entries, and how the four page styles give ids, titles and prices.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/ports.h"

namespace kestrune {

class RegexMatcher;

// The address of result page `page` for the mode word and the discovery fields; "" when the mode
// is neither shop nor list, or the list kind is not 1, 2 or 3. scheme is that of the typed
// address ("http://" or "https://"); kind 3 carries it in the filter.
std::string ListPageAddress(std::string_view modeWord, int listKind, std::string_view shopHost,
                            std::string_view listFilter, int page,
                            std::string_view scheme = "http://");

// The item area of a result page: from the second byte of the first "排序" (the whole text when
// there is none) up to and including the first byte of the next "到第"; "" without "到第".
std::string CutItemArea(std::string_view pageText);

// The page styles, in the order in which they are tried.
enum class PageStyle { kNone, kOrdinary, kDesigned, kShopStreet, kNewTmall };

struct ListPageItems {
  PageStyle style = PageStyle::kNone;
  std::vector<ItemRow> rows;            // in page order; entries without an id are left out
  std::vector<std::string> skippedIds;  // ids that are not digits, in page order; no row
};

// Tries the styles in order on an item area and returns the rows of the first style whose item
// pattern matches; an entry whose id is not all digits gives no row (its id is in skippedIds).
// Prices pair with items by order; a missing price is "". Each row's address is "http://" +
// itemHost + "/item.htm?id=" + id. The matcher is the caller's own (one per thread).
ListPageItems ExtractListItems(std::string_view itemArea, RegexMatcher& matcher,
                               std::string_view itemHost);

}  // namespace kestrune
