import datetime as dt
import gc
import subprocess
import sys
import textwrap
import threading

import vurek_core as vc

UTC = dt.timezone.utc
EPOCH = dt.datetime(1970, 1, 1, tzinfo=UTC)
MINUTE = dt.timedelta(minutes=1)


def is_internal_failure(error):
    """Whether `error` is an `InternalFailure`: the library's own BaseException subclass."""
    return type(error).__name__ == "InternalFailure" and not isinstance(error, Exception)


def internal_failure(excinfo):
    """The exception caught by `pytest.raises(BaseException)`, which must be an `InternalFailure`."""
    assert is_internal_failure(excinfo.value), repr(excinfo.value)
    return excinfo.value


def run_in_child(code):
    """Runs `code` in a new interpreter and returns its printed lines. A memory fault fails the run:
    a crash, or under the sanitizers (whose settings the child inherits) their report."""
    out = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True)
    assert out.returncode == 0, out.stderr
    return out.stdout.splitlines()


def run_on_thread(fn):
    """Runs fn on a second thread; returns what it raised (as BaseException), or None."""
    raised = []

    def body():
        try:
            fn()
        except BaseException as e:  # InternalFailure derives from BaseException
            # Without its traceback, the error holds no frames, so no instance is kept alive in a
            # cycle that the collector might later free on some other thread.
            raised.append(e.with_traceback(None))

    gc.collect()  # nor is any garbage of earlier tests left to be collected on the new thread
    t = threading.Thread(target=body)
    t.start()
    t.join()
    return raised[0] if raised else None


class ReportsLength:
    """A sequence whose `__len__` gives `length`, or raises it when it is an exception, and whose
    elements are all `element`; bounded at 10,000 so that a reader ignoring the length stops with
    a wrong result instead of hanging."""

    def __init__(self, length, element=1.0):
        self.length, self.element = length, element

    def __len__(self):
        if isinstance(self.length, BaseException):
            raise self.length
        return self.length

    def __getitem__(self, i):
        if i >= 10_000:
            raise IndexError(i)
        return self.element


def daily_ctx(rows, sym=None):
    """A Ctx over bars given as (open, close) pairs, one day apart."""
    start = dt.datetime(2024, 1, 1, tzinfo=UTC)
    bars = [
        vc.OhlcvBar(open_time=start + dt.timedelta(days=i), open=o, close=c, volume=1.0)
        for i, (o, c) in enumerate(rows)
    ]
    return vc.Ctx(vc.Ohlcv.from_bars(bars), sym)


def minute_ctx(opens, closes=None, sym=None, start=EPOCH, step=MINUTE):
    """A Ctx over bars from `start`, `step` apart, with open and close times; the closes default to
    the opens, and high and low span each bar's open and close."""
    closes = opens if closes is None else closes
    bars = [
        vc.OhlcvBar(open_time=start + i * step, close_time=start + (i + 1) * step,
                    open=o, high=max(o, c), low=min(o, c), close=c, volume=1.0)
        for i, (o, c) in enumerate(zip(opens, closes))
    ]
    return vc.Ctx(vc.Ohlcv.from_bars(bars), sym)
