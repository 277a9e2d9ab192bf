#include "engine/picture_type.h"

#include <atomic>
#include <cstdlib>

#include "openplatform/time_helpers.h"

namespace kestrune {

std::string HexPrefix(std::string_view bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string h;
  std::size_t n = bytes.size() < 10 ? bytes.size() : 10;
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b == 0) {
      h += "00";
    } else {
      if (b >= 0x10) h += kDigits[b >> 4];
      h += kDigits[b & 0x0F];
    }
  }
  return h;
}

std::string DetectPictureType(std::string_view bytes) {
  const std::string h = HexPrefix(bytes);
  auto starts = [&h](std::string_view p) {
    return h.compare(0, p.size(), p) == 0 && h.size() >= p.size();
  };
  if (starts("FFD8")) return "jpg";
  if (starts("0000020000") || starts("0000100000")) return "tga";
  if (starts("474946383961") || starts("474946383761")) return "gif";
  if (starts("89504E47")) return "png";
  if (starts("424D")) return "bmp";
  if (starts("0A")) return "pcx";
  if (starts("4D4D") || starts("4949")) return "tiff";
  if (starts("0000010001002020") || starts("00001001002020")) return "ico";
  if (starts("0000020001002020")) return "cur";
  if (starts("464F524D")) return "iff";
  if (starts("52494646")) return "ani";
  return h.substr(0, 10) + ".JPG";
}

std::string PictureTimeText() {
  static std::atomic<long long> last{0};
  long long now = std::atoll(UnixTimeText(false).c_str());
  long long prev = last.load();
  long long next;
  do {
    next = now > prev ? now : prev + 1;
  } while (!last.compare_exchange_weak(prev, next));
  return std::to_string(next);
}

}  // namespace kestrune
