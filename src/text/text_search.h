// Searching helpers over GBK texts. Searches move by GBK character, so the trail byte of a
// double-byte character (which may be "|", "\" or an ASCII letter) is never matched on its own.
#pragma once

#include <string>
#include <string_view>

namespace kestrune {

// A fetched body as text: every NUL byte becomes a space.
std::string PageText(std::string_view body);

// Position of the first occurrence of needle in haystack at or after from, starting only at
// GBK character boundaries; npos when absent. ignoreCase folds ASCII letters only.
std::size_t FindGbk(std::string_view haystack, std::string_view needle, std::size_t from = 0,
                    bool ignoreCase = false);

// Text between the first left (ignoring ASCII letter case) and the first right after it.
// "" when either is missing. An empty left gives the text before the first right.
std::string ExtractBetween(std::string_view subject, std::string_view left, std::string_view right);

// Text after the last occurrence of separator (exact case); "" when separator does not occur.
std::string TextAfterLast(std::string_view text, std::string_view separator);

// Exact-case text between markers: an empty right gives the rest after left; an empty left gives
// the text before the first right; "" when a marker is missing.
std::string TextBetween(std::string_view subject, std::string_view left, std::string_view right);

// Without leading and trailing blanks (space, tab, CR, LF).
std::string Trim(std::string_view text);

// Every occurrence of from replaced by to, by GBK character; from "" changes nothing.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// A text from outside (an id from a page or a list) as a log line shows it: control characters
// made blanks, a lead byte without its trail byte "?", at most 64 bytes cut at a character
// boundary, so it can neither split nor flood the log.
std::string LogExcerpt(std::string_view text);

// True when id is one or more decimal digits, the only form the platform's item ids take.
bool IsDigitsId(std::string_view id);

// True when text contains needle (exact case, by GBK character).
inline bool Contains(std::string_view text, std::string_view needle) {
  return FindGbk(text, needle) != std::string_view::npos;
}

}  // namespace kestrune
