"""Plain-Python models shared by the indicator tests, written from the definitions: float sums
left to right, the library's division, the rolling-sum state of the simple average and the strict
rolling sum on it, the exponential average seeded by it (re-seeded after a na), the relative
strength built on the running average, the population standard deviation around the simple
average, and the plain scan for the offset of a window's extreme. They check the classes built
on chains of them for any length, negative and zero ones included."""
import math

NAN = float("nan")


def nz(v):
    return 0.0 if math.isnan(v) else v


def plain_sum(values):
    """Left to right, one rounding per addition (the built-in sum compensates from 3.12 on)."""
    total = 0.0
    for v in values:
        total += v
    return total


def div(a, b):
    """a / b as the library divides: an infinity or na where Python would raise."""
    a, b = float(a), float(b)
    if b != 0.0:
        return a / b
    if math.isnan(a) or a == 0.0:
        return NAN
    return math.copysign(math.inf, a) * math.copysign(1.0, b)


class SmaModel:
    """The rolling sum of the newest `length` values of a history (na counted as 0): the newest
    value added, then the one `length` steps back taken out; once na, na for good. The mean is
    na until `length` values that are not na have been seen."""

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

    def strict_sum(self, length):
        return NAN if self.non_na_count < length else self.rolling_sum

    def mean(self, length):
        return NAN if self.non_na_count < length else div(self.rolling_sum, float(length))


def _running_sma(values, length, read):
    """`read(model, length)` of the running average's state after each value."""
    model, history, out = SmaModel(), [], []
    for x in values:
        history.append(x)
        model.update(history, length)
        out.append(read(model, length))
    return out


def sma_line(values, length):
    return _running_sma(values, length, SmaModel.mean)


def rolling_sum_line(values, length):
    """The strict rolling sum: na while fewer than `length` values that are not na have come."""
    return _running_sma(values, length, SmaModel.strict_sum)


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


def ema_line(values, length, alpha_of=ema_alpha):
    """The seeded exponential average step by step; `rma_alpha` gives the running average."""
    model = EmaModel(alpha_of)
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
