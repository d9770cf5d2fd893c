"""Plain-Python models shared by the indicator tests, written from the definitions: float
sums left to right, the library's division, the rolling-mean state and the exponential average
seeded by it, the strict rolling sum of a line, and the plain scan for the offset of a window's
extreme."""
import math

from ema_model import nz

NAN = float("nan")


def plain_sum(values):
    """Left to right, one rounding per addition (the built-in sum compensates from 3.12 on)."""
    total = 0.0
    for v in values:
        total += v
    return total


def ieee_div(a, b):
    """a / b as the library divides: an infinity or na where Python would raise."""
    if b != 0.0 or math.isnan(a) or math.isnan(b):
        return a / b if b != 0.0 else NAN
    return NAN if a == 0.0 else math.copysign(math.inf, a) * math.copysign(1.0, b)


class RollingSumModel:
    """The rolling-mean state: the current value goes in before the value `length` steps back
    comes out; na counts as 0 in the sum, and the mean waits for `length` values that are not
    na."""

    def __init__(self):
        self.count, self.total = 0, 0.0

    def update(self, history, length):
        x = history[-1]
        if not math.isnan(x):
            self.count += 1
        old = history[-1 - length] if 0 <= length < len(history) else NAN
        if not math.isnan(self.total):
            self.total = self.total + (0.0 if math.isnan(x) else x)
        if not math.isnan(self.total):
            self.total = self.total - (0.0 if math.isnan(old) else old)

    def mean(self, length):
        return NAN if self.count < length else ieee_div(self.total, float(length))


def ema_model(values, length, alpha=None):
    """The seeded exponential average step by step, on top of the rolling-mean model; alpha
    2 / (length + 1) unless given (1 / length for the running moving average)."""
    a = alpha if alpha is not None else ieee_div(2.0, float(length) + 1.0)
    state, out, history, prev, seen = RollingSumModel(), [], [], NAN, 0
    for x in values:
        history.append(x)
        seen += 1
        if seen < length or math.isnan(prev):
            state.update(history, length)
            r = state.mean(length)
        else:
            r = prev * (1.0 - a) + a * x
        prev = r
        out.append(r)
    return out


def rolling_sum_line(h, n):
    """The strict rolling sum of the rolling-mean state: the newest value added, then the one
    n steps back taken out (na as 0), na while fewer than n values that are not na have come."""
    out, count, s = [], 0, 0.0
    for i, x in enumerate(h):
        if not math.isnan(x):
            count += 1
        old = h[i - n] if 0 <= n <= i else NAN
        s = (s + nz(x)) - nz(old)
        out.append(NAN if count < n else s)
    return out


def scan_offset(history, length, highest):
    """The plain scan over the window: best starts at the newest value; offsets 1 to length - 1
    (or 1 then 0 for lengths of 0 or less) replace it when neither is na and the value is at
    least as extreme, so ties go to the older value."""
    best = history[-1] if history else NAN
    best_off = 0
    offsets = range(1, length) if length >= 1 else (1, 0)
    for j in offsets:
        if j >= len(history):
            continue
        x = history[-1 - j]
        if math.isnan(x) or math.isnan(best):
            continue
        if (x >= best) if highest else (x <= best):
            best, best_off = x, j
    return -best_off
