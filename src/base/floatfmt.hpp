// Text forms of floats shared by the library's texts.
#pragma once
#include <string>

namespace vurek {

// Shortest digits that read back to the same value: plain decimal with at least one digit after
// the point, or exponent form for 0 < |x| < 1e-4 and |x| >= 1e16 ("1e16", "1.5e-5").
// NaN is "NaN", the infinities "inf" and "-inf"; negative zero is "-0.0".
std::string float_text(double x);

// The shortest round-trip digits of |x| (finite, nonzero) and the decimal exponent of the first.
struct ShortestDigits {
  std::string digits;  // no leading or trailing zeros
  int exponent;        // x = 0.d1d2... * 10^(exponent + 1)
};
ShortestDigits shortest_digits(double x);

// Exactly `decimals` digits after the point: the decimal nearest to the exact value of x, ties
// to even, never an exponent ("0.12" for 0.125, "-0.00" for -0.0). NaN is "NaN", the infinities
// "inf" and "-inf".
std::string fixed_text(double x, int decimals);

// Shortest round-trip digits in positional notation, never an exponent, no point for an
// integral value ("1000", "0.5", "-2", "0.0000001"); "-0" for negative zero. NaN is "NaN", the
// infinities "inf" and "-inf".
std::string positional_text(double x);

}  // namespace vurek
