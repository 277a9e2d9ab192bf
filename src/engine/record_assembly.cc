#include "engine/record_assembly.h"

#include <cstdio>
#include <cstdlib>

#include "engine/package_format.h"
#include "text/gbk.h"
#include "text/text_search.h"

namespace kestrune {
namespace {

constexpr std::string_view kItem = "item_get_response/item/";

std::string ItemText(const XmlDocument& doc, std::string_view field) {
  std::string path(kItem);
  path += field;
  return doc.GetText(path);
}

std::string Replaced(std::string text,
                     std::initializer_list<std::pair<std::string_view, std::string_view>> table) {
  for (const auto& [from, to] : table) text = ReplaceAll(text, from, to);
  return text;
}

std::string Numbered(std::string_view prefix, int w) {
  return std::string(prefix) + std::to_string(w);
}

// A text from the network inside a log line: no control character, and not without end.
std::string ForLogLine(std::string_view text) {
  constexpr std::size_t kMaxBytes = 200;
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t len = GbkCharLength(text, i);
    if (out.size() + len > kMaxBytes) return out + "...";
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (len == 1 && (c < 0x20 || c == 0x7F))
      out += ' ';
    else
      out.append(text.substr(i, len));
    i += len;
  }
  return out;
}

}  // namespace

std::string MissingItemReason(const XmlDocument& doc, bool answered) {
  if (!answered) return GBK("没有收到回复");
  const std::string msg = doc.GetText("@1/msg");
  if (!msg.empty()) {
    std::string reason = GBK("错误代码：") + ForLogLine(doc.GetText("@1/code")) +
                         GBK(" 错误信息：") + ForLogLine(msg);
    const std::string subMsg = doc.GetText("@1/sub_msg");
    if (!subMsg.empty()) reason += " " + ForLogLine(subMsg);
    return reason;
  }
  int children = 0;
  if (!doc.QueryChildCount("item_get_response/item", children)) return GBK("回复无法读取");
  return GBK("回复中的宝贝没有标题");
}

std::string CleanTitle(std::string_view text) {
  return Replaced(std::string(text), {{"&amp;", " "},
                                      {"amp;", ""},
                                      {"&apos;", "'"},
                                      {"*", " "},
                                      {"|", " "},
                                      {"<", " "},
                                      {">", " "},
                                      {".", " "},
                                      {"?", " "}});
}

std::string CleanDescription(std::string_view text) {
  // A raw quote of the answer is doubled first, like the ones made from "&quot;", so every
  // quote reads as one inside the description's quoted column.
  return Replaced(std::string(text), {{"\"", "\"\""},
                                      {"&quot;", "\"\""},
                                      {",", GBK("，")},
                                      {"&lt;", "<"},
                                      {"&gt;", ">"},
                                      {"&amp;nbsp;", " "},
                                      {"&amp;ldquo;", GBK("“")},
                                      {"&amp;rdquo;", GBK("”")},
                                      {"&amp;hellip;", GBK("…")},
                                      {"&amp;mdash;", GBK("—")},
                                      {"\r\n", ""}});
}

double LeadingNumber(std::string_view text) {
  // Full-width digits, signs and point (GBK A3 B0-B9, AB, AD, AE) read as their ASCII forms.
  std::string ascii;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = GbkCharLength(text, i);
    unsigned char c0 = static_cast<unsigned char>(text[i]);
    if (len == 2 && c0 == 0xA3) {
      unsigned char c1 = static_cast<unsigned char>(text[i + 1]);
      if ((c1 >= 0xB0 && c1 <= 0xB9) || c1 == 0xAB || c1 == 0xAD || c1 == 0xAE) {
        ascii += static_cast<char>(c1 - 0x80);
        i += 2;
        continue;
      }
    }
    ascii.append(text.substr(i, len));
    i += len;
  }
  std::size_t p = 0;
  while (p < ascii.size() && (ascii[p] == ' ' || ascii[p] == '\t')) ++p;
  std::size_t start = p;
  if (p < ascii.size() && (ascii[p] == '+' || ascii[p] == '-')) ++p;
  std::size_t digits = 0;
  while (p < ascii.size() && ascii[p] >= '0' && ascii[p] <= '9') ++p, ++digits;
  if (p < ascii.size() && ascii[p] == '.') {
    ++p;
    while (p < ascii.size() && ascii[p] >= '0' && ascii[p] <= '9') ++p, ++digits;
  }
  if (digits == 0) return 0.0;
  return std::strtod(ascii.substr(start, p - start).c_str(), nullptr);
}

std::string AdjustPrice(std::string_view price, std::string_view percent) {
  double r = LeadingNumber(price) * LeadingNumber(percent);
  r = r / 100;
  if (r == 0) r = 0;  // no "-0"
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.13g", r);
  return buffer;
}

std::string BuildSkuText(const XmlDocument& doc, SettingsView& settings) {
  const std::string base = std::string(kItem) + "skus/@";
  int count = doc.ChildCount(std::string(kItem) + "skus");
  std::string text;
  for (int i = 1; i <= count; ++i) {
    std::string k = base + std::to_string(count + 1 - i);
    std::string price = doc.GetText(k + "/price");
    if (settings.AdjustPrice()) price = AdjustPrice(price, settings.PricePercent());
    std::string quantity = doc.GetText(k + "/quantity");
    if (settings.UniformStock()) quantity = settings.StockNumber();
    std::string entry = price + ":" + quantity + ":" + doc.GetText(k + "/outer_id") + ":" +
                        doc.GetText(k + "/properties") + ";";
    text = entry + text;
    // Blanks, ASCII and full-width, off both ends.
    const std::string& wide = GBK("　");
    bool trimmed = true;
    while (trimmed && !text.empty()) {
      trimmed = false;
      if (text.front() == ' ') {
        text.erase(0, 1);
        trimmed = true;
      } else if (text.compare(0, wide.size(), wide) == 0) {
        text.erase(0, wide.size());
        trimmed = true;
      }
      if (!text.empty() && text.back() == ' ') {
        text.pop_back();
        trimmed = true;
      } else if (text.size() >= wide.size() &&
                 text.compare(text.size() - wide.size(), wide.size(), wide) == 0) {
        text.erase(text.size() - wide.size());
        trimmed = true;
      }
    }
  }
  return text + ";";
}

bool AssembleItemRecord(const XmlDocument& doc, const WorkerContext& ctx, int n, int N,
                        ItemRecord& r, bool answered) {
  const std::string of = std::to_string(n) + "/" + std::to_string(N);
  const std::string who = Numbered(GBK("线程："), ctx.worker);
  if (!ctx.Log(who + GBK("  开始获取 第：") + of + GBK(" 个宝贝   基本信息！"))) return false;
  SettingsView& settings = *ctx.settings;

  r.title = CleanTitle(ItemText(doc, "title"));
  r.cid = ItemText(doc, "cid");
  r.seller_cids = ItemText(doc, "seller_cids");
  r.state = ItemText(doc, "location/state");
  r.city = ItemText(doc, "location/city");
  r.price = ItemText(doc, "price");
  r.num = ItemText(doc, "num");
  r.features = ItemText(doc, "features");
  r.item_size = ItemText(doc, "item_size");
  r.item_weight = ItemText(doc, "item_weight");
  std::string food[14];
  for (int i = 0; i < 14; ++i)
    food[i] = ItemText(doc, std::string("food_security/") + std::string(kFoodSecurityFields[i]));
  r.food_security = FoodSafetyText(food);
  r.valid_thru = ItemText(doc, "valid_thru");

  // The two layouts number the payers the opposite way round.
  std::string payer = ItemText(doc, "freight_payer");
  if (payer == "seller")
    r.freight_payer = settings.Format4X() ? "2" : "1";
  else if (payer == "buyer")
    r.freight_payer = settings.Format4X() ? "1" : "2";
  else if (payer.empty())
    r.freight_payer = "0";
  else
    r.freight_payer = payer;

  r.ems_fee = ItemText(doc, "ems_fee");
  r.express_fee = ItemText(doc, "express_fee");
  r.post_fee = ItemText(doc, "post_fee");
  r.list_time = ItemText(doc, "list_time");
  r.props = ItemText(doc, "props");
  if (r.props.empty() || r.props.back() != ';') r.props += ';';
  r.modified = ItemText(doc, "modified");
  std::string status = ItemText(doc, "approve_status");
  r.approve_status = status.empty() ? "100" : status == "onsale" ? "200" : status;
  r.has_warranty = ItemText(doc, "has_warranty") == "true" ? "1" : "0";
  if (settings.AdjustPrice()) r.price = AdjustPrice(r.price, settings.PricePercent());
  r.skus = BuildSkuText(doc, settings);
  r.input_pids = ItemText(doc, "input_pids");
  r.input_str = ItemText(doc, "input_str");
  r.outer_id = ItemText(doc, "outer_id");
  r.property_alias = ItemText(doc, "property_alias") + ";";

  if (r.title.empty()) {
    if (!ctx.Log(who + GBK("  获取失败 第：") + of + GBK(" 个宝贝   基本信息！原因：") +
                 MissingItemReason(doc, answered)))
      return false;
  } else if (!ctx.Log(who + GBK("  获取成功 第：") + of + GBK(" 个宝贝   基本信息！"))) {
    return false;
  }
  if (!ctx.Log(who + GBK("  开始获取 第：") + of + GBK("  个宝贝   描述信息！"))) return false;
  r.desc = CleanDescription(ItemText(doc, "desc"));
  return ctx.Log(who + GBK("  成功获取 第：") + of + GBK("  个宝贝   描述信息！"));
}

}  // namespace kestrune
