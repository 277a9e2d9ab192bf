#include "platform/gbk_codec.h"

#include "platform/wide_text_windows.h"

namespace kestrune {

// Both directions pass through UTF-16. The system replaces what has no form: an invalid UTF-8
// byte becomes U+FFFD on the way in and "?" on the way out to GBK; invalid GBK bytes become
// the system's own replacement.
std::string Utf8ToGbk(std::string_view utf8) {
  return BytesFrom(WideFrom(utf8, CP_UTF8), kGbkCodePage);
}

std::string GbkToUtf8(std::string_view gbk) {
  return BytesFrom(WideFrom(gbk, kGbkCodePage), CP_UTF8);
}

}  // namespace kestrune
