// Placeholder bodies; the PCRE2 matcher follows.
#include "doc/regex_matcher.h"

namespace kestrune {

struct RegexMatcher::Compiled {};
struct RegexMatcher::Matches {};

RegexMatcher::RegexMatcher() = default;
RegexMatcher::~RegexMatcher() = default;
RegexMatcher::RegexMatcher(const RegexMatcher&) = default;
RegexMatcher& RegexMatcher::operator=(const RegexMatcher&) = default;
bool RegexMatcher::Compile(std::string_view, bool, bool, bool) { matchCount_ = 0; return true; }
bool RegexMatcher::Compile(std::string_view, const RegexOptions&) { matchCount_ = 0; return true; }
std::string RegexMatcher::GetPattern() const { return {}; }
bool RegexMatcher::IsValid() const { return false; }
std::string RegexMatcher::Replace(std::string_view subject, std::string_view) { return std::string(subject); }
int RegexMatcher::Execute(std::string_view) { return 0; }
int RegexMatcher::MatchCount() const { return matchCount_; }
std::string RegexMatcher::GetMatch(int) const { return {}; }
std::string RegexMatcher::GetSubMatch(int, int) const { return {}; }
int RegexMatcher::SubMatchCount() const { return 0; }
int RegexMatcher::MatchPosition(int) const { return 0; }
int RegexMatcher::MatchLength(int) const { return 0; }
bool RegexMatcher::HitLimit() const { return false; }

}  // namespace kestrune
