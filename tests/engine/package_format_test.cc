#include "engine/package_format.h"

#include <gtest/gtest.h>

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

std::string Unmark(std::string row) {
  std::string out;
  for (std::size_t i = 0; i < row.size();) {
    if (row.compare(i, 3, "|*|") == 0) {
      out += '"';
      i += 3;
    } else {
      out += row[i++];
    }
  }
  return out;
}

TEST(PackageFormatTest, Row4XColumnByColumn) {
  std::string row = FormatPackageRow(SampleRecord(), "123", L(4));
  ASSERT_EQ(row.substr(row.size() - 2), "\r\n");
  auto csv = ReadCsv(Unmark(row));
  ASSERT_EQ(csv.size(), 1u);
  const auto& c = csv[0];
  ASSERT_EQ(c.size(), 46u);
  EXPECT_EQ(c[0], GBK("衬衫 2013"));
  EXPECT_EQ(c[2], "11,12");
  EXPECT_EQ(c[3], "0");
  EXPECT_EQ(c[6], "1");
  EXPECT_EQ(c[7], "99");
  EXPECT_EQ(c[11], "2");
  EXPECT_EQ(c[12], "5.00");
  EXPECT_EQ(c[13], "20.00");
  EXPECT_EQ(c[14], "10.00");
  EXPECT_EQ(c[24], "<p class=\"a\">hi</p>");
  EXPECT_EQ(c[32], "200");
  EXPECT_EQ(c[35], "n1:0:0:|;");
  EXPECT_EQ(c[37], "10.00:5::1:2;;");
  EXPECT_EQ(c[41], "1:2:red;;");
  EXPECT_EQ(c[43], "123");
  EXPECT_EQ(c[44], "123");
  EXPECT_EQ(c[45], "http://detail.tmall.com/item.htm?id=123&");
  // Quoting as laid down: the sales type is quoted in 4.X, empty quoted columns are "".
  EXPECT_NE(row.find("|*|1|*|,99,0,5,14,2,5.00,20.00,10.00,,,0,1,1,0,1,"), std::string::npos);
  EXPECT_NE(row.find(",|*|n1:0:0:|;|*|,|*||*|,"), std::string::npos);
}

TEST(PackageFormatTest, Row5XColumnByColumn) {
  ItemRecord r = SampleRecord();
  r.property_alias = ";";
  std::string row = FormatPackageRow(r, "123", L(5));
  auto csv = ReadCsv(Unmark(row));
  ASSERT_EQ(csv.size(), 1u);
  const auto& c = csv[0];
  ASSERT_EQ(c.size(), 48u);
  EXPECT_EQ(c[3], "1");
  EXPECT_EQ(c[6], "1");
  EXPECT_EQ(c[15], "0");
  EXPECT_EQ(c[16], "1");
  EXPECT_EQ(c[17], "1");
  EXPECT_EQ(c[18], "0");
  EXPECT_EQ(c[20], "<p class=\"a\">hi</p>");
  EXPECT_EQ(c[25], "200");
  EXPECT_EQ(c[34], ";");
  EXPECT_EQ(c[36], "123");
  EXPECT_EQ(c[37], "0");
  EXPECT_EQ(c[38], "2");
  EXPECT_EQ(c[40], "1");
  EXPECT_EQ(c[43],
            GBK("contact:a，b;design_code:;factory:;factory_site:;food_additive:;mix:;period:;"
                "plan_storage:;prd_license_no:;product_date_end:;product_date_start:;"
                "stock_date_end:;stock_date_start:;supplier:;"));
  EXPECT_EQ(c[44], "mysize_tp:-1");
  EXPECT_EQ(c[45], "bulk:0.5");
  EXPECT_EQ(c[46], "1.2");
  EXPECT_EQ(c[47], "");
  EXPECT_NE(row.find(",1,1.00", 0), 0u);  // the sales type is not quoted in 5.X
  EXPECT_NE(row.find(",|*|" + GBK("杭州") + "|*|,1,99,"), std::string::npos);
}

TEST(PackageFormatTest, OwnQuoteInAValueIsDoubled) {
  ItemRecord r = SampleRecord();
  r.outer_id = "12\" pipe";
  r.title = "say \"hi\"";
  for (int layout : {4, 5}) {
    auto csv = ReadCsv(Unmark(FormatPackageRow(r, "9", L(layout))));
    ASSERT_EQ(csv.size(), 1u);
    ASSERT_EQ(csv[0].size(), layout == 4 ? 46u : 48u);
    EXPECT_EQ(csv[0][0], "say \"hi\"");
    EXPECT_EQ(csv[0][layout == 4 ? 40 : 33], "12\" pipe");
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
      {"|*|", "|" + GBK("＊") + "|"},
      {"|*|*|\"", "|" + GBK("＊") + "|" + GBK("＊") + "|\""},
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
    // Quoted columns: their own quotes, markers and a dangling lead byte.
    ItemRecord r = SampleRecord();
    r.outer_id = "a|*|b\"c";
    r.title = "abc\x81";
    r.desc = "<p class=\"\"a\"\">say \"hi|*|\"\"\"</p>";  // raw quotes left beside doubled ones
    auto records = WrittenRows(FormatPackageRow(r, "7", L(layout)), layout);
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].size(), width);
    EXPECT_EQ(records[0][layout == 4 ? 40 : 33], "a|" + GBK("＊") + "|b\"c");
    EXPECT_EQ(records[0][0], "abc?");
    EXPECT_EQ(records[0][layout == 4 ? 24 : 20],
              "<p class=\"a\">say \"hi|" + GBK("＊") + "|\"\"</p>");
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
// under the strict reader and no other column changes. Every column that takes a value of the
// item (or the item id) is visited, quoted and unquoted.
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
  // What is read back: only an asterisk that would finish a marker changes, and only where a
  // marker can follow (a quoted column); a "|" that is a trail byte is no marker.
  const std::string star = GBK("＊");
  const struct {
    std::string value, quoted, plain;
  } reads[] = {
      {wide + "|*", wide + "|" + star, wide + "|*"},
      {"*|X|*|Y|", "*|X|" + star + "|Y|", "*|X|" + star + "|Y|"},
      {"|*|*|*", "|" + star + "|" + star + "|" + star, "|" + star + "|" + star + "|*"},
      {"a|**|b", "a|**|b", "a|**|b"},
      {lead + "|*", lead + "|*", lead + "|*"},
      {"|" + wide + "*|", "|" + wide + "*|", "|" + wide + "*|"},
  };
  for (const auto& read : reads) {
    ItemRecord r = SampleRecord();
    r.outer_id = read.value;
    r.cid = read.value;
    const auto records = WrittenRows(FormatPackageRow(r, "7", L(5)), 5);
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].size(), 48u);
    EXPECT_EQ(records[0][33], read.quoted) << read.value;
    EXPECT_EQ(records[0][1], read.plain) << read.value;
  }
}

TEST(PackageFormatTest, HeadersAndHeaderOnlyFile) {
  TempDir dir;
  std::string p4 = dir.Path("a.csv"), p5 = dir.Path("b.csv");
  ASSERT_TRUE(WritePackageFile(p4, "", PackageLayout::k4X));
  ASSERT_TRUE(WritePackageFile(p5, "", PackageLayout::k5X));
  std::string t4, t5;
  ASSERT_TRUE(ReadFileBytes(p4, t4));
  ASSERT_TRUE(ReadFileBytes(p5, t5));
  EXPECT_EQ(t4.substr(0, 8), GBK("宝贝名称"));
  EXPECT_EQ(t4.substr(t4.size() - 11), GBK("宝贝链接 ") + "\r\n");
  auto h4 = ReadCsv(t4);
  ASSERT_EQ(h4.size(), 1u);
  EXPECT_EQ(h4[0].size(), 46u);
  EXPECT_EQ(t5.substr(0, 61), "version 1.00" + std::string(47, ',') + "\r\n");
  auto h5 = ReadCsv(t5);
  ASSERT_EQ(h5.size(), 3u);
  EXPECT_EQ(h5[0].size(), 48u);
  EXPECT_EQ(h5[1].size(), 48u);
  EXPECT_EQ(h5[2].size(), 48u);
  EXPECT_EQ(h5[1][43], "foodparame");
  EXPECT_EQ(h5[2][43], GBK("食品专项"));
  EXPECT_EQ(h5[2][47], GBK("无线详情"));
}

TEST(PackageFormatTest, WriteReplacesMarkersAndReportsFailure) {
  TempDir dir;
  std::string path = dir.Path("p.csv");
  WriteFileBytes(path, "old contents that are longer than the new file");
  std::string rows =
      FormatPackageRow(SampleRecord(), "1", L(4)) + FormatPackageRow(SampleRecord(), "2", L(4));
  ASSERT_TRUE(WritePackageFile(path, rows, PackageLayout::k4X));
  std::string text;
  ASSERT_TRUE(ReadFileBytes(path, text));
  EXPECT_EQ(text.find("|*|"), std::string::npos);
  auto csv = ReadCsv(text);
  ASSERT_EQ(csv.size(), 3u);
  EXPECT_EQ(csv[2][44], "2");
  EXPECT_FALSE(WritePackageFile(dir.Path("missing/p.csv"), rows, PackageLayout::k4X));
}

}  // namespace
}  // namespace kestrune
