#include "platform/gbk_codec.h"

#include <iconv.h>

#include <cerrno>

namespace kestrune {
namespace {

// Opening a converter loads the code tables, which costs far more than a short conversion, so
// each thread keeps its two converters open for its lifetime.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

// One conversion. On an invalid or unconvertible input sequence the offending bytes are
// skipped (replacement written), so the loop always moves forward.
std::string Convert(iconv_t cd, std::string_view in, std::string_view bad, bool gbkInput) {
  std::string out;
  if (in.empty()) return out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  out.reserve(in.size() * 3 / 2 + 8);
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  char buffer[4096];
  while (srcLeft > 0) {
    char* dst = buffer;
    std::size_t dstLeft = sizeof(buffer);
    std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buffer, dst - buffer);
    if (r != static_cast<std::size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL: replace and step over the bad sequence.
    out.append(bad);
    std::size_t skip = 1;
    if (gbkInput) {
      skip = (IsGbkLeadByte(static_cast<unsigned char>(*src)) && srcLeft >= 2 &&
              static_cast<unsigned char>(src[1]) >= 0x40)
                 ? 2
                 : 1;
    } else {
      // Skip one whole UTF-8 character when it is well-formed but has no GBK form.
      unsigned char c = static_cast<unsigned char>(*src);
      std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      skip = 1;
      if (len > 1 && len <= srcLeft) {
        bool ok = true;
        for (std::size_t i = 1; i < len; ++i)
          if ((static_cast<unsigned char>(src[i]) & 0xC0) != 0x80) ok = false;
        if (ok) skip = len;
      }
    }
    if (skip > srcLeft) skip = srcLeft;
    src += skip;
    srcLeft -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return out;
}

// Plain ASCII (nearly every path, address and number) reads the same in both encodings.
bool Ascii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

std::string Utf8ToGbk(std::string_view utf8) {
  if (Ascii(utf8)) return std::string(utf8);
  thread_local Converter converter("CP936", "UTF-8");
  if (!converter.ok()) return std::string(utf8);
  return Convert(converter.get(), utf8, "?", false);
}

std::string GbkToUtf8(std::string_view gbk) {
  if (Ascii(gbk)) return std::string(gbk);
  thread_local Converter converter("UTF-8", "CP936");
  if (!converter.ok()) return std::string(gbk);
  return Convert(converter.get(), gbk, "\xEF\xBF\xBD", true);
}

}  // namespace kestrune
