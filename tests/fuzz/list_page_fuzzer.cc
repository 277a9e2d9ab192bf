// Arbitrary bytes as a fetched shop or item page: the first-page reading, the item page's id and
// title, the item-area cut and the four page styles. Besides the sanitizers, checks that the cut
// is a piece of the page and that every row has an id and the address built from it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "discovery/address_rules.h"
#include "discovery/list_pages.h"
#include "doc/regex_matcher.h"
#include "text/text_search.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // One matcher for every page, as a crawler thread keeps its own for all of its pages.
  static kestrune::RegexMatcher matcher;
  const std::string page =
      kestrune::PageText(std::string_view(reinterpret_cast<const char*>(data), size));

  const kestrune::FirstPageInfo info = kestrune::ReadFirstPage(page);
  Check(info.pages >= 0);
  Check(info.total.size() <= page.size() && info.pagesText.size() <= page.size());
  Check(kestrune::ItemPageId(page).size() <= page.size());
  Check(kestrune::ItemPageTitle(page).size() <= page.size());

  const std::string area = kestrune::CutItemArea(page);
  Check(area.empty() || page.find(area) != std::string::npos);

  const std::string_view host = "item.example:8080";
  const kestrune::ListPageItems items = kestrune::ExtractListItems(area, matcher, host);
  Check(items.rows.empty() || items.style != kestrune::PageStyle::kNone);
  for (const auto& row : items.rows) {
    Check(!row.id.empty());
    Check(row.address == "http://" + std::string(host) + "/item.htm?id=" + row.id);
    Check(row.title.size() <= area.size() && row.price.size() <= area.size());
  }
  return 0;
}
