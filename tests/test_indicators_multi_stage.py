"""Multi-stage averages: know_sure_thing, coppock_curve and fwma."""
import math
import random
from functools import partial

import numpy as np
import pytest

import _lib
from indicator_bars import HUGE, NAN, assert_close_list, ctx_over, random_walk, same_list
from indicator_bars import collect_over as collect

KST = _lib.Incr_fn_know_sure_thing_5aa958
COPPOCK = _lib.Incr_fn_coppock_curve_ca0b13
FWMA = _lib.Incr_fn_fwma_4438d5


close_to = partial(assert_close_list, abs_=1e-12)


def first_present(values):
    return next(i for i, v in enumerate(values) if not math.isnan(v))


# ---- know_sure_thing -------------------------------------------------------------------------


def kst_args(roc=(1, 2, 0, 1), sma=(1, 1, 1, 1), sig=2):
    names = ["_12051_roc_length1", "_12052_roc_length2", "_12053_roc_length3", "_12054_roc_length4"]
    out = dict(zip(names, roc))
    names = ["_12055_sma_length1", "_12056_sma_length2", "_12057_sma_length3", "_12058_sma_length4"]
    out.update(zip(names, sma))
    out["_12059_sig_length"] = sig
    return out


def test_kst_hand_checked_pairs():
    # Rates 100 (over 1), 300 (over 2), 0 (over 0) and 100 (over 1) on a doubling source:
    # kst = 100 + 2 * 300 + 3 * 0 + 4 * 100 once the rate over 2 exists (step 3); the signal
    # (average over 2 of kst) waits for two kst values.
    got = collect(KST, [1.0, 2.0, 4.0, 8.0, 16.0], **kst_args())
    expected = [(NAN, NAN), (NAN, NAN), (1100.0, NAN), (1100.0, 1100.0), (1100.0, 1100.0)]
    assert same_list(got, expected)


def test_kst_weights_each_mean_by_its_number():
    # Only one rate at a time is present (the others are over 0 steps, so 0.0): kst is that
    # rate times its weight.
    src = [1.0, 2.0, 3.0]
    for k in range(4):
        roc = [0, 0, 0, 0]
        roc[k] = 1
        got = collect(KST, src, **kst_args(roc=tuple(roc)))
        assert [kst for kst, _ in got][1:] == [(k + 1) * 100.0, (k + 1) * 50.0]


@pytest.mark.parametrize(
    "kw",
    [
        kst_args(roc=(-1, 2, 0, 1)),
        kst_args(roc=(HUGE, 2, 0, 1)),
        kst_args(sma=(1, 0, 1, 1)),
        kst_args(sma=(1, 1, 1, HUGE)),
    ],
    ids=["negative rate length", "huge rate length", "average length 0", "huge average length"],
)
def test_kst_degenerate_lengths_give_na(kw):
    got = collect(KST, [float(v) for v in range(1, 30)], **kw)
    assert all(math.isnan(k) and math.isnan(s) for k, s in got)


def test_kst_negative_average_length_is_the_running_total_over_it():
    # An average over -1 never takes a value out: the running total of the rates (na as 0)
    # divided by -1.
    got = collect(KST, [1.0, 2.0, 4.0], **kst_args(roc=(1, 0, 0, 0), sma=(-1, 1, 1, 1), sig=1))
    assert [k for k, _ in got] == [0.0, -100.0, -200.0]


def test_kst_is_the_composition_of_the_roc_and_sma_classes_bit_for_bit():
    # The four smoothed rates from the library's own roc and sma classes, summed in the written
    # order: ((m1 + 2 m2) + 3 m3) + 4 m4; the signal is the sma of that line.
    rng = random.Random(6)
    src = [10.0 ** rng.uniform(-1.0, 3.0) for _ in range(120)]
    src[40] = NAN
    rocs, smas, sig = (3, 5, 2, 7), (4, 2, 6, 3), 5

    def line(cls, values, length):
        ctx, _ = ctx_over([1.0] * len(values))
        return cls(ctx).collect(values, length)

    means = [line(_lib.Incr_fn_sma_6783f4, line(_lib.Incr_fn_roc_8aa57a, src, r), n)
             for r, n in zip(rocs, smas)]
    kst = [((m1 + 2.0 * m2) + 3.0 * m3) + 4.0 * m4 for m1, m2, m3, m4 in zip(*means)]
    signal = line(_lib.Incr_fn_sma_6783f4, kst, sig)
    got = collect(KST, src, **kst_args(roc=rocs, sma=smas, sig=sig))
    assert same_list(got, list(zip(kst, signal)))


def test_kst_defaults_warm_up_and_agree_with_talib():
    talib = pytest.importorskip("talib")
    src = random_walk(3000, 5, start=1000.0)
    got = collect(KST, list(src))
    kst = [k for k, _ in got]
    signal = [s for _, s in got]
    assert first_present(kst) == 44 and first_present(signal) == 52  # steps 45 and 53
    # The same composition from TA-Lib's ROC and SMA (ROC there is (x / x[r] - 1) * 100, the
    # same rate rounded differently).
    means = [talib.SMA(talib.ROC(src, r), s) for r, s in [(10, 10), (15, 10), (20, 10), (30, 15)]]
    expected = ((means[0] + 2 * means[1]) + 3 * means[2]) + 4 * means[3]
    close_to(kst, list(expected), abs_=1e-9)
    close_to(signal, list(talib.SMA(expected, 9)), abs_=1e-9)


def test_kst_na_source_value_is_averaged_as_zero_after_warm_up():
    src = [float(v) for v in range(1, 12)]
    src[7] = NAN
    got = collect(KST, src, **kst_args(roc=(1, 1, 1, 1), sma=(3, 3, 3, 3), sig=1))
    kst = [k for k, _ in got]
    # Rates over 1 are na at steps 8 and 9 (na source now / one step back); mean of 3 with them
    # as 0 stays present.
    rate = [NAN] + [100.0 * (src[i] - src[i - 1]) / src[i - 1] for i in range(1, 11)]
    assert math.isnan(rate[7]) and math.isnan(rate[8])
    mean_10 = (rate[9] + rate[10]) / 3.0
    assert kst[10] == pytest.approx(10 * mean_10, rel=1e-12)
    assert kst[8] == pytest.approx(10 * (rate[6] / 3.0), rel=1e-12)


# ---- coppock_curve ---------------------------------------------------------------------------


def coppock(src, w, long_r, short_r):
    kw = {"_11951_wma_length": w, "_11952_long_roc_length": long_r}
    return collect(COPPOCK, src, _11953_short_roc_length=short_r, **kw)


def coppock_model(src, w, long_r, short_r):
    """The weighted mean of the sum of the rates as written: integer weights w * (w - i) for
    i = 0 .. w - 1 (counting down below 0), numerator na on any na term."""

    def at(h, k):
        return h[len(h) - 1 - k] if 0 <= k < len(h) else NAN

    def roc(h, r):
        with np.errstate(all="ignore"):
            old = np.float64(at(h, r))
            return float((100.0 * (np.float64(at(h, 0)) - old)) / old)

    out, hist, sums = [], [], []
    for x in src:
        hist.append(x)
        sums.append(roc(hist, long_r) + roc(hist, short_r))
        num, den = 0.0, 0.0
        step = 1 if w - 1 >= 0 else -1
        for i in range(0, w - 1 + step, step):
            weight = float(w * (w - i))
            num = num + weight * at(sums, i)
            den = den + weight
        out.append(num / den if not math.isnan(num) else NAN)
    return out


def test_coppock_hand_checked():
    # Source 1, 2, 3, 5, long rate over 2 and short over 1: the sums are 250 at step 3 and
    # 150 + 200/3 at step 4; the weighted mean over 2 weighs them 2 and 4.
    got = coppock([1.0, 2.0, 3.0, 5.0], 2, 2, 1)
    s4 = 150.0 + (100.0 * 2.0) / 3.0
    assert same_list(got, [NAN, NAN, NAN, (4.0 * s4 + 2.0 * 250.0) / 6.0])


def test_coppock_length_1_is_the_sum_of_the_rates():
    got = coppock([1.0, 2.0, 4.0], 1, 1, 0)
    assert same_list(got, [NAN, 100.0, 100.0])


@pytest.mark.parametrize("w", [0, -1, -5, HUGE, -HUGE, 2**63 - 1, -(2**63)])
def test_coppock_degenerate_weighted_lengths_give_na_at_once(w):
    # Length 0 or below reaches an offset below 0 (na); a length beyond the history reaches past
    # its start. Huge lengths return at once (no pass per unit of length, no overflowing weight).
    got = collect(COPPOCK, [float(v) for v in range(1, 60)], _11951_wma_length=w)
    assert all(math.isnan(v) for v in got)


def test_coppock_defaults_warm_up_and_agree_with_talib():
    talib = pytest.importorskip("talib")
    src = random_walk(3000, 8, start=1000.0)
    got = collect(COPPOCK, list(src))
    assert first_present(got) == 23  # step 24
    # TA-Lib's WMA weighs 1 .. n over n (n + 1) / 2: the same weights up to the factor n.
    expected = talib.WMA(talib.ROC(src, 14) + talib.ROC(src, 11), 10)
    close_to(got, list(expected), abs_=1e-9)


def test_coppock_matches_the_written_pass_exactly():
    # Bounding the pass changes no result: lengths around and beyond the history, an na value
    # and a zero source value, against the pass run over every unit of the length.
    rng = random.Random(4)
    src = [round(rng.uniform(-3.0, 3.0), 1) for _ in range(40)]
    src[12] = NAN
    src[20] = 0.0
    for w in [1, 2, 3, 7, 25, 40, 41]:
        for long_r, short_r in [(14, 11), (3, 1), (0, 2), (-1, 2)]:
            got = coppock(src, w, long_r, short_r)
            assert same_list(got, coppock_model(src, w, long_r, short_r)), (w, long_r, short_r)


def test_coppock_na_leaves_the_window():
    src = [1.0, 2.0, NAN, 3.0, 4.0, 5.0, 6.0]
    got = coppock(src, 2, 1, 1)
    # sums: na, 200, na, na, 200/3, 50, 40; the mean over 2 needs both present.
    assert [math.isnan(v) for v in got] == [True, True, True, True, True, False, False]
    assert got[6] == pytest.approx((4 * 2 * (100.0 / 5.0) + 2 * 2 * 25.0) / 6.0, rel=1e-12)


# ---- fwma ------------------------------------------------------------------------------------


def fib(k):
    a = math.pow(1.618033988749895, float(k))
    b = math.pow(-1.0, float(k))
    return (a - b / a) / 2.23606797749979


def fwma_model(src, n):
    """The pass as written: one term per unit of the length, the newest value weighted F(n)."""
    out, hist = [], []
    for x in src:
        hist.append(x)
        vs, ws = 0.0, 0.0
        step = 1 if n - 1 >= 0 else -1
        for i in range(0, n - 1 + step, step):
            w = fib(n - i)
            v = hist[len(hist) - 1 - i] if 0 <= i < len(hist) else NAN
            ws = ws + w
            vs = vs + (0.0 if math.isnan(v) else v) * w
        out.append(vs / ws)
    return out


def test_fwma_first_step_with_default_length():
    got = collect(FWMA, [10.0, NAN])
    assert got[0] == pytest.approx(10.0 * 377.0 / 986.0, rel=1e-12)
    assert got[1] == pytest.approx(10.0 * 233.0 / 986.0, rel=1e-12)  # na counts as 0
    assert collect(FWMA, [NAN]) == [0.0]


@pytest.mark.parametrize(
    "n, src, expected",
    [
        (1, [3.0, NAN, -2.0], [3.0, 0.0, -2.0]),
        (0, [3.0, -2.0], [0.0, 0.0]),  # the newest weighs F(0) = 0, one weight F(1) = 1 outside
        (2, [4.0, 8.0], [2.0, 6.0]),  # weights F(2) = 1, F(1) = 1
        (3, [1.0, 2.0, 4.0], [0.5, 1.25, 2.75]),  # weights 2, 1, 1 over 4
    ],
)
def test_fwma_small_lengths(n, src, expected):
    got = collect(FWMA, src, _12092_length=n)
    close_to(got, expected, rel=1e-12)


def test_fwma_negative_length():
    # Length -2: the newest value weighs F(-2) = -1, and F(-1) + F(0) + F(1) = 2 more are added
    # to the weight sum for offsets below 0 (their values count as 0).
    got = collect(FWMA, [5.0, 7.0], _12092_length=-2)
    close_to(got, [-5.0, -7.0], rel=1e-12)


def test_fwma_matches_the_written_pass_exactly():
    # Keeping the weights of a length and stopping at the history's start change no result:
    # lengths below, around and beyond the history, na values, a length changed on every call.
    rng = random.Random(9)
    src = [rng.uniform(-50.0, 50.0) for _ in range(30)]
    src[3] = NAN
    src[17] = NAN
    for n in [-40, -7, -1, 0, 1, 2, 5, 14, 29, 30, 31, 60, 300]:
        got = collect(FWMA, src, _12092_length=n)
        assert same_list(got, fwma_model(src, n)), n
    ctx, _ = ctx_over([1.0] * 12)
    ind = FWMA(ctx)
    lengths = [3, 5, 3, 3, 0, 14, -2, 14, 1, 1474, 1475, 4]
    got = [ind.next(_12091_src=src[i], _12092_length=n) for i, n in enumerate(lengths)]
    hist, expected = [], []
    for i, n in enumerate(lengths):
        hist.append(src[i])
        expected.append(fwma_model(hist, n)[-1] if n < 1475 else NAN)
    assert same_list(got, expected)


@pytest.mark.parametrize("n", [1475, HUGE, 2**63 - 1, -1475, -HUGE, -(2**63)])
def test_fwma_lengths_whose_weights_overflow_give_na_at_once(n):
    # From 1475 on F(n) overflows (and from -1475 down F(n) does), so every result is na (an
    # infinite weight meets an infinite sum or a value of 0); such lengths return at once
    # instead of making one term per unit of length.
    got = collect(FWMA, [1.0, 2.0, 3.0, NAN, 0.0], _12092_length=n)
    assert all(math.isnan(v) for v in got)


@pytest.mark.parametrize("n", [1474, -1474])
def test_fwma_longest_finite_weights_are_the_written_pass(n):
    # The longest lengths whose weights are all finite still run the whole pass (near the top
    # of the float range the products overflow: the third step of 1474 is inf).
    src = [1.0, 2.0, 3.0]
    got = collect(FWMA, src, _12092_length=n)
    assert same_list(got, fwma_model(src, n))
