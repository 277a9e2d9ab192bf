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

// How a list file's bytes are taken: UTF-8 only with its mark or when the whole file is
// well-formed UTF-8 with a multi-byte character; everything else is GBK as it stands.
TEST(ListFile, EncodingOfTheBytes) {
  const std::string utf8Title = "\xE7\x94\xB2\xE4\xB9\x99";  // 甲乙 in UTF-8
  const std::string line = "||1||2.00||http://a\r\n";
  const struct {
    const char* why;
    std::string bytes;
    ListFileEncoding encoding;
    std::string text;  // GBK
  } cases[] = {
      {"byte-order mark: dropped, the rest converted", "\xEF\xBB\xBF" + utf8Title + line,
       ListFileEncoding::kUtf8, GBK("甲乙") + line},
      {"byte-order mark before plain ASCII",
       "\xEF\xBB\xBF"
       "T" +
           line,
       ListFileEncoding::kUtf8, "T" + line},
      {"byte-order mark alone", "\xEF\xBB\xBF", ListFileEncoding::kUtf8, ""},
      {"no mark, well-formed with a multi-byte character", "T" + line + utf8Title + line,
       ListFileEncoding::kUtf8, "T" + line + GBK("甲乙") + line},
      {"a character without a GBK form becomes ?", "\xF0\x9F\x98\x80" + line,
       ListFileEncoding::kUtf8, "?" + line},
      {"GBK text stays as it is", GBK("甲乙") + line, ListFileEncoding::kGbk, GBK("甲乙") + line},
      {"plain ASCII is GBK already", "T" + line, ListFileEncoding::kGbk, "T" + line},
      {"UTF-8 lines followed by a GBK line: not wholly UTF-8",
       utf8Title + line + GBK("甲乙") + line, ListFileEncoding::kGbk,
       utf8Title + line + GBK("甲乙") + line},
      {"overlong form", "\xC0\xAF" + line, ListFileEncoding::kGbk, "\xC0\xAF" + line},
      {"surrogate", "\xED\xA0\x80" + line, ListFileEncoding::kGbk, "\xED\xA0\x80" + line},
      {"past U+10FFFF", "\xF4\x90\x80\x80" + line, ListFileEncoding::kGbk,
       "\xF4\x90\x80\x80" + line},
      {"cut off at the end", line + "\xE7\x94", ListFileEncoding::kGbk, line + "\xE7\x94"},
      {"empty", "", ListFileEncoding::kGbk, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    ListFileEncoding encoding =
        c.encoding == ListFileEncoding::kGbk ? ListFileEncoding::kUtf8 : ListFileEncoding::kGbk;
    EXPECT_EQ(ListFileGbkText(c.bytes, &encoding), c.text);
    EXPECT_EQ(encoding, c.encoding);
  }
}

TEST(ListFile, AUtf8FileIsReadAsUtf8AndAppendingTurnsItIntoGbk) {
  TempDir dir;
  const std::string path = dir.Path("utf8.txt");
  // As an editor saves it: mark, UTF-8 title, CR LF.
  ASSERT_TRUE(
      WriteFileBytes(path, "\xEF\xBB\xBF\xE7\x94\xB2||1||1.00||http://a/item.htm?id=1\r\n"));
  std::vector<ItemRow> rows;
  ListFileEncoding encoding = ListFileEncoding::kGbk;
  ASSERT_TRUE(ReadListFile(path, rows, nullptr, &encoding));
  EXPECT_EQ(encoding, ListFileEncoding::kUtf8);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(SameRow(rows[0], {GBK("甲"), "1.00", "http://a/item.htm?id=1", "1"}));

  // Adding GBK rows to it would leave a file of two encodings; it becomes GBK as a whole.
  ASSERT_TRUE(AppendToListFile(path, {{GBK("乙"), "", "http://a/item.htm?id=2", "2"}}));
  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(path, bytes));
  EXPECT_EQ(bytes, GBK("甲") + "||1||1.00||http://a/item.htm?id=1\r\n" + GBK("乙") +
                       "||2||||http://a/item.htm?id=2\r\n");
}

}  // namespace
}  // namespace kestrune
