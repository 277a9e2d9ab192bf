// The framing of the run journal and the package manifest. A frame is "K1 ", the payload's
// length in decimal, " ", its CRC-32 (the one of zip and PNG) in eight hex digits, "\n" and the
// payload; a payload is a run of fields, each its length in decimal, ":" and its bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrune::framing {

inline constexpr std::string_view kFrameMark = "K1 ";

std::uint32_t Crc32(std::string_view bytes);
// The frame of payload.
std::string Frame(std::string_view payload);
// The payload of the frame at the front of in, which is then passed; false for anything that is
// not one whole frame with its checksum.
bool TakeFrame(std::string_view& in, std::string_view& payload);

void Put(std::string& out, std::string_view field);
// The field at the front of in, which is then passed; false when in does not start with one.
bool Get(std::string_view& in, std::string_view& field);

}  // namespace kestrune::framing
