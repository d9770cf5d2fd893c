import math

import pytest

from vurek_core import Signal


@pytest.mark.parametrize(
    "make",
    [
        pytest.param(Signal.Hold, id="Hold takes no argument"),
        pytest.param(Signal.CloseAll, id="CloseAll takes no argument"),
        pytest.param(Signal.Long, id="Long is a preset"),
        pytest.param(Signal.Short, id="Short is a preset"),
        pytest.param(lambda: Signal.Size(1.5), id="Size takes a float"),
        pytest.param(lambda: Signal.Size(2), id="Size takes an int"),
        pytest.param(lambda: Signal.Size(math.nan), id="Size accepts NaN"),
        pytest.param(lambda: Signal.EquityPct(-0.5), id="EquityPct takes a signed fraction"),
    ],
)
def test_every_constructor_makes_a_signal_without_texts(make):
    s = make()
    assert type(s) is Signal
    assert s.id is None and s.comment is None


@pytest.mark.parametrize(
    "make, name",
    [
        pytest.param(lambda: Signal.Size("1"), "size", id="Size refuses a str"),
        pytest.param(lambda: Signal.EquityPct(None), "equity_pct", id="EquityPct refuses None"),
    ],
)
def test_a_payload_that_is_not_a_float_names_its_argument(make, name):
    with pytest.raises(TypeError, match=f"^argument '{name}': "):
        make()


def test_signal_has_no_constructor():
    with pytest.raises(TypeError, match="^No constructor defined for Signal$"):
        Signal()


@pytest.mark.parametrize("attr", ["id", "comment"])
def test_texts_are_set_removed_and_checked(attr):
    s = Signal.Long()
    setattr(s, attr, "first")
    assert getattr(s, attr) == "first"
    setattr(s, attr, None)
    assert getattr(s, attr) is None
    setattr(s, attr, "kept")
    with pytest.raises(TypeError, match=f"^argument '{attr}': "):
        setattr(s, attr, 5)
    assert getattr(s, attr) == "kept"
    with pytest.raises(AttributeError, match="^can't delete attribute$"):
        delattr(s, attr)


def test_kind_and_payload_are_not_readable():
    s = Signal.Size(3.0)
    assert not hasattr(s, "size") and not hasattr(s, "kind")
