/*
 * Formats printf-style text on the stack, or in a string when it is too long, and passes the bytes
 * to WriteConsoleText.
 */
#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/console.h"

namespace kestrune {

bool PrintConsoleText(std::FILE* stream, const char* format, ...) {
  char small[512];
  std::va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(small, sizeof(small), format, args);
  va_end(args);
  if (n < 0) return false;
  // n leaves out the terminator: 511 bytes fit, 512 need the string.
  if (static_cast<std::size_t>(n) < sizeof(small)) {
    return WriteConsoleText(stream, std::string_view(small, static_cast<std::size_t>(n)));
  }
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  // The first pass used up args.
  va_start(args, format);
  std::vsnprintf(text.data(), text.size(), format, args);
  va_end(args);
  text.resize(static_cast<std::size_t>(n));
  return WriteConsoleText(stream, text);
}

}  // namespace kestrune
