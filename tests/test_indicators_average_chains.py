"""Exponential average chains: dema, tema and trix."""
import math

import numpy as np
import pytest

import _lib
from indicator_models import EmaModel
from indicator_bars import (
    HUGE, I64_MAX, I64_MIN, INF, NAN, assert_close_past, collect_over, ctx_over, random_walk,
    same_list,
)

DEMA = _lib.Incr_fn_dema_287f47
TEMA = _lib.Incr_fn_tema_5fbfc0
TRIX = _lib.Incr_fn_trix_474aad


def collect(cls, values, length=None):
    return collect_over(cls, values, length)


def collect_trix(closes, length=None, src=None):
    ctx, _ = ctx_over(closes)
    return TRIX(ctx).collect(src if src is not None else [], length)


def chain(values, length, depth):
    """The lines e1 ... e<depth> of the chain over the values, from the average model."""
    lines = []
    line = values
    for _ in range(depth):
        model = EmaModel()
        line = [model(x, length) for x in line]
        lines.append(line)
    return lines


def model_dema(values, n):
    e1, e2 = chain(values, n, 2)
    return [2.0 * a - b for a, b in zip(e1, e2)]


def model_tema(values, n):
    e1, e2, e3 = chain(values, n, 3)
    return [(3.0 * a - 3.0 * b) + c for a, b, c in zip(e1, e2, e3)]


def model_trix(closes, n):
    with np.errstate(all="ignore"):
        logs = [float(v) for v in np.log(np.asarray(closes, dtype=float))]
    e3 = chain(logs, n, 3)[2]
    return [NAN] + [10000.0 * (e3[i] - e3[i - 1]) for i in range(1, len(e3))]


MIXED = [3.0, 5.0, 4.0, 6.0, 8.0, NAN, 7.0, 9.0, 6.0, 10.0, NAN, NAN, 12.0, 11.0, 13.0, 15.0]


# ---- hand-checked values --------------------------------------------------------------------


def test_dema_and_tema_on_a_straight_line_follow_it_after_the_warm_up():
    assert same_list(collect(DEMA, [1.0, 2.0, 3.0, 4.0, 5.0, 6.0], 3), [NAN] * 4 + [5.0, 6.0])
    line = [float(i) for i in range(1, 9)]
    assert same_list(collect(TEMA, line, 3), [NAN] * 6 + [7.0, 8.0])


@pytest.mark.parametrize(
    "cls, n, first",
    [(DEMA, None, 17), (DEMA, 9, 17), (DEMA, 4, 7), (TEMA, None, 25), (TEMA, 5, 13)],
)
def test_first_value_comes_on_step(cls, n, first):
    got = collect(cls, random_walk(40, 23).tolist(), n)
    assert all(math.isnan(v) for v in got[: first - 1])
    assert not any(math.isnan(v) for v in got[first - 1 :])


def test_trix_default_first_value_on_step_53():
    got = collect_trix(random_walk(70, 23).tolist())
    assert all(math.isnan(v) for v in got[:52])
    assert not any(math.isnan(v) for v in got[52:])
    assert same_list(got, model_trix(random_walk(70, 23).tolist(), 18))


def test_length_one_gives_the_source_and_the_log_change():
    values = [4.0, 2.0, 9.0, 7.5]
    assert collect(DEMA, values, 1) == values
    assert collect(TEMA, values, 1) == values
    logs = [math.log(v) for v in values]
    expected = [NAN] + [10000.0 * (logs[i] - logs[i - 1]) for i in range(1, 4)]
    assert same_list(collect_trix(values, 1), expected)


@pytest.mark.parametrize("cls", [DEMA, TEMA])
@pytest.mark.parametrize("n", [2, 3, 0, -1, -3, HUGE, I64_MAX, I64_MIN])
def test_dema_tema_against_the_average_model_with_na_and_odd_lengths(cls, n):
    model = model_dema if cls is DEMA else model_tema
    assert same_list(collect(cls, MIXED, n), model(MIXED, n))


@pytest.mark.parametrize("n", [2, 3, -2, HUGE, I64_MIN])
def test_trix_against_the_average_model(n):
    closes = [abs(v) for v in random_walk(30, 23).tolist()]
    assert same_list(collect_trix(closes, n), model_trix(closes, n))


@pytest.mark.parametrize(
    "run",
    [
        lambda: collect(DEMA, [1.0, 2.0, 3.0, 4.0], 0),
        lambda: collect(TEMA, [1.0, 2.0, 3.0, 4.0], 0),
        lambda: collect_trix([1.0, 2.0, 3.0, 4.0], 0),
        lambda: collect(DEMA, [1.0, 2.0, 3.0, 4.0], HUGE),
        lambda: collect(TEMA, [1.0, 2.0, 3.0, 4.0], I64_MAX),
        lambda: collect_trix([1.0, 2.0, 3.0, 4.0], I64_MAX),
    ],
    ids=["dema 0", "tema 0", "trix 0", "dema huge", "tema largest", "trix largest"],
)
def test_lengths_that_give_na_on_every_step(run):
    assert all(math.isnan(v) for v in run())


def test_a_na_source_after_the_start_is_na_on_its_step():
    values = [1.0, 2.0, 3.0, 4.0, NAN, 6.0, 7.0]
    got = collect(DEMA, values, 2)
    assert not math.isnan(got[3]) and math.isnan(got[4])
    assert same_list(got, model_dema(values, 2))


def test_trix_ignores_its_source():
    closes = random_walk(30, 23).tolist()
    plain = collect_trix(closes, 3)
    assert same_list(collect_trix(closes, 3, src=[NAN] * 30), plain)
    assert same_list(collect_trix(closes, 3, src=[-5.0] * 30), plain)


def test_trix_zero_and_negative_closes():
    # ln 0 = -inf enters the chain: with length 1 the result is 10000 * (-inf - ln 2) = -inf;
    # the next smoothing multiplies -inf by 1 - alpha = 0, so the chain and the result are na.
    assert same_list(collect_trix([2.0, 0.0, 3.0], 1), [NAN, -INF, NAN])
    # A negative close gives na.
    assert same_list(collect_trix([2.0, -1.0, 3.0], 1), [NAN, NAN, NAN])
    closes = [2.0, 3.0, 0.0, 4.0, 5.0, -1.0, 6.0, 7.0, 8.0, 9.0, 8.5, 7.5]
    assert same_list(collect_trix(closes, 2), model_trix(closes, 2))


def test_next_twice_on_one_bar_counts_it_twice():
    ctx, _ = ctx_over([5.0])
    ind = TRIX(ctx)
    # The close of bar 0 enters twice: the second step's change is 0.
    assert same_list([ind.next(_12071_length=1), ind.next(_12071_length=1)], [NAN, 0.0])


# ---- agreement with TA-Lib ------------------------------------------------------------------


@pytest.mark.parametrize("n", [2, 9, 30])
def test_dema_and_tema_agree_with_talib(n):
    talib = pytest.importorskip("talib")
    close = random_walk(4000, 23)
    # Both chains seed every average with the mean of its first n inputs, so they agree from
    # the first value on.
    cases = ((DEMA, talib.DEMA(close, n), 2 * n - 2), (TEMA, talib.TEMA(close, n), 3 * n - 3))
    for cls, theirs, warm in cases:
        ours = np.asarray(collect(cls, close.tolist(), n))
        assert_close_past(ours, theirs, warm)


# trix is not compared with TA-Lib's TRIX: the algorithms differ by design. TRIX smooths the
# close itself and returns the one-step percent change of its triple average,
# 100 * (e3 / e3[1] - 1); this trix smooths the log of the close and returns 10000 times the
# one-step difference of that average.
