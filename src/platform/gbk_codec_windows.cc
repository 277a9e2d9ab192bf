#include "platform/gbk_codec.h"

#include "platform/wide_text_windows.h"

namespace kestrune {

// Both directions pass through UTF-16. The system replaces what has no form: an invalid UTF-8
// byte becomes U+FFFD on the way in and "?" on the way out to GBK; invalid GBK bytes become
// the system's own replacement.
std::string Utf8ToGbk(std::string_view utf8) {
  std::wstring wide = WideFrom(utf8, CP_UTF8);
  // GBK has nothing beyond the first plane: a surrogate pair is one character without a form,
  // and becomes one "?" rather than one for each half.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < wide.size(); ++i) {
    wchar_t c = wide[i];
    if (IS_SURROGATE_PAIR(c, i + 1 < wide.size() ? wide[i + 1] : 0)) ++i;
    if (IS_HIGH_SURROGATE(c) || IS_LOW_SURROGATE(c)) c = L'?';
    wide[kept++] = c;
  }
  wide.resize(kept);
  return BytesFrom(wide, kGbkCodePage);
}

std::string GbkToUtf8(std::string_view gbk) {
  return BytesFrom(WideFrom(gbk, kGbkCodePage), CP_UTF8);
}

}  // namespace kestrune
