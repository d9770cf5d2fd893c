/*
 * Turns doubles into text in three ways, all built on shortest_digits, which takes the shortest
 * round-trip scientific form from std::to_chars and splits it into bare digits and a decimal
 * exponent. float_text and positional_text first send NaN, the infinities and the zeros through
 * special_text. They then lay the digits out either in exponent form or through positional.
 * fixed_text skips the digit split and asks std::to_chars for a fixed count of decimals directly.
 */
#include "base/floatfmt.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace vurek {

ShortestDigits shortest_digits(double x) {
  char buf[64];
  // With no precision std::to_chars gives the shortest round-trip form: 1234.5 gives "1.2345e+03",
  // so the digits are "12345" and the exponent 3, and atoi reads the sign and leading zero of a
  // form such as "e-05" too.
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
  std::string text(buf, res.ptr);
  auto e = text.find('e');
  std::string mantissa = text.substr(0, e);
  int exponent = std::atoi(text.c_str() + e + 1);
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits += c;
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return {digits, exponent};
}

namespace {

// NaN, the infinities and the zeros, which have no shortest digits; none for any other value.
std::optional<std::string> special_text(double x, const char* zero) {
  if (std::isnan(x)) return "NaN";
  std::string sign = std::signbit(x) ? "-" : "";
  if (std::isinf(x)) return sign + "inf";
  if (x == 0) return sign + zero;
  return std::nullopt;
}

// The digits in positional notation after `sign`; an integral value ends in `integral_end`.
std::string positional(std::string sign, const ShortestDigits& d, const char* integral_end) {
  std::string out = std::move(sign);
  // With digits "15" and exponent -5 (1.5e-5), point is -4, giving "0.000015". With "12345" and 3,
  // point 4 splits it into "1234.5". With "1" and 3 the result is "1000" followed by integral_end.
  int point = d.exponent + 1;  // digits before the decimal point
  if (point <= 0) {
    out.append("0.").append(size_t(-point), '0').append(d.digits);
  } else if (size_t(point) >= d.digits.size()) {
    out.append(d.digits).append(size_t(point) - d.digits.size(), '0').append(integral_end);
  } else {
    out.append(d.digits, 0, size_t(point)).append(".").append(d.digits, size_t(point));
  }
  return out;
}

}  // namespace

std::string float_text(double x) {
  if (std::optional<std::string> special = special_text(x, "0.0")) return *special;
  std::string sign = std::signbit(x) ? "-" : "";
  double a = std::fabs(x);
  ShortestDigits d = shortest_digits(x);
  // Exponent form puts the first digit before the point and prints the exponent with no plus sign
  // or zero padding, so 1.5e-5 gives "1.5e-5" and 1e16 gives "1e16".
  if (a < 1e-4 || a >= 1e16) {
    std::string out = sign + d.digits.substr(0, 1);
    if (d.digits.size() > 1) out.append(".").append(d.digits, 1);
    return out.append("e").append(std::to_string(d.exponent));
  }
  return positional(sign, d, ".0");
}

std::string fixed_text(double x, int decimals) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  // The largest double has 309 integral digits.
  std::string out(size_t(320 + decimals), '\0');
  auto res =
      std::to_chars(out.data(), out.data() + out.size(), x, std::chars_format::fixed, decimals);
  out.resize(size_t(res.ptr - out.data()));
  return out;
}

std::string positional_text(double x) {
  if (std::optional<std::string> special = special_text(x, "0")) return *special;
  return positional(std::signbit(x) ? "-" : "", shortest_digits(x), "");
}

}  // namespace vurek
