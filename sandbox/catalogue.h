// The practice marketplace's catalogue, generated from a seed: the same seed and size always give
// the same items, byte for byte. Texts are GBK.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace kestrune::sandbox {

struct CatalogueSku {
  std::string price;       // "12.50"
  std::string quantity;    // "7"
  std::string outerId;     // "SKU-100001-1"
  std::string properties;  // "1627207:28320;20509:28314"
};

// Picture addresses are kept without scheme and host ("/bao/uploaded/..."); the answers put
// "http://" + the marketplace's item host in front. Layout (served by pictures.cc):
//   main pictures       /bao/uploaded/i1/<shopId>/<numIid>_<k>.jpg
//   property pictures   /bao/uploaded/i2/<shopId>/<numIid>_p<k>.png
//   description, on the marketplace's picture space  /imgextra/taobao/<numIid>_d<k>.gif
//   description, elsewhere                           /elsewhere/<numIid>_e<k>.jpg
// The description refers to its pictures as "http://" + kPictureHostMarker + path. A catalogue
// with mixedSchemes also writes "https://" or a bare "//" + kSecurePictureHostMarker + path (the
// https port), and serves some main and property pictures in https.
inline constexpr char kPictureHostMarker[] = "@PICTURE_HOST@";
inline constexpr char kSecurePictureHostMarker[] = "@SECURE_PICTURE_HOST@";

struct CataloguePicture {
  std::string path;        // "/bao/uploaded/i1/1/100000000001_0.jpg"
  std::string properties;  // property pictures only: "1627207:28320"
  int position = 0;        // main pictures: 0 first
  bool secure = false;     // served from the https port
};

struct FoodSecurity {
  std::string contact, designCode, factory, factorySite, foodAdditive, mix, period, planStorage,
      prdLicenseNo, productDateEnd, productDateStart, stockDateEnd, stockDateStart, supplier;
};

struct CatalogueItem {
  std::string numIid;  // decimal id
  std::string title;   // GBK, Chinese
  std::string cid;
  std::string sellerCids;
  std::string price;  // "128.00"
  std::string num;    // stock
  std::string props;  // "20000:3275069;1627207:28320;..."
  std::string inputPids, inputStr;
  std::string propertyAlias;
  std::string outerId;
  std::string approveStatus;  // "onsale" or "instock"
  std::string hasWarranty;    // "true" / "false"
  std::string hasDiscount, hasInvoice, hasShowcase;
  std::string validThru;                       // "7" or "14"
  std::string listTime, modified, delistTime;  // "2013-11-21 10:13:20"
  std::string postageId;
  std::string locationState, locationCity;  // GBK
  std::string freightPayer;                 // "seller", "buyer" or ""
  std::string postFee, expressFee, emsFee;
  std::string itemWeight, itemSize;
  std::string features;
  // HTML with its markup entity-encoded, as the gateway sends it; picture addresses carry
  // kPictureHostMarker in place of the host.
  std::string desc;
  std::string wirelessDesc;
  std::vector<CatalogueSku> skus;
  std::vector<CataloguePicture> itemImgs;
  std::vector<CataloguePicture> propImgs;
  bool hasFoodSecurity = false;
  FoodSecurity foodSecurity;
  std::string shopId;  // which shop of the catalogue sells it ("1".."shops")
};

struct CatalogueOptions {
  std::uint32_t seed = 1;
  int itemCount = 100;
  int shopCount = 3;
  // Items given whole, appended after the generated ones (tests and benchmarks that need exact
  // shapes: picture counts, fault paths, Chinese paths).
  std::vector<CatalogueItem> extraItems;
  // Description, main and property pictures of the generated items spread over "http://",
  // "https://" and scheme-less addresses, by position (the random sequence stays the same).
  bool mixedSchemes = false;
};

class Catalogue {
 public:
  explicit Catalogue(const CatalogueOptions& options = {});

  const std::vector<CatalogueItem>& Items() const { return items_; }
  // nullptr when no item has that id.
  const CatalogueItem* Find(const std::string& numIid) const;
  const CatalogueOptions& Options() const { return options_; }

  // The shop changes between two runs (Marketplace::ChangeItem and the like): an item's fields
  // changed in place, an item added at the end, one taken off the catalogue.
  CatalogueItem* FindToChange(const std::string& numIid);
  void Add(CatalogueItem item);
  bool Remove(const std::string& numIid);

 private:
  CatalogueOptions options_;
  std::vector<CatalogueItem> items_;
  std::unordered_map<std::string, std::size_t> byId_;
};

// The item_get_response document for one item, in GBK; pictureHost ("127.0.0.1:PORT") goes in
// front of every picture path, securePictureHost (the https port) in front of the secure ones.
// The gateway sends it converted to UTF-8 with a utf-8 declaration.
std::string ItemGetResponseXml(const CatalogueItem& item, const std::string& pictureHost,
                               const std::string& securePictureHost = "");
// An error response: <error_response><code>..</code><msg>..</msg></error_response> (ASCII).
std::string ErrorResponseXml(int code, const std::string& msg, const std::string& subCode = "",
                             const std::string& subMsg = "");

}  // namespace kestrune::sandbox
