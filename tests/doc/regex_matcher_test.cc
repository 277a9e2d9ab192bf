#include "doc/regex_matcher.h"

#include <gtest/gtest.h>

#include <string>

#include "text/gbk.h"

namespace kestrune {
namespace {

// The patterns the collection engine compiles for description pictures and Chinese text.
const char* const kPicturePattern = "<IMG .*?\"http://(.*?)\".*?>";
const char* const kBackgroundPattern = "background=\"\"http://(.*?)\"\"";
const char* const kChinesePattern = "([\\u4e00-\\u9fa5])";

TEST(RegexMatcher, FindsPictureAddressesIgnoringCase) {
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.Compile(kPicturePattern));
  const std::string description =
      "<p>intro</p><img src=\"http://img.example/a.jpg\" alt=\"first\" width=\"750\">"
      "<div><img class=\"x\" src=\"http://img.example/b/c.png\"></div>";
  EXPECT_EQ(matcher.Execute(description), 2);
  EXPECT_EQ(matcher.MatchCount(), 2);
  EXPECT_EQ(matcher.SubMatchCount(), 1);
  EXPECT_EQ(matcher.GetSubMatch(1, 1), "img.example/a.jpg");
  EXPECT_EQ(matcher.GetSubMatch(2, 1), "img.example/b/c.png");
  EXPECT_EQ(matcher.GetMatch(1),
            "<img src=\"http://img.example/a.jpg\" alt=\"first\" width=\"750\">");
  EXPECT_EQ(matcher.GetSubMatch(1, 2), "");
  EXPECT_EQ(matcher.GetSubMatch(3, 1), "");
  EXPECT_EQ(matcher.GetSubMatch(0, 1), "");
  EXPECT_EQ(matcher.GetSubMatch(1, 0), "");
  EXPECT_EQ(matcher.GetMatch(0), "");
  EXPECT_EQ(matcher.GetMatch(3), "");

  // "." stops at a line feed, so a tag broken over two lines is not matched across it.
  EXPECT_EQ(matcher.Execute("<img\nsrc=\"http://a/b.jpg\"><IMG src=\"http://a/c.jpg\">"), 1);
  EXPECT_EQ(matcher.GetSubMatch(1, 1), "a/c.jpg");
}

TEST(RegexMatcher, FindsBackgroundPictures) {
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.Compile(kBackgroundPattern));
  EXPECT_EQ(matcher.Execute("<td background=\"\"http://img.example/bg.gif\"\" width=\"\"1\"\">"
                            "<table BACKGROUND=\"\"http://img.example/t.jpg\"\">"),
            2);
  EXPECT_EQ(matcher.GetSubMatch(1, 1), "img.example/bg.gif");
  EXPECT_EQ(matcher.GetSubMatch(2, 1), "img.example/t.jpg");
}

TEST(RegexMatcher, MatchesChineseCharactersAsCharacters) {
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.Compile(kChinesePattern));
  EXPECT_EQ(matcher.Execute("Plain latin text, 123"), 0);
  EXPECT_EQ(matcher.SubMatchCount(), 0);
  EXPECT_EQ(matcher.Execute(GBK("ab中文字c")), 3);
  EXPECT_EQ(matcher.GetSubMatch(1, 1), GBK("中"));
  EXPECT_EQ(matcher.GetSubMatch(3, 1), GBK("字"));
  // Full-width punctuation is outside the range.
  EXPECT_EQ(matcher.Execute(GBK("，。！") + "abc"), 0);

  // Patterns with Chinese characters of their own.
  ASSERT_TRUE(matcher.Compile(GBK("价格[:：](\\d+)元")));
  EXPECT_EQ(matcher.Execute(GBK("原价格：120元，现价格:99元")), 2);
  EXPECT_EQ(matcher.GetSubMatch(2, 1), "99");
}

TEST(RegexMatcher, PositionsMapBackToGbkBytes) {
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.Compile(GBK("中|abc")));
  const std::string subject = GBK("中文abc中");
  ASSERT_EQ(matcher.Execute(subject), 3);
  EXPECT_EQ(matcher.MatchPosition(1), 1);
  EXPECT_EQ(matcher.MatchLength(1), 2);
  EXPECT_EQ(matcher.MatchPosition(2), 5);
  EXPECT_EQ(matcher.MatchLength(2), 3);
  EXPECT_EQ(matcher.MatchPosition(3), 8);
  EXPECT_EQ(subject.substr(matcher.MatchPosition(3) - 1, matcher.MatchLength(3)), GBK("中"));
  EXPECT_EQ(matcher.MatchPosition(4), 0);
}

TEST(RegexMatcher, BytesThatAreNotGbkComeBackUnchanged) {
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.Compile("x(.*)y"));
  // A lead byte before a blank, a lone 0xFF and a cut-off lead byte at the end.
  const std::string subject = std::string("x\x81 \xFF") + GBK("中") + "y\x81";
  ASSERT_EQ(matcher.Execute(subject), 1);
  EXPECT_EQ(matcher.GetSubMatch(1, 1), std::string("\x81 \xFF") + GBK("中"));
  ASSERT_TRUE(matcher.Compile("."));
  EXPECT_EQ(matcher.Execute(subject), 7);
  EXPECT_EQ(matcher.GetMatch(7), "\x81");
}

TEST(RegexMatcher, OptionsAndDialect) {
  RegexMatcher matcher;
  struct Case {
    const char* pattern;
    bool ignoreCase, multiline, global;
    const char* subject;
    int matches;
    const char* firstMatch;
  };
  const Case cases[] = {
      {"abc", true, true, true, "ABC abc", 2, "ABC"},
      {"abc", false, true, true, "ABC abc", 1, "abc"},
      {"a", true, true, false, "aaa", 1, "a"},
      {"^b.$", true, true, true, "ab1\nb2\nb3", 2, "b2"},
      {"^b.$", true, false, true, "b1\nb2", 0, ""},
      {"b2$", true, false, true, "b2\n", 0, ""},
      {"a.c", true, true, true, "a\nc abc", 1, "abc"},
      {"\\u0041+", true, true, true, "xaAy", 1, "aA"},
      {"<(.+?)>", true, true, true, "<a><bb>", 2, "<a>"},
      {"(?:ab)+(?=c)", true, true, true, "ababc abab", 1, "abab"},
      {"(a)\\1", true, true, true, "aA", 1, "aA"},
      {"x*", true, true, true, "ab", 3, ""},
      {"[^]", true, true, true, "\n", 1, "\n"},
      {"(", true, true, true, "(((", 0, ""},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(matcher.Compile(c.pattern, c.ignoreCase, c.multiline, c.global));
    EXPECT_EQ(matcher.Execute(c.subject), c.matches) << c.pattern << " on " << c.subject;
    EXPECT_EQ(matcher.GetMatch(1), c.firstMatch) << c.pattern;
  }
  ASSERT_TRUE(matcher.Compile("("));
  EXPECT_FALSE(matcher.IsValid());
  EXPECT_EQ(matcher.GetPattern(), "(");
}

TEST(RegexMatcher, CrawlerFlavourLetsDotMatchLineFeeds) {
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.Compile(
      "<a target=\"_blank\" href=\"(.*?)\" class=\"permalink\" style=\"\">\n(.*?)\n\\s*</a>",
      CrawlerRegexOptions()));
  const std::string page =
      "<A target=\"_blank\" href=\"http://item.example/item.htm?id=11&x=1\" class=\"permalink\" "
      "style=\"\">\nFirst\nline</a>"
      "<a target=\"_blank\" href=\"http://item.example/item.htm?id=22&x=1\" class=\"permalink\" "
      "style=\"\">\nSecond\n  </a>";
  ASSERT_EQ(matcher.Execute(page), 1);
  // The lazy group runs across the first entry's line feeds up to the first "\n</a>" end.
  EXPECT_EQ(matcher.GetSubMatch(1, 1), "http://item.example/item.htm?id=11&x=1");
  ASSERT_TRUE(matcher.Compile("a.b", CrawlerRegexOptions()));
  EXPECT_EQ(matcher.Execute("A\nB a\rb"), 2);
}

TEST(RegexMatcher, CompileStartsAfresh) {
  RegexMatcher matcher;
  EXPECT_EQ(matcher.GetPattern(), "");
  EXPECT_EQ(matcher.Execute("abc"), 0);
  ASSERT_TRUE(matcher.Compile("b"));
  EXPECT_EQ(matcher.Execute("bbb"), 3);
  RegexMatcher copy = matcher;
  ASSERT_TRUE(matcher.Compile("c"));
  EXPECT_EQ(matcher.MatchCount(), 0);
  EXPECT_EQ(matcher.GetMatch(1), "");
  EXPECT_EQ(matcher.SubMatchCount(), 0);
  EXPECT_EQ(matcher.GetPattern(), "c");
  // The copy kept the expression and matches it shared.
  EXPECT_EQ(copy.MatchCount(), 3);
  EXPECT_EQ(copy.GetMatch(3), "b");
  EXPECT_EQ(copy.GetPattern(), "b");
  EXPECT_EQ(copy.Execute("abba"), 2);
}

TEST(RegexMatcher, UnsetGroupIsEmpty) {
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.Compile("(a)|(b)"));
  ASSERT_EQ(matcher.Execute("b"), 1);
  EXPECT_EQ(matcher.SubMatchCount(), 2);
  EXPECT_EQ(matcher.GetSubMatch(1, 1), "");
  EXPECT_EQ(matcher.GetSubMatch(1, 2), "b");
}

TEST(RegexMatcher, LimitEndsTheSearchWithTheMatchesSoFar) {
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.Compile("c|(?:a+)+b"));
  const std::string subject = "c c " + std::string(64, 'a') + " c";
  EXPECT_EQ(matcher.Execute(subject), 2);
  EXPECT_TRUE(matcher.HitLimit());
  EXPECT_EQ(matcher.GetMatch(2), "c");

  ASSERT_TRUE(matcher.Compile("(a+)+$"));
  EXPECT_EQ(matcher.Execute(std::string(64, 'a') + "b"), 0);
  EXPECT_TRUE(matcher.HitLimit());
  EXPECT_EQ(matcher.Execute("aaa"), 1);
  EXPECT_FALSE(matcher.HitLimit());
}

TEST(RegexMatcher, PictureSearchOnAPageSizedDescription) {
  std::string description;
  for (int i = 0; i < 300; ++i) {
    description += std::string(4000, 'x') + GBK("宝贝描述") + "<IMG src=\"http://img.example/" +
                   std::to_string(i) + ".jpg\" border=\"0\">";
  }
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.Compile(kPicturePattern));
  EXPECT_EQ(matcher.Execute(description), 300);
  EXPECT_FALSE(matcher.HitLimit());
  EXPECT_EQ(matcher.GetSubMatch(300, 1), "img.example/299.jpg");
}

TEST(RegexMatcher, Replace) {
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.Compile("(\\w+)@(\\w+)"));
  EXPECT_EQ(matcher.Replace(GBK("甲 a@b c@d"), "$2.$1[$&]$$"), GBK("甲 ") + "b.a[a@b]$ d.c[c@d]$");
  ASSERT_TRUE(matcher.Compile("o", true, true, false));
  EXPECT_EQ(matcher.Replace("foo", "0"), "f0o");
  EXPECT_EQ(matcher.MatchCount(), 0);
}

}  // namespace
}  // namespace kestrune
