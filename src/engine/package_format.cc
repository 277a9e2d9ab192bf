#include "engine/package_format.h"

#include <cstring>

#include "text/files.h"
#include "text/gbk.h"
#include "text/text_search.h"

namespace kestrune {
namespace {

// Appends a value's bytes so that, in the finished row, no quote marker is read inside them or
// across their end: the "*" of every "|" "*" "|" of the value's own gets a full-width asterisk,
// as does a closing "|" "*" when a marker follows (its "|" would finish the marker), and a lead
// byte left dangling at the end (it would pair with the byte after it) becomes "?". The row's
// markers are found by GBK character, so the walk here goes the same way.
void AppendValue(std::string& out, std::string_view value, bool beforeMarker) {
  if (value.find('|') == std::string_view::npos &&
      (value.empty() || !IsGbkLeadByte(static_cast<unsigned char>(value.back())))) {
    out += value;  // nothing to walk for
    return;
  }
  std::size_t copied = 0;
  bool afterBar = false;  // the previous character is a "|" of its own
  for (std::size_t i = 0; i < value.size();) {
    const std::size_t len = GbkCharLength(value, i);
    if (len == 1 && IsGbkLeadByte(static_cast<unsigned char>(value[i]))) {
      out.append(value.substr(copied, i - copied));
      out += '?';
      copied = i + 1;
      break;
    }
    if (afterBar && value[i] == '*') {
      const bool last = i + 1 == value.size();
      if (last ? beforeMarker : value[i + 1] == '|') {
        out.append(value.substr(copied, i - copied));
        out += GBK("＊");
        copied = i + 1;
      }
    }
    afterBar = len == 1 && value[i] == '|';
    i += len;
  }
  out.append(value.substr(copied));
}

bool HasFieldBreak(std::string_view value) {
  return value.find_first_of(",\"\r\n") != std::string_view::npos;
}

// value with each quote doubled; with blankLineEnds, CR and LF made blanks as well.
std::string QuotesDoubled(std::string_view value, bool blankLineEnds) {
  std::string field;
  field.reserve(value.size() + 8);
  for (char c : value) {
    if (c == '"') field += '"';
    field += blankLineEnds && (c == '\r' || c == '\n') ? ' ' : c;
  }
  return field;
}

// Collects the columns of one row.
class RowBuilder {
 public:
  // A column written as it is. A value that would break the row (a comma, quote or line end of
  // its own) is written as a quoted field instead, its quotes doubled and line ends made blanks.
  RowBuilder& Plain(std::string_view value) {
    Separate();
    if (!HasFieldBreak(value)) {
      AppendValue(text_, value, false);
      return *this;
    }
    text_ += kQuoteMarker;
    AppendValue(text_, QuotesDoubled(value, true), true);
    text_ += kQuoteMarker;
    return *this;
  }
  // A quoted column. A quote of the value's own is doubled so it stays inside the column.
  RowBuilder& Quoted(std::string_view value) {
    Separate();
    text_ += kQuoteMarker;
    if (value.find('"') == std::string_view::npos) {
      AppendValue(text_, value, true);
    } else {
      AppendValue(text_, QuotesDoubled(value, false), true);
    }
    text_ += kQuoteMarker;
    return *this;
  }
  // The description carries its quotes already doubled. A run of an odd number of quotes can
  // only come from a quote that was not; it gets the one quote it lacks.
  RowBuilder& QuotedAsIs(std::string_view value) {
    Separate();
    text_ += kQuoteMarker;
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
    if (copied == 0) {
      AppendValue(text_, value, true);
    } else {
      field.append(value.substr(copied));
      AppendValue(text_, field, true);
    }
    text_ += kQuoteMarker;
    return *this;
  }
  std::string Finish() {
    text_ += "\r\n";
    return std::move(text_);
  }

 private:
  void Separate() {
    if (!first_) text_ += ',';
    first_ = false;
  }
  std::string text_;
  bool first_ = true;
};

const std::string& Header4X() {
  static const std::string header = Utf8ToGbk(
      "宝贝名称,宝贝类目,店铺类目,新旧程度,省,城市,出售方式,宝贝价格,加价幅度,宝贝数量,有效期,"
      "运费承担,平邮,EMS,快递,付款方式,支付宝,发票,保修,自动重发,放入仓库,橱窗推荐,开始时间,"
      "心情故事,宝贝描述,宝贝图片,宝贝属性,团购价,最小团购件数,邮费模版ID,会员打折,修改时间,"
      "上传状态,图片状态,返点比例,新图片,视频,销售属性组合,用户输入ID串,用户输入名-值对,商家编码,"
      "销售属性别名,代充类型,宝贝编号,数字ID,宝贝链接 \r\n");
  return header;
}

const std::string& Header5X() {
  static const std::string header =
      "version 1.00" + std::string(47, ',') + "\r\n" +
      "title,cid,seller_cids,stuff_status,location_state,location_city,item_type,price,"
      "auction_increment,num,valid_thru,freight_payer,post_fee,ems_fee,express_fee,has_invoice,"
      "has_warranty,approve_status,has_showcase,list_time,description,cateProps,postage_id,"
      "has_discount,modified,upload_fail_msg,picture_status,auction_point,picture,video,skuProps,"
      "inputPids,inputValues,outer_id,propAlias,auto_fill,num_id,local_cid,navigation_type,"
      "user_name,syncStatus,is_lighting_consigment,is_xinpin,foodparame,features,item_size,"
      "item_weight,wireless_desc\r\n" +
      Utf8ToGbk(
          "宝贝名称,宝贝类目,店铺类目,新旧程度,省,城市,出售方式,宝贝价格,加价幅度,宝贝数量,有效期,"
          "运费承担,平邮,EMS,快递,发票,保修,放入仓库,橱窗推荐,开始时间,宝贝描述,宝贝属性,"
          "邮费模版ID,会员打折,修改时间,上传状态,图片状态,返点比例,新图片,视频,销售属性组合,"
          "用户输入ID串,用户输入名-值对,商家编码,销售属性别名,代充类型,数字ID,本地ID,宝贝分类,"
          "账户名称,宝贝状态,闪电发货,新品,食品专项,尺码库,物流体积,物流重量,无线详情\r\n");
  return header;
}

std::string Row4X(const ItemRecord& r, std::string_view id, std::string_view tmallHost) {
  RowBuilder b;
  b.Quoted(r.title).Plain(r.cid).Quoted(r.seller_cids).Plain("0").Quoted(r.state).Quoted(r.city);
  b.Quoted("1").Plain(r.price).Plain("0").Plain(r.num).Plain(r.valid_thru).Plain(r.freight_payer);
  b.Plain(r.post_fee).Plain(r.ems_fee).Plain(r.express_fee).Plain("").Plain("").Plain("0");
  b.Plain(r.has_warranty).Plain("1").Plain("0").Plain("1").Quoted(r.list_time).Plain("");
  b.QuotedAsIs(r.desc).Plain("").Quoted(r.props).Plain("").Plain("").Plain("0").Plain("0");
  b.Quoted(r.modified).Plain(r.approve_status).Plain("").Plain("0").Quoted(r.pictures).Quoted("");
  b.Quoted(r.skus).Quoted(r.input_pids).Quoted(r.input_str).Quoted(r.outer_id);
  b.Quoted(r.property_alias + ";").Plain("0").Quoted(id).Plain(id);
  b.Quoted(ItemLink(id, tmallHost));
  return b.Finish();
}

std::string Row5X(const ItemRecord& r, std::string_view id) {
  RowBuilder b;
  b.Quoted(r.title).Plain(r.cid).Quoted(r.seller_cids).Plain("1").Quoted(r.state).Quoted(r.city);
  b.Plain("1").Plain(r.price).Plain("0").Plain(r.num).Plain(r.valid_thru).Plain(r.freight_payer);
  b.Plain(r.post_fee).Plain(r.ems_fee).Plain(r.express_fee).Plain("0").Plain(r.has_warranty);
  b.Plain("1").Plain("0").Quoted(r.list_time).QuotedAsIs(r.desc).Quoted(r.props).Plain("0");
  b.Plain("0").Quoted(r.modified).Plain(r.approve_status).Plain("").Plain("0");
  b.Quoted(r.pictures).Quoted("").Quoted(r.skus).Quoted(r.input_pids).Quoted(r.input_str);
  b.Quoted(r.outer_id).Quoted(r.property_alias).Plain("0").Plain(id).Plain("0").Plain("2");
  b.Plain("").Plain("1").Plain("0").Plain("0").Plain(r.food_security).Quoted(r.features);
  b.Plain(r.item_size).Plain(r.item_weight).Quoted("");
  return b.Finish();
}

}  // namespace

std::string FormatPackageRow(const ItemRecord& record, std::string_view itemId,
                             PackageLayout layout, std::string_view tmallHost) {
  return layout == PackageLayout::k4X ? Row4X(record, itemId, tmallHost) : Row5X(record, itemId);
}

std::string PackageHeader(PackageLayout layout) {
  return layout == PackageLayout::k4X ? Header4X() : Header5X();
}

std::string PackageFileText(std::string rows, PackageLayout layout) {
  // Plain left-to-right replacement of every marker, compacting in place (rows can be large).
  std::size_t out = 0, from = 0;
  while (true) {
    // Searched from a character boundary (just past a marker), so the walk starts there.
    std::size_t at = FindGbk(std::string_view(rows).substr(from), kQuoteMarker);
    if (at != std::string::npos) at += from;
    std::size_t end = at == std::string::npos ? rows.size() : at;
    if (out != from) std::memmove(&rows[out], &rows[from], end - from);
    out += end - from;
    if (at == std::string::npos) break;
    rows[out++] = '"';
    from = at + kQuoteMarker.size();
  }
  rows.resize(out);
  rows.insert(0, PackageHeader(layout));
  return rows;
}

bool WritePackageFile(std::string_view path, std::string rows, PackageLayout layout) {
  return WriteFileBytes(path, PackageFileText(std::move(rows), layout));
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
