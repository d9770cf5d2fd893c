import ctypes
import subprocess
import sys
import textwrap

import pytest

import vurek_core

CORE_NAMES = [
    "Timeframe", "Sym", "SymKind", "Ohlcv", "Ctx", "Trade", "TradeEvent", "TradeDirection",
    "Backtest", "Signal", "OhlcvBar", "_get_core_version", "expectancy", "expectancy_score", "pnl",
    "profit_factor", "long_net_profit_ratio", "win_rate", "avg_trade", "avg_winning_trade",
    "avg_losing_trade", "avg_win_loss_ratio", "sharpe_ratio", "sortino_ratio", "omega_ratio",
    "net_profit_pct", "gross_profit_pct", "gross_loss_pct", "long_net_profit_pct",
    "short_net_profit_pct", "accuracy", "precision", "recall", "f1",
]


def test_all_lists_every_registered_name_once_in_registration_order():
    names = [n for n in vurek_core.__all__ if n != "CtxSkip"]
    expected = [n for n in CORE_NAMES if hasattr(vurek_core, n)]
    assert names == expected
    assert len(set(vurek_core.__all__)) == len(vurek_core.__all__)
    for name in vurek_core.__all__:
        assert getattr(vurek_core, name) is not None


def test_core_version():
    assert vurek_core._get_core_version() == "0.2.0"
    with pytest.raises(TypeError):
        vurek_core._get_core_version(1)


def test_functions_report_module_and_signature_only():
    fn = vurek_core._get_core_version
    assert fn.__module__ == "vurek_core"
    assert fn.__self__ is vurek_core
    assert fn.__text_signature__ == "()"
    assert fn.__doc__ is None


def test_second_initialisation_returns_the_same_module_without_rerunning_the_body():
    before = list(vurek_core.__all__)
    lib = ctypes.PyDLL(vurek_core.__file__)
    init = lib.PyInit_vurek_core
    init.restype = ctypes.py_object
    assert init() is vurek_core
    assert vurek_core.__all__ == before


def test_reimport_after_removal_from_sys_modules_gives_a_working_module():
    code = textwrap.dedent(
        """
        import sys, vurek_core
        first = vurek_core
        del sys.modules["vurek_core"]
        import vurek_core
        assert vurek_core.Timeframe is first.Timeframe
        assert vurek_core.__all__.count("Timeframe") == 1
        print("ok")
        """
    )
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
    assert out.stdout.strip() == "ok", out.stderr


def test_import_from_a_second_interpreter_fails_with_import_error():
    code = textwrap.dedent(
        """
        import vurek_core
        import _testcapi
        result = _testcapi.run_in_subinterp("import vurek_core")
        print("result", result)
        """
    )
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
    if "No module named '_testcapi'" in out.stderr:
        pytest.skip("this interpreter has no _testcapi")
    assert "result -1" in out.stdout, out.stderr
    assert "ImportError" in out.stderr
    assert "sub-interpreters" in out.stderr


def test_internal_failure_is_a_base_exception_and_not_a_module_attribute():
    with pytest.raises(BaseException) as excinfo:
        vurek_core.Timeframe.Seconds(2**64 - 1).duration
    failure = type(excinfo.value)
    assert failure.__name__ == "InternalFailure"
    assert issubclass(failure, BaseException) and not issubclass(failure, Exception)
    assert not hasattr(vurek_core, "InternalFailure")
    assert "InternalFailure" not in vurek_core.__all__
    # One type for the process: a second failure raises the same class.
    with pytest.raises(BaseException) as again:
        vurek_core.Timeframe.Years(2**63).duration
    assert type(again.value) is failure
