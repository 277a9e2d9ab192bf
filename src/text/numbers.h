// Numbers as the package, the settings files and the requests write them: always with a point
// and never grouped, whatever the process's locale says (the desktop toolkit adopts the user's
// locale, whose decimal sign may be a comma), so nothing here goes through the C locale.
#pragma once

#include <string>
#include <string_view>

namespace kestrune {

// The whole text as a decimal number ("12.5", "-3", ".5", "1e3", "inf"); false when any byte
// is left over or there is no number. No leading blank or "+".
bool ParseDecimal(std::string_view text, double& value);

// The whole text as decimal digits only, within [min, max]; false otherwise.
bool ParseWholeNumber(std::string_view text, long long min, long long max, long long& value);

// At most 13 significant digits in the shortest form, as "%.13g" writes it in the "C" locale:
// no trailing zeros, no point for whole values, an exponent only for very large or very small
// values. A zero is "0", never "-0".
std::string FormatDecimal(double value);

// The decimal text rounded to places digits after the point, half away from zero, on its
// decimal digits (so "2.675" at 2 gives "2.68"), then written as FormatDecimal writes it. A
// text that is not a finite number comes back unchanged.
std::string RoundDecimalText(std::string_view text, int places);

}  // namespace kestrune
