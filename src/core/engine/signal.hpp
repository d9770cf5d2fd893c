// One instruction for one bar, given by the strategy to the backtest.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace vurek {

struct Signal {
  enum class Kind : uint8_t { Size, EquityPct, Hold, CloseAll };
  Kind kind = Kind::Hold;
  double value = 0.0;  // Size: the signed quantity; EquityPct: the signed fraction of equity
  std::optional<std::string> id;
  std::optional<std::string> comment;

  static Signal size(double size);
  static Signal equity_pct(double equity_pct);
  static Signal hold();
  static Signal close_all();
  // Presets: all equity long, all equity short.
  static Signal long_all() { return equity_pct(1.0); }
  static Signal short_all() { return equity_pct(-1.0); }
};

}  // namespace vurek
