#include "text/gbk.h"

#include <gtest/gtest.h>

#include "text/md5.h"

namespace kestrune {
namespace {

TEST(Gbk, RoundTripsChineseText) {
  const std::string utf8 = "宝贝名称 abc";
  const std::string gbk = Utf8ToGbk(utf8);
  EXPECT_EQ(gbk, "\xB1\xA6\xB1\xB4\xC3\xFB\xB3\xC6 abc");
  EXPECT_EQ(GbkToUtf8(gbk), utf8);
}

TEST(Gbk, CharacterWithoutGbkFormBecomesQuestionMark) {
  EXPECT_EQ(Utf8ToGbk("a\xF0\x9F\x98\x80"
                      "b"),
            "a?b");  // an emoji
  EXPECT_EQ(Utf8ToGbk("a\xFF"
                      "b"),
            "a?b");  // not UTF-8 at all
}

TEST(Gbk, InvalidGbkNeverLoopsOrCrashes) {
  // A lone lead byte at the end, a lead byte followed by a control byte, 0xFF.
  const std::string bad = "x\x81\x01y\xFFz\xB1";
  std::string out = GbkToUtf8(bad);
  EXPECT_NE(out.find('x'), std::string::npos);
  EXPECT_NE(out.find('y'), std::string::npos);
  EXPECT_NE(out.find('z'), std::string::npos);
}

TEST(Gbk, LiteralHelperConvertsOnce) {
  const std::string& a = GBK("提示");
  const std::string& b = GBK("提示");
  EXPECT_EQ(&a, &b);
  EXPECT_EQ(a, Utf8ToGbk("提示"));
}

TEST(Md5, FullAndMiddleForms) {
  EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Md5Hex("abc", true), "3cd24fb0d6963f7d");
}

}  // namespace
}  // namespace kestrune
