#include "doc/regex_matcher.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/thread_end.h"
#include "text/gbk.h"

namespace kestrune {
namespace {

// Bounds for one search of a hostile page: past them the search ends with what it has.
constexpr uint32_t kMatchLimit = 5'000'000;
constexpr uint32_t kDepthLimit = 100'000;
constexpr std::size_t kJitStackMax = std::size_t{4} * 1024 * 1024;

constexpr std::string_view kReplacementChar = "\xEF\xBF\xBD";

// UTF-8 form of every GBK character, built once. Index: a single byte 0x80-0xFF as itself, a
// double-byte character as (lead << 8) | trail. An empty entry means "no such character".
class GbkTable {
 public:
  static const GbkTable& Get() {
    static const GbkTable table;
    return table;
  }
  std::string_view Single(unsigned char c) const { return single_[c]; }
  std::string_view Pair(unsigned char lead, unsigned char trail) const {
    return pairs_[(lead - 0x81) * 192 + (trail - 0x40)];
  }

 private:
  GbkTable() {
    // One conversion of every candidate, each followed by a line feed: an invalid candidate
    // becomes one replacement character, so the pieces line up with the candidates.
    std::string all;
    for (int c = 0x80; c <= 0xFF; ++c) {
      all.push_back(static_cast<char>(c));
      all.push_back('\n');
    }
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
      for (int trail = 0x40; trail <= 0xFF; ++trail) {
        all.push_back(static_cast<char>(lead));
        all.push_back(static_cast<char>(trail));
        all.push_back('\n');
      }
    }
    std::string utf8 = GbkToUtf8(all);
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
      if (utf8[i] == '\n') {
        pieces.push_back(utf8.substr(start, i - start));
        start = i + 1;
      }
    }
    auto usable = [](const std::string& piece) {
      return !piece.empty() && piece != kReplacementChar && piece.size() <= 4;
    };
    std::size_t k = 0;
    for (int c = 0x80; c <= 0xFF; ++c, ++k) {
      if (k < pieces.size() && usable(pieces[k]) &&
          static_cast<unsigned char>(pieces[k][0]) >= 0x80)
        single_[c] = pieces[k];
    }
    for (std::size_t i = 0; i < pairs_.size(); ++i, ++k) {
      // A pair that came out as two characters was not one GBK character.
      if (k < pieces.size() && usable(pieces[k]) &&
          static_cast<unsigned char>(pieces[k][0]) >= 0xC0) {
        std::string_view piece = pieces[k];
        std::size_t length = static_cast<unsigned char>(piece[0]) >= 0xF0   ? 4
                             : static_cast<unsigned char>(piece[0]) >= 0xE0 ? 3
                                                                            : 2;
        if (length == piece.size()) pairs_[i] = pieces[k];
      }
    }
  }
  std::array<std::string, 256> single_;
  std::array<std::string, std::size_t{126} * 192> pairs_;
};

// GBK -> UTF-8 character by character. When offsets is given, offsets[i] is the GBK byte
// position of the character that UTF-8 byte i belongs to (one extra entry for the end), so
// match positions map back to the exact GBK bytes.
std::string ToUtf8(std::string_view gbk, std::vector<uint32_t>* offsets) {
  const GbkTable& table = GbkTable::Get();
  std::string out;
  out.reserve(gbk.size() + gbk.size() / 2);
  if (offsets) {
    offsets->clear();
    offsets->reserve(gbk.size() + gbk.size() / 2 + 1);
  }
  std::size_t i = 0;
  while (i < gbk.size()) {
    unsigned char c = static_cast<unsigned char>(gbk[i]);
    std::string_view piece;
    std::size_t used = 1;
    char ascii = static_cast<char>(c);
    if (c < 0x80) {
      piece = std::string_view(&ascii, 1);
    } else if (IsGbkLeadByte(c) && i + 1 < gbk.size() &&
               static_cast<unsigned char>(gbk[i + 1]) >= 0x40 &&
               !table.Pair(c, static_cast<unsigned char>(gbk[i + 1])).empty()) {
      piece = table.Pair(c, static_cast<unsigned char>(gbk[i + 1]));
      used = 2;
    } else {
      // A byte that starts no GBK character stands alone, so the bytes after it still match.
      piece = table.Single(c);
      if (piece.empty()) piece = kReplacementChar;
    }
    out.append(piece);
    if (offsets) offsets->insert(offsets->end(), piece.size(), static_cast<uint32_t>(i));
    i += used;
  }
  if (offsets) offsets->push_back(static_cast<uint32_t>(gbk.size()));
  return out;
}

bool IsLimitError(int rc) {
  return rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT ||
         rc == PCRE2_ERROR_HEAPLIMIT || rc == PCRE2_ERROR_JIT_STACKLIMIT;
}

}  // namespace

struct RegexMatcher::Compiled {
  std::string pattern;  // GBK, as given
  RegexOptions options;
  pcre2_code* code = nullptr;  // only read once made, so copies may match at the same time
  bool jit = false;
  uint32_t captureCount = 0;

  Compiled() = default;
  Compiled(const Compiled&) = delete;
  Compiled& operator=(const Compiled&) = delete;
  ~Compiled() {
    if (code) pcre2_code_free(code);
  }
};

struct RegexMatcher::Matches {
  std::string subject;  // GBK, as given
  // Per match, start and end byte positions of group 0..captureCount; npos for an unset group.
  std::vector<std::vector<std::pair<std::size_t, std::size_t>>> groups;
  uint32_t captureCount = 0;
  bool hitLimit = false;

  std::string Text(std::size_t match, std::size_t group) const {
    if (match >= groups.size() || group >= groups[match].size()) return "";
    auto [start, end] = groups[match][group];
    if (start == std::string::npos || end < start || end > subject.size()) return "";
    return subject.substr(start, end - start);
  }
};

namespace {

struct SearchScratch {
  SearchScratch() {
    context = pcre2_match_context_create(nullptr);
    if (!context) return;
    pcre2_set_match_limit(context, kMatchLimit);
    pcre2_set_depth_limit(context, kDepthLimit);
    jitStack = pcre2_jit_stack_create(std::size_t{32} * 1024, kJitStackMax, nullptr);
    if (jitStack) pcre2_jit_stack_assign(context, nullptr, jitStack);
  }
  ~SearchScratch() {
    if (jitStack) pcre2_jit_stack_free(jitStack);
    if (context) pcre2_match_context_free(context);
  }
  SearchScratch(const SearchScratch&) = delete;
  SearchScratch& operator=(const SearchScratch&) = delete;
  pcre2_match_context* context = nullptr;
  pcre2_jit_stack* jitStack = nullptr;
};

SearchScratch& ThisThreadsScratch() { return ThisThreads<SearchScratch>(); }

// Every match of compiled in subject (all, or only the first when not global), in GBK positions.
std::shared_ptr<RegexMatcher::Matches> Search(const RegexMatcher::Compiled& compiled,
                                              std::string_view subject) {
  auto result = std::make_shared<RegexMatcher::Matches>();
  result->subject = std::string(UpToNul(subject));
  result->captureCount = compiled.captureCount;
  if (compiled.code == nullptr) return result;

  // The limits and the JIT stack are the thread's own, set up once: mapping a fresh JIT stack for
  // every search costs more than most searches. A search never runs inside another on one thread.
  SearchScratch& scratch = ThisThreadsScratch();
  if (!scratch.context) return result;
  pcre2_match_context* context = scratch.context;
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> matchData(
      pcre2_match_data_create_from_pattern(compiled.code, nullptr), &pcre2_match_data_free);
  if (!matchData) return result;
  pcre2_match_data* data = matchData.get();

  std::vector<uint32_t> offsets;
  std::string utf8 = ToUtf8(result->subject, &offsets);
  PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
  auto subjectPtr = reinterpret_cast<PCRE2_SPTR>(utf8.data());
  const PCRE2_SIZE length = utf8.size();
  PCRE2_SIZE offset = 0;
  uint32_t options = 0;
  while (offset <= length) {
    int rc = pcre2_match(compiled.code, subjectPtr, length, offset, options, data, context);
    if (rc == PCRE2_ERROR_NOMATCH) {
      if (options == 0) break;
      // No non-empty match at the end of an empty one: move on by one character.
      offset = ovector[1] + 1;
      while (offset < length && (static_cast<unsigned char>(utf8[offset]) & 0xC0) == 0x80) ++offset;
      options = 0;
      continue;
    }
    if (rc < 0) {
      result->hitLimit = IsLimitError(rc);
      break;
    }
    if (ovector[0] > ovector[1]) break;  // \K games; nothing sound to record
    std::vector<std::pair<std::size_t, std::size_t>> groups(compiled.captureCount + 1);
    for (uint32_t g = 0; g <= compiled.captureCount; ++g) {
      PCRE2_SIZE s = ovector[2 * std::size_t{g}], e = ovector[2 * std::size_t{g} + 1];
      if (s == PCRE2_UNSET || e == PCRE2_UNSET || s > length || e > length || e < s) {
        groups[g] = {std::string::npos, std::string::npos};
      } else {
        groups[g] = {offsets[s], offsets[e]};
      }
    }
    result->groups.push_back(std::move(groups));
    if (!compiled.options.global) break;
    options = 0;
    if (ovector[0] == ovector[1]) {
      if (ovector[0] == length) break;
      options = PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED;
    }
    offset = ovector[1];
  }
  return result;
}

}  // namespace

RegexMatcher::RegexMatcher() = default;
RegexMatcher::~RegexMatcher() = default;
RegexMatcher::RegexMatcher(const RegexMatcher&) = default;
RegexMatcher& RegexMatcher::operator=(const RegexMatcher&) = default;

bool RegexMatcher::Compile(std::string_view pattern, bool ignoreCase, bool multiline, bool global) {
  RegexOptions options;
  options.ignoreCase = ignoreCase;
  options.multiline = multiline;
  options.global = global;
  return Compile(pattern, options);
}

bool RegexMatcher::Compile(std::string_view pattern, const RegexOptions& options) {
  matches_.reset();
  expression_.reset();
  matchCount_ = 0;
  auto compiled = std::make_shared<Compiled>();
  compiled->pattern = std::string(UpToNul(pattern));
  compiled->options = options;

  uint32_t flags = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_NEVER_BACKSLASH_C;
  if (options.ignoreCase) flags |= PCRE2_CASELESS;
  if (options.multiline) flags |= PCRE2_MULTILINE;
  if (options.dotMatchesLineFeed) flags |= PCRE2_DOTALL;
  if (options.scriptEscapes) {
    // "\u4e00", an empty class that matches nothing, unset backreferences matching "", and "$"
    // only at the very end outside multiline mode, as the scripting dialect has them.
    flags |= PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_MATCH_UNSET_BACKREF;
    if (!options.multiline) flags |= PCRE2_DOLLAR_ENDONLY;
  }
  pcre2_compile_context* compileContext = pcre2_compile_context_create(nullptr);
  if (compileContext == nullptr) return false;
  pcre2_set_newline(compileContext, PCRE2_NEWLINE_LF);
  std::string utf8 = ToUtf8(compiled->pattern, nullptr);
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  compiled->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(utf8.data()), utf8.size(), flags,
                                 &errorCode, &errorOffset, compileContext);
  pcre2_compile_context_free(compileContext);
  if (compiled->code != nullptr) {
    pcre2_pattern_info(compiled->code, PCRE2_INFO_CAPTURECOUNT, &compiled->captureCount);
    compiled->jit = pcre2_jit_compile(compiled->code, PCRE2_JIT_COMPLETE) == 0;
  }
  expression_ = std::move(compiled);
  return true;
}

std::string RegexMatcher::GetPattern() const { return expression_ ? expression_->pattern : ""; }

bool RegexMatcher::IsValid() const { return expression_ && expression_->code != nullptr; }

std::string RegexMatcher::Replace(std::string_view subject, std::string_view replacement) {
  if (!IsValid()) return std::string(UpToNul(subject));
  std::shared_ptr<Matches> found = Search(*expression_, subject);
  const std::string& text = found->subject;
  replacement = UpToNul(replacement);
  std::string out;
  std::size_t copied = 0;
  for (std::size_t m = 0; m < found->groups.size(); ++m) {
    auto [start, end] = found->groups[m][0];
    out.append(text, copied, start - copied);
    for (std::size_t i = 0; i < replacement.size();) {
      std::size_t step = GbkCharLength(replacement, i);
      if (replacement[i] != '$' || i + 1 >= replacement.size()) {
        out.append(replacement.substr(i, step));
        i += step;
        continue;
      }
      char next = replacement[i + 1];
      if (next == '$') {
        out += '$';
        i += 2;
      } else if (next == '&') {
        out += found->Text(m, 0);
        i += 2;
      } else if (next == '`') {
        out.append(text, 0, start);
        i += 2;
      } else if (next == '\'') {
        out.append(text, end, std::string::npos);
        i += 2;
      } else if (next >= '0' && next <= '9') {
        // Two digits when they name a group, else one; "$0" and unknown groups stay as written.
        std::size_t group = next - '0';
        std::size_t used = 2;
        if (i + 2 < replacement.size() && replacement[i + 2] >= '0' && replacement[i + 2] <= '9') {
          std::size_t two = group * 10 + (replacement[i + 2] - '0');
          if (two >= 1 && two <= found->captureCount) {
            group = two;
            used = 3;
          }
        }
        if (group >= 1 && group <= found->captureCount) {
          out += found->Text(m, group);
        } else {
          out.append(replacement.substr(i, used));
        }
        i += used;
      } else {
        out += '$';
        i += 1;
      }
    }
    copied = end;
  }
  out.append(text, copied, std::string::npos);
  return out;
}

int RegexMatcher::Execute(std::string_view subject) {
  matches_.reset();
  matchCount_ = 0;
  if (!expression_) return 0;
  matches_ = Search(*expression_, subject);
  matchCount_ = static_cast<int>(matches_->groups.size());
  return matchCount_;
}

int RegexMatcher::MatchCount() const { return matchCount_; }

std::string RegexMatcher::GetMatch(int n) const {
  if (!matches_ || n < 1 || n > matchCount_) return "";
  return matches_->Text(n - 1, 0);
}

std::string RegexMatcher::GetSubMatch(int m, int g) const {
  if (!matches_ || m < 1 || m > matchCount_ || g < 1) return "";
  if (static_cast<uint32_t>(g) > matches_->captureCount) return "";
  return matches_->Text(m - 1, g);
}

int RegexMatcher::SubMatchCount() const {
  if (!matches_ || matchCount_ == 0) return 0;
  return static_cast<int>(matches_->captureCount);
}

int RegexMatcher::MatchPosition(int n) const {
  if (!matches_ || n < 1 || n > matchCount_) return 0;
  return static_cast<int>(matches_->groups[n - 1][0].first) + 1;
}

int RegexMatcher::MatchLength(int n) const {
  if (!matches_ || n < 1 || n > matchCount_) return 0;
  auto [start, end] = matches_->groups[n - 1][0];
  return static_cast<int>(end - start);
}

bool RegexMatcher::HitLimit() const { return matches_ && matches_->hitLimit; }

}  // namespace kestrune
