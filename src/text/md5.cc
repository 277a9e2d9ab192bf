#include "text/md5.h"

#include <openssl/evp.h>

namespace kestrune {

std::string Md5Hex(std::string_view text, bool shortForm) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // Looked up once: an implicit lookup on every call costs more than hashing a short name.
  static const EVP_MD* md5 = [] {
    const EVP_MD* fetched = EVP_MD_fetch(nullptr, "MD5", nullptr);
    return fetched ? fetched : EVP_md5();
  }();
  EVP_Digest(text.data(), text.size(), digest, &length, md5, nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(32);
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(hex[digest[i] >> 4]);
    out.push_back(hex[digest[i] & 0x0F]);
  }
  return shortForm ? out.substr(8, 16) : out;
}

}  // namespace kestrune
