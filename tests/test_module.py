import ctypes
import re
import subprocess
import sys
import textwrap

import pytest

import vurek_core
from conftest import run_in_child

# The registration table: each name with the text signature of its constructor or call.
CLASSES = [
    ("Timeframe", None), ("Sym", "()"), ("SymKind", None), ("Ohlcv", "()"),
    ("Ctx", "(ohlcv=None, sym=None)"), ("Trade", None), ("TradeEvent", None),
    ("TradeDirection", None),
    ("Backtest", "(ctx, initial_capital=1000.0, process_orders_on_close=False, debug=False)"),
    ("Signal", None),
    ("OhlcvBar",
     "(open_time=None, close_time=None, open=None, high=None, low=None, close=None, volume=None)"),
]
FUNCTIONS = [
    ("_get_core_version", "()"), ("expectancy", "(pnl)"),
    ("expectancy_score", "(expectancy, opportunity_bars)"),
    ("pnl", "(qty, entry_price, current_price)"), ("profit_factor", "(gross_profit, gross_loss)"),
    ("long_net_profit_ratio", "(long_net_profit, short_net_profit)"),
    ("win_rate", "(profitable_trades, total_trades)"), ("avg_trade", "(net_profit, closed_trades)"),
    ("avg_winning_trade", "(gross_profit, winning_trades)"),
    ("avg_losing_trade", "(gross_loss, losing_trades)"),
    ("avg_win_loss_ratio", "(avg_winning_trade, avg_losing_trade)"),
    ("sharpe_ratio", "(mean_returns, std_returns, risk_free_rate)"),
    ("sortino_ratio", "(mean_returns, negative_returns_stdev, risk_free_rate)"),
    ("omega_ratio", "(positive_returns_sum, negative_returns_sum, risk_free_rate)"),
    ("net_profit_pct", "(net_profit, initial_capital)"),
    ("gross_profit_pct", "(gross_profit, initial_capital)"),
    ("gross_loss_pct", "(gross_loss, initial_capital)"),
    ("long_net_profit_pct", "(long_net_profit, initial_capital)"),
    ("short_net_profit_pct", "(short_net_profit, initial_capital)"),
    ("accuracy", "(tp_count, fp_count, fn_count, tn_count)"), ("precision", "(tp_count, fp_count)"),
    ("recall", "(tp_count, fn_count)"), ("f1", "(precision, recall)"),
]
CORE_NAMES = [n for n, _ in CLASSES + FUNCTIONS]


def test_all_lists_every_registered_name_once_in_registration_order():
    names = vurek_core.__all__
    assert type(names) is list and len(names) == 35
    assert names.count("CtxSkip") == 1
    assert [n for n in names if n != "CtxSkip"] == CORE_NAMES
    assert isinstance(vurek_core.CtxSkip, type)
    assert vurek_core.__doc__ == ""


@pytest.mark.parametrize("name, signature", CLASSES, ids=[n for n, _ in CLASSES])
def test_class_attributes_document_their_constructor_signature_only(name, signature):
    cls = getattr(vurek_core, name)
    assert isinstance(cls, type) and cls.__name__ == name
    if signature is None:
        assert cls.__doc__ is None
    else:
        assert cls.__doc__ == "" and cls.__text_signature__ == signature


@pytest.mark.parametrize("name, signature", FUNCTIONS, ids=[n for n, _ in FUNCTIONS])
def test_functions_are_bound_to_the_module_and_document_their_signature_only(name, signature):
    fn = getattr(vurek_core, name)
    assert fn.__name__ == name
    assert fn.__module__ == "vurek_core"
    assert fn.__self__ is vurek_core
    assert fn.__text_signature__ == signature
    assert fn.__doc__ is None


def test_core_version():
    assert vurek_core._get_core_version() == "0.2.0"
    with pytest.raises(TypeError):
        vurek_core._get_core_version(1)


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


@pytest.mark.skipif(
    sys.version_info >= (3, 13),
    reason="from 3.13 on the interpreter's own type creation can crash under injected "
    "allocation failures",
)
def test_a_failed_body_is_reported_with_its_cause_and_runs_again_on_the_next_import():
    # Each attempt makes one allocation fail, one further along than the last, until an
    # import gets through: on the way, the body fails inside type creation.
    code = textwrap.dedent(
        """
        import sys, _testcapi
        wrapped = set()
        for i in range(5, 100000):
            sys.modules.pop("vurek_core", None)
            _testcapi.set_nomemory(i, i + 1)
            try:
                import vurek_core
            except BaseException as e:
                err = e
            else:
                break
            finally:
                _testcapi.remove_mem_hooks()
            text = str(err)
            if isinstance(err, RuntimeError) and text.startswith("An error occurred"):
                assert text.startswith("An error occurred while initializing class "), text
                assert err.__cause__ is not None, text
                wrapped.add((text, type(err.__cause__).__name__))
        names = vurek_core.__all__
        assert len(names) == 35 and len(set(names)) == 35, names
        assert vurek_core.OhlcvBar(open=1).open == 1.0
        print(sorted(wrapped))
        """
    )
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
    if "No module named '_testcapi'" in out.stderr or "no attribute 'set_nomemory'" in out.stderr:
        pytest.skip("this interpreter cannot make allocations fail")
    assert out.returncode == 0, out.stderr
    assert "('An error occurred while initializing class Timeframe', 'MemoryError')" in out.stdout


# Steps of a child process: imports in a new sub-interpreter (made with whichever tool this
# Python has) and in the main one, each printing one line.
SUBINTERPRETER_STEPS = '''
def run_in_subinterpreter(code):
    for name in ("_interpreters", "_xxsubinterpreters"):  # 3.13 on; 3.11 and 3.12
        try:
            tool = __import__(name)
        except ImportError:
            continue
        sid = tool.create()
        try:
            tool.run_string(sid, code)
        finally:
            tool.destroy(sid)
        return
    try:
        import _testcapi
    except ImportError:
        print("no sub-interpreter tool")
        raise SystemExit(0)
    _testcapi.run_in_subinterp(code)

def import_in_subinterpreter(module):
    run_in_subinterpreter(f"""
import sys
try:
    import {module}
except ImportError as e:
    report = f"sub: refused, {{e}}, kept {{'{module}' in sys.modules}}"
else:
    report = "sub: imported"
print(report, flush=True)
""")

def import_in_main(module):
    import vurek_core, _lib
    print("main:", vurek_core._get_core_version(), _lib.get_core_version(),
          vurek_core.OhlcvBar(open=1).open, flush=True)
'''


@pytest.mark.parametrize("module", ["vurek_core", "_lib"])
@pytest.mark.parametrize(
    "steps",
    [["import_in_subinterpreter", "import_in_main", "import_in_subinterpreter"],
     ["import_in_main", "import_in_subinterpreter", "import_in_main"]],
    ids=["a sub-interpreter first", "the main interpreter first"],
)
def test_only_the_main_interpreter_makes_the_modules_whichever_imports_first(steps, module):
    calls = "".join(f"{step}({module!r})\n" for step in steps)
    out = subprocess.run([sys.executable, "-c", SUBINTERPRETER_STEPS + calls],
                         capture_output=True, text=True)
    if "no sub-interpreter tool" in out.stdout:
        pytest.skip("this interpreter has no tool to run a sub-interpreter")
    assert out.returncode == 0, out.stderr
    lines = out.stdout.splitlines()
    assert len(lines) == len(steps), out.stdout + out.stderr
    for step, line in zip(steps, lines):
        if step == "import_in_main":
            assert line == "main: 0.2.0 0.2.0 1.0", out.stderr
        else:
            # Refused by the module, or by an interpreter that refuses single-phase modules itself;
            # the sub-interpreter keeps no module either way.
            assert line.startswith("sub: refused, ") and line.endswith(", kept False"), line
            assert re.search("sub-?interpreters", line), line


def test_module_functions_keep_their_names_and_signatures_to_the_end_of_the_process():
    # A handler of the C library's exit runs after the handlers registered later, those of the
    # extension file among them, and can still call the module's functions.
    lines = run_in_child("""
        import ctypes, sys

        @ctypes.CFUNCTYPE(None, ctypes.c_void_p)
        def at_exit(_):
            import _lib, vurek_core
            try:
                vurek_core.pnl(1, 2, 3, 4)
            except TypeError as error:
                print(error)
            print(vurek_core.pnl.__text_signature__, _lib.get_core_version.__text_signature__)
            sys.stdout.flush()

        ctypes.CDLL(None).__cxa_atexit(at_exit, None, None)
        import _lib, vurek_core  # the module functions are made after the handler is registered
        ctypes.CDLL(None).exit(0)
    """)
    assert lines == ["pnl() takes 3 positional arguments but 4 were given",
                     "(qty, entry_price, current_price) ()"]
