#include "engine/framed_fields.h"

#include <zlib.h>

#include <charconv>
#include <cstdio>

namespace kestrune::framing {

std::uint32_t Crc32(std::string_view bytes) {
  return static_cast<std::uint32_t>(
      crc32_z(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

std::string Frame(std::string_view payload) {
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x", Crc32(payload));
  std::string frame(kFrameMark);
  frame += std::to_string(payload.size());
  frame += ' ';
  frame += crc;
  frame += '\n';
  frame += payload;
  return frame;
}

bool TakeFrame(std::string_view& in, std::string_view& payload) {
  if (in.substr(0, kFrameMark.size()) != kFrameMark) return false;
  const std::size_t newline = in.find('\n');
  if (newline == std::string_view::npos || newline > 40) return false;
  const std::string_view head = in.substr(kFrameMark.size(), newline - kFrameMark.size());
  const std::size_t space = head.find(' ');
  if (space == std::string_view::npos || head.size() != space + 9) return false;
  std::size_t size = 0;
  std::uint32_t crc = 0;
  if (auto [p, ec] = std::from_chars(head.data(), head.data() + space, size);
      ec != std::errc() || p != head.data() + space)
    return false;
  if (auto [p, ec] = std::from_chars(head.data() + space + 1, head.data() + head.size(), crc, 16);
      ec != std::errc() || p != head.data() + head.size())
    return false;
  if (in.size() - newline - 1 < size) return false;
  payload = in.substr(newline + 1, size);
  if (Crc32(payload) != crc) return false;
  in.remove_prefix(newline + 1 + size);
  return true;
}

void Put(std::string& out, std::string_view field) {
  out += std::to_string(field.size());
  out += ':';
  out += field;
}

bool Get(std::string_view& in, std::string_view& field) {
  const std::size_t colon = in.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon > 12) return false;
  std::size_t size = 0;
  const auto [end, ec] = std::from_chars(in.data(), in.data() + colon, size);
  if (ec != std::errc() || end != in.data() + colon || size > in.size() - colon - 1) return false;
  field = in.substr(colon + 1, size);
  in.remove_prefix(colon + 1 + size);
  return true;
}

}  // namespace kestrune::framing
