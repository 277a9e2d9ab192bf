#include "engine/record_assembly.h"

#include <cmath>
#include <limits>

#include "engine/package_format.h"
#include "text/gbk.h"
#include "text/numbers.h"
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

FailureReason MissingItemReason(const XmlDocument& doc, bool answered,
                                std::string_view transportFailure) {
  if (!answered) return TransportFailureReason(transportFailure);
  const std::string msg = doc.GetText("@1/msg");
  if (!msg.empty())
    return PlatformErrorReason(ForLogLine(doc.GetText("@1/code")), ForLogLine(msg),
                               ForLogLine(doc.GetText("@1/sub_code")),
                               ForLogLine(doc.GetText("@1/sub_msg")));
  int children = 0;
  if (!doc.QueryChildCount("item_get_response/item", children))
    return PlainReason(GBK("回复无法读取"));
  return PlainReason(GBK("回复中的宝贝没有标题"));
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
  std::string_view number = std::string_view(ascii).substr(start, p - start);
  if (number[0] == '+') number.remove_prefix(1);
  double value = 0;
  if (ParseDecimal(number, value)) return value;
  // Out of range: too large when a digit other than 0 comes before the point, else too small.
  const std::size_t firstDigit = number.find_first_not_of("-0");
  const bool large = firstDigit != std::string_view::npos && number[firstDigit] != '.';
  if (!large) return 0.0;
  return number[0] == '-' ? -std::numeric_limits<double>::infinity()
                          : std::numeric_limits<double>::infinity();
}

std::string AdjustPrice(std::string_view price, std::string_view percent,
                        std::string_view decimals) {
  if (!IsPlainDecimal(price)) return std::string(price);
  double r = LeadingNumber(price) * LeadingNumber(percent);
  r = r / 100;
  std::string adjusted = FormatDecimal(r);
  long long places = 0;
  if (!ParseWholeNumber(decimals, 0, 99, places)) return adjusted;
  return RoundDecimalText(adjusted, static_cast<int>(places));
}

bool IsPlainDecimal(std::string_view text) {
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view("0") : text.substr(point + 1);
  const auto digits = [](std::string_view part) {
    return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
  };
  return digits(whole) && digits(fraction);
}

bool IsPackagePrice(std::string_view text) {
  double value = 0;
  if (!IsPlainDecimal(text) || !ParseDecimal(text, value)) return false;
  return value > 0 && value <= 99999999.99;
}

namespace {

// The price settings of one item, read once so all its prices follow the same ones.
struct PriceSettings {
  bool adjust = false;
  std::string percent, decimals;
  explicit PriceSettings(const RunSettings& settings) : adjust(settings.adjustPrice) {
    if (!adjust) return;
    percent = settings.pricePercent;
    decimals = settings.priceDecimals;
  }
  std::string Apply(const std::string& price) const {
    return adjust ? AdjustPrice(price, percent, decimals) : price;
  }
  // Why written (made from original) is no price, for the failure line; "" when it is one. The
  // price as the platform sends it must be a plain decimal whether it is adjusted or not.
  std::string Refusal(std::string_view what, const std::string& written,
                      const std::string& original) const {
    if (!IsPlainDecimal(original)) return std::string(what) + ForLogLine(original);
    if (IsPackagePrice(written)) return "";
    std::string reason = std::string(what) + ForLogLine(written);
    if (adjust) reason += GBK("（调整前：") + ForLogLine(original) + GBK("）");
    return reason;
  }
};

}  // namespace

std::string BuildSkuText(const XmlDocument& doc, const RunSettings& settings,
                         std::string* refusal) {
  const std::string base = std::string(kItem) + "skus/@";
  int count = doc.ChildCount(std::string(kItem) + "skus");
  const PriceSettings prices(settings);
  const bool uniform = count > 0 && settings.uniformStock;
  const std::string stock = uniform ? settings.stockNumber : std::string();
  std::string text;
  if (refusal) refusal->clear();
  for (int i = 1; i <= count; ++i) {
    std::string k = base + std::to_string(count + 1 - i);
    const std::string original = doc.GetText(k + "/price");
    const std::string price = prices.Apply(original);
    // The list runs from the last SKU to the first; the first one in document order counts.
    if (refusal) {
      std::string why = prices.Refusal(GBK("SKU价格无效："), price, original);
      if (!why.empty()) *refusal = std::move(why);
    }
    std::string quantity = doc.GetText(k + "/quantity");
    if (uniform) quantity = stock;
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

std::string UniformStockQuantity(std::string_view stock, int skuCount) {
  long long each = 0;
  if (skuCount <= 0 || !ParseWholeNumber(stock, 0, 999999999, each)) return std::string(stock);
  return std::to_string(each * skuCount);
}

std::string ReplaceInTitle(std::string_view title, const std::array<TextReplacement, 3>& rows) {
  std::string text(title);
  for (const TextReplacement& row : rows) text = ReplaceAll(text, row.from, row.to);
  return text;
}

namespace {

// A replacement text in the form the description carries its text: quotes doubled, commas
// full-width (the clean-up of the description's own characters).
std::string DescriptionForm(std::string_view text) {
  return ReplaceAll(ReplaceAll(text, "\"", "\"\""), ",", GBK("，"));
}

// from made to in the text outside tags; a "<" without a ">" after it opens no tag.
std::string ReplaceOutsideTags(std::string_view desc, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t at = 0;
  while (at < desc.size()) {
    std::size_t open = FindGbk(desc, "<", at);
    std::size_t close = open == std::string_view::npos ? open : FindGbk(desc, ">", open);
    if (close == std::string_view::npos) open = desc.size();
    out += ReplaceAll(desc.substr(at, open - at), from, to);
    if (open == desc.size()) break;
    out += desc.substr(open, close + 1 - open);
    at = close + 1;
  }
  return out;
}

}  // namespace

std::string ReplaceInDescription(std::string_view desc,
                                 const std::array<TextReplacement, 3>& rows) {
  std::string text(desc);
  for (const TextReplacement& row : rows) {
    if (row.from.empty()) continue;
    text = ReplaceOutsideTags(text, DescriptionForm(row.from), DescriptionForm(row.to));
  }
  return text;
}

bool AssembleItemRecord(const XmlDocument& doc, const WorkerContext& ctx, int n, int N,
                        ItemRecord& r, bool answered, std::string_view transportFailure) {
  const std::string of = std::to_string(n) + "/" + std::to_string(N);
  const std::string who = Numbered(GBK("线程："), ctx.worker);
  if (!ctx.Log(who + GBK("  开始获取 第：") + of + GBK(" 个宝贝   基本信息！"))) return false;
  const RunSettings& settings = *ctx.settings;
  const bool layout4X = settings.layout == PackageLayout::k4X;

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
    r.freight_payer = layout4X ? "2" : "1";
  else if (payer == "buyer")
    r.freight_payer = layout4X ? "1" : "2";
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
  const PriceSettings prices(settings);
  const std::string originalPrice = r.price;
  r.price = prices.Apply(r.price);
  std::string refusal = prices.Refusal(GBK("价格无效："), r.price, originalPrice);
  std::string skuRefusal;
  r.skus = BuildSkuText(doc, settings, &skuRefusal);
  if (refusal.empty()) refusal = std::move(skuRefusal);
  if (settings.uniformStock)
    r.num = UniformStockQuantity(settings.stockNumber, doc.ChildCount(std::string(kItem) + "skus"));
  r.input_pids = ItemText(doc, "input_pids");
  r.input_str = ItemText(doc, "input_str");
  r.outer_id = ItemText(doc, "outer_id");
  r.property_alias = ItemText(doc, "property_alias") + ";";

  // A price that is no price fails the item: it is never written into the price column.
  if (r.title.empty())
    r.failure = MissingItemReason(doc, answered, transportFailure);
  else if (!refusal.empty())
    r.failure = RefusalReason(refusal);
  r.makesRow = r.failure.text.empty();
  if (!r.makesRow) {
    if (!ctx.Log(who + GBK("  获取失败 第：") + of + GBK(" 个宝贝   基本信息！原因：") +
                 r.failure.text))
      return false;
  } else if (!ctx.Log(who + GBK("  获取成功 第：") + of + GBK(" 个宝贝   基本信息！"))) {
    return false;
  }
  if (!ctx.Log(who + GBK("  开始获取 第：") + of + GBK("  个宝贝   描述信息！"))) return false;
  r.desc = CleanDescription(ItemText(doc, "desc"));
  const std::array<TextReplacement, 3>& replacements = settings.replacements;
  r.title = ReplaceInTitle(r.title, replacements);
  r.desc = ReplaceInDescription(r.desc, replacements);
  return ctx.Log(who + GBK("  成功获取 第：") + of + GBK("  个宝贝   描述信息！"));
}

}  // namespace kestrune
