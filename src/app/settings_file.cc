/*
 * Moves the collection settings between the options file and a SettingsRecord, and from the record
 * to the RunSettings a run takes. Loading passes the text entries on unjudged, so an unusable one
 * stays visible until CheckSettingsRecord names it; that check has to pass before RunSettingsOf is
 * used. SettingsProblemKey and SettingsProblemText turn a failed check into a message about the
 * file's entry. Loading and saving go through the same key tables and flag words, so a saved
 * record comes back in the same rows. No state is held between calls.
 */
#include "app/settings_file.h"

#include <algorithm>

#include "text/gbk.h"
#include "text/profile.h"

namespace kestrune {
namespace {

// "to3" holds row two's target and "to2" row three's: the stored files rely on it.
constexpr std::string_view kReplaceFromKeys[3] = {"1", "2", "3"};
constexpr std::string_view kReplaceToKeys[3] = {"to1", "to3", "to2"};

// Only the exact GBK word counts as ticked; a missing key or any other text reads as false.
bool ReadFlag(std::string_view file, std::string_view section, std::string_view key) {
  return ReadProfileValue(file, section, key) == GBK("真");
}

ProfileEntry Flag(std::string_view section, std::string_view key, bool on) {
  return {std::string(section), std::string(key), on ? GBK("真") : GBK("假")};
}

// The value of DL_PIC/fall for a choice, and back.
std::string FallText(PictureFailureMode mode) {
  // kRetryThenDelete leaves the switch and shares the final return, so "3" is also the answer for
  // a value outside the enum.
  switch (mode) {
    case PictureFailureMode::kKeep:
      return "1";
    case PictureFailureMode::kDelete:
      return "2";
    case PictureFailureMode::kRetryThenDelete:
      break;
  }
  return "3";
}

// Empty text gives false, so callers need no test of their own for a missing part.
bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// [0-9]{1,6}(\.[0-9]{1,4})? and above 0.
bool PercentText(std::string_view text) {
  // Without a dot, find gives npos and substr(0, npos) takes the whole text as the whole part.
  const std::size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction =
      dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  // "12.5" splits into "12" and "5" and passes. "5." and ".5" fail on an empty part, and "1.2.3"
  // fails because its fraction "2.3" still holds a dot.
  if (!AllDigits(whole) || whole.size() > 6) return false;
  if (dot != std::string_view::npos && (!AllDigits(fraction) || fraction.size() > 4)) return false;
  // The form is already proven here, so one nonzero digit anywhere means a value above 0: "0.01"
  // passes, "0.00" does not. No conversion to a number is needed.
  return text.find_first_of("123456789") != std::string_view::npos;
}

// 0|[1-9][0-9]{0,5}
bool StockText(std::string_view text) {
  // "0" passes through its length of one, "007" fails on the leading zero and "1000000" on its
  // seven digits.
  return AllDigits(text) && text.size() <= 6 && (text.size() == 1 || text[0] != '0');
}

bool DecimalsText(std::string_view text) {
  return text.size() == 1 && text[0] >= '0' && text[0] <= '4';
}

}  // namespace

// Reports only the first problem, in the order of the tests below; a later one shows once the
// earlier is cured.
SettingsProblem CheckSettingsRecord(const SettingsRecord& r) {
  // An unticked setting excuses an empty box only: "abc" as the percentage is refused even when
  // adjustPrice is false.
  const auto fits = [](const std::string& text, bool needed, bool (*form)(std::string_view)) {
    return form(text) || (!needed && text.empty());
  };
  if (!fits(r.pricePercent, r.adjustPrice, PercentText)) return SettingsProblem::kPricePercent;
  if (!fits(r.priceDecimals, false, DecimalsText)) return SettingsProblem::kPriceDecimals;
  if (!fits(r.stockNumber, r.uniformStock, StockText)) return SettingsProblem::kStockNumber;
  if (!r.failureHandling) return SettingsProblem::kFailureHandling;
  // Also catches the 0 by which LoadSettingsFile marks a stored value it could not use.
  if (r.parallelPictures < 1 || r.parallelPictures > kMaxParallelPictures)
    return SettingsProblem::kParallelPictures;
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
    case SettingsProblem::kParallelPictures:
      return "DL_PIC/parallel";
  }
  return "";
}

// The value quoted is read from the file again, not taken from the checked record, so the message
// fits only a record loaded from that same file.
std::string SettingsProblemText(std::string_view optionsPath, SettingsProblem problem) {
  std::string expected;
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
    case SettingsProblem::kParallelPictures:
      expected = "a whole number from 1 to " + std::to_string(kMaxParallelPictures) + " (or empty)";
      break;
  }
  const std::string_view key = SettingsProblemKey(problem);
  // "PR_INFO/price" has its slash at 7, giving section "PR_INFO" and key "price". kNone, whose key
  // has no slash, has returned already.
  const std::size_t slash = key.find('/');
  const std::string value =
      ReadProfileValue(optionsPath, key.substr(0, slash), key.substr(slash + 1));
  return std::string(key) + " in " + std::string(optionsPath) + " is \"" + value +
         "\"; a run cannot use it: it must be " + expected;
}

SettingsRecord LoadSettingsFile(std::string_view optionsPath, const SettingsRecord& formState) {
  // Every field is overwritten below except failureHandling, which keeps the form's choice when
  // "fall" holds an unknown value. With a default formState it then stays empty, and
  // CheckSettingsRecord reports kFailureHandling.
  SettingsRecord r = formState;
  r.downloadDescriptionPictures = ReadFlag(optionsPath, "DL_PIC", "download");
  r.taobaoPicturesOnly = ReadFlag(optionsPath, "DL_PIC", "taobao_only");
  r.adjustPrice = ReadFlag(optionsPath, "PR_INFO", "p_type");
  r.uniformStock = ReadFlag(optionsPath, "PR_INFO", "n_type");
  // Derived from the other box and never written by SaveSettingsFile.
  r.taobaoPicturesOnlyEnabled = r.downloadDescriptionPictures;

  std::string fall = ReadProfileValue(optionsPath, "DL_PIC", "fall");
  if (fall.empty() || fall == "3")
    r.failureHandling = PictureFailureMode::kRetryThenDelete;
  else if (fall == "1")
    r.failureHandling = PictureFailureMode::kKeep;
  else if (fall == "2")
    r.failureHandling = PictureFailureMode::kDelete;

  r.pricePercent = ReadProfileValue(optionsPath, "PR_INFO", "price");
  r.priceDecimals = ReadProfileValue(optionsPath, "PR_INFO", "price_num");
  r.stockNumber = ReadProfileValue(optionsPath, "PR_INFO", "num");
  for (int i = 0; i < 3; ++i)
    r.replaceFrom[i] = ReadProfileValue(optionsPath, "REPLACE", kReplaceFromKeys[i]);
  for (int i = 0; i < 3; ++i)
    r.replaceTo[i] = ReadProfileValue(optionsPath, "REPLACE", kReplaceToKeys[i]);

  r.layout = ReadProfileValue(optionsPath, "SAVE", "type") == "4" ? PackageLayout::k4X
                                                                  : PackageLayout::k5X;
  // Only a one-character text can give a usable number: "2" becomes 2, while "02" and "12" become
  // 0. A limit above 9 would need a different parse here.
  const std::string parallel = ReadProfileValue(optionsPath, "DL_PIC", "parallel");
  r.parallelPictures =
      parallel.empty() ? kDefaultParallelPictures
      : parallel.size() == 1 && parallel[0] >= '1' && parallel[0] - '0' <= kMaxParallelPictures
          ? parallel[0] - '0'
          : 0;
  return r;
}

RunSettings RunSettingsOf(const SettingsRecord& r) {
  RunSettings run;
  run.downloadDescriptionPictures = r.downloadDescriptionPictures;
  run.taobaoPicturesOnly = r.taobaoPicturesOnly;
  run.adjustPrice = r.adjustPrice;
  run.pricePercent = r.pricePercent;
  run.priceDecimals = r.priceDecimals;
  run.uniformStock = r.uniformStock;
  run.stockNumber = r.stockNumber;
  run.layout = r.layout;
  run.parallelPictures = r.parallelPictures;
  // A record that passed the check has a choice, so the fallback matters only for an unchecked
  // one.
  run.pictureFailureMode = r.failureHandling.value_or(PictureFailureMode::kRetryThenDelete);
  // Pairs the boxes by row; the crossed "to" keys were already undone when the record was loaded.
  for (std::size_t i = 0; i < run.replacements.size(); ++i)
    run.replacements[i] = {r.replaceFrom[i], r.replaceTo[i]};
  return run;
}

// Writes the texts as they stand, without checking them; a caller that wants only usable settings
// on disk calls CheckSettingsRecord first.
SaveSettingsResult SaveSettingsFile(std::string_view optionsPath, const SettingsRecord& record) {
  std::vector<ProfileEntry> entries = {
      Flag("DL_PIC", "download", record.downloadDescriptionPictures),
      Flag("DL_PIC", "taobao_only", record.taobaoPicturesOnly),
      Flag("PR_INFO", "p_type", record.adjustPrice),
      Flag("PR_INFO", "n_type", record.uniformStock),
  };
  // Without a failure-handling choice only the four check boxes are kept, and the page says so.
  if (!record.failureHandling) {
    // Returning here leaves the stored "fall", numbers and replacements as they were, since only
    // the four flags are handed over.
    return WriteProfileEntries(optionsPath, entries) ? SaveSettingsResult::kNoFailureHandling
                                                     : SaveSettingsResult::kWriteFailed;
  }
  // The optional holds a value here, because the empty case returned above.
  entries.push_back({"DL_PIC", "fall", FallText(*record.failureHandling)});
  entries.push_back({"PR_INFO", "price", record.pricePercent});
  entries.push_back({"PR_INFO", "price_num", record.priceDecimals});
  entries.push_back({"PR_INFO", "num", record.stockNumber});
  for (int i = 0; i < 3; ++i)
    entries.push_back({"REPLACE", std::string(kReplaceFromKeys[i]), record.replaceFrom[i]});
  for (int i = 0; i < 3; ++i)
    entries.push_back({"REPLACE", std::string(kReplaceToKeys[i]), record.replaceTo[i]});
  entries.push_back({"SAVE", "type", record.layout == PackageLayout::k4X ? "4" : "5"});
  entries.push_back({"DL_PIC", "parallel", std::to_string(record.parallelPictures)});
  // All entries go in a single call, so the file is rewritten once rather than once per key.
  return WriteProfileEntries(optionsPath, entries) ? SaveSettingsResult::kSaved
                                                   : SaveSettingsResult::kWriteFailed;
}

bool IsStockNumberText(std::string_view text) { return StockText(text); }

}  // namespace kestrune
