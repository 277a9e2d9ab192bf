// NAME.manifest beside a data package: what a later run needs to compare its items with this
// package's. A first entry names the settings that shape records (layout, price adjustment,
// stock, text replacements, the Tmall host), then one entry per item of the package: its id,
// its record as written apart from what differs between two runs of the same answer (the
// "新图片" column, whose picture files are named after the time they were written, and the
// description's local picture addresses, which name the package's folder; the description is
// kept as the answer gave it, before its pictures were made local), and each main, property and
// description picture's source address with its file. A last entry closes it. Each entry is framed
// and checksummed as the run journal's are; the file is written whole (temporary file and rename).
//
// Deleting the file only turns the comparison with its package off.
//
// Comparing: ItemChanges(old, now) gives the field lines of changes.txt (GBK); none means the
// item is unchanged and needs neither a row nor a picture.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "doc/xml_document.h"
#include "engine/item_record.h"
#include "engine/run_settings.h"

namespace kestrune {

struct ManifestSku {
  std::string key;  // outer id + ":" + properties, as the record's SKU list holds them
  std::string price;
  std::string quantity;
  bool operator==(const ManifestSku&) const = default;
};

struct ManifestPicture {
  // "主图 K" (0-based position) or "属性图 PROPERTIES": the record's place for it.
  std::string slot;
  std::string source;  // the address it was downloaded from
  // Its file: in a manifest, relative to the manifest's folder ("NAME/abc.tbi") or absolute
  // (an earlier package's picture in another folder); read back, always absolute. "" while not
  // downloaded yet.
  std::string file;
  bool operator==(const ManifestPicture&) const = default;
};

struct ManifestItem {
  std::string id;
  std::string address;  // the list row's address (not compared: the gone list names it)
  std::string title;
  std::string price;
  std::string num;
  std::vector<ManifestSku> skus;
  bool skusParsed = true;  // false: skuText could not be split into SKUs
  std::string skuText;
  std::string desc;  // MD5 of the description as the answer gave it (with the replacements made)
  std::string rest;  // MD5 of every other column as written
  std::vector<ManifestPicture> pictures;
  // The description's pictures saved with their bytes (slot "描述图"), in the order they were
  // saved; not compared (a change of them changes the description). Written after the others,
  // and only when there is one, so an entry without them reads as before.
  std::vector<ManifestPicture> descriptionPictures;
};

struct PackageManifest {
  std::vector<std::pair<std::string, std::string>> settings;  // ManifestSettingsOf
  std::vector<ManifestItem> items;
};

// saveDirectory + the package's file name without its extension + ".manifest".
std::string ManifestPath(std::string_view csvPath);

// The settings that shape a run's records, each as (its name on the settings page, UTF-8;
// value). A percentage or stock number that is not used counts as empty.
std::vector<std::pair<std::string, std::string>> ManifestSettingsOf(const RunSettings& settings,
                                                                    std::string_view tmallHost);

// The item as a later comparison sees it: record (after the assembly, before any picture step)
// and the answer it came from. Pictures are listed in the order DownloadItemPictures takes them,
// without their files.
ManifestItem ManifestItemOf(const ItemRecord& record, const XmlDocument& doc,
                            std::string_view itemId, PackageLayout layout,
                            std::string_view tmallHost);
// The files of item's main and property pictures, from record.pictures (the "新图片" list) as
// DownloadItemPictures made it: folder + each name + ".tbi", in order.
void SetPictureFiles(ManifestItem& item, std::string_view pictureList, std::string_view folder);

// The lines of changes.txt for an item that was old and is now (GBK, without line ends):
// "价格 119.25 → 99.00", "数量 ...", "标题 ...", "描述 changed", "SKU 新增 / 删除 / 价格 ...",
// "图片 新增 / 删除 ADDRESS", "其他 changed"; empty when the item is unchanged.
std::vector<std::string> ItemChanges(const ManifestItem& old, const ManifestItem& now);

// One item as bytes and back (the journal carries it for a run that goes on).
std::string ManifestItemBytes(const ManifestItem& item);
bool ParseManifestItem(std::string_view bytes, ManifestItem& item);

// How an item of a run stands against the earlier package it is compared with.
enum class ItemComparison {
  kNone,       // no comparison
  kNew,        // the earlier package does not hold it
  kChanged,    // written, its changes listed
  kUnchanged,  // not written, no picture downloaded
};
// What a run's journal keeps of a finished item for the manifest and the comparison.
struct ComparedItem {
  ItemComparison kind = ItemComparison::kNone;
  ManifestItem item;
  std::vector<std::string> changes;  // kChanged: ItemChanges
};
std::string ComparedItemBytes(const ComparedItem& compared);
bool ParseComparedItem(std::string_view bytes, ComparedItem& compared);

// Beside the package at csvPath (PackageCompanionStem + ".changes.txt" / ".gone.txt").
std::string ChangesPath(std::string_view csvPath);
std::string GonePath(std::string_view csvPath);
// changes.txt: per changed item a line "ID  TITLE", then each of its changes on a line of its
// own after two blanks; GBK, CR LF.
std::string ChangesText(const std::vector<ComparedItem>& changed);

enum class ManifestRead {
  kRead,
  kMissing,  // no file at the path (or it cannot be opened)
  kDamaged,  // a torn or changed entry, no closing entry, too large, or not a manifest
};
// Reads the manifest at path; relative picture files are made absolute against its folder.
ManifestRead ReadManifest(std::string_view path, PackageManifest& manifest);
// Writes the manifest at path, whole or not at all; picture files below path's folder are
// written relative to it.
bool WriteManifest(std::string_view path, const PackageManifest& manifest);

// An earlier package that a run compares its items with, loaded from its manifest; only read.
struct EarlierPackage {
  std::string csvPath;  // GBK
  std::string manifestPath;
  std::string digest;  // of the manifest's bytes: a run that goes on compares with the same
  PackageManifest manifest;
  std::unordered_map<std::string, std::size_t> byId;
  // Each picture source the earlier package holds a file of, with the file (absolute).
  std::unordered_map<std::string, std::string> fileOfSource;
  const ManifestItem* Find(std::string_view id) const;
};

enum class EarlierLoad {
  kLoaded,
  kMissing,        // no manifest beside it
  kDamaged,        // the manifest is damaged
  kOtherSettings,  // made with other settings that shape records: setting names the first
};
EarlierLoad LoadEarlierPackage(std::string_view csvPath, const RunSettings& settings,
                               std::string_view tmallHost, EarlierPackage& earlier,
                               std::string* setting = nullptr);

}  // namespace kestrune
