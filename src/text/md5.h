// MD5 names for picture files.
#pragma once

#include <string>
#include <string_view>

namespace kestrune {

// MD5 of the text's bytes as 32 lower-case hex digits; shortForm gives characters 9 to 24.
std::string Md5Hex(std::string_view text, bool shortForm = false);

}  // namespace kestrune
