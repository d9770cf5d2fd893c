/*
 * Binds the instrument types to Python: `Sym` exposes each struct field as an attribute, to_dict
 * and from_dict, the crypto presets and a repr and str from `Sym::text`. `SymKind` gets one static
 * constructor per named variant, Other and from_str, and prints as its lower-case text.
 */
#include "core/data/sym_py.hpp"

namespace vurek {

namespace {

using OptText = std::optional<std::string>;

// A new Sym has Unknown kind, NaN numbers and None texts.
Sym make_sym() { return Sym{}; }

std::string sym_text(const Sym& s) { return s.text(); }

// The dict mirrors the fields, with the kind given as its text, so Other("stock") and Stock both
// appear as "stock".
py::Ref to_dict(const Sym& s) {
  return py::DictBuilder()
      .put("id", s.id)
      .put("ticker_id", s.ticker_id)
      .put("kind", s.kind.text())
      .put("min_tick", s.min_tick)
      .put("min_qty", s.min_qty)
      .put("prefix", s.prefix)
      .put("currency", s.currency)
      .put("base_currency", s.base_currency)
      .put("ticker", s.ticker)
      .put("country", s.country)
      .put("price_scale", s.price_scale)
      .put("point_value", s.point_value)
      .put("metadata", s.metadata)
      .take();
}

// Only a Sym is accepted; the wrong-class text stands alone, without an argument prefix.
Sym from_dict(PyObject* obj) { return py::Class<SymClass>::copy_of(obj); }

// One instantiation per named variant backs each static constructor.
template <SymKind::Kind K>
SymKind make_kind() {
  return SymKind::of(K);
}
SymKind make_other(std::string text) { return SymKind::make_other(std::move(text)); }
// Goes through `parse`: "crypto" gives Crypto, while "CRYPTO" gives Other("CRYPTO").
SymKind from_str(std::string text) { return SymKind::parse(text); }
std::string kind_text(const SymKind& k) { return k.text(); }

}  // namespace

void SymClass::define(py::ClassBuilder<SymClass>& b) {
  py::constructor<SymClass, &make_sym>(b);
  b.field<&Sym::id>("id");
  b.field<&Sym::ticker_id>("ticker_id");
  b.field<&Sym::kind>("kind");
  b.field<&Sym::min_tick>("min_tick");
  b.field<&Sym::min_qty>("min_qty");
  b.field<&Sym::prefix>("prefix");
  b.field<&Sym::currency>("currency");
  b.field<&Sym::base_currency>("base_currency");
  b.field<&Sym::ticker>("ticker");
  b.field<&Sym::country>("country");
  b.field<&Sym::price_scale>("price_scale");
  b.field<&Sym::point_value>("point_value");
  b.field<&Sym::metadata>("metadata");
  b.method<"to_dict($self)", &to_dict>();
  b.static_method<"from_dict(dict)", &from_dict>();
  b.static_method<"BTC_USD()", &Sym::btc_usd>();
  b.static_method<"ETH_USD()", &Sym::eth_usd>();
  b.static_method<"SOL_USD()", &Sym::sol_usd>();
  b.static_method<"DOGE_USD()", &Sym::doge_usd>();
  // repr and str are the same text.
  b.unary_slot<Py_tp_repr, &sym_text>();
  b.unary_slot<Py_tp_str, &sym_text>();
}

void SymKindClass::define(py::ClassBuilder<SymKindClass>& b) {
  b.static_method<"Stock()", &make_kind<SymKind::Kind::Stock>>();
  b.static_method<"Future()", &make_kind<SymKind::Kind::Future>>();
  b.static_method<"Option()", &make_kind<SymKind::Kind::Option>>();
  b.static_method<"Forex()", &make_kind<SymKind::Kind::Forex>>();
  b.static_method<"Crypto()", &make_kind<SymKind::Kind::Crypto>>();
  b.static_method<"Unknown()", &make_kind<SymKind::Kind::Unknown>>();
  b.static_method<"Other(kind)", &make_other>();
  b.static_method<"from_str(kind)", &from_str>();
  // A kind prints as its text alone, so Other("stock") prints exactly as Stock() does.
  b.unary_slot<Py_tp_repr, &kind_text>();
  b.unary_slot<Py_tp_str, &kind_text>();
}

}  // namespace vurek
