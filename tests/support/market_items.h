// Hand-made marketplace items whose every value the engine tests know.
#pragma once

#include <string>

#include "sandbox/catalogue.h"
#include "text/gbk.h"

namespace kestrune {

inline const std::string kHost = sandbox::kPictureHostMarker;

// Two SKUs, food-safety data with a comma, two main pictures (the second answers with an empty
// body), one property picture, and a description with three picture tags (a marketplace GIF,
// a path with Chinese characters, an empty answer) and one background picture.
inline sandbox::CatalogueItem ShirtItem() {
  sandbox::CatalogueItem i;
  i.numIid = "9000001";
  i.title = GBK("真丝衬衫&amp;领带. 2013");
  i.cid = "50000436";
  i.sellerCids = ",12,34,";
  i.price = "128.00";
  i.num = "30";
  i.props = "20000:3275069;1627207:28320";
  i.inputPids = "20000";
  i.inputStr = GBK("花语");
  i.propertyAlias = GBK("1627207:28320:深红色");
  i.outerId = "A-1";
  i.approveStatus = "onsale";
  i.hasWarranty = "true";
  i.validThru = "14";
  i.listTime = "2013-11-21 10:13:20";
  i.modified = "2013-11-22 09:00:00";
  i.locationState = GBK("浙江");
  i.locationCity = GBK("杭州");
  i.freightPayer = "seller";
  i.postFee = "5.00";
  i.expressFee = "10.00";
  i.emsFee = "20.00";
  i.itemWeight = "2";
  i.itemSize = "bulk:0.5";
  i.features = "mall_zw:1";
  i.skus = {{"128.00", "10", "A-1-0", "1627207:28320;20509:28314"},
            {"138.00", "20", "A-1-1", "1627207:28320;20509:28315"}};
  i.itemImgs = {{"/bao/uploaded/i1/9000001_0.jpg", "", 0},
                {"/bao/uploaded/i1/empty/9000001_1.jpg", "", 1}};
  i.propImgs = {{"/bao/uploaded/i2/9000001_p0.png", "1627207:28320", 0}};
  i.hasFoodSecurity = true;
  i.foodSecurity.contact = "0571-1,2";
  i.foodSecurity.factory = GBK("杭州茶厂");
  i.desc = "&lt;p&gt;" + GBK("详情") + "&amp;nbsp;&quot;A&quot;, ok&lt;/p&gt;" +
           "&lt;IMG src=&quot;http://" + kHost + "/imgextra/taobao/9000001_d0.gif&quot;&gt;" +
           "&lt;img src=&quot;http://" + kHost + "/pic/" + GBK("中文") +
           "/9000001.jpg&quot; /&gt;" + "&lt;img src=&quot;http://" + kHost +
           "/elsewhere/empty/9000001_e.jpg&quot;&gt;" + "&lt;table background=&quot;http://" +
           kHost + "/imgextra/taobao/9000001_bg.png&quot;&gt;&lt;/table&gt;";
  return i;
}

// Nothing but a title, a price and a stock.
inline sandbox::CatalogueItem PlainItem() {
  sandbox::CatalogueItem i;
  i.numIid = "9000002";
  i.title = "Plain \"Q\" item";
  i.cid = "1";
  i.price = "9.90";
  i.num = "3";
  i.hasWarranty = "false";
  i.desc = "plain";
  return i;
}

// A catalogue price ("128.00", at most two decimals) x percent / 100, rounded half up to places
// (0 to 4, or -1 for none), in the shortest form: what the package shows with price adjustment,
// worked out in whole ten-thousandths of a yuan.
inline std::string AdjustedPriceText(const std::string& price, long long percent, int places) {
  const std::size_t point = price.find('.');
  long long cents = std::stoll(price.substr(0, point)) * 100;
  if (point != std::string::npos)
    cents += std::stoll((price.substr(point + 1) + "00").substr(0, 2));
  long long n = cents * percent;
  if (places >= 0) {
    long long unit = 1;
    for (int i = places; i < 4; ++i) unit *= 10;
    n = (n + unit / 2) / unit * unit;
  }
  std::string fraction = std::to_string(10000 + n % 10000).substr(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  return std::to_string(n / 10000) + (fraction.empty() ? "" : "." + fraction);
}

}  // namespace kestrune
