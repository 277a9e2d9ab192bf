#include "engine/package_format.h"

#include <array>
#include <iterator>

#include "text/files.h"
#include "text/gbk.h"
#include "text/text_search.h"

namespace kestrune {
namespace {

// Appends value as a field's bytes. With doubleQuotes every quote is doubled; with
// blankLineEnds CR and LF become blanks. A lead byte with no byte of the value after it, or with
// a quote after it, becomes "?": a reader that walks the text by GBK character would take the
// next byte (the closing quote, the comma or the quote's twin) as its trail byte, and no GBK
// character ends in a quote. Every other byte is written as it is.
void AppendBytes(std::string& out, std::string_view value, bool doubleQuotes, bool blankLineEnds) {
  std::size_t copied = 0;
  const auto put = [&](std::size_t at, std::string_view instead) {
    out.append(value.substr(copied, at - copied));
    out += instead;
    copied = at + 1;
  };
  for (std::size_t i = 0; i < value.size();) {
    const unsigned char c = static_cast<unsigned char>(value[i]);
    if (IsGbkLeadByte(c)) {
      if (i + 1 == value.size() || value[i + 1] == '"') {
        put(i, "?");
        ++i;
      } else {
        i += 2;
      }
      continue;
    }
    if (c == '"' && doubleQuotes)
      put(i, "\"\"");
    else if ((c == '\r' || c == '\n') && blankLineEnds)
      put(i, " ");
    ++i;
  }
  out.append(value.substr(copied));
}

bool HasFieldBreak(std::string_view value) {
  return value.find_first_of(",\"\r\n") != std::string_view::npos;
}

// How a column's value is written.
enum class Quoting {
  // As it is. A value that would break the row (a comma, quote or line end of its own) is
  // written as a quoted field instead, its quotes doubled and line ends made blanks.
  kPlain,
  // In quotes, each quote of the value's own doubled (standard CSV quoting).
  kQuoted,
  // In quotes, for the description, which carries its quotes already doubled. A run of an odd
  // number of quotes can only come from a quote that was not; it gets the one it lacks.
  kQuotedAsIs,
};

// Where a column's value comes from.
struct ColumnSource {
  enum Kind { kText, kField, kItemId, kItemLink } kind;
  std::string ItemRecord::*field = nullptr;  // kField
  std::string_view text;                     // kText: the value; kField: written after it
};
constexpr ColumnSource Text(std::string_view text) { return {ColumnSource::kText, nullptr, text}; }
constexpr ColumnSource Field(std::string ItemRecord::*field, std::string_view then = "") {
  return {ColumnSource::kField, field, then};
}
constexpr ColumnSource kEmpty = Text("");
constexpr ColumnSource kItemId{ColumnSource::kItemId, nullptr, ""};
constexpr ColumnSource kItemLink{ColumnSource::kItemLink, nullptr, ""};  // ItemLink of the item id

// One column of a layout: its name on each header line (UTF-8), its value and how it is written.
template <std::size_t HeaderLines>
struct PackageColumn {
  std::array<std::string_view, HeaderLines> headers;
  ColumnSource source;
  Quoting quoting;
};

using Item = ItemRecord;
using enum Quoting;

// The layouts, one row per column in the order of the file. Adding, moving or changing a column
// is a change of its row here; the golden packages of the format test then show it (and are
// written anew as that test says).

// The 4.X layout: one header line.
constexpr PackageColumn<1> k4XColumns[] = {
    {{"宝贝名称"}, Field(&Item::title), kQuoted},
    {{"宝贝类目"}, Field(&Item::cid), kPlain},
    {{"店铺类目"}, Field(&Item::seller_cids), kQuoted},
    {{"新旧程度"}, Text("0"), kPlain},
    {{"省"}, Field(&Item::state), kQuoted},
    {{"城市"}, Field(&Item::city), kQuoted},
    {{"出售方式"}, Text("1"), kQuoted},
    {{"宝贝价格"}, Field(&Item::price), kPlain},
    {{"加价幅度"}, Text("0"), kPlain},
    {{"宝贝数量"}, Field(&Item::num), kPlain},
    {{"有效期"}, Field(&Item::valid_thru), kPlain},
    {{"运费承担"}, Field(&Item::freight_payer), kPlain},
    {{"平邮"}, Field(&Item::post_fee), kPlain},
    {{"EMS"}, Field(&Item::ems_fee), kPlain},
    {{"快递"}, Field(&Item::express_fee), kPlain},
    {{"付款方式"}, kEmpty, kPlain},
    {{"支付宝"}, kEmpty, kPlain},
    {{"发票"}, Text("0"), kPlain},
    {{"保修"}, Field(&Item::has_warranty), kPlain},
    {{"自动重发"}, Text("1"), kPlain},
    {{"放入仓库"}, Text("0"), kPlain},
    {{"橱窗推荐"}, Text("1"), kPlain},
    {{"开始时间"}, Field(&Item::list_time), kQuoted},
    {{"心情故事"}, kEmpty, kPlain},
    {{"宝贝描述"}, Field(&Item::desc), kQuotedAsIs},
    {{"宝贝图片"}, kEmpty, kPlain},
    {{"宝贝属性"}, Field(&Item::props), kQuoted},
    {{"团购价"}, kEmpty, kPlain},
    {{"最小团购件数"}, kEmpty, kPlain},
    {{"邮费模版ID"}, Text("0"), kPlain},
    {{"会员打折"}, Text("0"), kPlain},
    {{"修改时间"}, Field(&Item::modified), kQuoted},
    {{"上传状态"}, Field(&Item::approve_status), kPlain},
    {{"图片状态"}, kEmpty, kPlain},
    {{"返点比例"}, Text("0"), kPlain},
    {{"新图片"}, Field(&Item::pictures), kQuoted},
    {{"视频"}, kEmpty, kQuoted},
    {{"销售属性组合"}, Field(&Item::skus), kQuoted},
    {{"用户输入ID串"}, Field(&Item::input_pids), kQuoted},
    {{"用户输入名-值对"}, Field(&Item::input_str), kQuoted},
    {{"商家编码"}, Field(&Item::outer_id), kQuoted},
    {{"销售属性别名"}, Field(&Item::property_alias, ";"), kQuoted},
    {{"代充类型"}, Text("0"), kPlain},
    {{"宝贝编号"}, kItemId, kQuoted},
    {{"数字ID"}, kItemId, kPlain},
    {{"宝贝链接 "}, kItemLink, kQuoted},
};
static_assert(std::size(k4XColumns) == 46);

// The 5.X layout: three header lines, the first "version 1.00" and blanks.
constexpr PackageColumn<3> k5XColumns[] = {
    {{"version 1.00", "title", "宝贝名称"}, Field(&Item::title), kQuoted},
    {{"", "cid", "宝贝类目"}, Field(&Item::cid), kPlain},
    {{"", "seller_cids", "店铺类目"}, Field(&Item::seller_cids), kQuoted},
    {{"", "stuff_status", "新旧程度"}, Text("1"), kPlain},
    {{"", "location_state", "省"}, Field(&Item::state), kQuoted},
    {{"", "location_city", "城市"}, Field(&Item::city), kQuoted},
    {{"", "item_type", "出售方式"}, Text("1"), kPlain},
    {{"", "price", "宝贝价格"}, Field(&Item::price), kPlain},
    {{"", "auction_increment", "加价幅度"}, Text("0"), kPlain},
    {{"", "num", "宝贝数量"}, Field(&Item::num), kPlain},
    {{"", "valid_thru", "有效期"}, Field(&Item::valid_thru), kPlain},
    {{"", "freight_payer", "运费承担"}, Field(&Item::freight_payer), kPlain},
    {{"", "post_fee", "平邮"}, Field(&Item::post_fee), kPlain},
    {{"", "ems_fee", "EMS"}, Field(&Item::ems_fee), kPlain},
    {{"", "express_fee", "快递"}, Field(&Item::express_fee), kPlain},
    {{"", "has_invoice", "发票"}, Text("0"), kPlain},
    {{"", "has_warranty", "保修"}, Field(&Item::has_warranty), kPlain},
    {{"", "approve_status", "放入仓库"}, Text("1"), kPlain},
    {{"", "has_showcase", "橱窗推荐"}, Text("0"), kPlain},
    {{"", "list_time", "开始时间"}, Field(&Item::list_time), kQuoted},
    {{"", "description", "宝贝描述"}, Field(&Item::desc), kQuotedAsIs},
    {{"", "cateProps", "宝贝属性"}, Field(&Item::props), kQuoted},
    {{"", "postage_id", "邮费模版ID"}, Text("0"), kPlain},
    {{"", "has_discount", "会员打折"}, Text("0"), kPlain},
    {{"", "modified", "修改时间"}, Field(&Item::modified), kQuoted},
    {{"", "upload_fail_msg", "上传状态"}, Field(&Item::approve_status), kPlain},
    {{"", "picture_status", "图片状态"}, kEmpty, kPlain},
    {{"", "auction_point", "返点比例"}, Text("0"), kPlain},
    {{"", "picture", "新图片"}, Field(&Item::pictures), kQuoted},
    {{"", "video", "视频"}, kEmpty, kQuoted},
    {{"", "skuProps", "销售属性组合"}, Field(&Item::skus), kQuoted},
    {{"", "inputPids", "用户输入ID串"}, Field(&Item::input_pids), kQuoted},
    {{"", "inputValues", "用户输入名-值对"}, Field(&Item::input_str), kQuoted},
    {{"", "outer_id", "商家编码"}, Field(&Item::outer_id), kQuoted},
    {{"", "propAlias", "销售属性别名"}, Field(&Item::property_alias), kQuoted},
    {{"", "auto_fill", "代充类型"}, Text("0"), kPlain},
    {{"", "num_id", "数字ID"}, kItemId, kPlain},
    {{"", "local_cid", "本地ID"}, Text("0"), kPlain},
    {{"", "navigation_type", "宝贝分类"}, Text("2"), kPlain},
    {{"", "user_name", "账户名称"}, kEmpty, kPlain},
    {{"", "syncStatus", "宝贝状态"}, Text("1"), kPlain},
    {{"", "is_lighting_consigment", "闪电发货"}, Text("0"), kPlain},
    {{"", "is_xinpin", "新品"}, Text("0"), kPlain},
    {{"", "foodparame", "食品专项"}, Field(&Item::food_security), kPlain},
    {{"", "features", "尺码库"}, Field(&Item::features), kQuoted},
    {{"", "item_size", "物流体积"}, Field(&Item::item_size), kPlain},
    {{"", "item_weight", "物流重量"}, Field(&Item::item_weight), kPlain},
    {{"", "wireless_desc", "无线详情"}, kEmpty, kQuoted},
};
static_assert(std::size(k5XColumns) == 48);

// Appends one column's field, written as its quoting says.
void AppendField(std::string& out, std::string_view value, Quoting quoting) {
  if (quoting == kPlain && !HasFieldBreak(value)) {
    AppendBytes(out, value, false, false);
    return;
  }
  out += '"';
  if (quoting != kQuotedAsIs) {
    AppendBytes(out, value, true, quoting == kPlain);
  } else if (value.find('"') == std::string_view::npos) {
    AppendBytes(out, value, false, false);
  } else {
    std::string field;
    std::size_t copied = 0;
    for (std::size_t i = value.find('"'); i != std::string_view::npos; i = value.find('"', i)) {
      std::size_t end = value.find_first_not_of('"', i);
      if (end == std::string_view::npos) end = value.size();
      if ((end - i) % 2 == 1) {
        field.append(value.substr(copied, end - copied));
        field += '"';
        copied = end;
      }
      i = end;
    }
    field.append(value.substr(copied));
    AppendBytes(out, field, false, false);
  }
  out += '"';
}

template <std::size_t HeaderLines, std::size_t Count>
std::string FormatRow(const PackageColumn<HeaderLines> (&columns)[Count], const ItemRecord& record,
                      std::string_view id, std::string_view tmallHost) {
  std::string row, joined;
  for (const PackageColumn<HeaderLines>& column : columns) {
    if (&column != columns) row += ',';
    const ColumnSource& source = column.source;
    switch (source.kind) {
      case ColumnSource::kText:
        AppendField(row, source.text, column.quoting);
        break;
      case ColumnSource::kField:
        if (source.text.empty()) {
          AppendField(row, record.*source.field, column.quoting);
        } else {
          joined.assign(record.*source.field).append(source.text);
          AppendField(row, joined, column.quoting);
        }
        break;
      case ColumnSource::kItemId:
        AppendField(row, id, column.quoting);
        break;
      case ColumnSource::kItemLink:
        AppendField(row, ItemLink(id, tmallHost), column.quoting);
        break;
    }
  }
  row += "\r\n";
  return row;
}

// The header lines, GBK: each line the columns' names on it, joined by commas.
template <std::size_t HeaderLines, std::size_t Count>
std::string HeaderText(const PackageColumn<HeaderLines> (&columns)[Count]) {
  std::string header;
  for (std::size_t line = 0; line < HeaderLines; ++line) {
    for (const PackageColumn<HeaderLines>& column : columns) {
      if (&column != columns) header += ',';
      header += column.headers[line];
    }
    header += "\r\n";
  }
  return Utf8ToGbk(header);
}

}  // namespace

std::string FormatPackageRow(const ItemRecord& record, std::string_view itemId,
                             PackageLayout layout, std::string_view tmallHost) {
  return layout == PackageLayout::k4X ? FormatRow(k4XColumns, record, itemId, tmallHost)
                                      : FormatRow(k5XColumns, record, itemId, tmallHost);
}

std::string PackageHeader(PackageLayout layout) {
  static const std::string header4X = HeaderText(k4XColumns);
  static const std::string header5X = HeaderText(k5XColumns);
  return layout == PackageLayout::k4X ? header4X : header5X;
}

namespace {

template <std::size_t HeaderLines, std::size_t Count>
int ColumnOf(const PackageColumn<HeaderLines> (&columns)[Count], std::string ItemRecord::*field) {
  for (std::size_t i = 0; i < Count; ++i)
    if (columns[i].source.kind == ColumnSource::kField && columns[i].source.field == field)
      return static_cast<int>(i);
  return -1;
}

template <std::size_t HeaderLines, std::size_t Count>
std::string FieldBytes(const PackageColumn<HeaderLines> (&columns)[Count], std::size_t column,
                       std::string_view value) {
  std::string bytes;
  if (column < Count) AppendField(bytes, value, columns[column].quoting);
  return bytes;
}

}  // namespace

std::size_t PackageColumnCount(PackageLayout layout) {
  return layout == PackageLayout::k4X ? std::size(k4XColumns) : std::size(k5XColumns);
}

std::size_t PackageHeaderLineCount(PackageLayout layout) {
  return layout == PackageLayout::k4X ? 1 : 3;
}

int PackageColumnOf(PackageLayout layout, std::string ItemRecord::*field) {
  return layout == PackageLayout::k4X ? ColumnOf(k4XColumns, field) : ColumnOf(k5XColumns, field);
}

int PackageItemIdColumn(PackageLayout layout) {
  // The unquoted one: 4.X also has the id quoted in "宝贝编号".
  const auto plainId = [](const auto& columns) {
    for (std::size_t i = 0; i < std::size(columns); ++i)
      if (columns[i].source.kind == ColumnSource::kItemId && columns[i].quoting == kPlain)
        return static_cast<int>(i);
    return -1;
  };
  return layout == PackageLayout::k4X ? plainId(k4XColumns) : plainId(k5XColumns);
}

std::string PackageFieldBytes(PackageLayout layout, std::size_t column, std::string_view value) {
  return layout == PackageLayout::k4X ? FieldBytes(k4XColumns, column, value)
                                      : FieldBytes(k5XColumns, column, value);
}

bool WritePackageFile(std::string_view path, std::string rows, PackageLayout layout) {
  rows.insert(0, PackageHeader(layout));
  return WriteFileBytes(path, rows);
}

std::string FoodSafetyText(const std::string (&values)[14]) {
  std::string text;
  for (int i = 0; i < 14; ++i) {
    if (i > 0) text += ';';
    text += kFoodSecurityFields[i];
    text += ':';
    text += values[i];
  }
  text += ';';
  return ReplaceAll(text, ",", GBK("，"));
}

std::string ItemLink(std::string_view itemId, std::string_view tmallHost) {
  std::string link = "http://";
  link += tmallHost;
  link += "/item.htm?id=";
  link += itemId;
  link += '&';
  return link;
}

}  // namespace kestrune
