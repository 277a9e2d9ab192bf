// The whole text written so far to a temporary stream (std::tmpfile), for tests that hand one to
// code that prints.
#pragma once

#include <cstdio>
#include <string>

namespace kestrune {

inline std::string ReadAll(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string text;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  return text;
}

}  // namespace kestrune
