/*
 * Keeps a record of what a data package held, so that a later run can tell which items changed.
 * ManifestItemOf builds an item's entry from its record and XML answer, SetPictureFiles adds the
 * local picture files, and WriteManifest stores the entries as framed fields. LoadEarlierPackage
 * reads them back, refuses a manifest made under other settings and indexes the rest, so that Find
 * can give the old entry ItemChanges compares with the new one. ComparedItemBytes and
 * ParseComparedItem carry such a result as bytes, and ChangesText prints it. Each writer and its
 * parser must keep the same field order.
 */
#include "engine/package_manifest.h"

#include <charconv>
#include <cstdint>
#include <map>
#include <set>

#include "engine/framed_fields.h"
#include "engine/package_format.h"
#include "engine/save_location.h"
#include "platform/files.h"
#include "text/gbk.h"
#include "text/md5.h"

namespace kestrune {
namespace {

using framing::Frame;
using framing::Get;
using framing::Put;
using framing::TakeFrame;
// ReadManifestBytes accepts exactly this number, so raising it turns every manifest already on
// disk into kDamaged, not into kMissing.
constexpr int kManifestVersion = 1;
// A thousand items take well under a megabyte.
constexpr std::size_t kMaxManifestBytes = std::size_t{256} << 20;
constexpr std::string_view kItemPath = "item_get_response/item/";

void Put(std::string& out, std::size_t value) { Put(out, std::to_string(value)); }

bool Get(std::string_view& in, std::string& field) {
  std::string_view view;
  if (!Get(in, view)) return false;
  field.assign(view);
  return true;
}
// Takes a number only when digits fill the whole field: "12" passes, while "", "-1", "12x" and a
// number too large for size_t fail. On failure value may already have been written for input such
// as "12x", so callers must not use it then.
bool Get(std::string_view& in, std::size_t& value) {
  std::string_view field;
  if (!Get(in, field) || field.empty()) return false;
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
  return ec == std::errc() && end == field.data() + field.size();
}

// Splits the record's SKU list ("price:quantity:outer_id:properties;" per SKU, in the answer's
// order) with the answer's outer ids and properties, which may hold ":" and ";" themselves.
bool SplitSkus(std::string_view text, const XmlDocument& doc, std::vector<ManifestSku>& skus) {
  // The text alone can't be cut at ":" or ";", so each SKU's tail is rebuilt from the answer and
  // must match. With outer_id "A1" and properties "20000:1", the text "9.90:5:A1:20000:1;;" gives
  // price "9.90" (colon at 4), quantity "5" (colon at 6) and key "A1:20000:1", and at moves to 18,
  // where the closing ";" stands. On a mismatch skus keeps what was split so far, and the caller
  // clears it.
  const std::string base = std::string(kItemPath) + "skus";
  const int count = doc.ChildCount(base);
  std::size_t at = 0;
  for (int i = 1; i <= count; ++i) {
    const std::string node = base + "/@" + std::to_string(i);
    const std::string key =
        doc.GetText(node + "/outer_id") + ":" + doc.GetText(node + "/properties");
    const std::size_t priceEnd = text.find(':', at);
    if (priceEnd == std::string_view::npos) return false;
    const std::size_t quantityEnd = text.find(':', priceEnd + 1);
    if (quantityEnd == std::string_view::npos) return false;
    if (text.substr(quantityEnd + 1, key.size() + 1) != key + ";") return false;
    skus.push_back({key, std::string(text.substr(at, priceEnd - at)),
                    std::string(text.substr(priceEnd + 1, quantityEnd - priceEnd - 1))});
    at = quantityEnd + 1 + key.size() + 1;
  }
  // One more ";" closes the list. Anything else left over means the text holds more than the
  // answer's SKUs. With no SKUs, ";" passes and an empty text does not.
  return text.substr(at) == ";";
}

// Takes name as UTF-8 but from and to as GBK, and returns GBK. A GBK value put into name must go
// through GbkToUtf8 first, as ItemChanges does with SKU keys.
std::string Arrow(std::string_view name, std::string_view from, std::string_view to) {
  return Utf8ToGbk(std::string(name)) + " " + std::string(from) + GBK(" → ") + std::string(to);
}

// The result is put straight in front of a file name, with no separator added. WriteManifest
// strips the same text that ReadManifestBytes puts back, so both must go through here.
std::string Folder(std::string_view path) { return SplitSavePath(path).saveDirectory; }

// The manifest's bytes and its content; kRead only when every entry is whole.
ManifestRead ReadManifestBytes(std::string_view path, PackageManifest& manifest,
                               std::string& bytes) {
  // Something that exists at the path but can't be read as a manifest is kDamaged, so a caller can
  // tell it from a package that never had one.
  if (!FileExists(path) && !IsFolder(path)) return ManifestRead::kMissing;
  if (ReadRegularFile(path, kMaxManifestBytes, bytes) != ReadFileResult::kRead)
    return ManifestRead::kDamaged;
  // in is a view into bytes, so bytes must stay unchanged until the last entry is parsed.
  std::string_view in = bytes;
  std::string_view payload;
  std::string_view kind;
  std::size_t version = 0, settings = 0, count = 0;
  if (!TakeFrame(in, payload) || !Get(payload, kind) || kind != "manifest" ||
      !Get(payload, version) || version != kManifestVersion || !Get(payload, settings))
    return ManifestRead::kDamaged;
  PackageManifest read;
  for (std::size_t i = 0; i < settings; ++i) {
    std::string name, value;
    if (!Get(payload, name) || !Get(payload, value)) return ManifestRead::kDamaged;
    read.settings.emplace_back(std::move(name), std::move(value));
  }
  // The first frame ends with the item count. Bytes left after it mean another format, and the
  // manifest is refused.
  if (!Get(payload, count) || !payload.empty()) return ManifestRead::kDamaged;
  const std::string folder = Folder(path);
  for (std::size_t i = 0; i < count; ++i) {
    ManifestItem item;
    if (!TakeFrame(in, payload) || !Get(payload, kind) || kind != "item" ||
        !ParseManifestItem(payload, item))
      return ManifestRead::kDamaged;
    for (auto* list : {&item.pictures, &item.descriptionPictures})
      for (ManifestPicture& picture : *list)
        if (!picture.file.empty() && !IsAbsolutePath(picture.file))
          picture.file = folder + picture.file;
    read.items.push_back(std::move(item));
  }
  // The last frame repeats the count, and nothing may follow it. This catches a file cut off
  // between two frames or with bytes appended, where each frame by itself would still look whole.
  std::size_t closing = 0;
  if (!TakeFrame(in, payload) || !Get(payload, kind) || kind != "end" || !Get(payload, closing) ||
      closing != count || !payload.empty() || !in.empty())
    return ManifestRead::kDamaged;
  manifest = std::move(read);
  return ManifestRead::kRead;
}

}  // namespace

std::string ManifestPath(std::string_view csvPath) {
  return PackageCompanionStem(csvPath) + ".manifest";
}

std::vector<std::pair<std::string, std::string>> ManifestSettingsOf(const RunSettings& settings,
                                                                    std::string_view tmallHost) {
  // Both texts of a pair are put as separate fields, so replacing "a" by "bc" doesn't compare
  // equal to replacing "ab" by "c", as joined text would.
  std::string replacements;
  for (const TextReplacement& r : settings.replacements) {
    Put(replacements, r.from);
    Put(replacements, r.to);
  }
  // LoadEarlierPackage compares these by name and value. The numbers of a switched-off option are
  // written as "", so a leftover percentage of "90" doesn't set two runs apart while price
  // adjustment is off in both.
  return {
      {"数据包格式", settings.layout == PackageLayout::k4X ? "4X" : "5X"},
      {"价格调整", settings.adjustPrice ? "1" : "0"},
      {"价格调整的百分比", settings.adjustPrice ? settings.pricePercent : ""},
      {"价格的小数位数", settings.adjustPrice ? settings.priceDecimals : ""},
      {"库存统一为", settings.uniformStock ? "1" : "0"},
      {"统一的库存数量", settings.uniformStock ? settings.stockNumber : ""},
      {"替换设置", replacements},
      {"tmall_host", std::string(tmallHost)},
  };
}

ManifestItem ManifestItemOf(const ItemRecord& record, const XmlDocument& doc,
                            std::string_view itemId, PackageLayout layout,
                            std::string_view tmallHost) {
  // Leaves address, descriptionPictures and the pictures' file names empty; they have to be filled
  // in afterwards.
  ManifestItem item;
  item.id = std::string(itemId);
  item.title = record.title;
  item.price = record.price;
  item.num = record.num;
  item.skuText = record.skus;
  // If the split fails, the half-filled list is dropped and ItemChanges falls back to comparing
  // skuText as a whole.
  item.skusParsed = SplitSkus(record.skus, doc, item.skus);
  if (!item.skusParsed) item.skus.clear();
  // Only the hash is kept, so a later comparison can say that the description changed but not how.
  item.desc = Md5Hex(record.desc);
  // The fields compared one by one are cleared in a copy, and the row made from what remains is
  // hashed, so a difference in another record column of the layout shows up as "其他 changed". A
  // change to the layout's column table or to how fields are quoted changes this hash too, even
  // for items that stayed the same.
  ItemRecord rest = record;
  rest.title.clear();
  rest.price.clear();
  rest.num.clear();
  rest.skus.clear();
  rest.desc.clear();
  rest.pictures.clear();
  item.rest = Md5Hex(FormatPackageRow(rest, itemId, layout, tmallHost));
  // The answer's nodes count from 1 but the slots from 0: node "@1" becomes "主图 0". Main pictures
  // come before property pictures, and SetPictureFiles matches its list to this order.
  const std::string main = std::string(kItemPath) + "item_imgs";
  for (int i = 1, count = doc.ChildCount(main); i <= count; ++i)
    item.pictures.push_back({GBK("主图 ") + std::to_string(i - 1),
                             doc.GetText(main + "/@" + std::to_string(i) + "/url"), ""});
  const std::string props = std::string(kItemPath) + "prop_imgs";
  for (int i = 1, count = doc.ChildCount(props); i <= count; ++i) {
    const std::string node = props + "/@" + std::to_string(i);
    item.pictures.push_back(
        {GBK("属性图 ") + doc.GetText(node + "/properties"), doc.GetText(node + "/url"), ""});
  }
  return item;
}

// Pairs the list with the pictures by position alone, so both must have the same order. With
// folder "P/", the list "ab:1:0|;cd:1:1|;" gives "P/ab.tbi" (colon at 2, end at 6, next entry at
// 8) and then "P/cd.tbi". When the list runs out or an entry has no end, the remaining pictures
// keep the file they had.
void SetPictureFiles(ManifestItem& item, std::string_view pictureList, std::string_view folder) {
  std::size_t at = 0;
  for (ManifestPicture& picture : item.pictures) {
    if (at >= pictureList.size()) break;
    const std::size_t colon = pictureList.find(':', at);
    const std::size_t end = pictureList.find("|;", at);
    if (colon == std::string_view::npos || end == std::string_view::npos) break;
    picture.file = std::string(folder) + std::string(pictureList.substr(at, colon - at)) + ".tbi";
    at = end + 2;
  }
}

// Returns GBK lines, none when no compared part differs. The id, address, local files and
// descriptionPictures are not compared, and neither is the order of SKUs when both lists were
// split.
std::vector<std::string> ItemChanges(const ManifestItem& old, const ManifestItem& now) {
  std::vector<std::string> lines;
  if (old.title != now.title) lines.push_back(Arrow("标题", old.title, now.title));
  if (old.price != now.price) lines.push_back(Arrow("价格", old.price, now.price));
  if (old.num != now.num) lines.push_back(Arrow("数量", old.num, now.num));
  if (old.skusParsed && now.skusParsed) {
    // Holds pointers into old.skus, which stays unchanged here. When a key occurs twice in the old
    // list, the first one is compared.
    std::map<std::string, const ManifestSku*> before;
    for (const ManifestSku& sku : old.skus) before.emplace(sku.key, &sku);
    std::set<std::string> seen;
    for (const ManifestSku& sku : now.skus) {
      seen.insert(sku.key);
      const auto at = before.find(sku.key);
      if (at == before.end()) {
        lines.push_back(GBK("SKU 新增 ") + sku.key + GBK(" 价格 ") + sku.price + GBK(" 数量 ") +
                        sku.quantity);
        continue;
      }
      if (at->second->price != sku.price)
        lines.push_back(Arrow("SKU " + GbkToUtf8(sku.key) + " 价格", at->second->price, sku.price));
      if (at->second->quantity != sku.quantity)
        lines.push_back(
            Arrow("SKU " + GbkToUtf8(sku.key) + " 数量", at->second->quantity, sku.quantity));
    }
    for (const ManifestSku& sku : old.skus)
      if (!seen.count(sku.key)) lines.push_back(GBK("SKU 删除 ") + sku.key);
  } else if (old.skuText != now.skuText) {
    lines.push_back(GBK("SKU changed"));
  }
  if (old.desc != now.desc) lines.push_back(GBK("描述 changed"));
  // Serves only to ask whether an address occurs at all, so a change in how often it occurs gives
  // no added or removed line; the check for moved pictures below catches that.
  std::multiset<std::string> before, after;
  for (const ManifestPicture& p : old.pictures) before.insert(p.source);
  for (const ManifestPicture& p : now.pictures) after.insert(p.source);
  bool listed = false;
  for (const ManifestPicture& p : now.pictures)
    if (!before.count(p.source)) {
      lines.push_back(GBK("图片 新增 ") + p.source);
      listed = true;
    }
  for (const ManifestPicture& p : old.pictures)
    if (!after.count(p.source)) {
      lines.push_back(GBK("图片 删除 ") + p.source);
      listed = true;
    }
  // The same addresses in other places (another order, another property).
  bool moved = old.pictures.size() != now.pictures.size();
  // Indexing both lists is in range because moved is already true when their sizes differ. Old
  // addresses A, A, B against A, B list nothing as added or removed, yet the sizes 3 and 2 still
  // report a changed order.
  for (std::size_t i = 0; !moved && i < now.pictures.size(); ++i)
    moved = old.pictures[i].slot != now.pictures[i].slot ||
            old.pictures[i].source != now.pictures[i].source;
  // Left out once an address was added or removed, since that alone shifts the places of others.
  if (moved && !listed) lines.push_back(GBK("图片顺序 changed"));
  if (old.rest != now.rest) lines.push_back(GBK("其他 changed"));
  return lines;
}

// The field order is the one ParseManifestItem reads; a field added here must be added there at
// the same place.
std::string ManifestItemBytes(const ManifestItem& item) {
  std::string p;
  Put(p, item.id);
  Put(p, item.address);
  Put(p, item.title);
  Put(p, item.price);
  Put(p, item.num);
  Put(p, item.skuText);
  Put(p, item.skusParsed ? "1" : "0");
  Put(p, item.skus.size());
  for (const ManifestSku& sku : item.skus) {
    Put(p, sku.key);
    Put(p, sku.price);
    Put(p, sku.quantity);
  }
  Put(p, item.desc);
  Put(p, item.rest);
  Put(p, item.pictures.size());
  for (const ManifestPicture& picture : item.pictures) {
    Put(p, picture.slot);
    Put(p, picture.source);
    Put(p, picture.file);
  }
  // This tail is written only when it has entries. An item without description pictures ends after
  // its pictures, and the parser refuses a written count of 0.
  if (!item.descriptionPictures.empty()) {
    Put(p, item.descriptionPictures.size());
    for (const ManifestPicture& picture : item.descriptionPictures) {
      Put(p, picture.slot);
      Put(p, picture.source);
      Put(p, picture.file);
    }
  }
  return p;
}

// Fills a local entry and hands it over only when the input is used up exactly, so item is
// untouched on failure. An entry without an id is refused. A count larger than the bytes left
// can't be met and is refused before its loop starts.
bool ParseManifestItem(std::string_view in, ManifestItem& item) {
  ManifestItem read;
  std::string parsed;
  std::size_t skus = 0, pictures = 0;
  if (!Get(in, read.id) || read.id.empty() || !Get(in, read.address) || !Get(in, read.title) ||
      !Get(in, read.price) || !Get(in, read.num) || !Get(in, read.skuText) || !Get(in, parsed) ||
      !Get(in, skus) || skus > in.size())
    return false;
  read.skusParsed = parsed == "1";
  for (std::size_t i = 0; i < skus; ++i) {
    ManifestSku sku;
    if (!Get(in, sku.key) || !Get(in, sku.price) || !Get(in, sku.quantity)) return false;
    read.skus.push_back(std::move(sku));
  }
  if (!Get(in, read.desc) || !Get(in, read.rest) || !Get(in, pictures) || pictures > in.size())
    return false;
  const auto getPictures = [&in](std::size_t count, std::vector<ManifestPicture>& out) {
    for (std::size_t i = 0; i < count; ++i) {
      ManifestPicture picture;
      if (!Get(in, picture.slot) || !Get(in, picture.source) || !Get(in, picture.file))
        return false;
      out.push_back(std::move(picture));
    }
    return true;
  };
  if (!getPictures(pictures, read.pictures)) return false;
  // The description's pictures follow when there are any.
  std::size_t described = 0;
  if (!in.empty() && (!Get(in, described) || described == 0 || described > in.size() ||
                      !getPictures(described, read.descriptionPictures)))
    return false;
  if (!in.empty()) return false;
  item = std::move(read);
  return true;
}

std::string ComparedItemBytes(const ComparedItem& compared) {
  std::string p;
  Put(p, std::to_string(static_cast<int>(compared.kind)));
  // The whole entry goes in as one field, because ParseManifestItem demands that nothing follows
  // the entry it is given.
  Put(p, ManifestItemBytes(compared.item));
  Put(p, compared.changes.size());
  for (const std::string& line : compared.changes) Put(p, line);
  return p;
}

bool ParseComparedItem(std::string_view in, ComparedItem& compared) {
  ComparedItem read;
  std::size_t kind = 0, lines = 0;
  std::string_view item;
  // The range is checked before the cast, so an unknown number never becomes an ItemComparison. A
  // kind placed after kUnchanged in the enum would be refused here.
  if (!Get(in, kind) || kind > static_cast<std::size_t>(ItemComparison::kUnchanged) ||
      !Get(in, item) || !ParseManifestItem(item, read.item) || !Get(in, lines) || lines > in.size())
    return false;
  read.kind = static_cast<ItemComparison>(kind);
  for (std::size_t i = 0; i < lines; ++i) {
    std::string line;
    if (!Get(in, line)) return false;
    read.changes.push_back(std::move(line));
  }
  if (!in.empty()) return false;
  compared = std::move(read);
  return true;
}

std::string ChangesPath(std::string_view csvPath) {
  return PackageCompanionStem(csvPath) + ".changes.txt";
}

std::string GonePath(std::string_view csvPath) {
  return PackageCompanionStem(csvPath) + ".gone.txt";
}

std::string ChangesText(const std::vector<ComparedItem>& changed) {
  // A line break inside a value would start a line of its own.
  const auto oneLine = [](std::string text) {
    // Going byte by byte can't split a character, as no GBK trail byte has the value of CR or LF.
    // A CR LF pair becomes two blanks, so the length stays the same.
    for (char& c : text)
      if (c == '\r' || c == '\n') c = ' ';
    return text;
  };
  std::string text;
  for (const ComparedItem& one : changed) {
    text += oneLine(one.item.id) + "  " + oneLine(one.item.title) + "\r\n";
    for (const std::string& line : one.changes) text += "  " + oneLine(line) + "\r\n";
  }
  return text;
}

ManifestRead ReadManifest(std::string_view path, PackageManifest& manifest) {
  std::string bytes;
  return ReadManifestBytes(path, manifest, bytes);
}

bool WriteManifest(std::string_view path, const PackageManifest& manifest) {
  const std::string folder = Folder(path);
  std::string payload;
  Put(payload, "manifest");
  Put(payload, std::to_string(kManifestVersion));
  Put(payload, manifest.settings.size());
  for (const auto& [name, value] : manifest.settings) {
    Put(payload, name);
    Put(payload, value);
  }
  Put(payload, manifest.items.size());
  std::string bytes = Frame(payload);
  // Each item is copied because its paths are shortened for the file while the caller's manifest
  // keeps them whole. With folder "D:/out/", "D:/out/a/x.tbi" is stored as "a/x.tbi", and the
  // reader adds the folder the manifest is in by then, so a package moved as a whole still finds
  // its pictures. A file outside the folder keeps its path.
  for (ManifestItem item : manifest.items) {
    for (auto* list : {&item.pictures, &item.descriptionPictures})
      for (ManifestPicture& picture : *list)
        if (!folder.empty() && picture.file.compare(0, folder.size(), folder) == 0)
          picture.file.erase(0, folder.size());
    payload.clear();
    Put(payload, "item");
    payload += ManifestItemBytes(item);
    bytes += Frame(payload);
  }
  payload.clear();
  Put(payload, "end");
  Put(payload, manifest.items.size());
  bytes += Frame(payload);
  return WriteFileBytes(path, bytes);
}

// The pointer leads into manifest.items and holds only while that vector is unchanged. It is null
// for an unknown id.
const ManifestItem* EarlierPackage::Find(std::string_view id) const {
  const auto at = byId.find(std::string(id));
  return at == byId.end() ? nullptr : &manifest.items[at->second];
}

EarlierLoad LoadEarlierPackage(std::string_view csvPath, const RunSettings& settings,
                               std::string_view tmallHost, EarlierPackage& earlier,
                               std::string* setting) {
  EarlierPackage loaded;
  loaded.csvPath = std::string(csvPath);
  loaded.manifestPath = ManifestPath(csvPath);
  std::string bytes;
  switch (ReadManifestBytes(loaded.manifestPath, loaded.manifest, bytes)) {
    case ManifestRead::kRead:
      break;
    case ManifestRead::kMissing:
      return EarlierLoad::kMissing;
    case ManifestRead::kDamaged:
      return EarlierLoad::kDamaged;
  }
  const auto want = ManifestSettingsOf(settings, tmallHost);
  // Stops at the first setting that differs and names it through setting, which may be null. A
  // setting the old manifest lacks counts as different, while one that only the old manifest has
  // is ignored.
  for (const auto& [name, value] : want) {
    bool same = false;
    for (const auto& [oldName, oldValue] : loaded.manifest.settings)
      if (oldName == name) same = oldValue == value;
    if (!same) {
      if (setting) *setting = name;
      return EarlierLoad::kOtherSettings;
    }
  }
  // Taken over the file's bytes as read, before picture paths are completed, so it identifies the
  // file's content wherever the package lies.
  loaded.digest = Md5Hex(bytes);
  // byId keeps positions rather than pointers, so it stays right when loaded is moved into
  // earlier.
  for (std::size_t i = 0; i < loaded.manifest.items.size(); ++i) {
    const ManifestItem& item = loaded.manifest.items[i];
    loaded.byId.emplace(item.id, i);
    for (const ManifestPicture& picture : item.pictures)
      if (!picture.file.empty()) loaded.fileOfSource.emplace(picture.source, picture.file);
  }
  // A description picture's address may be a main picture's too: the main picture's file stays
  // the one named (both hold the bytes of the address).
  for (const ManifestItem& item : loaded.manifest.items) {
    for (const ManifestPicture& picture : item.descriptionPictures)
      if (!picture.file.empty()) loaded.fileOfSource.emplace(picture.source, picture.file);
  }
  // Reached only when everything fits; on any other result earlier keeps its former content.
  earlier = std::move(loaded);
  return EarlierLoad::kLoaded;
}

}  // namespace kestrune
