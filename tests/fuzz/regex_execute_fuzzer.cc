// The system's patterns run over arbitrary subjects: no crash, no hang (the match limit ends
// hostile searches), and every match and group maps back to the exact bytes of the subject.
// An input whose first byte is 0xFF is taken as a pattern instead and run over a fixed page.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "doc/regex_matcher.h"
#include "text/gbk.h"

namespace {

// Feeds fuzz input to RegexMatcher and traps when its reported matches contradict the subject. One
// branch compiles the input as a pattern and also runs Replace; the other runs a fixed set of
// matchers, compiled on first use and kept for later inputs. Both end in CheckMatches, which reads
// the results that Execute left in the matcher, so Execute must come first.
void Check(bool condition) {
  if (!condition) __builtin_trap();
}

struct Pattern {
  std::string text;
  // Selects CrawlerRegexOptions() when the pattern is compiled; otherwise Compile gets the text
  // alone.
  bool crawler;
};

const std::vector<Pattern>& Patterns() {
  static const std::vector<Pattern> patterns = {
      {"<IMG .*?\"http://(.*?)\".*?>", false},
      {"background=\"\"http://(.*?)\"\"", false},
      {"([\\u4e00-\\u9fa5])", false},
      {"<a target=\"_blank\" href=\"(.*?)\" class=\"permalink\" style=\"\">\n(.*?)\n\\s*</a>",
       true},
      {"&yen;</s><strong>(.*?)</strong>\n", true},
      {"<a class=\"item-name\" href=\".*?id=(.*?)\" target=\"_blank\">(.*?)</a>", true},
      {"<span class=\"c-price\">(.*?)</span>", true},
      {"<a title=\"(.*?)\"  href=\".*?id=(.*?)\" target=\"_blank\">", true},
      {GBK("<strong>(.*?) 元</strong>"), true},
      {"<a class=\"item-name\" .*? href=\".*?id=(.*?)\" target=\"_blank\">(.*?)</a>", true},
  };
  return patterns;
}

// Groups lie inside their match for the system's patterns (no lookaround, no \K).
void CheckMatches(const kestrune::RegexMatcher& matcher, std::string_view subject,
                  bool groupsInside) {
  // Zero-based offset just past the last match. A match at position 3 with length 4 sets it to 6,
  // so the next may start at position 7 or later.
  int previousEnd = 0;
  for (int m = 1; m <= matcher.MatchCount(); ++m) {
    int position = matcher.MatchPosition(m);
    int length = matcher.MatchLength(m);
    // Positions count from 1. This must hold before the cast and substr below, where a negative
    // value would wrap to a huge one.
    Check(position >= 1 && length >= 0);
    Check(position - 1 >= previousEnd);
    Check(static_cast<std::size_t>(position - 1 + length) <= subject.size());
    Check(matcher.GetMatch(m) == subject.substr(position - 1, length));
    // Goes one past the reported count on purpose; an empty answer passes, since find locates an
    // empty string anywhere.
    for (int g = 1; g <= matcher.SubMatchCount() + 1; ++g) {
      std::string group = matcher.GetSubMatch(m, g);
      if (groupsInside) Check(matcher.GetMatch(m).find(group) != std::string::npos);
    }
    previousEnd = position - 1 + length;
  }
  Check(matcher.GetSubMatch(matcher.MatchCount() + 1, 1).empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view subject = kestrune::UpToNul(input);

  // Without the cast, a signed char holding 0xFF would compare as -1 and never match.
  if (!input.empty() && static_cast<unsigned char>(input[0]) == 0xFF) {
    static const std::string page =
        "<a target=\"_blank\" href=\"http://item.example/item.htm?id=1&x\" class=\"permalink\" "
        "style=\"\">\n" +
        GBK("青花 马克杯") + "\n</a><IMG src=\"http://img.example/1.jpg\">";
    kestrune::RegexMatcher matcher;
    Check(matcher.Compile(input.substr(1), (data[size - 1] & 1) ? kestrune::CrawlerRegexOptions()
                                                                : kestrune::RegexOptions()));
    matcher.Execute(page);
    CheckMatches(matcher, page, false);
    (void)matcher.Replace(page, "[$1$&$$]");
    return 0;
  }

  static std::vector<kestrune::RegexMatcher> matchers = [] {
    std::vector<kestrune::RegexMatcher> made;
    for (const Pattern& p : Patterns()) {
      kestrune::RegexMatcher matcher;
      if (p.crawler) {
        matcher.Compile(p.text, kestrune::CrawlerRegexOptions());
      } else {
        matcher.Compile(p.text);
      }
      // Stops at once if a listed pattern does not compile.
      Check(matcher.IsValid());
      made.push_back(matcher);
    }
    return made;
  }();
  // Not const, because Execute changes the matcher; results from an earlier, longer subject must
  // not survive into this one.
  for (kestrune::RegexMatcher& matcher : matchers) {
    matcher.Execute(subject);
    CheckMatches(matcher, subject, true);
  }
  return 0;
}
