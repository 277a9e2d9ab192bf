// The settings one run goes by, as a value: taken from the settings page (desktop) or from
// options.ini (console) when the run starts, and never changed while it goes.
#pragma once

#include <array>
#include <string>

namespace kestrune {

// The import layout of the package: the header lines, the columns of each record, the payer
// codes and the picture list's suffixes all follow it.
enum class PackageLayout { k4X, k5X };

// What becomes of a description picture whose download fails ("描述图片下载失败处理方式").
enum class PictureFailureMode {
  kKeep,             // "保持不变": the description keeps its remote address
  kDelete,           // "删除图片": the picture's tag text is removed from the description
  kRetryThenDelete,  // "重新下载 仍失败删除"
};

// One row of "替换设置": its "from" text becomes its "to" text in titles and descriptions.
struct TextReplacement {
  std::string from;
  std::string to;
  bool operator==(const TextReplacement&) const = default;
};

// Pictures a worker downloads at once at most: five workers then hold at most 20 connections to
// one picture host.
inline constexpr int kMaxParallelPictures = 4;
inline constexpr int kDefaultParallelPictures = 4;

struct RunSettings {
  bool downloadDescriptionPictures = false;  // "下载描述图片"
  bool taobaoPicturesOnly = false;           // "只下载淘宝空间图片"
  bool adjustPrice = false;                  // "价格调整"
  std::string pricePercent = "100";          // percentage box (GBK)
  std::string priceDecimals;                 // decimal-places box; "" keeps the digits
  bool uniformStock = false;                 // "库存统一为"
  std::string stockNumber = "100";           // stock box
  PackageLayout layout = PackageLayout::k5X;
  PictureFailureMode pictureFailureMode = PictureFailureMode::kRetryThenDelete;
  std::array<TextReplacement, 3> replacements;  // the three rows of "替换设置", row one first
  // Pictures of one item a worker downloads at once (1 to 4; 1 downloads them one after
  // another). The package is the same whatever the number, so a journal does not keep it.
  int parallelPictures = kDefaultParallelPictures;
  bool operator==(const RunSettings&) const = default;
};

}  // namespace kestrune
