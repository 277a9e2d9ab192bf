#include "engine/package_format.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "csv_reader.h"
#include "temp_dir.h"
#include "text/files.h"
#include "text/gbk.h"

namespace kestrune {
namespace {

// The layout by its number, as the tables name it.
PackageLayout L(int layout) { return layout == 4 ? PackageLayout::k4X : PackageLayout::k5X; }

ItemRecord SampleRecord() {
  ItemRecord r;
  r.title = GBK("衬衫 2013");
  r.cid = "50000436";
  r.seller_cids = "11,12";
  r.state = GBK("浙江");
  r.city = GBK("杭州");
  r.price = "99";
  r.num = "5";
  r.features = "mysize_tp:-1";
  r.item_size = "bulk:0.5";
  r.item_weight = "1.2";
  std::string food[14];
  food[0] = "a,b";
  r.food_security = FoodSafetyText(food);
  r.valid_thru = "14";
  r.freight_payer = "2";
  r.ems_fee = "20.00";
  r.express_fee = "10.00";
  r.post_fee = "5.00";
  r.list_time = "2013-11-21 10:13:20";
  r.props = "1:2;";
  r.modified = "2013-11-22 09:00:00";
  r.approve_status = "200";
  r.has_warranty = "1";
  r.skus = "10.00:5::1:2;;";
  r.input_pids = "20000";
  r.input_str = "brand";
  r.outer_id = "X-1";
  r.property_alias = "1:2:red;";
  r.desc = "<p class=\"\"a\"\">hi</p>";
  r.pictures = "n1:0:0:|;";
  return r;
}

// The items of the golden packages: a common one, one with a hostile value in nearly every
// column, and one with every field empty.
std::vector<std::pair<ItemRecord, std::string>> GoldenItems() {
  ItemRecord hostile;
  hostile.title = "say \"hi\" |*| " + GBK("男装");
  hostile.cid = "5000,0436";
  hostile.seller_cids = ",11,12,";
  hostile.state = GBK("浙江") + "\r\n";
  hostile.city = GBK("杭州") + "|*";
  hostile.price = "9.99\"";
  hostile.num = "5\r\n6";
  hostile.features = "mysize_tp:-1\r\n";
  hostile.item_size = "|*|";
  hostile.item_weight = "x\x81";  // a lead byte without its trail byte
  std::string food[14];
  food[2] = GBK("杭州,工厂");
  food[13] = "\"x\"";
  hostile.food_security = FoodSafetyText(food);
  hostile.freight_payer = "2";
  hostile.express_fee = "1,0";
  hostile.post_fee = "5.00|*|";
  hostile.list_time = "2013-11-21 10:13:20";
  hostile.props = "1:2;|*|3:4;";
  hostile.approve_status = "onsale";
  hostile.skus = ";";
  hostile.input_pids = "20000,20001";
  hostile.input_str = GBK("品牌,\"名\"");
  hostile.outer_id = "12\" pipe|*";
  hostile.property_alias = ";";
  hostile.desc =
      "<p class=\"\"a\"\" style=\"x\">say \"hi|*|\"\"\"</p><img src=\"\"file:///D:\\t\\" +
      GBK("衬衫") + "\\0.jpg\"\">";
  return {{SampleRecord(), "123"}, {hostile, "456"}, {ItemRecord(), "789"}};
}

// Where two texts first differ, with the line of each there.
std::string FirstDifference(const std::string& a, const std::string& b) {
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  const std::size_t line = a.rfind('\n', at) == std::string::npos ? 0 : a.rfind('\n', at) + 1;
  auto lineOf = [line](const std::string& t) { return t.substr(line, t.find('\n', line) - line); };
  return "first difference at byte " + std::to_string(at) + ", written line:\n" + lineOf(a) +
         "\ngolden line:\n" + lineOf(b);
}

// Whole packages of GoldenItems, byte for byte as tests/data/package_4x.csv and package_5x.csv
// hold them (GBK, CR LF). After a deliberate change of a layout, write them anew with
//   KESTRUNE_UPDATE_GOLDEN=1 build/tests/engine/engine_format_test --gtest_filter='*Golden*'
// and read the change in `git diff --text` before committing it.
TEST(PackageFormatTest, WholePackagesMatchTheGoldenFiles) {
  const bool update = std::getenv("KESTRUNE_UPDATE_GOLDEN") != nullptr;
  for (int layout : {4, 5}) {
    SCOPED_TRACE(layout);
    std::string rows;
    for (const auto& [record, id] : GoldenItems()) rows += FormatPackageRow(record, id, L(layout));
    TempDir dir;
    ASSERT_TRUE(WritePackageFile(dir.Path("p.csv"), rows, L(layout)));
    ASSERT_TRUE(WritePackageFile(dir.Path("empty.csv"), "", L(layout)));
    std::string text, headerOnly, golden, error;
    ASSERT_TRUE(ReadFileBytes(dir.Path("p.csv"), text));
    ASSERT_TRUE(ReadFileBytes(dir.Path("empty.csv"), headerOnly));
    // Every line of the package reads strictly as one record of the layout's width.
    const auto records = ReadCsv(text, &error);
    EXPECT_EQ(error, "");
    const std::size_t headerLines = layout == 4 ? 1 : 3;
    EXPECT_EQ(records.size(), headerLines + GoldenItems().size());
    for (const auto& fields : records) EXPECT_EQ(fields.size(), layout == 4 ? 46u : 48u);

    const std::string path =
        std::string(KESTRUNE_TEST_DATA_DIR) + "/package_" + std::to_string(layout) + "x.csv";
    if (update) {
      ASSERT_TRUE(WriteFileBytes(path, text)) << path;
    }
    ASSERT_TRUE(ReadFileBytes(path, golden)) << path;
    EXPECT_TRUE(text == golden) << FirstDifference(text, golden);
    // A package without items is the golden file's header lines alone.
    std::size_t headerEnd = 0;
    for (std::size_t i = 0; i < headerLines; ++i) headerEnd = golden.find("\r\n", headerEnd) + 2;
    EXPECT_EQ(headerOnly, golden.substr(0, headerEnd));
  }
}

// The data rows of a package written from rows, read back strictly.
std::vector<std::vector<std::string>> WrittenRows(const std::string& rows, int layout) {
  TempDir dir;
  const std::string path = dir.Path("p.csv");
  EXPECT_TRUE(WritePackageFile(path, rows, L(layout)));
  std::string text, error;
  EXPECT_TRUE(ReadFileBytes(path, text));
  auto records = ReadCsv(text, &error);
  EXPECT_EQ(error, "");
  const std::size_t header = layout == 4 ? 1 : 3;
  if (records.size() < header) return {};
  records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(header));
  return records;
}

TEST(PackageFormatTest, NoValueBreaksItsRow) {
  const struct {
    std::string value, read;
  } values[] = {
      {"9.99\r\n\"=cmd|calc\",EVIL,ROW", "9.99  \"=cmd|calc\",EVIL,ROW"},
      {"1,2,3", "1,2,3"},
      {"5\n6", "5 6"},
      {"|*|", "|*|"},
      {"|*|*|\"", "|*|*|\""},
      {"x\x81", "x?"},  // a lead byte without its trail byte
  };
  // Every unquoted column that takes a value of the item, by layout, with its 0-based position.
  using Field = std::string ItemRecord::*;
  const std::vector<std::pair<Field, int>> plain4 = {{&ItemRecord::cid, 1},
                                                     {&ItemRecord::price, 7},
                                                     {&ItemRecord::num, 9},
                                                     {&ItemRecord::valid_thru, 10},
                                                     {&ItemRecord::freight_payer, 11},
                                                     {&ItemRecord::post_fee, 12},
                                                     {&ItemRecord::ems_fee, 13},
                                                     {&ItemRecord::express_fee, 14},
                                                     {&ItemRecord::has_warranty, 18},
                                                     {&ItemRecord::approve_status, 32}};
  const std::vector<std::pair<Field, int>> plain5 = {{&ItemRecord::cid, 1},
                                                     {&ItemRecord::price, 7},
                                                     {&ItemRecord::num, 9},
                                                     {&ItemRecord::valid_thru, 10},
                                                     {&ItemRecord::freight_payer, 11},
                                                     {&ItemRecord::post_fee, 12},
                                                     {&ItemRecord::ems_fee, 13},
                                                     {&ItemRecord::express_fee, 14},
                                                     {&ItemRecord::has_warranty, 16},
                                                     {&ItemRecord::approve_status, 25},
                                                     {&ItemRecord::food_security, 43},
                                                     {&ItemRecord::item_size, 45},
                                                     {&ItemRecord::item_weight, 46}};
  for (int layout : {4, 5}) {
    const std::size_t width = layout == 4 ? 46 : 48;
    for (const auto& [field, column] : layout == 4 ? plain4 : plain5) {
      std::string rows;
      for (const auto& v : values) {
        ItemRecord r = SampleRecord();
        r.*field = v.value;
        rows += FormatPackageRow(r, "7", L(layout));
      }
      auto records = WrittenRows(rows, layout);
      ASSERT_EQ(records.size(), std::size(values)) << layout << " column " << column;
      for (std::size_t i = 0; i < records.size(); ++i) {
        ASSERT_EQ(records[i].size(), width) << layout << " column " << column << " value " << i;
        EXPECT_EQ(records[i][column], values[i].read) << layout << " column " << column;
      }
    }
    // Quoted columns: their own quotes, marker-like pieces and a dangling lead byte.
    ItemRecord r = SampleRecord();
    r.outer_id = "a|*|b\"c";
    r.title = "abc\x81";
    r.input_str = "\x81\"x";                              // a lead byte whose next byte is a quote
    r.desc = "<p class=\"\"a\"\">say \"hi|*|\"\"\"</p>";  // raw quotes left beside doubled ones
    auto records = WrittenRows(FormatPackageRow(r, "7", L(layout)), layout);
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].size(), width);
    EXPECT_EQ(records[0][layout == 4 ? 40 : 33], "a|*|b\"c");
    EXPECT_EQ(records[0][0], "abc?");
    EXPECT_EQ(records[0][layout == 4 ? 39 : 32], "?\"x");
    EXPECT_EQ(records[0][layout == 4 ? 24 : 20], "<p class=\"a\">say \"hi|*|\"\"</p>");
  }
  // Values without those characters keep every byte, also a trail byte that reads as "|".
  ItemRecord r = SampleRecord();
  r.cid = "50000436";
  r.outer_id = "\x81|*";
  auto records = WrittenRows(FormatPackageRow(r, "7", L(5)), 5);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0][1], "50000436");
  EXPECT_EQ(records[0][33], "\x81|*");
}

// Hostile values in every column of both layouts: each row still reads as the layout's width
// under the strict reader, the value reads back as it was and no other column changes. Every column
// that takes a value of the item (or the item id) is visited, quoted and unquoted.
TEST(PackageFormatTest, HostileValueInAnyColumnKeepsTheRowWhole) {
  const std::string lead = "\x81", wide = GBK("编码");
  const std::vector<std::string> hostile = {wide + "|*",
                                            "*|X|*|Y|",
                                            "|*",
                                            "|",
                                            "||",
                                            "*|",
                                            "|*|",
                                            "|*||*|",
                                            "|*|*|*",
                                            "a|**|b",
                                            "\"",
                                            "\"\"",
                                            "\"\"\"",
                                            "a\"b",
                                            "\"|*|\"",
                                            "|*\"",
                                            "\"|*",
                                            ",",
                                            ",,\"",
                                            "\r\n",
                                            "\n",
                                            "\r",
                                            "x" + lead,
                                            lead,
                                            lead + "|*",
                                            lead + "|",
                                            "|*" + lead,
                                            "|" + wide + "*|",
                                            wide + "|*|",
                                            "",
                                            " ",
                                            "=cmd|' /C calc'!A0",
                                            std::string("a\0b", 3),
                                            "|*|\r\n|*|,\""};
  using Field = std::string ItemRecord::*;
  struct Column {
    Field field;   // nullptr: the item id
    int at4, at5;  // 0-based column in 4.X and 5.X, -1 when the layout has none
  };
  const Column columns[] = {{&ItemRecord::title, 0, 0},
                            {&ItemRecord::cid, 1, 1},
                            {&ItemRecord::seller_cids, 2, 2},
                            {&ItemRecord::state, 4, 4},
                            {&ItemRecord::city, 5, 5},
                            {&ItemRecord::price, 7, 7},
                            {&ItemRecord::num, 9, 9},
                            {&ItemRecord::valid_thru, 10, 10},
                            {&ItemRecord::freight_payer, 11, 11},
                            {&ItemRecord::post_fee, 12, 12},
                            {&ItemRecord::ems_fee, 13, 13},
                            {&ItemRecord::express_fee, 14, 14},
                            {&ItemRecord::has_warranty, 18, 16},
                            {&ItemRecord::list_time, 22, 19},
                            {&ItemRecord::desc, 24, 20},
                            {&ItemRecord::props, 26, 21},
                            {&ItemRecord::modified, 31, 24},
                            {&ItemRecord::approve_status, 32, 25},
                            {&ItemRecord::pictures, 35, 28},
                            {&ItemRecord::skus, 37, 30},
                            {&ItemRecord::input_pids, 38, 31},
                            {&ItemRecord::input_str, 39, 32},
                            {&ItemRecord::outer_id, 40, 33},
                            {&ItemRecord::property_alias, 41, 34},
                            {&ItemRecord::food_security, -1, 43},
                            {&ItemRecord::features, -1, 44},
                            {&ItemRecord::item_size, -1, 45},
                            {&ItemRecord::item_weight, -1, 46},
                            {nullptr, 43, 36}};
  for (int layout : {4, 5}) {
    const std::size_t width = layout == 4 ? 46 : 48;
    const auto reference = WrittenRows(FormatPackageRow(SampleRecord(), "7", L(layout)), layout);
    ASSERT_EQ(reference.size(), 1u);
    for (const Column& column : columns) {
      const int at = layout == 4 ? column.at4 : column.at5;
      if (at < 0) continue;
      std::string rows;
      for (const std::string& value : hostile) {
        ItemRecord r = SampleRecord();
        if (column.field) r.*column.field = value;
        rows += FormatPackageRow(r, column.field ? "7" : value, L(layout));
      }
      const auto records = WrittenRows(rows, layout);
      ASSERT_EQ(records.size(), hostile.size()) << layout << " column " << at;
      for (std::size_t i = 0; i < records.size(); ++i) {
        ASSERT_EQ(records[i].size(), width) << layout << " column " << at << " value " << i;
        // The value reads back byte for byte, unless it ends in a lead byte without its trail
        // byte, holds a line end (an unquoted column makes it a blank) or, in the description,
        // a quote (the description carries its quotes doubled).
        // (The 4.X alias column adds a ";" to the value.)
        const std::string value =
            hostile[i] + (column.field == &ItemRecord::property_alias && layout == 4 ? ";" : "");
        const bool exact =
            (value.empty() || !IsGbkLeadByte(static_cast<unsigned char>(value.back()))) &&
            value.find_first_of("\r\n") == std::string::npos &&
            (column.field != &ItemRecord::desc || value.find('"') == std::string::npos);
        if (exact) {
          EXPECT_EQ(records[i][at], value) << layout << " column " << at << " value " << i;
        }
        for (std::size_t c = 0; c < width; ++c) {
          // The id also makes the 4.X layout's other id column and its link.
          if (static_cast<int>(c) == at || (!column.field && (c == 44 || c == 45) && layout == 4))
            continue;
          EXPECT_EQ(records[i][c], reference[0][c])
              << layout << " column " << at << " value " << i << " moved column " << c;
        }
      }
    }
  }
}

TEST(PackageFormatTest, WriteReplacesTheFileAndReportsFailure) {
  TempDir dir;
  std::string path = dir.Path("p.csv");
  WriteFileBytes(path, "old contents that are longer than the new file");
  std::string rows =
      FormatPackageRow(SampleRecord(), "1", L(4)) + FormatPackageRow(SampleRecord(), "2", L(4));
  ASSERT_TRUE(WritePackageFile(path, rows, PackageLayout::k4X));
  std::string text;
  ASSERT_TRUE(ReadFileBytes(path, text));
  auto csv = ReadCsv(text);
  ASSERT_EQ(csv.size(), 3u);
  EXPECT_EQ(csv[2][44], "2");
  EXPECT_FALSE(WritePackageFile(dir.Path("missing/p.csv"), rows, PackageLayout::k4X));
}

}  // namespace
}  // namespace kestrune
