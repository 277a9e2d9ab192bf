#include "text/text_search.h"

#include "text/gbk.h"

namespace kestrune {
namespace {

inline char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool MatchesAt(std::string_view haystack, std::size_t pos, std::string_view needle,
               bool ignoreCase) {
  if (!ignoreCase) return haystack.compare(pos, needle.size(), needle) == 0;
  for (std::size_t i = 0; i < needle.size(); ++i)
    if (FoldAscii(haystack[pos + i]) != FoldAscii(needle[i])) return false;
  return true;
}

}  // namespace

std::string PageText(std::string_view body) {
  std::string text(body);
  for (char& c : text)
    if (c == '\0') c = ' ';
  return text;
}

std::size_t FindGbk(std::string_view haystack, std::string_view needle, std::size_t from,
                    bool ignoreCase) {
  if (needle.size() > haystack.size()) return std::string_view::npos;
  const std::size_t last = haystack.size() - needle.size();
  // pos walks character boundaries from the start (only the walk knows them); candidates come
  // from a fast byte search and count only when the walk lands on them.
  std::size_t pos = 0;
  std::size_t searchFrom = from;
  const char first = FoldAscii(needle.empty() ? '\0' : needle[0]);
  const bool firstIsLetter = !needle.empty() && first >= 'a' && first <= 'z';
  while (searchFrom <= last) {
    std::size_t candidate;
    if (needle.empty()) {
      candidate = searchFrom;
    } else if (!ignoreCase) {
      candidate = haystack.find(needle, searchFrom);
    } else {
      candidate = std::string_view::npos;
      for (std::size_t i = searchFrom; i <= last; ++i) {
        char c = haystack[i];
        if ((c == first || (firstIsLetter && c == first - 32)) &&
            MatchesAt(haystack, i, needle, true)) {
          candidate = i;
          break;
        }
      }
    }
    if (candidate == std::string_view::npos || candidate > last) return std::string_view::npos;
    while (pos < candidate) pos += GbkCharLength(haystack, pos);
    if (pos == candidate) return candidate;
    searchFrom = pos;  // the candidate began inside a double-byte character
  }
  return std::string_view::npos;
}

std::string ExtractBetween(std::string_view subject, std::string_view left,
                           std::string_view right) {
  std::size_t start = 0;
  if (!left.empty()) {
    std::size_t l = FindGbk(subject, left, 0, true);
    if (l == std::string_view::npos) return "";
    start = l + left.size();
  } else if (subject.empty()) {
    return "";
  }
  // The right marker is searched in the text after left, so character boundaries restart there.
  std::string_view rest = subject.substr(start);
  std::size_t r = FindGbk(rest, right, 0, true);
  if (r == std::string_view::npos) return "";
  return std::string(rest.substr(0, r));
}

std::string TextAfterLast(std::string_view text, std::string_view separator) {
  if (separator.empty()) return "";
  std::size_t found = std::string_view::npos;
  std::size_t pos = 0;
  while ((pos = FindGbk(text, separator, pos)) != std::string_view::npos) {
    found = pos;
    pos += GbkCharLength(text, pos);
  }
  if (found == std::string_view::npos) return "";
  return std::string(text.substr(found + separator.size()));
}

std::string TextBetween(std::string_view subject, std::string_view left, std::string_view right) {
  if (left.empty()) {
    std::size_t r = FindGbk(subject, right);
    if (right.empty() || r == std::string_view::npos) return "";
    return std::string(subject.substr(0, r));
  }
  std::size_t l = FindGbk(subject, left);
  if (l == std::string_view::npos) return "";
  std::string_view rest = subject.substr(l + left.size());
  if (right.empty()) return std::string(rest);
  std::size_t r = FindGbk(rest, right);
  if (r == std::string_view::npos) return "";
  return std::string(rest.substr(0, r));
}

std::string Trim(std::string_view text) {
  const char* blanks = " \t\r\n";
  std::size_t b = text.find_first_not_of(blanks);
  if (b == std::string_view::npos) return "";
  std::size_t e = text.find_last_not_of(blanks);
  return std::string(text.substr(b, e - b + 1));
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  // As in FindGbk: candidates come from a fast byte search and count only where the walk over
  // the character boundaries lands on them. The walk goes on from the last match, so the text
  // is walked once however many matches it holds.
  std::size_t copied = 0;  // text before this is in out
  std::size_t walk = 0;    // a character boundary
  for (std::size_t hit; (hit = text.find(from, walk)) != std::string_view::npos;) {
    while (walk < hit) walk += GbkCharLength(text, walk);
    if (walk != hit) continue;  // the candidate began inside a double-byte character
    out.append(text.substr(copied, hit - copied));
    out.append(to);
    copied = walk = hit + from.size();
  }
  out.append(text.substr(copied));
  return out;
}

std::string LogExcerpt(std::string_view text) {
  std::string shown;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = GbkCharLength(text, i);
    if (len == 2 && static_cast<unsigned char>(text[i + 1]) < 0x40) len = 1;  // no trail byte
    if (shown.size() + len > 64) break;
    const auto c = static_cast<unsigned char>(text[i]);
    if (len == 1 && (c < 0x20 || c == 0x7F || IsGbkLeadByte(c)))
      shown += c < 0x80 ? ' ' : '?';
    else
      shown.append(text.substr(i, len));
    i += len;
  }
  return shown;
}

bool IsDigitsId(std::string_view id) {
  if (id.empty()) return false;
  for (char c : id)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace kestrune
