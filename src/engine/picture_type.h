// Small tools of the picture download: the type word from a picture's first bytes, and the
// millisecond time text that main and property picture names are made from.
#pragma once

#include <string>
#include <string_view>

namespace kestrune {

// The first 10 bytes (fewer when there are fewer) as upper-case hex without leading zeros,
// a zero byte giving "00": 0x0A gives "A", 0x89 0x50 gives "8950".
std::string HexPrefix(std::string_view bytes);

// "jpg", "tga", "gif", "png", "bmp", "pcx", "tiff", "ico", "cur", "iff", "ani", or else the
// first 10 characters of HexPrefix + ".JPG".
std::string DetectPictureType(std::string_view bytes);

// Milliseconds since the epoch as decimal text, strictly increasing within the process, so
// two pictures named in one millisecond never get the same name.
std::string PictureTimeText();

}  // namespace kestrune
