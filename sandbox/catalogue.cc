#include "sandbox/catalogue.h"

#include <cstdio>

#include "text/gbk.h"

namespace kestrune::sandbox {
namespace {

// splitmix64: small, fast and the same on every platform.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  int Below(int n) { return n <= 0 ? 0 : static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
  template <typename T>
  const T& Pick(const std::vector<T>& list) {
    return list[static_cast<std::size_t>(Below(static_cast<int>(list.size())))];
  }

 private:
  std::uint64_t state_;
};

std::vector<std::string> ToGbk(std::initializer_list<const char*> utf8) {
  std::vector<std::string> out;
  for (const char* s : utf8) out.push_back(Utf8ToGbk(s));
  return out;
}

struct Words {
  std::vector<std::string> brands = ToGbk({"花语", "森林小屋", "韩都", "秋水伊人", "百草园", "云裳",
                                           "江南布衣", "小熊", "茶香阁", "东方红"});
  std::vector<std::string> adjectives =
      ToGbk({"新款", "韩版", "修身", "加厚", "纯棉", "复古", "时尚", "简约", "正品", "特价包邮"});
  std::vector<std::string> nouns = ToGbk({"连衣裙", "羊毛衫", "牛仔裤", "羽绒服", "手提包",
                                          "运动鞋", "绿茶", "红枣", "保温杯", "围巾"});
  std::vector<std::string> states = ToGbk({"浙江", "广东", "江苏", "上海", "福建"});
  std::vector<std::string> cities = ToGbk({"杭州", "广州", "苏州", "上海", "厦门"});
  std::vector<std::string> colours = ToGbk({"深红色", "天蓝色", "黑色", "白色", "军绿色"});
  std::vector<std::string> sizes = ToGbk({"S", "M", "L", "XL"});
  std::string year = Utf8ToGbk("2013年");
  std::string descLine = Utf8ToGbk("宝贝详情：品质保证，七天无理由退换。");
  std::string factory = Utf8ToGbk("杭州市茶叶有限公司");
  std::string factorySite = Utf8ToGbk("浙江省杭州市西湖区龙井路1号");
  std::string storage = Utf8ToGbk("常温避光保存");
  std::string mix = Utf8ToGbk("茶叶");
  std::string additive = Utf8ToGbk("无");
  std::string period = Utf8ToGbk("540天");
};

const Words& TheWords() {
  static const Words* words = new Words;
  return *words;
}

// Property values of the colour (1627207) and size (20509) properties.
constexpr int kColourValues[] = {28320, 28326, 28341, 28338, 3232483};
constexpr int kSizeValues[] = {28314, 28315, 28316, 28317};

std::string Money(int cents) {
  char text[32];
  std::snprintf(text, sizeof text, "%d.%02d", cents / 100, cents % 100);
  return text;
}

std::string DateTime(Random& r, int yearFrom) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", yearFrom + r.Below(2),
                1 + r.Below(12), 1 + r.Below(28), r.Below(24), r.Below(60), r.Below(60));
  return text;
}

CatalogueItem MakeItem(Random& r, std::uint32_t seed, int index, int shopCount, bool mixed) {
  const Words& w = TheWords();
  CatalogueItem item;
  const long long id = 10000000000LL + static_cast<long long>(seed % 1000) * 10000000LL +
                       static_cast<long long>(index) * 7 + 1;
  item.numIid = std::to_string(id);
  item.shopId = std::to_string(1 + index % (shopCount > 0 ? shopCount : 1));
  const std::string& brand = r.Pick(w.brands);
  const std::string& noun = r.Pick(w.nouns);
  item.title = brand + w.year + r.Pick(w.adjectives) + noun + " " + std::to_string(1000 + index);
  item.cid = std::to_string(50010000 + r.Below(900));
  item.sellerCids = "," + std::to_string(600000 + r.Below(1000)) + ",";
  const int cents = 990 + r.Below(60000);
  item.price = Money(cents);
  item.outerId = "KS-" + item.numIid;
  item.approveStatus = r.Below(10) == 0 ? "instock" : "onsale";
  item.hasWarranty = r.Below(2) ? "true" : "false";
  item.hasDiscount = r.Below(2) ? "true" : "false";
  item.hasInvoice = r.Below(2) ? "true" : "false";
  item.hasShowcase = r.Below(2) ? "true" : "false";
  item.validThru = r.Below(2) ? "7" : "14";
  item.listTime = DateTime(r, 2013);
  item.modified = DateTime(r, 2013);
  item.delistTime = DateTime(r, 2014);
  item.postageId = r.Below(3) == 0 ? std::to_string(300000 + r.Below(1000)) : "0";
  const int place = r.Below(static_cast<int>(w.states.size()));
  item.locationState = w.states[static_cast<std::size_t>(place)];
  item.locationCity = w.cities[static_cast<std::size_t>(place)];
  static const std::vector<std::string> payers = {"seller", "buyer", ""};
  item.freightPayer = r.Pick(payers);
  item.postFee = Money(500 + r.Below(1000));
  item.expressFee = Money(800 + r.Below(1000));
  item.emsFee = Money(1500 + r.Below(1000));
  item.itemWeight = r.Below(2) ? std::to_string(1 + r.Below(5)) : "";
  item.itemSize = r.Below(2) ? "bulk:0.5" : "";
  item.features = r.Below(3) == 0 ? "mall_zw:1" : "";
  item.inputPids = "20000";
  item.inputStr = brand;

  // Colours and sizes give the SKUs, the property text and the property pictures.
  const int colours = 1 + r.Below(3);
  const int sizes = r.Below(3);  // 0: colour only
  std::string props = "20000:" + std::to_string(3275069 + r.Below(100));
  std::string alias;
  int stock = 0;
  for (int c = 0; c < colours; ++c) {
    const std::string colourPv = "1627207:" + std::to_string(kColourValues[c]);
    props += ";" + colourPv;
    if (!alias.empty()) alias += ";";
    alias += colourPv + ":" + w.colours[static_cast<std::size_t>(c)];
    item.propImgs.push_back(
        {"/bao/uploaded/i2/" + item.shopId + "/" + item.numIid + "_p" + std::to_string(c) + ".png",
         colourPv, c, mixed && index % 2 == 0});
    for (int s = 0; s < (sizes ? sizes : 1); ++s) {
      CatalogueSku sku;
      sku.properties = colourPv;
      if (sizes) sku.properties += ";20509:" + std::to_string(kSizeValues[s]);
      sku.price = Money(cents + 100 * s);
      const int q = r.Below(50);
      stock += q;
      sku.quantity = std::to_string(q);
      sku.outerId = item.outerId + "-" + std::to_string(c) + std::to_string(s);
      item.skus.push_back(std::move(sku));
    }
  }
  for (int s = 0; s < sizes; ++s) props += ";20509:" + std::to_string(kSizeValues[s]);
  item.props = props;
  item.propertyAlias = alias;
  item.num = std::to_string(stock > 0 ? stock : 1 + r.Below(200));

  const int mainPictures = 1 + r.Below(5);
  for (int k = 0; k < mainPictures; ++k) {
    item.itemImgs.push_back(
        {"/bao/uploaded/i1/" + item.shopId + "/" + item.numIid + "_" + std::to_string(k) + ".jpg",
         "", k, mixed && (index + k) % 2 == 1});
  }

  // The description as the gateway carries it: markup entity-encoded, entities with "&amp;".
  const std::string host = std::string("http://") + kPictureHostMarker;
  // With mixed schemes the k-th picture of an item goes as http, https or scheme-less in turn.
  auto hostOf = [&](int k) {
    if (!mixed) return host;
    switch ((index + k) % 3) {
      case 1:
        return std::string("https://") + kSecurePictureHostMarker;
      case 2:
        return std::string("//") + kSecurePictureHostMarker;
      default:
        return host;
    }
  };
  std::string desc = "&lt;p&gt;" + w.descLine + "&amp;nbsp;" + item.title + "&lt;/p&gt;";
  const int descPictures = r.Below(4);
  for (int k = 0; k < descPictures; ++k) {
    desc += "&lt;p&gt;&lt;IMG align=&quot;absmiddle&quot; src=&quot;" + hostOf(k) +
            "/imgextra/taobao/" + item.numIid + "_d" + std::to_string(k) +
            ".gif&quot;&gt;&lt;/p&gt;";
  }
  if (r.Below(2)) {
    desc += "&lt;p&gt;&lt;img src=&quot;" + hostOf(4) + "/elsewhere/" + item.numIid +
            "_e0.jpg&quot; /&gt;&lt;/p&gt;";
  }
  if (r.Below(3) == 0) {
    desc += "&lt;table background=&quot;" + hostOf(5) + "/imgextra/taobao/" + item.numIid +
            "_d9.gif&quot;&gt;&lt;tr&gt;&lt;td&gt;" + item.price +
            "&lt;/td&gt;&lt;/tr&gt;&lt;/table&gt;";
  }
  // Fault pictures by position, without drawing on the random sequence: a path with Chinese
  // characters, an empty answer and an error page.
  if (index % 7 == 3) {
    desc += "&lt;p&gt;&lt;img src=&quot;" + host + "/pic/" + Utf8ToGbk("图片") + "/" + item.numIid +
            ".jpg&quot;&gt;&lt;/p&gt;";
  }
  if (index % 11 == 5) {
    item.itemImgs.push_back({"/bao/uploaded/empty/" + item.numIid + "_x.jpg", "",
                             static_cast<int>(item.itemImgs.size())});
  }
  if (index % 13 == 6) {
    desc += "&lt;p&gt;&lt;img src=&quot;" + host + "/imgextra/taobao/broken/" + item.numIid +
            "_b.gif&quot;&gt;&lt;/p&gt;";
  }
  item.desc = std::move(desc);
  item.wirelessDesc = "";

  if (noun == w.nouns[6] || noun == w.nouns[7]) {  // tea and dates carry food-safety data
    item.hasFoodSecurity = true;
    FoodSecurity& f = item.foodSecurity;
    f.contact = "0571-" + std::to_string(80000000 + r.Below(9999999));
    f.designCode = "GB/T 14456.1";
    f.factory = w.factory;
    f.factorySite = w.factorySite;
    f.foodAdditive = w.additive;
    f.mix = w.mix;
    f.period = w.period;
    f.planStorage = w.storage;
    f.prdLicenseNo = "QS3301 1401 " + std::to_string(1000 + r.Below(9000));
    f.productDateStart = "2013-03-01";
    f.productDateEnd = "2013-04-01";
    f.stockDateStart = "2013-04-02";
    f.stockDateEnd = "2013-05-01";
    f.supplier = w.factory;
  }
  return item;
}

void Element(std::string& out, const char* name, const std::string& text) {
  out += '<';
  out += name;
  out += '>';
  out += text;
  out += "</";
  out += name;
  out += '>';
}

std::string WithHost(const std::string& text, const std::string& marker, const std::string& host) {
  std::string out;
  std::size_t from = 0;
  while (true) {
    std::size_t at = text.find(marker, from);
    if (at == std::string::npos) break;
    out.append(text, from, at - from);
    out += host;
    from = at + marker.size();
  }
  out.append(text, from, std::string::npos);
  return out;
}

}  // namespace

Catalogue::Catalogue(const CatalogueOptions& options) : options_(options) {
  Random r(0x6B657374ULL ^ (static_cast<std::uint64_t>(options.seed) << 17));
  items_.reserve(static_cast<std::size_t>(options.itemCount > 0 ? options.itemCount : 0));
  for (int i = 0; i < options.itemCount; ++i) {
    items_.push_back(MakeItem(r, options.seed, i, options.shopCount, options.mixedSchemes));
    byId_.emplace(items_.back().numIid, items_.size() - 1);
  }
  for (const CatalogueItem& extra : options.extraItems) {
    items_.push_back(extra);
    byId_.emplace(items_.back().numIid, items_.size() - 1);
  }
}

const CatalogueItem* Catalogue::Find(const std::string& numIid) const {
  auto it = byId_.find(numIid);
  return it == byId_.end() ? nullptr : &items_[it->second];
}

CatalogueItem* Catalogue::FindToChange(const std::string& numIid) {
  auto it = byId_.find(numIid);
  return it == byId_.end() ? nullptr : &items_[it->second];
}

void Catalogue::Add(CatalogueItem item) {
  if (byId_.count(item.numIid)) return;
  items_.push_back(std::move(item));
  byId_.emplace(items_.back().numIid, items_.size() - 1);
}

bool Catalogue::Remove(const std::string& numIid) {
  auto it = byId_.find(numIid);
  if (it == byId_.end()) return false;
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(it->second));
  byId_.clear();
  for (std::size_t i = 0; i < items_.size(); ++i) byId_.emplace(items_[i].numIid, i);
  return true;
}

std::string ItemGetResponseXml(const CatalogueItem& item, const std::string& pictureHost,
                               const std::string& securePictureHost) {
  const std::string base = "http://" + pictureHost;
  const std::string secureBase = "https://" + securePictureHost;
  std::string x = "<?xml version=\"1.0\" encoding=\"GBK\" ?><item_get_response><item>";
  Element(x, "approve_status", item.approveStatus);
  Element(x, "cid", item.cid);
  Element(x, "delist_time", item.delistTime);
  Element(x, "desc",
          WithHost(WithHost(item.desc, kPictureHostMarker, pictureHost), kSecurePictureHostMarker,
                   securePictureHost));
  Element(x, "ems_fee", item.emsFee);
  Element(x, "express_fee", item.expressFee);
  if (!item.features.empty()) Element(x, "features", item.features);
  if (item.hasFoodSecurity) {
    const FoodSecurity& f = item.foodSecurity;
    x += "<food_security>";
    Element(x, "contact", f.contact);
    Element(x, "design_code", f.designCode);
    Element(x, "factory", f.factory);
    Element(x, "factory_site", f.factorySite);
    Element(x, "food_additive", f.foodAdditive);
    Element(x, "mix", f.mix);
    Element(x, "period", f.period);
    Element(x, "plan_storage", f.planStorage);
    Element(x, "prd_license_no", f.prdLicenseNo);
    Element(x, "product_date_end", f.productDateEnd);
    Element(x, "product_date_start", f.productDateStart);
    Element(x, "stock_date_end", f.stockDateEnd);
    Element(x, "stock_date_start", f.stockDateStart);
    Element(x, "supplier", f.supplier);
    x += "</food_security>";
  }
  Element(x, "freight_payer", item.freightPayer);
  Element(x, "has_discount", item.hasDiscount);
  Element(x, "has_invoice", item.hasInvoice);
  Element(x, "has_showcase", item.hasShowcase);
  Element(x, "has_warranty", item.hasWarranty);
  Element(x, "input_pids", item.inputPids);
  Element(x, "input_str", item.inputStr);
  x += "<item_imgs list=\"true\">";
  for (const CataloguePicture& p : item.itemImgs) {
    x += "<item_img>";
    Element(x, "id", std::to_string(p.position + 1));
    Element(x, "position", std::to_string(p.position));
    Element(x, "url", (p.secure ? secureBase : base) + p.path);
    x += "</item_img>";
  }
  x += "</item_imgs>";
  if (!item.itemSize.empty()) Element(x, "item_size", item.itemSize);
  if (!item.itemWeight.empty()) Element(x, "item_weight", item.itemWeight);
  Element(x, "list_time", item.listTime);
  x += "<location>";
  Element(x, "city", item.locationCity);
  Element(x, "state", item.locationState);
  x += "</location>";
  Element(x, "modified", item.modified);
  Element(x, "num", item.num);
  Element(x, "outer_id", item.outerId);
  Element(x, "post_fee", item.postFee);
  Element(x, "postage_id", item.postageId);
  Element(x, "price", item.price);
  x += "<prop_imgs list=\"true\">";
  for (const CataloguePicture& p : item.propImgs) {
    x += "<prop_img>";
    Element(x, "id", std::to_string(p.position + 1));
    Element(x, "position", std::to_string(p.position));
    Element(x, "properties", p.properties);
    Element(x, "url", (p.secure ? secureBase : base) + p.path);
    x += "</prop_img>";
  }
  x += "</prop_imgs>";
  Element(x, "property_alias", item.propertyAlias);
  Element(x, "props", item.props);
  Element(x, "seller_cids", item.sellerCids);
  if (!item.skus.empty()) {
    x += "<skus list=\"true\">";
    int n = 0;
    for (const CatalogueSku& s : item.skus) {
      x += "<sku>";
      Element(x, "outer_id", s.outerId);
      Element(x, "price", s.price);
      Element(x, "properties", s.properties);
      Element(x, "quantity", s.quantity);
      Element(x, "sku_id", std::to_string(++n));
      x += "</sku>";
    }
    x += "</skus>";
  }
  Element(x, "title", item.title);
  Element(x, "valid_thru", item.validThru);
  x += "</item></item_get_response>";
  return x;
}

std::string ErrorResponseXml(int code, const std::string& msg, const std::string& subCode,
                             const std::string& subMsg) {
  std::string x = "<?xml version=\"1.0\" encoding=\"utf-8\" ?><error_response>";
  Element(x, "code", std::to_string(code));
  Element(x, "msg", msg);
  if (!subCode.empty()) Element(x, "sub_code", subCode);
  if (!subMsg.empty()) Element(x, "sub_msg", subMsg);
  x += "</error_response>";
  return x;
}

}  // namespace kestrune::sandbox
