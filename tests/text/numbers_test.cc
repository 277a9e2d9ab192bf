#include "text/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "comma_locale.h"

namespace kestrune {
namespace {

TEST(NumbersTest, RoundsOnTheDecimalDigitsHalfAwayFromZero) {
  const struct {
    const char* text;
    int places;
    const char* rounded;
  } cases[] = {
      {"2.675", 2, "2.68"},        // binary rounding of 2.675 would give 2.67
      {"1.005", 2, "1.01"},        // likewise 1.00
      {"21.89", 0, "22"},          //
      {"21.89", 1, "21.9"},        //
      {"21.84", 1, "21.8"},        //
      {"-2.5", 0, "-3"},           // away from zero on the negative side too
      {"0.5", 0, "1"},             //
      {"0.49", 0, "0"},            //
      {"99.995", 2, "100"},        // the carry runs through every digit; no trailing zeros
      {"9.9999999999", 4, "10"},   //
      {"12", 2, "12"},             // nothing to cut
      {"12.5", 4, "12.5"},         //
      {"0.0001234", 4, "0.0001"},  //
      {"5e-05", 4, "0.0001"},      // exponent forms of "%.13g" are rounded too
      {"4e-05", 4, "0"},           //
      {"-0.004", 2, "0"},          // no "-0"
      {"1.5e+20", 2, "1.5e+20"},   // large values stay in their form
      {"inf", 2, "inf"},           // not a finite number: unchanged
      {"abc", 2, "abc"},           //
  };
  for (const auto& c : cases)
    EXPECT_EQ(RoundDecimalText(c.text, c.places), c.rounded) << c.text << " at " << c.places;
}

TEST(NumbersTest, FormatsAndParsesWithAPointWhateverTheLocale) {
  CommaLocale comma;
  ASSERT_TRUE(comma.Active()) << "the comma-decimal locale could not be built";
  const struct {
    double value;
    const char* text;
  } forms[] = {{534.6, "534.6"},
               {99, "99"},
               {11.25, "11.25"},
               {0.1 + 0.2, "0.3"},
               {-0.0, "0"},
               {1e19, "1e+19"},
               {0.00001, "1e-05"},
               {1234567.891, "1234567.891"},
               {std::numeric_limits<double>::infinity(), "inf"}};
  for (const auto& f : forms) EXPECT_EQ(FormatDecimal(f.value), f.text) << f.value;

  double v = 0;
  EXPECT_TRUE(ParseDecimal("534.6", v));
  EXPECT_EQ(v, 534.6);
  EXPECT_TRUE(ParseDecimal(".5", v));
  EXPECT_EQ(v, 0.5);
  EXPECT_TRUE(ParseDecimal("-1e3", v));
  EXPECT_EQ(v, -1000);
  for (const char* refused : {"534,6", "", " 5", "+5", "5 ", "5x", "1e999", "0x10"})
    EXPECT_FALSE(ParseDecimal(refused, v)) << refused;

  long long n = 0;
  EXPECT_TRUE(ParseWholeNumber("042", 0, 99, n));
  EXPECT_EQ(n, 42);
  for (const char* refused : {"", "-1", "+1", "1.0", "100", "99999999999999999999"})
    EXPECT_FALSE(ParseWholeNumber(refused, 0, 99, n)) << refused;
}

}  // namespace
}  // namespace kestrune
