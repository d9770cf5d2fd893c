import datetime as dt

import pytest

UTC = dt.timezone.utc


def internal_failure(excinfo):
    """The exception of an `InternalFailure`: the library's own BaseException subclass."""
    assert type(excinfo.value).__name__ == "InternalFailure"
    assert not isinstance(excinfo.value, Exception)
    return excinfo.value


@pytest.fixture
def utc():
    return UTC
