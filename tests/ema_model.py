"""Plain-Python models of the averaging kernels, written from their definitions: the rolling-sum
state of the simple average, the exponential average seeded by it (re-seeded after a na) and
the relative strength built on the running average, and the population standard deviation
around the simple average. They check the classes built on chains of
them for any length, negative and zero ones included. Float division goes through numpy so that
x / 0 gives an infinity or na as in the library instead of raising."""
import math

import numpy as np

NAN = float("nan")


def div(a, b):
    with np.errstate(all="ignore"):
        return float(np.float64(a) / np.float64(b))


def nz(v):
    return 0.0 if math.isnan(v) else v


class SmaModel:
    """The rolling sum of the newest `length` values of a history (na counted as 0): the newest
    value added, then the one `length` steps back taken out; na until `length` values that are
    not na have been seen."""

    def __init__(self):
        self.non_na_count = 0
        self.rolling_sum = 0.0

    def update(self, history, length):
        x = history[-1]
        if not math.isnan(x):
            self.non_na_count += 1
        old = history[-1 - length] if 0 <= length < len(history) else NAN
        s = self.rolling_sum
        if not math.isnan(s):
            s = s + nz(x)
        if not math.isnan(s):
            s = s - nz(old)
        self.rolling_sum = s

    def mean(self, length):
        return NAN if self.non_na_count < length else div(self.rolling_sum, float(length))


def sma_line(values, length):
    model, history, out = SmaModel(), [], []
    for x in values:
        history.append(x)
        model.update(history, length)
        out.append(model.mean(length))
    return out


def population_stdev_line(values, length):
    """The square root of the mean squared deviation from the rolling mean of the newest
    `length` values, newest first, a deviation of at most 1e-10 counting as 0; na for lengths
    of 0 or less, during the warm-up and while a na value lies in the window."""
    means, out = sma_line(values, length), []
    for t, mean in enumerate(means):
        if not 0 < length <= t + 1 or math.isnan(mean):
            out.append(NAN)
            continue
        squares = 0.0
        for j in range(length):
            r = values[t - j] - mean
            d = 0.0 if abs(r) <= 1e-10 else r
            squares = squares + d * d
        out.append(math.sqrt(squares / length))
    return out


def ema_alpha(length):
    return div(2.0, float(length) + 1.0)


def rma_alpha(length):
    return div(1.0, float(length))


class EmaModel:
    """One use of the kernel: feed it one input value per call; the input history is kept here.
    `alpha_of` gives the smoothing factor of a length (the exponential one by default)."""

    def __init__(self, alpha_of=ema_alpha):
        self.alpha_of = alpha_of
        self.history = []
        self.bars_seen = 0
        self.sma = SmaModel()
        self.prev = NAN

    def __call__(self, x, length):
        self.history.append(x)
        a = self.alpha_of(length)
        self.bars_seen += 1
        if self.bars_seen < length or math.isnan(self.prev):
            self.sma.update(self.history, length)
            result = self.sma.mean(length)
        else:
            result = self.prev * (1.0 - a) + a * x
        self.prev = result
        return result


def ema_line(values, length):
    model = EmaModel()
    return [model(x, length) for x in values]


def rsi_line(values, length):
    """100 - 100 / (1 + rises / falls), each side a running average (alpha 1 / length)."""
    up, down, out = EmaModel(rma_alpha), EmaModel(rma_alpha), []
    prev = NAN
    for x in values:
        rise, fall = x - prev, prev - x
        up_avg = up(0.0 if rise < 0.0 else rise, length)
        down_avg = down(0.0 if fall < 0.0 else fall, length)
        out.append(100.0 - div(100.0, 1.0 + div(up_avg, down_avg)))
        prev = x
    return out
