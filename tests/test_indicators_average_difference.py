"""Average-difference oscillators: the awesome oscillator (a change of a difference of two rolling
means) and the detrended price oscillator (the close against its mean, one of them shifted)."""
import math

import pytest

import _lib
from indicator_bars import HUGE, NAN, all_na, collect_over, ctx_over, same_list

AO = _lib.Incr_fn_awesome_oscillator_61d727
DPO = _lib.Incr_fn_detrended_price_oscillator_063ba6
CLOSES = [float(c) for c in [10, 12, 11, 15, 14, 13, 16, 18, 17, 20, 22, 21, 25, 24, 23, 26, 30,
                             29, 27, 31, 33, 32, 35, 34, 36, 40, 38, 37, 41, 43, 42, 45, 44, 47]]


def collect_ao(src, *lengths):
    return collect_over(AO, src, *lengths)


def collect_dpo(closes, *args):
    ctx, _ = ctx_over(closes)
    return DPO(ctx).collect(*args)


# ---- awesome oscillator ---------------------------------------------------------------------


def test_awesome_oscillator_hand_values():
    got = collect_ao([1.0, 2.0, 4.0, 8.0, 16.0], 2, 3)
    ao = [NAN, NAN, 7.0 / 3.0 - 6.0 / 2.0, 14.0 / 3.0 - 12.0 / 2.0, 28.0 / 3.0 - 24.0 / 2.0]
    assert same_list(got, [NAN, NAN, NAN, ao[3] - ao[2], ao[4] - ao[3]])


def test_awesome_oscillator_default_warm_up_and_swapped_lengths_negate():
    src = CLOSES * 2
    got = collect_ao(src)
    assert all_na(got[:34]) and not math.isnan(got[34])
    swapped = collect_ao(src, 34, 5)
    assert swapped[34:] == pytest.approx([-v for v in got[34:]], abs=1e-12)
    assert same_list(got, collect_ao(src, None, None))
    assert same_list(got, collect_ao(src, 5, 34))


@pytest.mark.parametrize(
    "src, lengths, expected",
    [
        ([100.0] * 6, (2, 3), [NAN, NAN, NAN, 0.0, 0.0, 0.0]),
        ([1.0, 5.0, 2.0, 7.0], (2, 2), [NAN, NAN, 0.0, 0.0]),
        ([1.0, 2.0, 3.0], (0, 2), [NAN] * 3),
        ([1.0, 2.0, 3.0], (2, HUGE), [NAN] * 3),
        # Negative lengths: both means are running totals over the length; the difference of
        # total / -2 (fast) less total / -1 (slow) is total / 2: 0.5, 1.5, 3, so the changes
        # are 1 and 1.5.
        ([1.0, 2.0, 3.0], (-1, -2), [NAN, 1.0, 1.5]),
    ],
    ids=["a constant source", "equal lengths", "length 0", "a huge length", "negative lengths"],
)
def test_awesome_oscillator_values(src, lengths, expected):
    assert same_list(collect_ao(src, *lengths), expected)


def test_awesome_oscillator_na_after_warm_up_counts_as_0_and_during_it_delays():
    got = collect_ao([1.0, 2.0, 3.0, NAN, 5.0], 1, 2)
    # fast (2) means 1.5, 2.5, 1.5, 2.5; slow (1) means 1, 2, 3, 0, 5 from step 1.
    assert same_list(got, [NAN, NAN, 0.0, 2.0, -4.0])
    delayed = collect_ao([1.0, NAN, 3.0, 4.0, 5.0], 1, 2)
    # The fast mean waits for its second value (step 3): 1.5, 3.5, 4.5 less 3, 4, 5.
    assert same_list(delayed, [NAN, NAN, NAN, 1.0, 0.0])


# ---- detrended price oscillator -------------------------------------------------------------


def test_detrended_price_oscillator_default_length_first_values():
    mean = sum(CLOSES[:21]) / 21.0
    got = collect_dpo(CLOSES)
    assert all_na(got[:31]) and got[31] == CLOSES[31] - mean
    centered = collect_dpo(CLOSES, None, True)
    assert all_na(centered[:20]) and centered[20] == CLOSES[9] - mean
    assert same_list(collect_dpo(CLOSES, None, None), got)
    assert same_list(collect_dpo(CLOSES, 21, False), got)


@pytest.mark.parametrize("length, shift", [(20, 11), (21, 11), (2, 2), (3, 2)])
def test_detrended_price_oscillator_shift_is_half_the_length_plus_one(length, shift):
    got = collect_dpo(CLOSES, length)
    ctx, _ = ctx_over(CLOSES)
    means = _lib.Incr_fn_sma_6783f4(ctx).collect(CLOSES, length)
    first = length - 1 + shift
    assert all_na(got[:first])
    assert got[first:] == [CLOSES[i] - means[i - shift] for i in range(first, len(CLOSES))]


@pytest.mark.parametrize(
    "length, centered, expected",
    [
        (1, False, [NAN, 1.0, -3.0, 5.0]),
        (1, True, [NAN, -1.0, 3.0, -5.0]),
        (0, False, [NAN] * 4),
        (0, True, [NAN] * 4),
        (HUGE, False, [NAN] * 4),
        (HUGE, True, [NAN] * 4),
        (2**63 - 1, True, [NAN] * 4),
    ],
    ids=["length 1", "length 1 centered", "length 0", "length 0 centered", "huge", "huge centered",
         "the largest length"],
)
def test_detrended_price_oscillator_lengths(length, centered, expected):
    assert same_list(collect_dpo([1.0, 2.0, -1.0, 4.0], length, centered), expected)


@pytest.mark.parametrize("length", [-1, -2, -3, -4, -7, -(2**62), -(2**63)])
@pytest.mark.parametrize("centered", [False, True])
def test_detrended_price_oscillator_negative_length_has_no_shift(length, centered):
    # A negative length clamps the shift to 0 (converting the negative half-length to an
    # unsigned offset unclamped would be undefined), so both forms are close - mean, with the
    # mean of a negative length: the running total of the closes over the length.
    closes = [1.0, 2.0, -1.0, 4.0]
    got = collect_dpo(closes, length, centered)
    total, expected = 0.0, []
    for c in closes:
        total += c
        expected.append(c - total / float(length))
    assert same_list(got, expected)
