"""A plain-Python model of the exponential-average kernel (seeded by a simple average, re-seeded
after a na), written from its definition, used to check the classes built on chains of it for
any length, negative and zero ones included. Float division goes through numpy so that x / 0
gives an infinity or na as in the library instead of raising."""
import math

import numpy as np

NAN = float("nan")


def div(a, b):
    with np.errstate(all="ignore"):
        return float(np.float64(a) / np.float64(b))


def nz(v):
    return 0.0 if math.isnan(v) else v


class EmaModel:
    """One use of the kernel: feed it one input value per call; the input history is kept here."""

    def __init__(self):
        self.history = []
        self.bars_seen = 0
        self.non_na_count = 0
        self.rolling_sum = 0.0
        self.prev = NAN

    def __call__(self, x, length):
        self.history.append(x)
        a = div(2.0, float(length) + 1.0)
        self.bars_seen += 1
        if self.bars_seen < length or math.isnan(self.prev):
            if not math.isnan(x):
                self.non_na_count += 1
            old = self.history[-1 - length] if 0 <= length < len(self.history) else NAN
            s = self.rolling_sum
            if not math.isnan(s):
                s = s + nz(x)
            if not math.isnan(s):
                s = s - nz(old)
            self.rolling_sum = s
            result = NAN if self.non_na_count < length else div(s, float(length))
        else:
            result = self.prev * (1.0 - a) + a * x
        self.prev = result
        return result


def ema_line(values, length):
    model = EmaModel()
    return [model(x, length) for x in values]
