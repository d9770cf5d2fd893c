// The traded instrument and its kind.
#pragma once
#include <optional>
#include <string>

#include "core/bar.hpp"

namespace vurek {

struct SymKind {
  enum class Kind : uint8_t { Stock, Future, Option, Forex, Crypto, Unknown, Other };
  Kind kind = Kind::Unknown;
  std::string other;  // the text of Other

  std::string text() const;        // "stock", ..., or the Other text
  std::string debug_text() const;  // "Stock", ..., or Other("...")
};

struct Sym {
  std::optional<std::string> id;
  std::optional<std::string> ticker_id;
  SymKind kind;
  double min_tick = kNaN;
  double min_qty = kNaN;
  std::optional<std::string> prefix;
  std::optional<std::string> currency;
  std::optional<std::string> base_currency;
  std::optional<std::string> ticker;
  std::optional<std::string> country;
  double price_scale = kNaN;
  double point_value = kNaN;
  std::optional<std::string> metadata;
};

}  // namespace vurek
