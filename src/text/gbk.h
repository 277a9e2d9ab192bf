// GBK (code page 936) <-> UTF-8 conversion and the GBK character walk.
// Every text inside the core is a GBK byte string; these are the only conversions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/gbk_codec.h"

namespace kestrune {

// Length in bytes of the GBK character starting at text[pos] (1 or 2; 1 at the very end).
inline std::size_t GbkCharLength(std::string_view text, std::size_t pos) {
  return (IsGbkLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size()) ? 2 : 1;
}

namespace detail {
template <std::size_t N>
struct Utf8Literal {
  char chars[N];
  constexpr Utf8Literal(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) chars[i] = s[i];
  }
};
template <Utf8Literal L>
const std::string& GbkOf() {
  // Never destroyed: a detached request thread may still read it while the process exits.
  static const std::string& converted =
      *new std::string(Utf8ToGbk(std::string_view(L.chars, sizeof(L.chars) - 1)));
  return converted;
}
}  // namespace detail

}  // namespace kestrune

// The GBK form of a UTF-8 string literal, converted once per literal and kept:
//   log.Append(LogLine(GBK("  共搜索到：") + total));
#define GBK(literal) (::kestrune::detail::GbkOf<::kestrune::detail::Utf8Literal(literal)>())
