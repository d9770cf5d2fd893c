// Module `_lib`: the import road, `get_core_version` and the indicator classes in their fixed
// registration order.
#include <algorithm>
#include <iterator>
#include <string>

#include "lib/indicator.hpp"
#include "py/module.hpp"

namespace vurek::lib {

namespace {

// The registration order of the indicator classes, which is also the order of `__all__`
// after "get_core_version". Each family file registers its classes; the body adds them here.
constexpr const char* kIndicatorOrder[] = {
    "Incr_fn_accdist_f54e18",
    "Incr_fn_cum_0d34a5",
    "Incr_fn_change_197235",
    "Incr_fn_barssince_9952fc",
    "Incr_fn_roc_8aa57a",
    "Incr_fn_crossover_de5cf3",
    "Incr_fn_crossunder_26e8d8",
    "Incr_fn_cross_fd1599",
    "Incr_fn_highestbars_a2a267",
    "Incr_fn_lowestbars_2f68d5",
    "Incr_fn_highest_002aa4",
    "Incr_fn_lowest_e9bc36",
    "Incr_fn_swma_cdab59",
    "Incr_fn_sma_6783f4",
    "Incr_fn_ema_ced39c",
    "Incr_fn_rma_2dead7",
    "Incr_fn_wma_656252",
    "Incr_fn_lwma_4d600f",
    "Incr_fn_hma_2a7c25",
    "Incr_fn_vwma_e6754d",
    "Incr_fn_dev_6fb05e",
    "Incr_fn_tr_43981c",
    "Incr_fn_atr_675ea8",
    "Incr_fn_rsi_c5a64d",
    "Incr_fn_cci_16ad30",
    "Incr_fn_stdev_829075",
    "Incr_fn_aroon_ef4f8c",
    "Incr_fn_supertrend_073dae",
    "Incr_fn_awesome_oscillator_61d727",
    "Incr_fn_balance_of_power_84732d",
    "Incr_fn_bollinger_bands_pct_b_937a7b",
    "Incr_fn_bollinger_bands_width_ab65f5",
    "Incr_fn_bollinger_bands_967162",
    "Incr_fn_chaikin_money_flow_4d9fa7",
    "Incr_fn_chande_kroll_stop_762e80",
    "Incr_fn_choppiness_index_f03e96",
    "Incr_fn_connors_rsi_0e5621",
    "Incr_fn_coppock_curve_ca0b13",
    "Incr_fn_donchian_channel_ad4f0a",
    "Incr_fn_macd_c17e55",
    "Incr_fn_price_oscillator_2a59ee",
    "Incr_fn_relative_vigor_index_9227cd",
    "Incr_fn_relative_volatility_index_e970f7",
    "Incr_fn_stochastic_rsi_afd35d",
    "Incr_fn_ultimate_oscillator_abbcb4",
    "Incr_fn_volume_oscillator_3019dd",
    "Incr_fn_vortex_indicator_1ec133",
    "Incr_fn_williams_pct_r_b5abdc",
    "Incr_fn_advance_decline_ratio_2dcab4",
    "Incr_fn_detrended_price_oscillator_063ba6",
    "Incr_fn_bull_bear_power_388bc3",
    "Incr_fn_absolute_price_oscillator_a38e89",
    "Incr_fn_know_sure_thing_5aa958",
    "Incr_fn_momentum_e06708",
    "Incr_fn_trix_474aad",
    "Incr_fn_true_strength_index_56fb98",
    "Incr_fn_dema_287f47",
    "Incr_fn_fwma_4438d5",
    "Incr_fn_money_flow_index_87f999",
    "Incr_fn_ease_of_movement_711e45",
    "Incr_fn_elder_force_index_c4d359",
    "Incr_fn_tema_5fbfc0",
};
static_assert(std::size(kIndicatorOrder) == 62);

std::string core_version() { return "0.2.0"; }

void lib_module_init(PyObject* m) {
  // A class registered under a name outside the order would silently never be added.
  for (std::string_view name : registered_names()) {
    bool placed = std::any_of(std::begin(kIndicatorOrder), std::end(kIndicatorOrder),
                              [&](const char* n) { return name == n; });
    if (!placed) fail("indicator class " + std::string(name) + " has no place in the order");
  }

  static PyMethodDef get_core_version = py::function_def<"get_core_version()", &core_version>();
  py::add_function(m, &get_core_version);

  for (const char* name : kIndicatorOrder) {
    TypeGetter type = registered_indicator(name);
    if (!type) fail("indicator class " + std::string(name) + " is not registered");
    py::add_class(m, name, type);
  }
}

PyModuleDef lib_module = {
    PyModuleDef_HEAD_INIT, "_lib", "", 0, nullptr, nullptr, nullptr, nullptr, nullptr};
py::ModuleRoad lib_road(&lib_module, &lib_module_init);

}  // namespace

}  // namespace vurek::lib

extern "C" __attribute__((visibility("default"))) PyObject* PyInit__lib() {
  return vurek::lib::lib_road.init();
}
