// GBK (code page 936) <-> UTF-8, the system's own conversion. Everything above this layer
// reaches it through text/gbk.h.
#pragma once

#include <string>
#include <string_view>

namespace kestrune {

// UTF-8 -> GBK. A character without a GBK form becomes "?"; an invalid UTF-8 byte becomes "?".
std::string Utf8ToGbk(std::string_view utf8);

// GBK -> UTF-8. An invalid or truncated GBK sequence becomes U+FFFD; never loops or throws.
std::string GbkToUtf8(std::string_view gbk);

// True when the byte starts a GBK double-byte character (0x81-0xFE).
inline bool IsGbkLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// The text up to its first NUL byte: texts of the system end there.
inline std::string_view UpToNul(std::string_view text) {
  std::size_t nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}

}  // namespace kestrune
