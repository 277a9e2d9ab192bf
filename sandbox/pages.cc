// Item and shop page routes of the practice marketplace: item pages on every host, and the shops'
// home, search and category pages in the four page styles. Every page is GBK.
#include <httplib.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "sandbox/marketplace.h"
#include "sandbox/routes.h"
#include "sandbox/shops.h"
#include "text/gbk.h"

namespace kestrune::sandbox {
namespace {

constexpr char kHtmlType[] = "text/html; charset=gbk";

long long LeadingNumber(const std::string& text) {
  long long value = 0;
  bool any = false;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    any = true;
    value = value * 10 + (c - '0');
    if (value > 1000000000LL) return -1;
  }
  return any ? value : -1;
}

// Shop number of a request's Host header: "shopK.localhost[:port]" is shop K (0 when K is no
// number), anything else shop 1.
int ShopOfHost(const std::string& host) {
  const std::string lower = [&] {
    std::string s = host;
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }();
  if (lower.rfind("shop", 0) != 0) return 1;
  const std::size_t dot = lower.find(".localhost");
  if (dot == std::string::npos) return 1;
  if (dot == 4) return 1;  // "shop.localhost", the marketplace's ShopHost()
  const long long n = LeadingNumber(lower.substr(4, dot - 4));
  return n > 0 && n < 100000 ? static_cast<int>(n) : 0;
}

// One shop item with its categories, which depend on its position in the shop.
struct ShopEntry {
  const CatalogueItem* item;
  std::string shopCategory;
  std::string marketCategory;
};

std::vector<ShopEntry> ShopEntries(const Catalogue& catalogue, int shop) {
  std::vector<ShopEntry> entries;
  int position = 0;
  for (const CatalogueItem& item : catalogue.Items()) {
    if (item.shopId != std::to_string(shop)) continue;
    entries.push_back({&item, std::to_string(600000 + shop * 10 + position % 3 + 1),
                       std::to_string(50010000 + shop * 10 + position % 2 + 1)});
    ++position;
  }
  return entries;
}

std::string ItemLink(const std::string& itemHost, const std::string& id) {
  return "http://" + itemHost + "/item.htm?id=" + id;
}

// One entry of a result page in the shop's style; an empty price shows none.
std::string Entry(ShopStyle style, const std::string& itemHost, const std::string& id,
                  const std::string& title, const std::string& price, bool withAmpersand = true) {
  const std::string link = ItemLink(itemHost, id);
  switch (style) {
    case ShopStyle::kOrdinary:
      return "<dl class=\"item\"><dd class=\"detail\">\n<a target=\"_blank\" href=\"" + link +
             (withAmpersand ? "&spm=a1z10.3.w4002" : "") + "\" class=\"permalink\" style=\"\">\n" +
             title +
             "\n        </a>\n<div class=\"attribute\"><div class=\"cprice-area\">"
             "<span class=\"symbol\"><s>&yen;</s><strong>" +
             price + "</strong>\n</span></div></div></dd></dl>\n";
    case ShopStyle::kDesigned:
      return "<dl class=\"item\"><dd class=\"detail\"><a class=\"item-name\" href=\"" + link +
             "\" target=\"_blank\">" + title +
             "</a>\n<div class=\"attribute\"><span class=\"c-price\">" + price +
             "</span></div></dd></dl>\n";
    case ShopStyle::kShopStreet:
      return "<li class=\"item\"><a title=\"" + title + "\"  href=\"" + link +
             "\" target=\"_blank\"><img src=\"http://" + itemHost + "/bao/uploaded/i1/" + id +
             ".jpg\"/></a>\n<p class=\"price\">" +
             (price.empty() ? GBK("暂无报价") : "<strong>" + price + GBK(" 元") + "</strong>") +
             "</p></li>\n";
    case ShopStyle::kNewTmall:
      return "<div class=\"product\"><p class=\"productTitle\"><a class=\"item-name\" "
             "data-spm=\"d" +
             id.substr(id.size() > 4 ? id.size() - 4 : 0) + "\" href=\"" + link +
             "&rn=4c1f&abbucket=7\" target=\"_blank\">" + title +
             "</a></p>\n<p class=\"productPrice\"><span class=\"c-price\">" + price +
             "</span></p></div>\n";
  }
  return "";
}

std::string PageInfo(ShopStyle style, int page, int pages) {
  const std::string info = std::to_string(page) + "/" + std::to_string(pages);
  if (style == ShopStyle::kDesigned || style == ShopStyle::kNewTmall)
    return "<b class=\"ui-page-s-len\">" + info + "</b>";
  return "<span class=\"page-info\">" + info + "</span>";
}

std::string ShopName(int shop) { return GBK("练习店铺") + std::to_string(shop); }

// The scheme a page was asked under, by the port in its Host header: links on it keep to it.
std::string SchemeOfHost(const Marketplace& market, const std::string& host) {
  const std::size_t colon = host.rfind(':');
  const bool secure = market.SecurePort() > 0 && colon != std::string::npos &&
                      host.substr(colon + 1) == std::to_string(market.SecurePort());
  return secure ? "https://" : "http://";
}

// Each shop page links its categories as list mode takes them: the shop's own categories by
// "scid=", the marketplace categories by "category-ID.htm" in the ordinary and shop-street
// styles and by "catId=" in the other two. Only categories that hold items are shown.
std::string CategoryLinks(const Catalogue& catalogue, int shop, const std::string& base) {
  const std::vector<ShopEntry> entries = ShopEntries(catalogue, shop);
  std::vector<std::pair<std::string, int>> shopCategories, marketCategories;
  auto count = [](std::vector<std::pair<std::string, int>>& list, const std::string& id) {
    for (auto& [known, n] : list)
      if (known == id) return void(++n);
    list.emplace_back(id, 1);
  };
  for (const ShopEntry& e : entries) {
    count(shopCategories, e.shopCategory);
    count(marketCategories, e.marketCategory);
  }
  std::sort(shopCategories.begin(), shopCategories.end());
  std::sort(marketCategories.begin(), marketCategories.end());
  const ShopStyle style = StyleOfShop(shop);
  const bool pathForm = style == ShopStyle::kOrdinary || style == ShopStyle::kShopStreet;
  auto link = [](const std::string& address, const std::string& name, int n) {
    return "<li><a href=\"" + address + "\">" + name + "</a>(" + std::to_string(n) + ")</li>\n";
  };
  std::string html = "<div class=\"categories\"><h4>" + GBK("宝贝分类") + "</h4><ul>\n";
  int k = 0;
  for (const auto& [id, n] : shopCategories)
    html += link(base + "/search.htm?search=y&scid=" + id + "&viewType=grid",
                 GBK("本店分类") + std::to_string(++k), n);
  html += "</ul><h4>" + GBK("所属类目") + "</h4><ul>\n";
  k = 0;
  for (const auto& [id, n] : marketCategories)
    html += link(pathForm ? base + "/category-" + id + ".htm"
                          : base + "/search.htm?search=y&catId=" + id + "&viewType=grid",
                 GBK("类目") + std::to_string(++k), n);
  return html + "</ul></div>\n";
}

std::string Html(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html>\n<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
         "charset=gbk\">\n<title>" +
         title + "</title></head>\n<body>\n" + body + "</body></html>\n";
}

// A result page of the shop: the entries that pass the filter, page `page` of them.
std::string ResultPage(const Catalogue& catalogue, const std::string& itemHost, int shop, int page,
                       const std::string& categoryLinks,
                       const std::function<bool(const ShopEntry&)>& keep) {
  const ShopStyle style = StyleOfShop(shop);
  std::vector<const ShopEntry*> shown;
  const std::vector<ShopEntry> entries = ShopEntries(catalogue, shop);
  for (const ShopEntry& e : entries)
    if (keep(e)) shown.push_back(&e);
  const int count = static_cast<int>(shown.size());
  const int pages = (count + kItemsPerResultPage - 1) / kItemsPerResultPage;
  const CatalogueItem* lastOfShop = entries.empty() ? nullptr : entries.back().item;

  std::string body = "<div id=\"hd\"><h1>" + ShopName(shop) + "</h1></div>\n" + categoryLinks;
  body += "<div class=\"hot-sale\"><h3>" + GBK("热卖推荐") + "</h3>\n" +
          Entry(style, itemHost, kOutsideAreaId, GBK("热卖宝贝"), "1.00") + "</div>\n";
  body += "<div class=\"search-result\">" + GBK("共搜索到<span>") + std::to_string(count) +
          GBK("</span>个符合条件的商品。") + "</div>\n";
  if (pages > 0)
    body += "<div class=\"pagination-mini\">" + PageInfo(style, page, pages) + "</div>\n";
  body += "<div class=\"filter\"><span>" + GBK("排序：") + "</span><a>" + GBK("人气") + "</a><a>" +
          GBK("销量") + "</a><a>" + GBK("新品") + "</a><a>" + GBK("价格") +
          "</a></div>\n<div class=\"item-list\">\n";
  const int first = (page - 1) * kItemsPerResultPage;
  for (int i = first; i >= 0 && i < count && i < first + kItemsPerResultPage; ++i) {
    const CatalogueItem& item = *shown[i]->item;
    const bool noPrice = style == ShopStyle::kShopStreet && &item == lastOfShop;
    body += Entry(style, itemHost, item.numIid, item.title, noPrice ? "" : item.price);
  }
  if (style == ShopStyle::kOrdinary && page == pages)
    body += Entry(style, itemHost, kPromotionId, GBK("促销活动"), "0.01", false);
  body += "</div>\n<div class=\"pagination\">";
  if (page < pages)
    body += "<a class=\"next\" href=\"/search.htm?&pageNum=" + std::to_string(page + 1) + "\">" +
            GBK("下一页") + "</a>";
  body += GBK(" 共") + std::to_string(pages) + GBK("页，到第") + "<input name=\"pageNum\"/>" +
          GBK("页") + " <button>" + GBK("确定") + "</button></div>\n";
  body += "<div class=\"footer\">\n" +
          Entry(style, itemHost, kOutsideAreaId, GBK("看了又看"), "2.00") + "</div>\n";
  return Html(ShopName(shop) + GBK(" - 搜索"), body);
}

int PageNumber(const httplib::Request& req) {
  if (!req.has_param("pageNum")) return 1;
  const long long n = LeadingNumber(req.get_param_value("pageNum"));
  return n > 0 ? static_cast<int>(n) : 1;
}

void SendHtml(httplib::Response& res, const std::string& page, int status = 200) {
  res.status = status;
  res.set_content(page, kHtmlType);
}

std::string ItemPage(const CatalogueItem& item) {
  const std::string titleTag = ItemPageSpacedTitle(item) ? "<title >" : "<title>";
  std::string idMarker;
  switch (ItemPageIdMarker(item)) {
    case 0:
      idMarker = "<script>var g_config = {\n  shopId:\"" + item.shopId + "\",\n  itemId:\"" +
                 item.numIid + "\",\n  sellerId:\"70" + item.shopId + "\"\n};</script>\n";
      break;
    case 1:
      idMarker = "<script>var g_config = {\n  shopId:'" + item.shopId + "',\n  itemId:'" +
                 item.numIid + "',\n  sellerId:'70" + item.shopId + "'\n};</script>\n";
      break;
    default:
      idMarker = "<form id=\"J_FrmBid\"><input type=\"hidden\" name=\"item_id\" value=\"" +
                 item.numIid + "\"/></form>\n";
      break;
  }
  return "<!DOCTYPE html>\n<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
         "charset=gbk\">\n" +
         titleTag + item.title + "</title></head>\n<body>\n" + idMarker + "<h3>" + item.title +
         "</h3>\n<em class=\"tb-rmb-num\">" + item.price + "</em>\n</body></html>\n";
}

}  // namespace

ShopStyle StyleOfShop(int shop) {
  static constexpr ShopStyle kOrder[] = {ShopStyle::kOrdinary, ShopStyle::kDesigned,
                                         ShopStyle::kShopStreet, ShopStyle::kNewTmall};
  return kOrder[((shop - 1) % 4 + 4) % 4];
}

int ShopCount(const Catalogue& catalogue) { return std::max(1, catalogue.Options().shopCount); }

std::string ShopHostOf(const Marketplace& market, int shop) {
  return "shop" + std::to_string(shop) + ".localhost:" + std::to_string(market.Port());
}

std::string ShopHomeAddress(const Marketplace& market, int shop) {
  return "http://" + ShopHostOf(market, shop) + "/";
}

std::string SecureShopHomeAddress(const Marketplace& market, int shop) {
  if (market.SecurePort() <= 0) return "";
  return "https://shop" + std::to_string(shop) +
         ".localhost:" + std::to_string(market.SecurePort()) + "/";
}

std::string DemoShopAddress(const Marketplace& market) {
  return "http://" + market.ShopHost() + "/";
}

PracticeAddresses PracticeAddressesOf(const Marketplace& market) {
  PracticeAddresses addresses;
  addresses.shop = DemoShopAddress(market);
  const std::vector<ShopEntry> entries = ShopEntries(market.Items(), 1);
  if (!entries.empty()) {
    addresses.item = ItemLink(market.ItemHost(), entries.front().item->numIid);
    addresses.category =
        "http://" + market.ShopHost() + "/category-" + entries.front().marketCategory + ".htm";
  }
  return addresses;
}

std::vector<const CatalogueItem*> ShopItems(const Catalogue& catalogue, int shop) {
  std::vector<const CatalogueItem*> items;
  for (const ShopEntry& e : ShopEntries(catalogue, shop)) items.push_back(e.item);
  return items;
}

std::string ShopCategoryOf(const Catalogue& catalogue, const CatalogueItem& item) {
  for (const ShopEntry& e : ShopEntries(catalogue, std::atoi(item.shopId.c_str())))
    if (e.item == &item) return e.shopCategory;
  return "";
}

std::string MarketCategoryOf(const Catalogue& catalogue, const CatalogueItem& item) {
  for (const ShopEntry& e : ShopEntries(catalogue, std::atoi(item.shopId.c_str())))
    if (e.item == &item) return e.marketCategory;
  return "";
}

int ItemPageIdMarker(const CatalogueItem& item) {
  return static_cast<int>(std::strtoll(item.numIid.c_str(), nullptr, 10) % 3);
}

bool ItemPageSpacedTitle(const CatalogueItem& item) {
  return (std::strtoll(item.numIid.c_str(), nullptr, 10) / 3) % 2 == 1;
}

void RegisterPageRoutes(Marketplace& market) {
  httplib::Server& server = market.Server();
  const Catalogue* catalogue = &market.Items();
  const Marketplace* m = &market;

  server.Get("/item.htm", [catalogue](const httplib::Request& req, httplib::Response& res) {
    const CatalogueItem* item = catalogue->Find(req.get_param_value("id"));
    if (!item) {
      SendHtml(res, Html(GBK("宝贝不存在"), "<p>" + GBK("您查看的宝贝不存在或已下架。") + "</p>\n"),
               404);
      return;
    }
    SendHtml(res, ItemPage(*item));
  });

  // Shop pages: the shop comes from the host asked for.
  auto shopOf = [catalogue](const httplib::Request& req) {
    const int shop = ShopOfHost(req.get_header_value("Host"));
    return shop >= 1 && shop <= ShopCount(*catalogue) ? shop : 0;
  };
  auto noShop = [](httplib::Response& res) {
    SendHtml(res, Html(GBK("店铺不存在"), "<p>" + GBK("没有找到这家店铺。") + "</p>\n"), 404);
  };

  // The category links of the shop asked for, under the host and scheme it was asked by.
  auto linksOf = [catalogue, m](const httplib::Request& req, int shop) {
    const std::string host = req.get_header_value("Host");
    return CategoryLinks(*catalogue, shop, SchemeOfHost(*m, host) + host);
  };
  // A result page the fault switch refuses; the first page (no number) always comes.
  auto refused = [m](const httplib::Request& req, httplib::Response& res) {
    if (!req.has_param("pageNum") || !m->IsFailingResultPage(PageNumber(req))) return false;
    SendHtml(res, Html(GBK("系统繁忙"), "<p>" + GBK("系统繁忙，请稍后再试。") + "</p>\n"), 503);
    return true;
  };

  auto home = [shopOf, noShop, linksOf](const httplib::Request& req, httplib::Response& res) {
    const int shop = shopOf(req);
    if (shop == 0) return noShop(res);
    SendHtml(res, Html(ShopName(shop), "<h1>" + ShopName(shop) +
                                           "</h1>\n<a href=\"/search.htm?search=y\">" +
                                           GBK("查看所有宝贝") + "</a>\n" + linksOf(req, shop)));
  };
  server.Get("/", home);
  server.Get("/index.htm", home);

  server.Get("/search.htm", [catalogue, m, shopOf, noShop, linksOf, refused](
                                const httplib::Request& req, httplib::Response& res) {
    const int shop = shopOf(req);
    if (shop == 0) return noShop(res);
    if (refused(req, res)) return;
    const std::string scid = req.get_param_value("scid");
    const std::string catId = req.get_param_value("catId");
    const std::string categoryp = req.get_param_value("categoryp");
    auto keep = [&](const ShopEntry& e) {
      return (scid.empty() || e.shopCategory == scid) &&
             (catId.empty() || e.marketCategory == catId) &&
             (categoryp.empty() || e.marketCategory == categoryp);
    };
    SendHtml(res, ResultPage(*catalogue, m->ItemHost(), shop, PageNumber(req), linksOf(req, shop),
                             keep));
  });

  server.Get(R"(/category-(\d+)\.htm)", [catalogue, m, shopOf, noShop, linksOf, refused](
                                            const httplib::Request& req, httplib::Response& res) {
    const int shop = shopOf(req);
    if (shop == 0) return noShop(res);
    if (refused(req, res)) return;
    const std::string catId = req.matches[1];
    auto keep = [&](const ShopEntry& e) { return e.marketCategory == catId; };
    SendHtml(res, ResultPage(*catalogue, m->ItemHost(), shop, PageNumber(req), linksOf(req, shop),
                             keep));
  });
}

}  // namespace kestrune::sandbox
