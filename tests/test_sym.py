"""The instrument `Sym`, its kind `SymKind` and the four presets."""
import math
import threading

import pytest

from vurek_core import Sym, SymKind

TEXT_FIELDS = ["id", "ticker_id", "prefix", "currency", "base_currency", "ticker", "country",
               "metadata"]
NUMBER_FIELDS = ["min_tick", "min_qty", "price_scale", "point_value"]
DICT_KEYS = ["id", "ticker_id", "kind", "min_tick", "min_qty", "prefix", "currency",
             "base_currency", "ticker", "country", "price_scale", "point_value", "metadata"]


class Number:
    """An object that converts itself to a float."""

    def __init__(self, value):
        self.value = value

    def __float__(self):
        if isinstance(self.value, BaseException):
            raise self.value
        return self.value


def test_new_sym_has_no_texts_unknown_kind_and_nan_numbers():
    d = Sym().to_dict()
    assert list(d) == DICT_KEYS
    assert d["kind"] == "unknown"
    assert all(d[k] is None for k in TEXT_FIELDS)
    assert all(math.isnan(d[k]) for k in NUMBER_FIELDS)
    assert str(Sym().kind) == "unknown"


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: Sym(1), "Sym.__new__() takes 0 positional arguments but 1 was given"),
        (lambda: Sym(id="x"), "Sym.__new__() got an unexpected keyword argument 'id'"),
    ],
    ids=["a positional argument is refused", "a keyword is refused"],
)
def test_constructor_takes_no_arguments(call, message):
    with pytest.raises(TypeError) as e:
        call()
    assert str(e.value) == message


def test_class_documentation():
    assert Sym.__text_signature__ == "()" and Sym.__doc__ == ""
    assert SymKind.__doc__ is None


@pytest.mark.parametrize("field", TEXT_FIELDS)
def test_text_property_stores_str_empty_text_and_none(field):
    s = Sym()
    setattr(s, field, "BITSTAMP:é")
    assert getattr(s, field) == "BITSTAMP:é"
    setattr(s, field, "")
    assert getattr(s, field) == "" and s.to_dict()[field] == ""
    setattr(s, field, None)
    assert getattr(s, field) is None and s.to_dict()[field] is None


@pytest.mark.parametrize("field", TEXT_FIELDS)
def test_text_property_refuses_a_non_str_and_keeps_the_old_text(field):
    s = Sym()
    setattr(s, field, "kept")
    with pytest.raises(TypeError, match=f"^argument '{field}': 'int' object cannot be converted to"):
        setattr(s, field, 5)
    assert getattr(s, field) == "kept"


@pytest.mark.parametrize("field", NUMBER_FIELDS)
def test_number_property_converts_like_float(field):
    s = Sym()
    setattr(s, field, 5)
    assert getattr(s, field) == 5.0 and type(getattr(s, field)) is float
    setattr(s, field, Number(0.25))
    assert getattr(s, field) == 0.25
    setattr(s, field, float("nan"))
    assert math.isnan(getattr(s, field))


@pytest.mark.parametrize(
    "value, error, message",
    [
        (None, TypeError, "^argument '{f}': must be real number, not NoneType$"),
        ("1.0", TypeError, "^argument '{f}': must be real number, not str$"),
        (Number(ValueError("own")), ValueError, "^own$"),
    ],
    ids=["None is refused", "a str is refused", "the object's own error passes unchanged"],
)
@pytest.mark.parametrize("field", NUMBER_FIELDS)
def test_number_property_refusals_keep_the_old_value(field, value, error, message):
    s = Sym()
    setattr(s, field, 2.5)
    with pytest.raises(error, match=message.format(f=field)):
        setattr(s, field, value)
    assert getattr(s, field) == 2.5


def test_setter_converts_its_value_before_taking_the_object():
    s = Sym()
    s.min_tick = 3.0

    class ReadsTheSym:
        def __float__(self):
            return s.min_tick + 1.0  # the object is free while the value converts

    s.min_qty = ReadsTheSym()
    assert s.min_qty == 4.0


def test_kind_property_copies_in_and_out():
    s = Sym()
    s.kind = SymKind.Forex()
    read = s.kind
    assert str(read) == "forex"
    assert read is not s.kind
    s.kind = SymKind.Stock()
    assert str(read) == "forex"
    assert s.to_dict()["kind"] == "stock"


@pytest.mark.parametrize("value", [None, "stock", Sym()], ids=["None", "a str", "a Sym"])
def test_kind_property_refuses_anything_but_a_symkind(value):
    s = Sym()
    s.kind = SymKind.Crypto()
    with pytest.raises(TypeError) as e:
        s.kind = value
    assert str(e.value) == (
        f"argument 'kind': '{type(value).__qualname__}' object cannot be converted to 'SymKind'"
    )
    assert str(s.kind) == "crypto"


@pytest.mark.parametrize("field", TEXT_FIELDS + NUMBER_FIELDS + ["kind"])
def test_deleting_a_property_is_refused(field):
    with pytest.raises(AttributeError, match="^can't delete attribute$"):
        delattr(Sym(), field)


@pytest.mark.parametrize(
    "setup, text",
    [
        (lambda s: None, "Sym(ticker_id=None, id=None, kind=Unknown)"),
        (lambda s: setattr(s, "kind", SymKind.Other("index")),
         'Sym(ticker_id=None, id=None, kind=Other("index"))'),
        (lambda s: setattr(s, "id", ""), 'Sym(ticker_id=None, id=Some(""), kind=Unknown)'),
        (lambda s: (setattr(s, "ticker_id", "T"), setattr(s, "id", "I"),
                    setattr(s, "ticker", "not shown")),
         'Sym(ticker_id=Some("T"), id=Some("I"), kind=Unknown)'),
        (lambda s: setattr(s, "id", 'q"b\\t\tr\rn\nz\0c\x01d\x7fe\x85é€😀'),
         'Sym(ticker_id=None, id=Some("q\\"b\\\\t\\tr\\rn\\nz\\0c\\u{1}d\\u{7f}e\\u{85}é€😀"),'
         " kind=Unknown)"),
        (lambda s: setattr(s, "kind", SymKind.Other('a"\n')),
         'Sym(ticker_id=None, id=None, kind=Other("a\\"\\n"))'),
    ],
    ids=[
        "a new Sym shows None and Unknown",
        "an Other kind shows its quoted text",
        "an empty text is present",
        "only ticker_id, id and kind appear, ticker_id first",
        "quotes, backslashes and control characters are escaped, other characters kept",
        "the Other text is escaped too",
    ],
)
def test_text_form(setup, text):
    s = Sym()
    setup(s)
    assert repr(s) == text
    assert str(s) == text


PRESETS = {
    "BTC_USD": ("BITSTAMP", "BTCUSD", "BTC", 1.0, 0.000001, 1.0),
    "ETH_USD": ("BITSTAMP", "ETHUSD", "ETH", 0.1, 0.0001, 10.0),
    "SOL_USD": ("BINANCE", "SOLUSD", "SOL", 0.01, 0.001, 100.0),
    "DOGE_USD": ("BINANCE", "DOGEUSD", "DOGE", 0.0001, 0.001, 10000.0),
}


@pytest.mark.parametrize("name", PRESETS)
def test_preset_values(name):
    prefix, ticker, base, min_tick, min_qty, price_scale = PRESETS[name]
    s = getattr(Sym, name)()
    assert s.to_dict() == {
        "id": f"VUREK__{prefix}:{ticker}", "ticker_id": f"{prefix}:{ticker}", "kind": "crypto",
        "min_tick": min_tick, "min_qty": min_qty, "prefix": prefix, "currency": "USD",
        "base_currency": base, "ticker": ticker, "country": None, "price_scale": price_scale,
        "point_value": 1.0, "metadata": None,
    }
    assert repr(s) == (
        f'Sym(ticker_id=Some("{prefix}:{ticker}"), id=Some("VUREK__{prefix}:{ticker}"), '
        "kind=Crypto)"
    )
    assert getattr(Sym, name)() is not s


def test_to_dict_is_a_new_dict_each_time():
    s = Sym.BTC_USD()
    d = s.to_dict()
    d["id"] = "changed"
    assert s.to_dict()["id"] == "VUREK__BITSTAMP:BTCUSD"
    assert s.to_dict() is not s.to_dict()


def test_from_dict_copies_a_sym():
    preset = Sym.ETH_USD()
    copy = Sym.from_dict(preset)
    assert copy is not preset and copy.to_dict() == preset.to_dict()
    copy.ticker = "other"
    assert preset.ticker == "ETHUSD"
    assert Sym.from_dict(dict=preset).ticker == "ETHUSD"


@pytest.mark.parametrize("value", [Sym.ETH_USD().to_dict(), {}, None, SymKind.Stock()],
                         ids=["its own dict form", "an empty dict", "None", "a SymKind"])
def test_from_dict_refuses_anything_but_a_sym(value):
    with pytest.raises(TypeError) as e:
        Sym.from_dict(value)
    assert str(e.value) == f"'{type(value).__qualname__}' object cannot be converted to 'Sym'"


@pytest.mark.parametrize(
    "make, text",
    [
        (SymKind.Stock, "stock"), (SymKind.Future, "future"), (SymKind.Option, "option"),
        (SymKind.Forex, "forex"), (SymKind.Crypto, "crypto"), (SymKind.Unknown, "unknown"),
    ],
    ids=lambda v: v if isinstance(v, str) else None,
)
def test_symkind_variant_text_forms(make, text):
    kind = make()
    assert str(kind) == text and repr(kind) == text
    assert str(SymKind.from_str(text)) == text


def debug_of(kind):
    s = Sym()
    s.kind = kind
    return repr(s).removeprefix("Sym(ticker_id=None, id=None, kind=").removesuffix(")")


@pytest.mark.parametrize(
    "text, debug",
    [
        ("stock", "Stock"),
        ("unknown", "Unknown"),
        ("Crypto", 'Other("Crypto")'),
        ("other", 'Other("other")'),
        (" forex", 'Other(" forex")'),
        ("", 'Other("")'),
    ],
    ids=[
        "a lower-case name gives its variant",
        "unknown is a variant too",
        "capitals give Other",
        "the word other gives Other",
        "a leading blank gives Other",
        "the empty text gives Other",
    ],
)
def test_from_str_matches_the_whole_text_exactly(text, debug):
    kind = SymKind.from_str(text)
    assert str(kind) == text
    assert debug_of(kind) == debug


def test_other_keeps_its_text_without_matching_variant_names():
    other = SymKind.Other("stock")
    assert str(other) == str(SymKind.Stock()) == "stock"
    assert debug_of(other) == 'Other("stock")'
    as_other, as_stock = Sym(), Sym()
    as_other.kind, as_stock.kind = other, SymKind.Stock()
    assert as_other.to_dict()["kind"] == as_stock.to_dict()["kind"] == "stock"
    assert debug_of(SymKind.Other(kind="x")) == 'Other("x")'


@pytest.mark.parametrize(
    "call",
    [lambda: SymKind.Other(5), lambda: SymKind.from_str(None), lambda: SymKind.from_str(b"stock")],
    ids=["Other with an int", "from_str with None", "from_str with bytes"],
)
def test_symkind_text_arguments_must_be_str(call):
    with pytest.raises(TypeError, match="^argument 'kind': "):
        call()


def test_symkind_has_no_constructor():
    with pytest.raises(TypeError, match="^No constructor defined for SymKind$"):
        SymKind()


def test_equality_and_hash_are_by_identity():
    a, b = SymKind.Stock(), SymKind.Stock()
    assert a == a and a != b
    assert hash(a) == hash(a)
    s = Sym()
    assert s == s and s != Sym.from_dict(s)
    assert hash(s) == hash(s)


def test_sym_is_not_bound_to_a_thread():
    made = []
    t = threading.Thread(target=lambda: made.append(Sym.SOL_USD()))
    t.start()
    t.join()
    s = made.pop()
    s.currency = "EUR"
    assert s.to_dict()["currency"] == "EUR"
    holder = [s]
    del s
    t = threading.Thread(target=holder.clear)  # dropped on another thread without complaint
    t.start()
    t.join()
    assert holder == []
