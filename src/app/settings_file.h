// The user's collection settings as stored in options/options.ini, without any window: the
// desktop program copies this record to and from its settings page, the console program reads
// it once. Every text is GBK; booleans are stored as "真" / "假".
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "engine/run_settings.h"

namespace kestrune {

struct SettingsRecord {
  bool downloadDescriptionPictures = false;  // DL_PIC/download, "下载描述图片"
  bool taobaoPicturesOnly = false;           // DL_PIC/taobao_only, "只下载淘宝空间图片"
  // Whether "只下载淘宝空间图片" is enabled: set by loading only (ticked "下载描述图片").
  bool taobaoPicturesOnlyEnabled = true;
  bool adjustPrice = false;   // PR_INFO/p_type, "价格调整"
  bool uniformStock = false;  // PR_INFO/n_type, "库存统一为"
  // The failure-handling list's choice (DL_PIC/fall 1, 2, 3); none when nothing is chosen.
  std::optional<PictureFailureMode> failureHandling;
  std::string pricePercent = "100";        // PR_INFO/price (form default "100")
  std::string priceDecimals = "0";         // PR_INFO/price_num (form default "0")
  std::string stockNumber = "100";         // PR_INFO/num (form default "100")
  std::array<std::string, 3> replaceFrom;  // REPLACE/1, 2, 3
  std::array<std::string, 3> replaceTo;  // rows one to three: REPLACE/to1, to3, to2 (crossed keys)
  PackageLayout layout = PackageLayout::k5X;  // SAVE/type "4" for 4.X; 5.X otherwise
  // DL_PIC/parallel, "同时下载图片": pictures of one item a worker downloads at once, 1 to
  // kMaxParallelPictures (a missing or empty key reads as kDefaultParallelPictures); 0 stands for
  // a stored value that is none of them.
  int parallelPictures = kDefaultParallelPictures;
  bool operator==(const SettingsRecord&) const = default;
};

// The settings a run goes by; record must pass CheckSettingsRecord (a record without a
// failure-handling choice gives the list's default, "重新下载 仍失败删除").
RunSettings RunSettingsOf(const SettingsRecord& record);

// Loads the file over formState (the page as it stands before loading) and returns the
// result. A missing file, section or key reads as "": booleans unticked, the failure list on
// item 3 ("重新下载 仍失败删除"), the three number boxes and the replacement boxes emptied, 5.X,
// four pictures at once. A
// "fall" other than "", "1", "2", "3" leaves the list as formState has it.
SettingsRecord LoadSettingsFile(std::string_view optionsPath, const SettingsRecord& formState = {});

enum class SaveSettingsResult {
  kSaved,              // every key written
  kNoFailureHandling,  // no failure-handling item chosen: only the four booleans were written
  kWriteFailed,        // the file could not be written (a missing folder among the causes)
};

// What keeps a run from using the settings, checked the same way by "保存配置", by "生成数据包"
// and by the console before any request: the percentage must be a number above 0 of at most
// six whole and four decimal digits, the decimal places 0 to 4, the stock a whole number from 0
// to 999999. A box whose setting is not ticked may also be empty; the decimal places may always
// be empty. No failure-handling item chosen (a "fall" of another value) is a problem too, and so
// is a number of pictures at once other than 1 to kMaxParallelPictures.
enum class SettingsProblem {
  kNone,
  kPricePercent,      // PR_INFO/price
  kPriceDecimals,     // PR_INFO/price_num
  kStockNumber,       // PR_INFO/num
  kFailureHandling,   // DL_PIC/fall
  kParallelPictures,  // DL_PIC/parallel
};
SettingsProblem CheckSettingsRecord(const SettingsRecord& record);

// "SECTION/key" of the file's entry behind the problem ("" for kNone).
std::string_view SettingsProblemKey(SettingsProblem problem);

// The line by which a front end refuses the settings of the file at optionsPath (GBK): the key,
// the file, the value found there and what it must be; "" for kNone.
std::string SettingsProblemText(std::string_view optionsPath, SettingsProblem problem);

// Writes the record's keys in the file's key order, in one rewrite of the whole file (other keys
// and sections stay as they were).
[[nodiscard]] SaveSettingsResult SaveSettingsFile(std::string_view optionsPath,
                                                  const SettingsRecord& record);

// True when the text is a quantity the stock box takes: a whole number from 0 to 999999, without
// a leading zero (the check CheckSettingsRecord makes of PR_INFO/num).
bool IsStockNumberText(std::string_view text);

}  // namespace kestrune
