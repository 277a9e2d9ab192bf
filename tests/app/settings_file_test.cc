/*
 * Runs the options file through its full cycle: load into a SettingsRecord, check whether a run
 * can use it, and save it back. Each test works on real files in its own temporary folder. Keys
 * are planted or inspected one at a time with WriteProfileValue and ReadProfileValue, so that
 * loading and saving are each compared with the stored text and not just with each other. Loading
 * accepts an unusable value without an error; CheckSettingsRecord is what reports it, so a run's
 * settings are taken only after that check.
 */
#include "app/settings_file.h"

#include <gtest/gtest.h>

#include "fake_ports.h"
#include "temp_dir.h"
#include "text/files.h"
#include "text/gbk.h"
#include "text/profile.h"

namespace kestrune {
namespace {

TEST(SettingsFileTest, MissingFileGivesFirstStartState) {
  TempDir dir;
  // Neither the options folder nor the file exists here, so loading has to manage without both.
  SettingsRecord r = LoadSettingsFile(dir.Path("options/options.ini"));
  EXPECT_FALSE(r.downloadDescriptionPictures);
  EXPECT_FALSE(r.taobaoPicturesOnly);
  EXPECT_FALSE(r.taobaoPicturesOnlyEnabled);
  EXPECT_FALSE(r.adjustPrice);
  EXPECT_FALSE(r.uniformStock);
  // With nothing stored the mode is retry, the same as for an empty fall value, and not an unset
  // mode.
  EXPECT_EQ(r.failureHandling, PictureFailureMode::kRetryThenDelete);
  EXPECT_EQ(r.pricePercent, "");  // the form's "100" is emptied
  EXPECT_EQ(r.priceDecimals, "");
  EXPECT_EQ(r.stockNumber, "");
  for (const auto& s : r.replaceFrom) EXPECT_EQ(s, "");
  EXPECT_EQ(r.layout, PackageLayout::k5X);
  EXPECT_EQ(r.parallelPictures, 4);
}

// The source keys 1, 2, 3 follow the rows, but the targets of the last two rows swap keys:
// replaceTo[1] is stored as to3 and replaceTo[2] as to2. Saving and loading must both cross them;
// changing just one side would exchange the two targets on the way back.
TEST(SettingsFileTest, SaveThenLoadRoundTripsWithCrossedTargetKeys) {
  TempDir dir;
  // Saving does not create the folder: a path in a missing folder ends in kWriteFailed.
  CreateFolder(dir.Path("options"));
  std::string file = dir.Path("options/options.ini");
  SettingsRecord r;
  r.downloadDescriptionPictures = true;
  r.taobaoPicturesOnly = true;
  r.adjustPrice = true;
  r.uniformStock = false;
  r.failureHandling = PictureFailureMode::kDelete;
  r.pricePercent = "90";
  r.priceDecimals = "2";
  r.stockNumber = "7";
  r.replaceFrom[0] = "a";
  r.replaceFrom[1] = "b";
  r.replaceFrom[2] = "c";
  r.replaceTo[0] = "A";
  r.replaceTo[1] = "B";
  r.replaceTo[2] = GBK("丙");
  r.layout = PackageLayout::k4X;
  ASSERT_EQ(SaveSettingsFile(file, r), SaveSettingsResult::kSaved);
  EXPECT_EQ(ReadProfileValue(file, "DL_PIC", "fall"), "2");

  // Flags are stored as the GBK words for true and false, not as digits.
  EXPECT_EQ(ReadProfileValue(file, "DL_PIC", "download"), GBK("真"));
  EXPECT_EQ(ReadProfileValue(file, "PR_INFO", "n_type"), GBK("假"));
  EXPECT_EQ(ReadProfileValue(file, "REPLACE", "to3"), "B");  // row two's target
  EXPECT_EQ(ReadProfileValue(file, "REPLACE", "to2"), GBK("丙"));
  EXPECT_EQ(ReadProfileValue(file, "SAVE", "type"), "4");

  SettingsRecord back = LoadSettingsFile(file);
  EXPECT_TRUE(back.downloadDescriptionPictures);
  EXPECT_TRUE(back.taobaoPicturesOnly);
  // The test never sets this field on r; it comes back true here, with description pictures
  // ticked, and false from a missing file.
  EXPECT_TRUE(back.taobaoPicturesOnlyEnabled);
  EXPECT_TRUE(back.adjustPrice);
  EXPECT_FALSE(back.uniformStock);
  EXPECT_EQ(back.failureHandling, PictureFailureMode::kDelete);
  EXPECT_EQ(back.pricePercent, "90");
  EXPECT_EQ(back.priceDecimals, "2");
  EXPECT_EQ(back.stockNumber, "7");
  EXPECT_EQ(back.replaceTo[1], "B");
  EXPECT_EQ(back.replaceTo[2], GBK("丙"));
  EXPECT_EQ(back.layout, PackageLayout::k4X);
  // Also covers the fields without a line of their own above, such as replaceFrom and
  // parallelPictures.
  EXPECT_EQ(back, r);  // everything the page holds comes back
}

TEST(SettingsFileTest, FallAndTypeValues) {
  TempDir dir;
  std::string file = dir.Path("options.ini");
  using Mode = std::optional<PictureFailureMode>;
  constexpr auto kKeep = PictureFailureMode::kKeep;
  constexpr auto kDelete = PictureFailureMode::kDelete;
  constexpr auto kRetry = PictureFailureMode::kRetryThenDelete;
  struct Case {
    const char* fall;
    // form is the mode the record holds before loading, loaded the one after it. An unknown value
    // keeps the form's mode, so "7" over kDelete stays kDelete and over an unset mode stays unset;
    // an empty value overrides kDelete with retry.
    Mode form, loaded;
  } cases[] = {{"1", {}, kKeep},      {"2", {}, kDelete},      {"3", {}, kRetry},
               {"", kDelete, kRetry}, {"7", {}, std::nullopt}, {"7", kDelete, kDelete}};
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteProfileValue(file, "DL_PIC", "fall", c.fall));
    SettingsRecord form;
    form.failureHandling = c.form;
    EXPECT_EQ(LoadSettingsFile(file, form).failureHandling, c.loaded) << c.fall;
  }
  // Anything but 4 ends as the 5.X layout, and a blank before the 4 does not matter.
  for (const char* type : {"5", "x", "", " 4"}) {
    ASSERT_TRUE(WriteProfileValue(file, "SAVE", "type", type));
    EXPECT_EQ(LoadSettingsFile(file).layout,
              std::string(type) == " 4" ? PackageLayout::k4X : PackageLayout::k5X)
        << type;
  }
  ASSERT_TRUE(WriteProfileValue(file, "DL_PIC", "download", "1"));  // only "真" ticks a box
  EXPECT_FALSE(LoadSettingsFile(file).downloadDescriptionPictures);
  // Blanks around a stored replacement text do not survive loading.
  ASSERT_TRUE(WriteProfileValue(file, "REPLACE", "1", "  QQ  "));
  EXPECT_EQ(LoadSettingsFile(file).replaceFrom[0], "QQ");
}

// The result does not mean that nothing was written: the flags are already in the file, while the
// layout set here is not.
TEST(SettingsFileTest, SaveWithoutFailureItemWritesOnlyTheFlags) {
  TempDir dir;
  std::string file = dir.Path("options.ini");
  SettingsRecord r;
  r.downloadDescriptionPictures = true;
  r.layout = PackageLayout::k4X;
  EXPECT_EQ(SaveSettingsFile(file, r), SaveSettingsResult::kNoFailureHandling);
  EXPECT_EQ(ReadProfileValue(file, "DL_PIC", "download"), GBK("真"));
  EXPECT_EQ(ReadProfileValue(file, "PR_INFO", "n_type"), GBK("假"));
  // The default "none" tells a key that is absent from one that is present but empty.
  EXPECT_EQ(ReadProfileValue(file, "DL_PIC", "fall", "none"), "none");
  EXPECT_EQ(ReadProfileValue(file, "SAVE", "type", "none"), "none");
}

// One save is one write of the whole file: keys of other sections survive, the file is
// replaced at once (a new inode), and a file that cannot be written says so.
TEST(SettingsFileTest, SaveIsOneCheckedWholeFileWrite) {
  TempDir dir;
  const std::string file = dir.Path("options.ini");
  // A foreign section is planted first, and the expected text below has it unchanged at the top.
  ASSERT_TRUE(WriteProfileValue(file, "OTHER", "kept", "yes"));
  SettingsRecord r;
  r.failureHandling = PictureFailureMode::kKeep;
  r.replaceFrom[1] = "b";
  ASSERT_EQ(SaveSettingsFile(file, r), SaveSettingsResult::kSaved);
  std::string text;
  ASSERT_TRUE(ReadFileBytes(file, text));
  // The numbers 100, 0 and 100 are those of a fresh record; loading a missing file gives empty
  // texts instead. Empty replacement rows still get their keys, and to3 comes before to2 because
  // the targets are written in row order.
  EXPECT_EQ(text, "[OTHER]\r\nkept=yes\r\n[DL_PIC]\r\ndownload=" + GBK("假") + "\r\ntaobao_only=" +
                      GBK("假") + "\r\nfall=1\r\nparallel=4\r\n[PR_INFO]\r\np_type=" + GBK("假") +
                      "\r\nn_type=" + GBK("假") +
                      "\r\nprice=100\r\nprice_num=0\r\nnum=100\r\n[REPLACE]\r\n1=\r\n2=b\r\n3=\r\n"
                      "to1=\r\nto3=\r\nto2=\r\n[SAVE]\r\ntype=5\r\n");
  EXPECT_EQ(SaveSettingsFile(dir.Path("no/options.ini"), r), SaveSettingsResult::kWriteFailed);
  EXPECT_EQ(SaveSettingsFile(dir.Root(), r), SaveSettingsResult::kWriteFailed);  // a folder
}

// Every way a box can hold what a run cannot use, and the edges that it can.
TEST(SettingsFileTest, CheckNamesTheFirstSettingARunCannotUse) {
  // Each failing row breaks one setting only, so the expected problem is unambiguous.
  const struct {
    // Above zero, with up to six digits before the point and four after it: 999999.9999 passes,
    // 1234567 and 1.23456 do not. Unticking the box excuses an empty text but not a malformed one.
    const char* percent;
    bool adjust;
    // 0 to 4, or empty even while the price is adjusted.
    const char* decimals;
    // A whole number from 0 to 999999 without a leading zero; when unticked it may be empty, but
    // "12a5" is still refused.
    const char* stock;
    bool uniform;
    // 1 to 3 picks a failure mode; 0 leaves it unset, which is a problem of its own.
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
    if (c.item >= 1 && c.item <= 3) r.failureHandling = TestFailureMode(c.item);
    EXPECT_EQ(CheckSettingsRecord(r), c.expected)
        << "percent " << c.percent << " decimals " << c.decimals << " stock " << c.stock;
  }
  EXPECT_EQ(SettingsProblemKey(SettingsProblem::kPricePercent), "PR_INFO/price");
  EXPECT_EQ(SettingsProblemKey(SettingsProblem::kNone), "");
}

// The pictures a worker downloads at once: stored as a digit 1 to 4, empty meaning four, and
// anything else named as a setting the run cannot use, in the console's words too.
TEST(SettingsFileTest, ParallelPicturesReadSavedAndChecked) {
  TempDir dir;
  const std::string file = dir.Path("options.ini");
  const struct {
    const char* stored;
    // 0 marks a stored value that cannot be used. Loading does not fall back to four for it, and
    // "12" is not cut to its first digit.
    int read;
  } cases[] = {{"", 4}, {"1", 1}, {"2", 2}, {"4", 4}, {"0", 0}, {"5", 0}, {"12", 0}, {"x", 0}};
  for (const auto& c : cases) {
    ASSERT_TRUE(WriteProfileValue(file, "DL_PIC", "parallel", c.stored));
    SettingsRecord r = LoadSettingsFile(file);
    // A fixed mode leaves the picture count as the one setting that can fail the check.
    r.failureHandling = PictureFailureMode::kKeep;
    EXPECT_EQ(r.parallelPictures, c.read) << c.stored;
    EXPECT_EQ(CheckSettingsRecord(r),
              c.read ? SettingsProblem::kNone : SettingsProblem::kParallelPictures)
        << c.stored;
    if (c.read) {
      EXPECT_EQ(RunSettingsOf(r).parallelPictures, c.read);
    }
  }
  // The message quotes what the file holds, here the "x" left by the last case of the loop;
  // reordering the cases changes the expected text.
  EXPECT_EQ(SettingsProblemText(file, SettingsProblem::kParallelPictures),
            "DL_PIC/parallel in " + file +
                " is \"x\"; a run cannot use it: it must be a whole number from 1 to 4 (or empty)");
  SettingsRecord r;
  r.failureHandling = PictureFailureMode::kDelete;
  r.parallelPictures = 1;
  // Saving over the unusable "x" replaces it, so the file loads normally again.
  ASSERT_EQ(SaveSettingsFile(file, r), SaveSettingsResult::kSaved);
  EXPECT_EQ(ReadProfileValue(file, "DL_PIC", "parallel"), "1");
  EXPECT_EQ(LoadSettingsFile(file).parallelPictures, 1);
}

}  // namespace
}  // namespace kestrune
