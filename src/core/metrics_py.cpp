/*
 * Plain C++ entry points for the metric functions: each takes the same arguments as its
 * counterpart in metrics and returns that function's result unchanged, with no checks of its own.
 * Several names share one computation. avg_trade, avg_winning_trade and avg_losing_trade all call
 * metrics::per_trade with a total and a count. The five *_pct functions all call
 * metrics::pct_of_capital with an amount and the initial capital. The classification functions
 * take their counts as doubles, while the trade functions take them as uint64_t.
 */
#include "core/metrics_py.hpp"

#include "core/metrics.hpp"

namespace vurek::metrics_py {

double expectancy(std::vector<double> pnl) { return metrics::expectancy(pnl); }
double expectancy_score(double expectancy, double opportunity_bars) {
  return metrics::expectancy_score(expectancy, opportunity_bars);
}
double pnl(double qty, double entry_price, double current_price) {
  return metrics::pnl(qty, entry_price, current_price);
}
double profit_factor(double gross_profit, double gross_loss) {
  return metrics::profit_factor(gross_profit, gross_loss);
}
double long_net_profit_ratio(double long_net_profit, double short_net_profit) {
  return metrics::long_net_profit_ratio(long_net_profit, short_net_profit);
}
double win_rate(uint64_t profitable_trades, uint64_t total_trades) {
  return metrics::win_rate(profitable_trades, total_trades);
}
// The mean over closed trades; the winning and losing variants below differ only in which total
// and count the caller passes.
double avg_trade(double net_profit, uint64_t closed_trades) {
  return metrics::per_trade(net_profit, closed_trades);
}
double avg_winning_trade(double gross_profit, uint64_t winning_trades) {
  return metrics::per_trade(gross_profit, winning_trades);
}
double avg_losing_trade(double gross_loss, uint64_t losing_trades) {
  return metrics::per_trade(gross_loss, losing_trades);
}
double avg_win_loss_ratio(double avg_winning_trade, double avg_losing_trade) {
  return metrics::avg_win_loss_ratio(avg_winning_trade, avg_losing_trade);
}
double sharpe_ratio(double mean_returns, double std_returns, double risk_free_rate) {
  return metrics::sharpe_ratio(mean_returns, std_returns, risk_free_rate);
}
double sortino_ratio(double mean_returns, double negative_returns_stdev, double risk_free_rate) {
  return metrics::sortino_ratio(mean_returns, negative_returns_stdev, risk_free_rate);
}
double omega_ratio(double positive_returns_sum, double negative_returns_sum,
                   double risk_free_rate) {
  return metrics::omega_ratio(positive_returns_sum, negative_returns_sum, risk_free_rate);
}
// Returns pct_of_capital as it comes; the terminal report multiplies this same value by 100 before
// printing it with a percent sign.
double net_profit_pct(double net_profit, double initial_capital) {
  return metrics::pct_of_capital(net_profit, initial_capital);
}
double gross_profit_pct(double gross_profit, double initial_capital) {
  return metrics::pct_of_capital(gross_profit, initial_capital);
}
double gross_loss_pct(double gross_loss, double initial_capital) {
  return metrics::pct_of_capital(gross_loss, initial_capital);
}
double long_net_profit_pct(double long_net_profit, double initial_capital) {
  return metrics::pct_of_capital(long_net_profit, initial_capital);
}
double short_net_profit_pct(double short_net_profit, double initial_capital) {
  return metrics::pct_of_capital(short_net_profit, initial_capital);
}
double accuracy(double tp_count, double fp_count, double fn_count, double tn_count) {
  return metrics::accuracy(tp_count, fp_count, fn_count, tn_count);
}
double precision(double tp_count, double fp_count) {
  return metrics::precision(tp_count, fp_count);
}
double recall(double tp_count, double fn_count) { return metrics::recall(tp_count, fn_count); }
// Takes precision and recall already computed, so a caller runs precision and recall first and
// then hands both results here.
double f1(double precision, double recall) { return metrics::f1(precision, recall); }

}  // namespace vurek::metrics_py
