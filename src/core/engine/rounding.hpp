// Prices and quantities on the instrument's grids: the tick for fill prices, 1 / price_scale
// for order sizes and the position.
#pragma once

namespace vurek {

// Prices on the instrument's tick; a NaN tick leaves prices unrounded. A NaN price stays NaN:
// it is missing, not zero (so is a price that a zero or infinite tick turns into NaN).
double round_to_min_tick(double value, double min_tick);
// Quantities on the grid 1 / price_scale, applied only when min_qty is set; a scale that is not
// a finite positive number leaves quantities unrounded.
double round_contracts(double size, double min_qty, double price_scale);
bool validate_contracts(double size, double min_qty);

}  // namespace vurek
