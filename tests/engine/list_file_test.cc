#include "engine/list_file.h"

#include <gtest/gtest.h>

#include "temp_dir.h"
#include "text/files.h"
#include "text/gbk.h"

namespace kestrune {
namespace {

bool SameRow(const ItemRow& a, const ItemRow& b) {
  return a.title == b.title && a.price == b.price && a.address == b.address && a.id == b.id;
}

TEST(ListFile, TextLayoutAndLeadingBlanks) {
  std::vector<ItemRow> rows = {{GBK("　 标题"), "", "http://a/item.htm?id=1", "1"},
                               {"B", "2.00", "http://a/item.htm?id=2", "2"}};
  EXPECT_EQ(
      ListFileText(rows),
      GBK("标题") + "||1||||http://a/item.htm?id=1\r\nB||2||2.00||http://a/item.htm?id=2\r\n");
  EXPECT_EQ(ListFileText({}), "");
  // A line break in a field (a crawled title can hold one) would split the row.
  std::vector<ItemRow> broken = {{"two\r\nlines", "1", "http://a", "9"}};
  ASSERT_EQ(ParseListFile(ListFileText(broken)).size(), 1u);
  EXPECT_EQ(ParseListFile(ListFileText(broken))[0].title, "two  lines");
}

TEST(ListFile, ParseRules) {
  // A trail byte "|" of a double-byte character is not a separator.
  std::string barTrail = "\x81|";
  const std::string bytes =
      "T1||1||1.00||http://a\r\n"
      "too||few||fields\r\n"
      "empty||address||x||\r\n"    // three pieces: skipped
      "empty||address||x||||\r\n"  // four pieces, but the address is empty: skipped
      "a||||||http://c\r\n"        // empty inner pieces count
      "one||two||three||four||five\r\n" +
      barTrail + "||9||p||http://d\n" + "no-line-end||8||p||http://e";
  std::vector<ItemRow> rows = ParseListFile(bytes);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_TRUE(SameRow(rows[0], {"T1", "1.00", "http://a", "1"}));
  EXPECT_TRUE(SameRow(rows[1], {"a", "", "http://c", ""}));
  EXPECT_TRUE(SameRow(rows[2], {barTrail, "p", "http://d", "9"}));
  EXPECT_TRUE(SameRow(rows[3], {"no-line-end", "p", "http://e", "8"}));
}

TEST(ListFile, WriteReadRoundTripAndAppendKeepsExistingBytes) {
  TempDir dir;
  const std::string path = dir.Path("list.txt");
  std::vector<ItemRow> first = {{GBK("甲"), "1.00", "http://a/item.htm?id=1", "1"}};
  std::vector<ItemRow> more = {{GBK("乙"), "", "http://a/item.htm?id=2", "2"}};

  ASSERT_TRUE(AppendToListFile(path, first));  // created when missing
  std::vector<ItemRow> back;
  ASSERT_TRUE(ReadListFile(path, back));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_TRUE(SameRow(back[0], first[0]));

  // What the file held stays byte for byte, an unusable line and a missing line end included.
  ASSERT_TRUE(WriteFileBytes(path, "keep me\r\n" + ListFileText(first).substr(0, 20)));
  ASSERT_TRUE(AppendToListFile(path, more));
  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(path, bytes));
  EXPECT_EQ(bytes, "keep me\r\n" + ListFileText(first).substr(0, 20) + "\r\n" + ListFileText(more));

  std::vector<ItemRow> untouched = first;
  EXPECT_FALSE(ReadListFile(dir.Path("missing.txt"), untouched));
  EXPECT_EQ(untouched.size(), 1u);
}

}  // namespace
}  // namespace kestrune
