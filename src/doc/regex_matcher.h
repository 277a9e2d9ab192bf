// The program's regular-expression object, on PCRE2 in UTF mode.
//
// Patterns and subjects are GBK texts; they are matched character by character (a class such
// as [\u4e00-\u9fa5] matches Chinese characters), and every text handed back is the exact GBK
// bytes of the subject. The default flavour follows the scripting dialect the engine's patterns
// were written for: lazy quantifiers, lookahead, backreferences, "\u" + four hex digits, and "."
// not matching a line feed. The crawler flavour (CrawlerRegexOptions) ignores letter case, lets
// "." match line feeds and finds all matches.
//
// Nothing throws. A pattern that does not compile is accepted by Compile and finds 0 matches. A
// search that runs into the match or depth limit ends with the matches found so far.
// Copies share the compiled pattern and the last matches. One thread per matcher, no lock.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace kestrune {

struct RegexOptions {
  bool ignoreCase = true;
  bool multiline = true;  // "^" and "$" also match at line feeds
  bool global = true;     // all non-overlapping matches; else at most the first
  bool dotMatchesLineFeed = false;
  bool scriptEscapes = true;  // "\u" + four hex digits; unset backreferences match ""
};

// Letter case ignored, "." matching line feeds, all matches, Perl-style escapes.
inline RegexOptions CrawlerRegexOptions() {
  RegexOptions options;
  options.ignoreCase = true;
  options.multiline = false;
  options.global = true;
  options.dotMatchesLineFeed = true;
  options.scriptEscapes = false;
  return options;
}

class RegexMatcher {
 public:
  RegexMatcher();
  ~RegexMatcher();
  RegexMatcher(const RegexMatcher&);
  RegexMatcher& operator=(const RegexMatcher&);

  // Drops the held pattern and matches and takes this one. An invalid pattern is accepted here
  // and shows up as 0 matches (see IsValid). False only when the engine cannot be set up.
  bool Compile(std::string_view pattern, bool ignoreCase = true, bool multiline = true,
               bool global = true);
  bool Compile(std::string_view pattern, const RegexOptions& options);
  // Pattern of the held expression; "" when there is none.
  std::string GetPattern() const;
  // True when the held pattern compiled.
  bool IsValid() const;

  // The subject with the matches (all when global, else the first) replaced. The replacement
  // may name "$&", "$1".."$99", "$`", "$'" and "$$". Does not change the held matches.
  std::string Replace(std::string_view subject, std::string_view replacement);

  // Matches the subject; returns and keeps the number of matches.
  int Execute(std::string_view subject);
  int MatchCount() const;
  // Whole text of match n (1-based) of the last Execute; "" out of range.
  std::string GetMatch(int n) const;
  // Text of group g (1-based) of match m (1-based); "" when out of range or the group took no
  // part in the match.
  std::string GetSubMatch(int m, int g) const;
  // Number of capture groups of the first match; 0 when the last Execute found nothing.
  int SubMatchCount() const;

  // Byte position (1-based) of match n in the last subject and its length in bytes; 0 when n
  // is out of range.
  int MatchPosition(int n) const;
  int MatchLength(int n) const;
  // True when the last Execute stopped early at the match or depth limit.
  bool HitLimit() const;

  struct Compiled;
  struct Matches;

 private:
  std::shared_ptr<Compiled> expression_;
  std::shared_ptr<Matches> matches_;
  int matchCount_ = 0;
};

}  // namespace kestrune
