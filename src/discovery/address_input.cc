#include "discovery/address_input.h"

#include <algorithm>

#include "text/gbk.h"
#include "text/text_search.h"

namespace kestrune {
namespace {

std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The host without its first name; a host without a dot is its own domain, and an IP address
// has none ("").
std::string DomainOf(std::string_view host) {
  std::string lower = AsciiLower(host);
  const std::string name = lower.substr(0, lower.find(':'));
  const std::size_t dot = name.find('.');
  const bool numeric = std::all_of(name.begin(), name.end(),
                                   [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
  if (numeric) return "";
  if (dot == std::string::npos) return lower;
  return lower.substr(dot + 1);
}

// The host after an address's http:// or https:// (any case) up to "/", "?", "#" or the end,
// in lower case; "" when the address starts with neither.
std::string LenientHost(std::string_view address) {
  const std::string lower = AsciiLower(address);
  std::size_t start = 0;
  if (lower.starts_with("http://")) {
    start = 7;
  } else if (lower.starts_with("https://")) {
    start = 8;
  } else {
    return "";
  }
  const std::size_t end = lower.find_first_of("/?#", start);
  return Trim(std::string_view(lower).substr(start, end == std::string::npos ? end : end - start));
}

const std::string& UseMode(AddressKind kind) {
  static const std::string kSingle = GBK("“单个采集”");
  static const std::string kList = GBK("“列表采集”");
  static const std::string kShop = GBK("“店铺采集”");
  return kind == AddressKind::kShop ? kShop : kind == AddressKind::kCategory ? kList : kSingle;
}

std::string UseModeMessage(AddressKind kind) {
  const std::string& what = kind == AddressKind::kBareId     ? GBK("这是宝贝ID")
                            : kind == AddressKind::kItem     ? GBK("这是宝贝地址")
                            : kind == AddressKind::kCategory ? GBK("这是分类地址")
                                                             : GBK("这是店铺地址");
  return what + GBK("，请使用") + UseMode(kind);
}

}  // namespace

bool IsMarketplaceHost(std::string_view host, const ItemHosts& hosts) {
  const std::string lower = AsciiLower(host);
  if (lower.empty()) return false;
  if (lower == AsciiLower(hosts.itemHost) || lower == AsciiLower(hosts.tmallHost)) return true;
  for (const std::string* itemHost : {&hosts.itemHost, &hosts.tmallHost}) {
    const std::string domain = DomainOf(*itemHost);
    if (!domain.empty() && EndsWith(lower, "." + domain)) return true;
  }
  return false;
}

std::string ItemIdOfAddress(std::string_view address) {
  for (std::size_t at = address.find("id="); at != std::string_view::npos;
       at = address.find("id=", at + 1)) {
    if (at == 0 || (address[at - 1] != '?' && address[at - 1] != '&')) continue;
    std::size_t end = at + 3;
    while (end < address.size() && address[end] >= '0' && address[end] <= '9') ++end;
    if (end > at + 3) return std::string(address.substr(at + 3, end - at - 3));
  }
  return "";
}

std::string ItemAddressOfId(std::string_view id, const ItemHosts& hosts) {
  return "http://" + hosts.itemHost + "/item.htm?id=" + std::string(id);
}

AddressKind ClassifyAddress(std::string_view text, const ItemHosts& hosts) {
  const std::string address = Trim(text);
  if (AllDigits(address)) return AddressKind::kBareId;
  const std::string host = LenientHost(address);
  if (host.empty()) return AddressKind::kNotAddress;
  if (host == AsciiLower(hosts.itemHost) || host == AsciiLower(hosts.tmallHost))
    return AddressKind::kItem;
  if (!IsMarketplaceHost(host, hosts)) return AddressKind::kOtherSite;
  if (Contains(address, "item.htm") && !ItemIdOfAddress(address).empty()) return AddressKind::kItem;
  if (!RecognizeCategory(address).listFilter.empty()) return AddressKind::kCategory;
  return AddressKind::kShop;
}

std::string AddressMisfit(std::string_view text, const std::string& modeWord,
                          const ItemHosts& hosts) {
  const bool single = modeWord == SingleItemModeWord();
  const bool list = modeWord == ListModeWord();
  const bool shop = modeWord == ShopModeWord();
  if (!single && !list && !shop) return "";
  const AddressKind kind = ClassifyAddress(text, hosts);
  switch (kind) {
    case AddressKind::kNotAddress:
      return single ? GBK("这不是网页地址：请粘贴以 http:// 或 https:// 开头的宝贝地址，或宝贝ID")
                    : GBK("这不是网页地址：请粘贴以 http:// 或 https:// 开头的完整地址");
    case AddressKind::kOtherSite:
      return GBK("这不是淘宝或天猫的地址：") + LogExcerpt(LenientHost(Trim(text)));
    case AddressKind::kBareId:
    case AddressKind::kItem:
      return single ? "" : UseModeMessage(kind);
    case AddressKind::kCategory:
      return list || shop ? "" : UseModeMessage(kind);
    case AddressKind::kShop:
      return shop ? "" : UseModeMessage(kind);
  }
  return "";
}

std::vector<std::string> AddressLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    std::string line = Trim(text.substr(start, end - start));
    if (!line.empty()) lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

ItemLines ItemRowsOfLines(const std::vector<std::string>& lines, const ItemHosts& hosts) {
  ItemLines result;
  for (const std::string& line : lines) {
    const AddressKind kind = ClassifyAddress(line, hosts);
    if (kind == AddressKind::kBareId) {
      result.rows.push_back({"", "", ItemAddressOfId(line, hosts), line});
      continue;
    }
    const std::string id = kind == AddressKind::kItem ? ItemIdOfAddress(line) : "";
    if (id.empty()) {
      result.unrecognised.push_back(line);
      continue;
    }
    result.rows.push_back({"", "", line, id});
  }
  return result;
}

std::string AddedSummary(int added, int listed, int unrecognised) {
  return GBK("添加了 ") + std::to_string(added) + GBK(" 个，已在列表中 ") + std::to_string(listed) +
         GBK(" 个，无法识别 ") + std::to_string(unrecognised) + GBK(" 个");
}

}  // namespace kestrune
