/*
 * Builds Signals. Only Size and EquityPct carry a value, Hold and CloseAll carry 0.0, and every
 * constructor leaves id and comment empty.
 */
#include "core/engine/signal.hpp"

namespace vurek {

Signal Signal::size(double size) { return {Kind::Size, size, std::nullopt, std::nullopt}; }
Signal Signal::equity_pct(double equity_pct) {
  return {Kind::EquityPct, equity_pct, std::nullopt, std::nullopt};
}
Signal Signal::hold() { return {Kind::Hold, 0.0, std::nullopt, std::nullopt}; }
Signal Signal::close_all() { return {Kind::CloseAll, 0.0, std::nullopt, std::nullopt}; }

}  // namespace vurek
