// Packages of two runs of one list differ only in the main and property pictures' file names
// (an MD5 of the time each was written): compared with those names made zeros.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

namespace kestrune {

// text with every run of exactly 32 lower-case hexadecimal digits made zeros.
inline std::string WithoutPictureNames(std::string text) {
  std::size_t run = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const bool hex = i < text.size() &&
                     ((text[i] >= '0' && text[i] <= '9') || (text[i] >= 'a' && text[i] <= 'f'));
    if (hex) {
      ++run;
      continue;
    }
    if (run == 32)
      std::fill(text.begin() + static_cast<std::ptrdiff_t>(i - 32),
                text.begin() + static_cast<std::ptrdiff_t>(i), '0');
    run = 0;
  }
  return text;
}

}  // namespace kestrune
