// Arbitrary bytes through the GBK conversions and the searching helpers. Besides the
// sanitizers, checks what callers rely on: conversions always finish, valid text survives a
// round trip, and every result of a search is a piece of its subject.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/gbk.h"
#include "text/text_search.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// True when piece occurs in subject (or is empty). A marker cut from arbitrary bytes may end
// inside a double-byte character, so the piece after it need not start on a boundary.
bool IsPieceOf(std::string_view subject, std::string_view piece) {
  return piece.empty() || subject.find(piece) != std::string_view::npos;
}

// The plain walk the fast search must agree with: every character boundary in turn.
std::size_t ReferenceFind(std::string_view haystack, std::string_view needle, bool ignoreCase) {
  auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  for (std::size_t pos = 0; pos + needle.size() <= haystack.size();
       pos += kestrune::GbkCharLength(haystack, pos)) {
    bool same = true;
    for (std::size_t i = 0; i < needle.size() && same; ++i)
      same =
          ignoreCase ? fold(haystack[pos + i]) == fold(needle[i]) : haystack[pos + i] == needle[i];
    if (same) return pos;
  }
  return std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);

  // Conversions: never loop, and the output of one direction converts back unchanged when it
  // had no replacement in it.
  std::string utf8 = kestrune::GbkToUtf8(input);
  std::string gbk = kestrune::Utf8ToGbk(input);
  if (utf8.find("\xEF\xBF\xBD") == std::string::npos && input.find('\0') == std::string_view::npos)
    Check(kestrune::Utf8ToGbk(utf8) == input);
  Check(kestrune::GbkToUtf8(gbk).size() >= gbk.size() / 2);

  // The searching helpers over a page text: markers are cut from the input itself, as a page
  // and its markers would be.
  std::string page = kestrune::PageText(input);
  Check(page.size() == input.size() && page.find('\0') == std::string::npos);
  std::size_t a = size ? data[0] % (size + 1) : 0;
  std::size_t b = size > 1 ? data[1] % 8 : 0;
  std::string_view left = std::string_view(page).substr(a, b);
  std::string_view right = std::string_view(page).substr(size / 2, size > 2 ? data[2] % 4 + 1 : 1);

  Check(kestrune::FindGbk(page, right) == ReferenceFind(page, right, false));
  Check(kestrune::FindGbk(page, left, 0, true) == ReferenceFind(page, left, true));

  std::string between = kestrune::ExtractBetween(page, left, right);
  Check(between.size() <= page.size());
  std::string exact = kestrune::TextBetween(page, left, right);
  Check(exact.size() <= page.size());
  Check(IsPieceOf(page, exact) && IsPieceOf(page, between));
  std::string after = kestrune::TextAfterLast(page, right);
  Check(after.size() <= page.size());
  Check(after.empty() || std::string_view(page).substr(page.size() - after.size()) == after);
  std::string replaced = kestrune::ReplaceAll(page, right, "");
  Check(replaced.size() <= page.size());
  (void)kestrune::Trim(page);
  return 0;
}
