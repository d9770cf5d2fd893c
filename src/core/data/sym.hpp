// The traded instrument and its kind.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "core/data/bar.hpp"

namespace vurek {

struct SymKind {
  enum class Kind : uint8_t { Stock, Future, Option, Forex, Crypto, Unknown, Other };
  Kind kind = Kind::Unknown;
  std::string other;  // the text of Other

  static SymKind of(Kind k) { return {k, {}}; }
  static SymKind make_other(std::string text) { return {Kind::Other, std::move(text)}; }
  // The variant a lower-case variant name gives; any other text is Other with that text.
  static SymKind parse(std::string_view text);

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

  // Ready-made crypto instruments.
  static Sym btc_usd();
  static Sym eth_usd();
  static Sym sol_usd();
  static Sym doge_usd();

  // Sym(ticker_id=..., id=..., kind=...), texts in their debug rendering.
  std::string text() const;
};

// A text in double quotes with quotes, backslashes and non-printable characters escaped.
std::string quoted_debug(std::string_view text);
// The text with its non-printable characters escaped as in `quoted_debug` (tab as \t, others
// as \u{1b}); quotes and backslashes too when `quotes` is set.
std::string escaped_text(std::string_view text, bool quotes = false);
// "None" or Some("...").
std::string optional_debug(const std::optional<std::string>& text);

}  // namespace vurek
