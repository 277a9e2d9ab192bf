#include "text/text_search.h"

#include <gtest/gtest.h>

namespace kestrune {
namespace {

// 0x81 0x7C is one GBK character whose trail byte is "|"; 0x81 0x5C ends in "\".
const std::string kBarTrail = "\x81\x7C";
const std::string kBackslashTrail = "\x81\x5C";

TEST(PageText, NulBytesBecomeBlanks) { EXPECT_EQ(PageText(std::string("a\0b\0", 4)), "a b "); }

struct BetweenCase {
  std::string subject, left, right, expected;
};

TEST(ExtractBetween, Cases) {
  const BetweenCase cases[] = {
      {"<TITLE>shop</title>", "<title>", "</TITLE>", "shop"},  // mixed case
      {"abc|def", "", "|", "abc"},                             // empty left
      {"", "", "|", ""},                                       // empty subject
      {"left only", "left", "|", ""},                          // missing right
      {"no marker", "x=", "&", ""},                            // missing left
      {"id=1&b&id=2&", "id=", "&", "1"},                       // first occurrence
      {"a" + kBarTrail + "b|c", "a", "|", kBarTrail + "b"},    // trail "|" not a bar
      {"x" + kBackslashTrail + "y\\", "x", "\\", kBackslashTrail + "y"},
      {"\x81"
       "A"
       "a"
       "B",
       "a", "B", ""},  // "A" after a lead byte is no letter; "aB" then has nothing after
  };
  for (const auto& c : cases)
    EXPECT_EQ(ExtractBetween(c.subject, c.left, c.right), c.expected) << c.subject;
}

TEST(ExtractBetween, RightIsSearchedAfterLeft) {
  EXPECT_EQ(ExtractBetween("&x id=5&", "id=", "&"), "5");
}

TEST(TextAfterLast, Cases) {
  EXPECT_EQ(TextAfterLast("1/2/30", "/"), "30");
  EXPECT_EQ(TextAfterLast("none", "/"), "");
  EXPECT_EQ(TextAfterLast("a|b" + kBarTrail + "c", "|"), "b" + kBarTrail + "c");
}

TEST(TextBetween, Cases) {
  EXPECT_EQ(TextBetween("Set-Cookie: a=1; path=/", "Set-Cookie:", ";"), " a=1");
  EXPECT_EQ(TextBetween("a=1", "=", ""), "1");
  EXPECT_EQ(TextBetween("abc;d", "", ";"), "abc");
  EXPECT_EQ(TextBetween("abc", "", ";"), "");
  EXPECT_EQ(TextBetween("abc", "x", ""), "");
  EXPECT_EQ(TextBetween("A=1;", "a", ";"), "");  // exact case
  EXPECT_EQ(TextBetween("b=;", "=", ";"), "");
}

TEST(ReplaceAll, KeepsDoubleByteCharacters) {
  struct {
    std::string text, from, to, expected;
  } const cases[] = {
      {kBarTrail + "|", "|", "-", kBarTrail + "-"},
      {"a&amp;b&amp;", "amp;", "", "a&b&"},
      {"aaaa", "aa", "b", "bb"},  // matches do not overlap
      {"aaa", "aa", "", "a"},     // the rest after the last match stays
      {kBarTrail + kBarTrail + "|x|", "|", "", kBarTrail + kBarTrail + "x"},
      {"\x81|" + kBarTrail, "\x81|", "=", "=="},               // whole characters match
      {kBarTrail + "\x81", "|\x81", "-", kBarTrail + "\x81"},  // a candidate inside a character
      {"x\x81", "\x81", "-", "x-"},  // a lone lead byte at the end is a character
      {"", "a", "b", ""},
      {"abc", "", "-", "abc"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReplaceAll(c.text, c.from, c.to), c.expected) << c.text;
}

TEST(LogExcerpt, NeitherSplitsNorFloodsALine) {
  EXPECT_EQ(LogExcerpt("9\r\n1\t\x7F"), "9  1  ");
  EXPECT_EQ(LogExcerpt("a\x81\n" + kBarTrail + "\x81"), "a? " + kBarTrail + "?");
  const std::string cn = "\xD6\xD0";  // one double-byte character
  std::string many;
  for (int i = 0; i < 40; ++i) many += cn;
  EXPECT_EQ(LogExcerpt("x" + many), "x" + many.substr(0, 62));  // 63 bytes: no half character
}

TEST(Trim, Blanks) {
  EXPECT_EQ(Trim("  a b \r\n"), "a b");
  EXPECT_EQ(Trim("   "), "");
}

TEST(IsDigitsId, OnlyAsciiDigits) {
  for (const char* id : {"", "1,EVIL&method=taobao.item.delete&session=evil", "5#x", "12x", " 12",
                         "12\r\n", "-1", "\xA3\xB1\xA3\xB2" /* full-width 12 */}) {
    EXPECT_FALSE(IsDigitsId(id)) << id;
  }
  EXPECT_TRUE(IsDigitsId("0"));
  EXPECT_TRUE(IsDigitsId("36000000001"));
}

}  // namespace
}  // namespace kestrune
