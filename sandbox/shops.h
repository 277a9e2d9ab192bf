// The practice marketplace's shops and categories, laid over the catalogue: shop k holds the
// items whose shopId is k, in catalogue order, and shows its search pages in one of the four page
// styles (shop 1 ordinary, 2 designed, 3 shop street, 4 new Tmall, then again from ordinary).
//
// Hosts: shop k answers as "shopk.localhost:PORT"; any other host asking for a shop page (the
// marketplace's ShopHost(), "127.0.0.1:PORT" and so on) is shop 1, the demo shop.
//
// Pages: "/" and "/index.htm" (shop home), "/search.htm" (query keys pageNum, scid, catId,
// categoryp; others ignored) and "/category-ID.htm" (the same as catId=ID), ten items a page;
// "/item.htm?id=ID" on any host is the item page. Every shop page links the shop's categories
// in the address forms list mode recognises ("scid=", and "category-" or "catId=" by style).
#pragma once

#include <string>
#include <vector>

#include "sandbox/catalogue.h"

namespace kestrune::sandbox {

class Marketplace;

enum class ShopStyle { kOrdinary, kDesigned, kShopStreet, kNewTmall };

inline constexpr int kItemsPerResultPage = 10;

ShopStyle StyleOfShop(int shop);
int ShopCount(const Catalogue& catalogue);

// "shopk.localhost:PORT".
std::string ShopHostOf(const Marketplace& market, int shop);
// "http://" + ShopHostOf(shop) + "/".
std::string ShopHomeAddress(const Marketplace& market, int shop);
// The same shop on the https port: "https://shopk.localhost:SPORT/"; "" without https.
std::string SecureShopHomeAddress(const Marketplace& market, int shop);
// The demo shop (shop 1) under the marketplace's ShopHost(): "http://" + ShopHost() + "/".
std::string DemoShopAddress(const Marketplace& market);

// The addresses to practise with, one per collection mode, all of the demo shop: its first item
// (single), the marketplace category of that item as "category-ID.htm" (list) and its home page
// (shop). Item and category are "" when the shop holds no item.
struct PracticeAddresses {
  std::string item;
  std::string category;
  std::string shop;
};
PracticeAddresses PracticeAddressesOf(const Marketplace& market);

// The shop's items in the order its result pages show them.
std::vector<const CatalogueItem*> ShopItems(const Catalogue& catalogue, int shop);

// The shop category ("scid", three per shop) and the marketplace category ("catId",
// "category-ID.htm", "categoryp"; two per shop) of an item of the shop.
std::string ShopCategoryOf(const Catalogue& catalogue, const CatalogueItem& item);
std::string MarketCategoryOf(const Catalogue& catalogue, const CatalogueItem& item);

// How the item page writes the id (0: itemId:"..", 1: itemId:'..', 2: the item_id input) and
// whether the title tag is written "<title >".
int ItemPageIdMarker(const CatalogueItem& item);
bool ItemPageSpacedTitle(const CatalogueItem& item);

// Quirks the crawler must cope with. On an ordinary shop's last page an entry for a promotion
// follows the items: its link has no "&" after the id, so it gives no row. A shop-street shop
// shows no price for its last item.
inline constexpr char kPromotionId[] = "88888888888";
// Links outside the item area (before "排序" and after "到第") carry this id.
inline constexpr char kOutsideAreaId[] = "99999999999";

}  // namespace kestrune::sandbox
