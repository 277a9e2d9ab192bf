#include "app/settings_file.h"

#include <algorithm>

#include "text/gbk.h"
#include "text/profile.h"

namespace kestrune {
namespace {

// "to3" holds row two's target and "to2" row three's: the stored files rely on it.
constexpr std::string_view kReplaceFromKeys[3] = {"1", "2", "3"};
constexpr std::string_view kReplaceToKeys[3] = {"to1", "to3", "to2"};

bool ReadFlag(std::string_view file, std::string_view section, std::string_view key) {
  return ReadProfileValue(file, section, key) == GBK("真");
}

void WriteFlag(std::string_view file, std::string_view section, std::string_view key, bool on) {
  WriteProfileValue(file, section, key, on ? GBK("真") : GBK("假"));
}

bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// [0-9]{1,6}(\.[0-9]{1,4})? and above 0.
bool PercentText(std::string_view text) {
  const std::size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction =
      dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  if (!AllDigits(whole) || whole.size() > 6) return false;
  if (dot != std::string_view::npos && (!AllDigits(fraction) || fraction.size() > 4)) return false;
  return text.find_first_of("123456789") != std::string_view::npos;
}

// 0|[1-9][0-9]{0,5}
bool StockText(std::string_view text) {
  return AllDigits(text) && text.size() <= 6 && (text.size() == 1 || text[0] != '0');
}

bool DecimalsText(std::string_view text) {
  return text.size() == 1 && text[0] >= '0' && text[0] <= '4';
}

}  // namespace

SettingsProblem CheckSettingsRecord(const SettingsRecord& r) {
  const auto fits = [](const std::string& text, bool needed, bool (*form)(std::string_view)) {
    return form(text) || (!needed && text.empty());
  };
  if (!fits(r.pricePercent, r.adjustPrice, PercentText)) return SettingsProblem::kPricePercent;
  if (!fits(r.priceDecimals, false, DecimalsText)) return SettingsProblem::kPriceDecimals;
  if (!fits(r.stockNumber, r.uniformStock, StockText)) return SettingsProblem::kStockNumber;
  if (r.failureHandlingItem < 1 || r.failureHandlingItem > 3)
    return SettingsProblem::kFailureHandling;
  return SettingsProblem::kNone;
}

std::string_view SettingsProblemKey(SettingsProblem problem) {
  switch (problem) {
    case SettingsProblem::kNone:
      break;
    case SettingsProblem::kPricePercent:
      return "PR_INFO/price";
    case SettingsProblem::kPriceDecimals:
      return "PR_INFO/price_num";
    case SettingsProblem::kStockNumber:
      return "PR_INFO/num";
    case SettingsProblem::kFailureHandling:
      return "DL_PIC/fall";
  }
  return "";
}

std::string SettingsProblemText(std::string_view optionsPath, SettingsProblem problem) {
  const char* expected = "";
  switch (problem) {
    case SettingsProblem::kNone:
      return "";
    case SettingsProblem::kPricePercent:
      expected = "a percentage above 0 of at most six whole and four decimal digits";
      break;
    case SettingsProblem::kPriceDecimals:
      expected = "0, 1, 2, 3 or 4 (or empty)";
      break;
    case SettingsProblem::kStockNumber:
      expected = "a whole number from 0 to 999999";
      break;
    case SettingsProblem::kFailureHandling:
      expected = "1, 2 or 3 (or empty)";
      break;
  }
  const std::string_view key = SettingsProblemKey(problem);
  const std::size_t slash = key.find('/');
  const std::string value =
      ReadProfileValue(optionsPath, key.substr(0, slash), key.substr(slash + 1));
  return std::string(key) + " in " + std::string(optionsPath) + " is \"" + value +
         "\"; a run cannot use it: it must be " + expected;
}

SettingsRecord LoadSettingsFile(std::string_view optionsPath, const SettingsRecord& formState) {
  SettingsRecord r = formState;
  r.downloadDescriptionPictures = ReadFlag(optionsPath, "DL_PIC", "download");
  r.taobaoPicturesOnly = ReadFlag(optionsPath, "DL_PIC", "taobao_only");
  r.adjustPrice = ReadFlag(optionsPath, "PR_INFO", "p_type");
  r.uniformStock = ReadFlag(optionsPath, "PR_INFO", "n_type");
  r.taobaoPicturesOnlyEnabled = r.downloadDescriptionPictures;

  std::string fall = ReadProfileValue(optionsPath, "DL_PIC", "fall");
  if (fall.empty() || fall == "3") {
    r.failureHandlingItem = 3;
    r.pictureFailureMode = 3;
  } else if (fall == "1" || fall == "2") {
    r.failureHandlingItem = fall[0] - '0';
    r.pictureFailureMode = r.failureHandlingItem;
  }

  r.pricePercent = ReadProfileValue(optionsPath, "PR_INFO", "price");
  r.priceDecimals = ReadProfileValue(optionsPath, "PR_INFO", "price_num");
  r.stockNumber = ReadProfileValue(optionsPath, "PR_INFO", "num");
  for (int i = 0; i < 3; ++i)
    r.replaceFrom[i] = ReadProfileValue(optionsPath, "REPLACE", kReplaceFromKeys[i]);
  for (int i = 0; i < 3; ++i)
    r.replaceTo[i] = ReadProfileValue(optionsPath, "REPLACE", kReplaceToKeys[i]);

  r.format4X = ReadProfileValue(optionsPath, "SAVE", "type") == "4";
  r.packageFormat = r.format4X ? 4 : 5;
  return r;
}

SaveSettingsResult SaveSettingsFile(std::string_view optionsPath, SettingsRecord& record) {
  WriteFlag(optionsPath, "DL_PIC", "download", record.downloadDescriptionPictures);
  WriteFlag(optionsPath, "DL_PIC", "taobao_only", record.taobaoPicturesOnly);
  WriteFlag(optionsPath, "PR_INFO", "p_type", record.adjustPrice);
  WriteFlag(optionsPath, "PR_INFO", "n_type", record.uniformStock);
  if (record.failureHandlingItem < 1 || record.failureHandlingItem > 3)
    return SaveSettingsResult::kNoFailureHandling;

  WriteProfileValue(optionsPath, "DL_PIC", "fall", std::to_string(record.failureHandlingItem));
  record.pictureFailureMode = record.failureHandlingItem;
  WriteProfileValue(optionsPath, "PR_INFO", "price", record.pricePercent);
  WriteProfileValue(optionsPath, "PR_INFO", "price_num", record.priceDecimals);
  WriteProfileValue(optionsPath, "PR_INFO", "num", record.stockNumber);
  for (int i = 0; i < 3; ++i)
    WriteProfileValue(optionsPath, "REPLACE", kReplaceFromKeys[i], record.replaceFrom[i]);
  for (int i = 0; i < 3; ++i)
    WriteProfileValue(optionsPath, "REPLACE", kReplaceToKeys[i], record.replaceTo[i]);
  WriteProfileValue(optionsPath, "SAVE", "type", record.format4X ? "4" : "5");
  record.packageFormat = record.format4X ? 4 : 5;
  return SaveSettingsResult::kSaved;
}

}  // namespace kestrune
