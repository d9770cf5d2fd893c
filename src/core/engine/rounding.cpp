#include "core/engine/rounding.hpp"

#include <cmath>

namespace vurek {

namespace {

constexpr double kEpsilon = 2.220446049250313e-16;  // 2^-52

// Nearest integer, halves away from zero; infinities and NaN pass unchanged.
double round_half_away(double x) { return std::isfinite(x) ? std::round(x) : x; }

}  // namespace

double round_to_min_tick(double value, double min_tick) {
  if (std::isnan(value)) return value;
  if (std::isnan(min_tick)) return value;
  return round_half_away(value / min_tick) * min_tick;
}

double round_contracts(double size, double min_qty, double price_scale) {
  if (std::isnan(min_qty)) return size;
  if (!(std::isfinite(price_scale) && price_scale > 0.0)) return size;
  double scaled = size * price_scale + kEpsilon;
  // A finite size whose scaled value overflows cannot be rounded: it stays as it is, so that
  // rounding never turns a size (or the position) infinite.
  if (std::isfinite(size) && !std::isfinite(scaled)) return size;
  return round_half_away(scaled) / price_scale;
}

bool validate_contracts(double size, double min_qty) {
  return std::isnan(min_qty) || std::fabs(size) >= min_qty;
}

}  // namespace vurek
