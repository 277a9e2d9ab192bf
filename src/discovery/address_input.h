// What a line typed, pasted or dropped into the address box is, judged before anything is
// fetched: whether it can be right for the chosen collection mode (and if not, which mode fits),
// and the item rows of many lines at once (item addresses or bare ids, one a line).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "discovery/address_rules.h"
#include "engine/ports.h"

namespace kestrune {

enum class AddressKind {
  kNotAddress,  // no http:// or https:// at its start, or no host after it
  kBareId,      // only digits: an item id
  kItem,        // an item page: on an item host, or an item.htm page with its id
  kCategory,    // a shop's category or search page (a category recognised from it)
  kShop,        // another page of a shop on the marketplace
  kOtherSite,   // a host that is none of the marketplace's
};

// The hosts of the marketplace are the two item hosts and every host under the domain of
// either (the host without its first name: "shop1.taobao.com" is under "taobao.com" of
// "item.taobao.com"; a host without a dot is its own domain). Letter case is ignored.
bool IsMarketplaceHost(std::string_view host, const ItemHosts& hosts);

AddressKind ClassifyAddress(std::string_view text, const ItemHosts& hosts);

// The item id an item address carries in its query ("id=" after "?" or "&", then digits);
// "" when there is none.
std::string ItemIdOfAddress(std::string_view address);

// The item page address of a bare id, on the item host.
std::string ItemAddressOfId(std::string_view id, const ItemHosts& hosts);

// Why text cannot be right for the mode (GBK), naming the mode that fits ("这是宝贝地址，请使用
// “单个采集”"); "" when it may be right (its page then decides) or no mode is chosen.
std::string AddressMisfit(std::string_view text, const std::string& modeWord,
                          const ItemHosts& hosts);

// The blank-trimmed, non-empty lines of text (CR LF, LF or CR ended).
std::vector<std::string> AddressLines(std::string_view text);

// Many lines as single items: each item address or bare id gives one row (title and price
// empty, the address, the id); every other line is kept, as it was, in unrecognised.
struct ItemLines {
  std::vector<ItemRow> rows;
  std::vector<std::string> unrecognised;
};
ItemLines ItemRowsOfLines(const std::vector<std::string>& lines, const ItemHosts& hosts);

// "添加了 N 个，已在列表中 M 个，无法识别 K 个" (GBK).
std::string AddedSummary(int added, int listed, int unrecognised);

}  // namespace kestrune
