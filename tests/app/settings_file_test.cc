#include "app/settings_file.h"

#include <gtest/gtest.h>

#include "temp_dir.h"
#include "text/files.h"
#include "text/gbk.h"
#include "text/profile.h"

namespace kestrune {
namespace {

TEST(SettingsFileTest, MissingFileGivesFirstStartState) {
  TempDir dir;
  SettingsRecord r = LoadSettingsFile(dir.Path("options/options.ini"));
  EXPECT_FALSE(r.downloadDescriptionPictures);
  EXPECT_FALSE(r.taobaoPicturesOnly);
  EXPECT_FALSE(r.taobaoPicturesOnlyEnabled);
  EXPECT_FALSE(r.adjustPrice);
  EXPECT_FALSE(r.uniformStock);
  EXPECT_EQ(r.failureHandlingItem, 3);
  EXPECT_EQ(r.pictureFailureMode, 3);
  EXPECT_EQ(r.pricePercent, "");  // the form's "100" is emptied
  EXPECT_EQ(r.priceDecimals, "");
  EXPECT_EQ(r.stockNumber, "");
  for (const auto& s : r.replaceFrom) EXPECT_EQ(s, "");
  EXPECT_FALSE(r.format4X);
  EXPECT_EQ(r.packageFormat, 5);
}

TEST(SettingsFileTest, SaveThenLoadRoundTripsWithCrossedTargetKeys) {
  TempDir dir;
  CreateFolder(dir.Path("options"));
  std::string file = dir.Path("options/options.ini");
  SettingsRecord r;
  r.downloadDescriptionPictures = true;
  r.taobaoPicturesOnly = true;
  r.adjustPrice = true;
  r.uniformStock = false;
  r.failureHandlingItem = 2;
  r.pricePercent = "90";
  r.priceDecimals = "2";
  r.stockNumber = "7";
  r.replaceFrom[0] = "a";
  r.replaceFrom[1] = "b";
  r.replaceFrom[2] = "c";
  r.replaceTo[0] = "A";
  r.replaceTo[1] = "B";
  r.replaceTo[2] = GBK("丙");
  r.format4X = true;
  ASSERT_EQ(SaveSettingsFile(file, r), SaveSettingsResult::kSaved);
  EXPECT_EQ(r.pictureFailureMode, 2);
  EXPECT_EQ(r.packageFormat, 4);

  EXPECT_EQ(ReadProfileValue(file, "DL_PIC", "download"), GBK("真"));
  EXPECT_EQ(ReadProfileValue(file, "PR_INFO", "n_type"), GBK("假"));
  EXPECT_EQ(ReadProfileValue(file, "REPLACE", "to3"), "B");  // row two's target
  EXPECT_EQ(ReadProfileValue(file, "REPLACE", "to2"), GBK("丙"));
  EXPECT_EQ(ReadProfileValue(file, "SAVE", "type"), "4");

  SettingsRecord back = LoadSettingsFile(file);
  EXPECT_TRUE(back.downloadDescriptionPictures);
  EXPECT_TRUE(back.taobaoPicturesOnly);
  EXPECT_TRUE(back.taobaoPicturesOnlyEnabled);
  EXPECT_TRUE(back.adjustPrice);
  EXPECT_FALSE(back.uniformStock);
  EXPECT_EQ(back.failureHandlingItem, 2);
  EXPECT_EQ(back.pictureFailureMode, 2);
  EXPECT_EQ(back.pricePercent, "90");
  EXPECT_EQ(back.priceDecimals, "2");
  EXPECT_EQ(back.stockNumber, "7");
  EXPECT_EQ(back.replaceTo[1], "B");
  EXPECT_EQ(back.replaceTo[2], GBK("丙"));
  EXPECT_TRUE(back.format4X);
  EXPECT_EQ(back.packageFormat, 4);
}

TEST(SettingsFileTest, FallAndTypeValues) {
  TempDir dir;
  std::string file = dir.Path("options.ini");
  struct Case {
    const char* fall;
    int formItem, item, mode;
  } cases[] = {{"1", 0, 1, 1}, {"2", 0, 2, 2}, {"3", 0, 3, 3},
               {"", 2, 3, 3},  {"7", 0, 0, 0}, {"7", 2, 2, 0}};
  for (const Case& c : cases) {
    WriteProfileValue(file, "DL_PIC", "fall", c.fall);
    SettingsRecord form;
    form.failureHandlingItem = c.formItem;
    SettingsRecord r = LoadSettingsFile(file, form);
    EXPECT_EQ(r.failureHandlingItem, c.item) << c.fall;
    EXPECT_EQ(r.pictureFailureMode, c.mode) << c.fall;
  }
  for (const char* type : {"5", "x", "", " 4"}) {
    WriteProfileValue(file, "SAVE", "type", type);
    EXPECT_EQ(LoadSettingsFile(file).packageFormat, std::string(type) == " 4" ? 4 : 5) << type;
  }
  WriteProfileValue(file, "DL_PIC", "download", "1");  // only "真" ticks a box
  EXPECT_FALSE(LoadSettingsFile(file).downloadDescriptionPictures);
  WriteProfileValue(file, "REPLACE", "1", "  QQ  ");
  EXPECT_EQ(LoadSettingsFile(file).replaceFrom[0], "QQ");
}

TEST(SettingsFileTest, SaveWithoutFailureItemWritesOnlyTheFlags) {
  TempDir dir;
  std::string file = dir.Path("options.ini");
  SettingsRecord r;
  r.downloadDescriptionPictures = true;
  r.failureHandlingItem = 0;
  r.format4X = true;
  EXPECT_EQ(SaveSettingsFile(file, r), SaveSettingsResult::kNoFailureHandling);
  EXPECT_EQ(ReadProfileValue(file, "DL_PIC", "download"), GBK("真"));
  EXPECT_EQ(ReadProfileValue(file, "PR_INFO", "n_type"), GBK("假"));
  EXPECT_EQ(ReadProfileValue(file, "DL_PIC", "fall", "none"), "none");
  EXPECT_EQ(ReadProfileValue(file, "SAVE", "type", "none"), "none");
  EXPECT_EQ(r.packageFormat, 5);
}

TEST(SettingsFileTest, MissingFolderStillReportsSaved) {
  TempDir dir;
  SettingsRecord r;
  r.failureHandlingItem = 1;
  EXPECT_EQ(SaveSettingsFile(dir.Path("no/options.ini"), r), SaveSettingsResult::kSaved);
  EXPECT_EQ(r.pictureFailureMode, 1);
}

// Every way a box can hold what a run cannot use, and the edges that it can.
TEST(SettingsFileTest, CheckNamesTheFirstSettingARunCannotUse) {
  const struct {
    const char* percent;
    bool adjust;
    const char* decimals;
    const char* stock;
    bool uniform;
    int item;
    SettingsProblem expected;
  } cases[] = {
      {"100", true, "0", "100", true, 3, SettingsProblem::kNone},
      {"", false, "", "", false, 1, SettingsProblem::kNone},  // unticked boxes may be empty
      {"999999.9999", true, "4", "999999", true, 2, SettingsProblem::kNone},
      {"0.5", true, "", "0", true, 3, SettingsProblem::kNone},
      {"", true, "0", "1", false, 3, SettingsProblem::kPricePercent},  // ticked and empty
      {"abc", true, "0", "1", false, 3, SettingsProblem::kPricePercent},
      {"abc", false, "0", "1", false, 3, SettingsProblem::kPricePercent},  // stored garbage
      {"0", true, "0", "1", false, 3, SettingsProblem::kPricePercent},
      {"0.000", true, "0", "1", false, 3, SettingsProblem::kPricePercent},
      {"1e5", true, "0", "1", false, 3, SettingsProblem::kPricePercent},
      {"1234567", true, "0", "1", false, 3, SettingsProblem::kPricePercent},
      {"1.23456", true, "0", "1", false, 3, SettingsProblem::kPricePercent},
      {"-5", true, "0", "1", false, 3, SettingsProblem::kPricePercent},
      {"90,5", true, "0", "1", false, 3, SettingsProblem::kPricePercent},
      {"100", true, "5", "1", false, 3, SettingsProblem::kPriceDecimals},
      {"100", true, "x", "1", false, 3, SettingsProblem::kPriceDecimals},
      {"100", true, "0", "", true, 3, SettingsProblem::kStockNumber},
      {"100", true, "0", "012", true, 3, SettingsProblem::kStockNumber},
      {"100", true, "0", "1000000", true, 3, SettingsProblem::kStockNumber},
      {"100", true, "0", "12a5", false, 3, SettingsProblem::kStockNumber},
      {"100", true, "0", "1", false, 0, SettingsProblem::kFailureHandling},
  };
  for (const auto& c : cases) {
    SettingsRecord r;
    r.pricePercent = c.percent;
    r.adjustPrice = c.adjust;
    r.priceDecimals = c.decimals;
    r.stockNumber = c.stock;
    r.uniformStock = c.uniform;
    r.failureHandlingItem = c.item;
    EXPECT_EQ(CheckSettingsRecord(r), c.expected)
        << "percent " << c.percent << " decimals " << c.decimals << " stock " << c.stock;
  }
  EXPECT_EQ(SettingsProblemKey(SettingsProblem::kPricePercent), "PR_INFO/price");
  EXPECT_EQ(SettingsProblemKey(SettingsProblem::kNone), "");
}

}  // namespace
}  // namespace kestrune
