"""Module `_lib`: its import road from the extension file of vurek_core, `get_core_version` and
the registration of the indicator classes in their fixed order."""
import subprocess
import sys
import textwrap

import pytest

import _lib
import vurek_core

# The indicator classes in their fixed registration order: the one place the tests hold it.
INDICATOR_ORDER = [
    "Incr_fn_accdist_f54e18", "Incr_fn_cum_0d34a5", "Incr_fn_change_197235",
    "Incr_fn_barssince_9952fc", "Incr_fn_roc_8aa57a", "Incr_fn_crossover_de5cf3",
    "Incr_fn_crossunder_26e8d8", "Incr_fn_cross_fd1599", "Incr_fn_highestbars_a2a267",
    "Incr_fn_lowestbars_2f68d5", "Incr_fn_highest_002aa4", "Incr_fn_lowest_e9bc36",
    "Incr_fn_swma_cdab59", "Incr_fn_sma_6783f4", "Incr_fn_ema_ced39c", "Incr_fn_rma_2dead7",
    "Incr_fn_wma_656252", "Incr_fn_lwma_4d600f", "Incr_fn_hma_2a7c25", "Incr_fn_vwma_e6754d",
    "Incr_fn_dev_6fb05e", "Incr_fn_tr_43981c", "Incr_fn_atr_675ea8", "Incr_fn_rsi_c5a64d",
    "Incr_fn_cci_16ad30", "Incr_fn_stdev_829075", "Incr_fn_aroon_ef4f8c",
    "Incr_fn_supertrend_073dae", "Incr_fn_awesome_oscillator_61d727",
    "Incr_fn_balance_of_power_84732d", "Incr_fn_bollinger_bands_pct_b_937a7b",
    "Incr_fn_bollinger_bands_width_ab65f5", "Incr_fn_bollinger_bands_967162",
    "Incr_fn_chaikin_money_flow_4d9fa7", "Incr_fn_chande_kroll_stop_762e80",
    "Incr_fn_choppiness_index_f03e96", "Incr_fn_connors_rsi_0e5621",
    "Incr_fn_coppock_curve_ca0b13", "Incr_fn_donchian_channel_ad4f0a", "Incr_fn_macd_c17e55",
    "Incr_fn_price_oscillator_2a59ee", "Incr_fn_relative_vigor_index_9227cd",
    "Incr_fn_relative_volatility_index_e970f7", "Incr_fn_stochastic_rsi_afd35d",
    "Incr_fn_ultimate_oscillator_abbcb4", "Incr_fn_volume_oscillator_3019dd",
    "Incr_fn_vortex_indicator_1ec133", "Incr_fn_williams_pct_r_b5abdc",
    "Incr_fn_advance_decline_ratio_2dcab4", "Incr_fn_detrended_price_oscillator_063ba6",
    "Incr_fn_bull_bear_power_388bc3", "Incr_fn_absolute_price_oscillator_a38e89",
    "Incr_fn_know_sure_thing_5aa958", "Incr_fn_momentum_e06708", "Incr_fn_trix_474aad",
    "Incr_fn_true_strength_index_56fb98", "Incr_fn_dema_287f47", "Incr_fn_fwma_4438d5",
    "Incr_fn_money_flow_index_87f999", "Incr_fn_ease_of_movement_711e45",
    "Incr_fn_elder_force_index_c4d359", "Incr_fn_tema_5fbfc0",
]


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
