/*
 * Converts numbers between text and value with from_chars and to_chars, which take no notice of
 * the locale. Both parsers accept a text only if it is used up to its last byte, and they write
 * the caller's variable on success alone. Rounding works on the characters of the decimal text,
 * since a double cannot hold most decimal fractions exactly, then passes through the parser and
 * the formatter to get the common short form.
 */
#include "text/numbers.h"

#include <charconv>
#include <cmath>

namespace kestrune {

bool ParseDecimal(std::string_view text, double& value) {
  if (text.empty()) return false;
  double parsed = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, parsed);
  if (ec != std::errc() || ptr != end) return false;
  value = parsed;
  return true;
}

bool ParseWholeNumber(std::string_view text, long long min, long long max, long long& value) {
  if (text.empty()) return false;
  // from_chars would take a leading minus, so anything but digits is refused first; a number too
  // long for long long then fails through ec.
  for (char c : text)
    if (c < '0' || c > '9') return false;
  long long parsed = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, parsed);
  if (ec != std::errc() || ptr != end || parsed < min || parsed > max) return false;
  value = parsed;
  return true;
}

std::string FormatDecimal(double value) {
  if (value == 0) value = 0;  // no "-0"
  char buffer[64];
  const auto [ptr, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 13);
  if (ec != std::errc()) return "0";  // cannot happen: 64 bytes hold every such form
  return std::string(buffer, ptr);
}

std::string RoundDecimalText(std::string_view text, int places) {
  double check = 0;
  if (places < 0 || !ParseDecimal(text, check) || !std::isfinite(check)) return std::string(text);
  // Split into sign, digits and the position of the point among them (from the exponent too).
  std::size_t i = 0;
  const bool negative = text[0] == '-';
  if (negative) ++i;
  std::string digits;
  long long point = -1;
  for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
    if (text[i] == '.')
      point = static_cast<long long>(digits.size());
    else
      digits += text[i];
  }
  if (point < 0) point = static_cast<long long>(digits.size());
  if (i < text.size()) {
    ++i;
    const bool down = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    long long exponent = 0;
    // The cap keeps a long exponent from overflowing.
    for (; i < text.size(); ++i) exponent = std::min(exponent * 10 + (text[i] - '0'), 100000LL);
    point += down ? -exponent : exponent;
  }
  // Digits to keep, counted from the front: "2.675" at 2 places has digits 2675 and point 1, so
  // keep is 3, the dropped 5 rounds 267 up to 268, and 268e-2 is read back.
  const long long keep = point + places;
  if (keep >= static_cast<long long>(digits.size())) return FormatDecimal(check);
  if (keep < 0) return "0";
  const bool up = digits[static_cast<std::size_t>(keep)] >= '5';
  digits.resize(static_cast<std::size_t>(keep));
  if (up) {
    std::size_t k = digits.size();
    while (k > 0 && digits[k - 1] == '9') digits[--k] = '0';
    // Only nines were kept, or nothing: "9.99" at 1 place turns 99 into 00, then 100 with point 2,
    // giving 100e-1, which is 10.
    if (k == 0) {
      digits.insert(digits.begin(), '1');
      ++point;
    } else {
      ++digits[k - 1];
    }
  }
  if (digits.empty()) return "0";
  // Digits with the point placed by the exponent, read back for the shortest form.
  std::string rounded = negative ? "-" : "";
  rounded += digits;
  rounded += "e" + std::to_string(point - static_cast<long long>(digits.size()));
  double value = 0;
  if (!ParseDecimal(rounded, value)) return std::string(text);
  return FormatDecimal(value);
}

}  // namespace kestrune
