"""Module `_lib`: its import road from the extension file of vurek_core, `get_core_version` and
the registration of the indicator classes in their fixed order."""
import subprocess
import sys
import textwrap

import pytest

import _lib
import vurek_core
from indicator_bars import INDICATOR_ORDER


def run_python(code):
    out = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True)
    assert out.returncode == 0, out.stderr
    return out.stdout.strip()


def test_all_is_get_core_version_then_the_classes_in_registration_order():
    assert _lib.__all__[0] == "get_core_version"
    classes = _lib.__all__[1:]
    # Every class of the order is registered, at its place: none is missing, none is extra.
    assert classes == INDICATOR_ORDER
    for name in _lib.__all__:
        assert getattr(_lib, name) is not None
    assert [n for n in dir(_lib) if n.startswith("Incr_fn_")] == sorted(classes)


def test_module_documentation_is_empty_text():
    assert _lib.__doc__ == ""
    assert _lib.__name__ == "_lib"


def test_get_core_version():
    fn = _lib.get_core_version
    assert fn() == "0.2.0"
    assert fn.__module__ == "_lib"
    assert fn.__self__ is _lib
    assert fn.__text_signature__ == "()"
    with pytest.raises(TypeError, match=r"takes no arguments \(1 given\)"):
        fn(1)


def test_lib_comes_from_the_extension_file_of_vurek_core():
    assert _lib.__file__ == vurek_core.__file__
    assert type(_lib) is type(vurek_core)


def test_import_does_not_import_vurek_core_and_shares_its_ctx_type():
    out = run_python(
        """
        import sys, _lib
        print("vurek_core" in sys.modules)
        import vurek_core
        ind = _lib.Incr_fn_sma_6783f4(vurek_core.Ctx())
        print(ind.collect())
        """
    )
    assert out.splitlines() == ["False", "[]"]


def test_reimport_runs_no_second_body():
    out = run_python(
        """
        import sys, _lib
        first = _lib
        del sys.modules["_lib"]
        import _lib
        print(_lib is first, _lib.__all__ == first.__all__, len(set(_lib.__all__)) == len(_lib.__all__))
        """
    )
    assert out == "True True True"


def test_import_from_a_second_interpreter_fails_with_import_error():
    code = textwrap.dedent(
        """
        import _lib
        import _testcapi
        result = _testcapi.run_in_subinterp("import _lib")
        print("result", result, _lib.get_core_version())
        """
    )
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
    if "No module named '_testcapi'" in out.stderr:
        pytest.skip("this interpreter has no _testcapi")
    assert "result -1 0.2.0" in out.stdout, out.stderr
    assert "ImportError" in out.stderr and "sub-interpreters" in out.stderr
