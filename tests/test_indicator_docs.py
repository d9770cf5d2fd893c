"""docs/indicators.md held to the module: the reference table of the indicator classes (the 62
classes in the fixed order, a row for every registered class, and for each registered class its
keywords, defaults, result kinds and first step with a value as the table states them), every
example of the page with its output, and the rule it gives each class with a source for a na in
that source."""
import datetime as dt
import itertools
import math
import pathlib
import random
import re

import pytest

import _lib
import vurek_core as vc
from doc_examples import run_examples
from indicator_bars import parameters, same, same_list

DOC = pathlib.Path(__file__).resolve().parents[1] / "docs" / "indicators.md"
KINDS = ("source", "condition", "number", "optional integer", "optional float", "optional flag")
PER_BAR = ("source", "condition")  # per-bar inputs, marked `...` like a number


def read_rows():
    """{class name: (computes, [(keyword, kind, default text)], returns, first step)} in table order."""
    rows = {}
    for line in DOC.read_text(encoding="utf-8").splitlines():
        if not line.startswith("| `Incr_fn_"):
            continue
        cells = [c.strip() for c in line.strip().strip("|").split(" | ")]
        assert len(cells) == 5, line
        name = re.fullmatch(r"`(\w+)`", cells[0]).group(1)
        assert name not in rows, f"two rows for {name}"
        params = []
        if cells[2] != "none":
            for entry in cells[2].split("<br>"):
                m = re.fullmatch(r"`(\w+)`: (%s), (\S+)" % "|".join(KINDS), entry)
                assert m, f"{name}: parameter entry {entry!r}"
                params.append(m.groups())
        rows[name] = (cells[1], params, cells[3], cells[4])
    return rows


ROWS = read_rows()


# ---- bars and inputs --------------------------------------------------------------------------

T0 = dt.datetime(2024, 1, 1, tzinfo=dt.timezone.utc)


def random_walk_bars(count=300, seed=20240101):
    """Hourly bars of a seeded random walk: open at the previous close, high and low beyond both,
    a positive volume; no value is na."""
    rng = random.Random(seed)
    bars, close = [], 100.0
    for i in range(count):
        open_ = close
        close = open_ * math.exp(rng.gauss(0.0, 0.01))
        high = max(open_, close) * (1.0 + abs(rng.gauss(0.0, 0.004)))
        low = min(open_, close) * (1.0 - abs(rng.gauss(0.0, 0.004)))
        volume = 1000.0 + 500.0 * rng.random()
        bars.append(vc.OhlcvBar(T0 + dt.timedelta(hours=i), T0 + dt.timedelta(hours=i + 1),
                                open_, high, low, close, volume))
    return bars


BARS = random_walk_bars()
STORE = vc.Ohlcv.from_bars(BARS)
CLOSES = [b.close for b in BARS]
OPENS = [b.open for b in BARS]
ROSE = [i > 0 and CLOSES[i] > CLOSES[i - 1] for i in range(len(CLOSES))]


def per_bar_inputs(params):
    """The close for the first source, the open for a second one, 'the close rose' for a
    condition; numbers and optional parameters are left out (their defaults)."""
    given, sources = {}, 0
    for keyword, kind, _ in params:
        if kind == "source":
            given[keyword] = CLOSES if sources == 0 else OPENS
            sources += 1
        elif kind == "condition":
            given[keyword] = ROSE
    return given


def collect(name, **kwargs):
    return getattr(_lib, name)(vc.Ctx(STORE)).collect(**kwargs)


def is_na(v):
    if isinstance(v, tuple):
        return any(is_na(x) for x in v)
    return v is None or (isinstance(v, float) and math.isnan(v))


# ---- the stated texts -------------------------------------------------------------------------


def default_value(kind, text):
    if kind == "optional integer":
        return int(text)
    if kind == "optional float":
        return float(text)
    if kind == "optional flag":
        return {"True": True, "False": False}[text]
    if kind == "number":
        assert text == "na"
        return math.nan
    raise AssertionError(kind)


def first_rise_or_fall_count():
    """The relative volatility index's averages count a rise (or a fall, unchanged included) of
    steps 2 to 13 before its deviation has a value; the one with fewer counts warms up last."""
    rises = sum(CLOSES[i] > CLOSES[i - 1] for i in range(1, 13))
    return 27 - min(rises, 12 - rises)


# First-step texts that depend on the inputs, and the step they name for the inputs above.
DATA_DEPENDENT = {
    "first true condition (see notes)": lambda: ROSE.index(True) + 1,
    "27 − fewer of rises and falls in steps 2 to 13 (see notes)": first_rise_or_fall_count,
}


def expected_first_step(text):
    if text in DATA_DEPENDENT:
        return DATA_DEPENDENT[text]()
    if text == "never":
        return None
    assert re.fullmatch(r"[1-9]\d*", text), f"first step {text!r}"
    return int(text)


MEMBER_KINDS = {
    "float": lambda v: type(v) is float,
    "int": lambda v: type(v) is int,
    "int or None": lambda v: v is None or type(v) is int,
    "True, False or None": lambda v: v is None or type(v) is bool,
}


def result_checks(text):
    """One check per member for a tuple `(name: kind, ...)`, else a single check."""
    m = re.fullmatch(r"\((.+)\)", text)
    if not m:
        return MEMBER_KINDS[text], None
    members = [re.fullmatch(r"(\w+): (.+)", part).groups() for part in m.group(1).split(", ")]
    assert len({n for n, _ in members}) == len(members), f"members named twice in {text!r}"
    return None, [MEMBER_KINDS[kind] for _, kind in members]


# ---- the table as a whole ---------------------------------------------------------------------


def test_table_has_the_classes_in_registration_order():
    assert list(ROWS) == _lib.__all__[1:]
    assert len(ROWS) == 62


def test_every_registered_class_has_its_row_in_registration_order():
    registered = _lib.__all__[1:]
    assert [n for n in registered if n not in ROWS] == []
    assert [n for n in ROWS if n in registered] == registered


def test_every_row_says_what_it_computes_and_what_it_returns():
    for name, (computes, params, returns, first) in ROWS.items():
        assert computes and "|" not in computes, name
        result_checks(returns)
        expected_first_step(first)
        assert len({k for k, _, _ in params}) == len(params), name


# ---- each registered class against its row ----------------------------------------------------


@pytest.fixture(params=_lib.__all__[1:], ids=lambda n: n[len("Incr_fn_"):n.rindex("_")])
def row(request):
    return request.param, ROWS[request.param]


def test_parameters_are_the_keywords_of_the_signatures_in_order(row):
    name, (_, params, _, _) = row
    cls = getattr(_lib, name)
    for method in (cls.next, cls.collect):
        keywords = [k for k, _ in parameters(method)]
        assert keywords == [k for k, _, _ in params]
    # In collect, per-bar inputs and numbers are marked `...`, optional parameters `None`.
    marks = dict(parameters(cls.collect))
    for keyword, kind, _ in params:
        assert marks[keyword] == ("None" if kind.startswith("optional") else "...")


def test_stated_defaults_are_the_ones_the_step_puts_in(row):
    name, (_, params, _, _) = row
    given = per_bar_inputs(params)
    for keyword, kind, text in params:
        if text == "none":  # no default: a length in both calls, so the other defaults show
            assert kind == "optional integer"
            given[keyword] = 10
    explicit = dict(given)
    for keyword, kind, text in params:
        if kind in PER_BAR:
            assert text == "na"
        elif text != "none":
            explicit[keyword] = default_value(kind, text)
    assert same_list(collect(name, **explicit), collect(name, **given))


def test_results_are_of_the_stated_kind(row):
    name, (_, params, returns, _) = row
    single, members = result_checks(returns)
    for value in collect(name, **per_bar_inputs(params)):
        if single:
            assert single(value), (name, value)
        else:
            assert type(value) is tuple and len(value) == len(members), (name, value)
            assert all(check(v) for check, v in zip(members, value)), (name, value)


def test_first_step_with_a_value_at_the_defaults(row):
    name, (_, params, _, first) = row
    results = collect(name, **per_bar_inputs(params))
    assert len(results) == len(BARS)
    step = next((i + 1 for i, v in enumerate(results) if not is_na(v)), None)
    assert step == expected_first_step(first)


# ---- the examples and the rules of a na in the source -----------------------------------------


def test_every_example_on_the_page_prints_what_it_shows():
    attempted, report, _ = run_examples(DOC)
    assert attempted > 0
    assert report == "", report


def read_na_rules():
    """{class name: rule text} from the table of what a na in the source does."""
    by_short_name = {n[len("Incr_fn_"):n.rindex("_")]: n for n in _lib.__all__[1:]}
    lines = DOC.read_text(encoding="utf-8").splitlines()
    start = lines.index("| A na in the source | Classes |") + 2
    rules = {}
    for line in itertools.takewhile(lambda l: l.startswith("| "), lines[start:]):
        rule, classes = [c.strip() for c in line.strip().strip("|").split(" | ")]
        for short_name in re.findall(r"`(\w+)`", classes):
            name = by_short_name[short_name]
            assert name not in rules, f"{short_name} in two rows"
            rules[name] = rule
    return rules


NA_RULES = read_na_rules()
GAP = 150  # the step of the na, long after every warm-up at the defaults
# Parameters without a default that keeps the values from being na.
NA_RULE_PARAMS = {
    "Incr_fn_stdev_829075": {"_11876_length": 14},
    "Incr_fn_supertrend_073dae": {"_11882_factor": 3.0, "_11883_atr_period": 10},
}


def na_steps(results):
    return {i for i, v in enumerate(results) if is_na(v)}


def same_outside(clean, gapped, steps):
    return all(same(c, g) for i, (c, g) in enumerate(zip(clean, gapped)) if i not in steps)


def counts_as_zero(clean, gapped, _):
    assert na_steps(gapped) == na_steps(clean)
    assert not same(gapped[GAP], clean[GAP])


def na_while_in_window(clean, gapped, _):
    new = na_steps(gapped) - na_steps(clean)
    assert len(new) >= 2 and min(new) == GAP
    assert same_outside(clean, gapped, new)


def na_while_in_window_then_close(clean, gapped, _):
    new = na_steps(gapped) - na_steps(clean)
    assert len(new) >= 2 and min(new) == GAP
    close = lambda c, g: math.isclose(c, g, rel_tol=1e-9, abs_tol=1e-9) or same(c, g)
    as_tuple = lambda v: v if isinstance(v, tuple) else (v,)
    assert all(all(map(close, as_tuple(c), as_tuple(g)))
               for i, (c, g) in enumerate(zip(clean, gapped)) if i not in new)


def seeds_again(clean, gapped, _):
    new = na_steps(gapped) - na_steps(clean)
    assert GAP in new and not is_na(gapped[-1])
    after = range(max(new) + 1, len(BARS))
    assert any(not same(clean[i], gapped[i]) for i in after)


def na_on_reading_steps(clean, gapped, _):
    new = na_steps(gapped) - na_steps(clean)
    assert GAP in new and len(new) <= 2
    assert same_outside(clean, gapped, new)


def cross_missed(clean, gapped, _):
    assert gapped[GAP] is None and gapped[GAP + 1] is False
    assert same_outside(clean, gapped, {GAP, GAP + 1})


def total_starts_again(_, gapped, source):
    assert is_na(gapped[GAP])
    assert gapped[GAP + 1 : GAP + 3] == [source[GAP + 1], source[GAP + 1] + source[GAP + 2]]


def offset_passes_over(clean, gapped, _):
    assert gapped[GAP] == 0 and na_steps(gapped) == na_steps(clean)
    window = range(GAP + 1, GAP + 14)  # the default length
    assert all(i + gapped[i] != GAP for i in window)
    assert same_outside(clean, gapped, {GAP, *window})


def keeps_previous_band(_, gapped, __):
    assert gapped[GAP] == gapped[GAP - 1] and not is_na(gapped[GAP])


NA_RULE_CHECKS = {
    "counts as 0 in a rolling sum": counts_as_zero,
    "makes every step whose window holds it na; the values after are those": na_while_in_window,
    "makes every step whose window holds it na; the values after equal": na_while_in_window_then_close,
    "makes its step na (and": seeds_again,
    "makes only the steps that read it na": na_on_reading_steps,
    "makes its step na, and the next step False": cross_missed,
    "makes its step na; the running total": total_starts_again,
    "gives the offset 0 on its own step": offset_passes_over,
    "keeps the band of the step before": keeps_previous_band,
    "changes nothing": None,  # checked with a source that is na on every step
}


def na_rule_check(rule):
    [check] = [c for start, c in NA_RULE_CHECKS.items() if rule.startswith(start)]
    return check


SOURCE_CLASSES = [n for n, (_, params, _, _) in ROWS.items()
                  if any(kind == "source" for _, kind, _ in params)]


def test_na_rules_name_each_class_with_a_source_once():
    assert sorted(NA_RULES) == sorted(SOURCE_CLASSES)
    for rule in set(NA_RULES.values()):
        na_rule_check(rule)


@pytest.mark.parametrize("name", SOURCE_CLASSES, ids=lambda n: n[len("Incr_fn_"):n.rindex("_")])
def test_a_na_in_the_source_does_what_its_rule_says(name):
    params = ROWS[name][1]
    first_source = next(k for k, kind, _ in params if kind == "source")
    given = {**per_bar_inputs(params), **NA_RULE_PARAMS.get(name, {})}
    gapped_source = list(given[first_source])
    gapped_source[GAP] = math.nan
    clean = collect(name, **given)
    check = na_rule_check(NA_RULES[name])
    if check is None:
        assert same_list(collect(name, **{**given, first_source: [math.nan] * len(BARS)}), clean)
    else:
        check(clean, collect(name, **{**given, first_source: gapped_source}), given[first_source])
