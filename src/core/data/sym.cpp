/*
 * Gives instrument kinds their lower-case and debug names from one table, builds the preset crypto
 * instruments, and renders instruments and texts for debug output. Escaping walks a text one UTF-8
 * code point at a time, turning control and invisible characters into escapes and copying
 * everything else as its own bytes.
 */
#include "core/data/sym.hpp"

#include <array>
#include <cstdio>

namespace vurek {

namespace {

struct KindNames {
  SymKind::Kind kind;
  const char* text;
  const char* debug;
};

// Other has no row: its text is whatever the user gave.
constexpr std::array<KindNames, 6> kKindNames = {{
    {SymKind::Kind::Stock, "stock", "Stock"},
    {SymKind::Kind::Future, "future", "Future"},
    {SymKind::Kind::Option, "option", "Option"},
    {SymKind::Kind::Forex, "forex", "Forex"},
    {SymKind::Kind::Crypto, "crypto", "Crypto"},
    {SymKind::Kind::Unknown, "unknown", "Unknown"},
}};

// Returns nullptr only for a kind with no row, which is Other; `text` and `debug_text` handle
// Other before calling this.
const KindNames* names_of(SymKind::Kind k) {
  for (const KindNames& n : kKindNames) {
    if (n.kind == k) return &n;
  }
  return nullptr;
}

// Decodes one UTF-8 sequence at `i`; texts come from the interpreter and are valid UTF-8, but a
// stray byte is taken as its own code point rather than read past.
char32_t decode(std::string_view s, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  // The length comes from the UTF-8 lead byte: 0xxxxxxx is 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4;
  // a continuation or invalid lead byte gives 0.
  size_t len = b0 < 0x80           ? 1
               : (b0 >> 5) == 0x6  ? 2
               : (b0 >> 4) == 0xE  ? 3
               : (b0 >> 3) == 0x1E ? 4
                                   : 0;
  // A sequence cut off by the end of the text is also read as one byte.
  if (len == 0 || i + len > s.size()) {
    ++i;
    return b0;
  }
  // The lead byte's payload bits, which the continuation bytes then extend six bits at a time: C3
  // A9 gives (0x03 << 6) | 0x29 = 0xE9.
  char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (size_t k = 1; k < len; ++k) {
    // A byte that is not a continuation stops the sequence; only the lead byte is consumed and the
    // next byte is read afresh.
    if ((byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return b0;
    }
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  i += len;
  return cp;
}

// Control and invisible formatting characters, which would hide in a printed text.
bool is_unprintable(char32_t cp) {
  // Surrogates and values past 0x10FFFF count as unprintable too, which the checks in `decode` let
  // through.
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0xAD || (cp >= 0x200B && cp <= 0x200F) ||
         (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x2064) || cp == 0xFEFF ||
         (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF;
}

}  // namespace

SymKind SymKind::parse(std::string_view text) {
  for (const KindNames& n : kKindNames) {
    // Matching is exact and case-sensitive: "stock" gives Stock, while "Stock" becomes
    // Other("Stock").
    if (text == n.text) return of(n.kind);
  }
  // Any unmatched text, the empty one included, becomes Other.
  return make_other(std::string(text));
}

std::string SymKind::text() const {
  if (kind == Kind::Other) return other;
  return names_of(kind)->text;
}

std::string SymKind::debug_text() const {
  if (kind == Kind::Other) return "Other(" + quoted_debug(other) + ")";
  return names_of(kind)->debug;
}

namespace {

Sym crypto_preset(const char* prefix, const char* ticker, const char* base, double min_tick,
                  double min_qty, double price_scale) {
  Sym s;
  std::string ticker_id = std::string(prefix) + ":" + ticker;
  // The id is the ticker id with a fixed "VUREK__" prefix; each preset is priced in USD with a
  // point value of 1.
  s.id = "VUREK__" + ticker_id;
  s.ticker_id = ticker_id;
  s.kind = SymKind::of(SymKind::Kind::Crypto);
  s.min_tick = min_tick;
  s.min_qty = min_qty;
  s.prefix = prefix;
  s.currency = "USD";
  s.base_currency = base;
  s.ticker = ticker;
  s.price_scale = price_scale;
  s.point_value = 1.0;
  return s;
}

}  // namespace

Sym Sym::btc_usd() { return crypto_preset("BITSTAMP", "BTCUSD", "BTC", 1.0, 0.000001, 1.0); }
Sym Sym::eth_usd() { return crypto_preset("BITSTAMP", "ETHUSD", "ETH", 0.1, 0.0001, 10.0); }
Sym Sym::sol_usd() { return crypto_preset("BINANCE", "SOLUSD", "SOL", 0.01, 0.001, 100.0); }
Sym Sym::doge_usd() { return crypto_preset("BINANCE", "DOGEUSD", "DOGE", 0.0001, 0.001, 10000.0); }

std::string Sym::text() const {
  // Only the ticker id, id and kind are shown; the other fields are left out.
  return "Sym(ticker_id=" + optional_debug(ticker_id) + ", id=" + optional_debug(id) +
         ", kind=" + kind.debug_text() + ")";
}

std::string quoted_debug(std::string_view text) {
  std::string out(1, '"');
  out += escaped_text(text, true);
  out += '"';
  return out;
}

std::string escaped_text(std::string_view text, bool quotes) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    size_t start = i;
    char32_t cp = decode(text, i);
    // Each case escapes one code point and skips the printable check below.
    switch (cp) {
      case '"':
        // Quotes and backslashes are escaped only when `quotes` is set; the five control
        // characters below always get their short escapes.
        out += quotes ? "\\\"" : "\"";
        continue;
      case '\\':
        out += quotes ? "\\\\" : "\\";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\0':
        out += "\\0";
        continue;
      default:
        break;
    }
    if (is_unprintable(cp)) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(cp));
      out += buf;
    } else {
      // A printable code point is copied as its original bytes; a stray byte of 0xA0 or more,
      // other than 0xAD, is copied raw as well.
      out.append(text.substr(start, i - start));
    }
  }
  return out;
}

std::string optional_debug(const std::optional<std::string>& text) {
  // A present text is quoted and escaped inside Some(...).
  if (!text) return "None";
  return "Some(" + quoted_debug(*text) + ")";
}

}  // namespace vurek
