"""highest, lowest, highestbars and lowestbars over 1,000,000 bars of a random walk: `collect`
with length 14 and with length 200, the two cases alternated run by run, best of several runs,
and the ratio of the two in this one run. The kernels track the window's extreme and scan again
only when it leaves the window, so the goal is that length 200 costs at most twice length 14;
each row says whether this run met it.

    PYTHONPATH=build-NAME:python python3 bench/bench_extremes.py [bars]
"""

import math
import sys

import _lib
import vurek_core as v
from bench_sma import closes, make_store, timed  # the same walk, bars and timer
from goals import goal

N = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
LENGTHS = (14, 200)
REPEAT = 5
CLASSES = [
    ("highest", _lib.Incr_fn_highest_002aa4),
    ("lowest", _lib.Incr_fn_lowest_e9bc36),
    ("highestbars", _lib.Incr_fn_highestbars_a2a267),
    ("lowestbars", _lib.Incr_fn_lowestbars_2f68d5),
]


def main():
    values = closes(N)
    ctx = v.Ctx(make_store(values))

    def run(cls, length):
        def go():
            ctx.reset()
            cls(ctx).collect(values, length)
        return go

    print(f"bars: {N}, random walk, best of {REPEAT} runs, lengths alternated")
    print(f"{'class':12} {'ns/bar len 14':>14} {'ns/bar len 200':>15} {'200 / 14':>9}  goal")
    for name, cls in CLASSES:
        best = {n: math.inf for n in LENGTHS}
        run(cls, LENGTHS[0])()  # warm the memory the walks use
        for _ in range(REPEAT):
            for n in LENGTHS:
                best[n] = min(best[n], timed(run(cls, n)))
        a, b = (best[n] / N * 1e9 for n in LENGTHS)
        print(f"{name:12} {a:14.1f} {b:15.1f} {b / a:9.2f}  {goal(b / a, 2.0)}")


if __name__ == "__main__":
    main()
