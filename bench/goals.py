"""The goal column of the benchmarks: a figure of this run against its upper bound, marked as met
or missed, so that no reader has to compare the two numbers of each row."""


def verdict(met):
    return "met" if met else "missed"


def goal(value, limit):
    """The goal cell of a row whose figure `value` should be at most `limit`: '<= 1.0  met'."""
    return f"<= {limit:.1f}  {verdict(value <= limit)}"
