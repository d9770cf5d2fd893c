// Performance and classification metrics: plain formulas shared by the backtest's getters and
// the module-level functions. A guarded zero denominator gives NaN; others follow IEEE 754.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace vurek::metrics {

double f1(double precision, double recall);
double recall(double tp_count, double fn_count);
double precision(double tp_count, double fp_count);
double accuracy(double tp_count, double fp_count, double fn_count, double tn_count);
// value / initial_capital, unguarded: net, gross profit, gross loss, long and short profit.
double pct_of_capital(double value, double initial_capital);
double omega_ratio(double positive_returns_sum, double negative_returns_sum, double risk_free_rate);
double sortino_ratio(double mean_returns, double negative_returns_stdev, double risk_free_rate);
double sharpe_ratio(double mean_returns, double std_returns, double risk_free_rate);
double avg_win_loss_ratio(double avg_winning_trade, double avg_losing_trade);
// total / count, NaN for no count: average losing, winning and overall trade.
double per_trade(double total, uint64_t count);
double win_rate(uint64_t profitable_trades, uint64_t total_trades);
double long_net_profit_ratio(double long_net_profit, double short_net_profit);
double profit_factor(double gross_profit, double gross_loss);
double pnl(double qty, double entry_price, double current_price);
double expectancy_score(double expectancy, double opportunity_bars);
// Expectancy of trade results in units of the average loss, one smallest win left out.
double expectancy(const std::vector<double>& pnl);

// Bar-to-bar returns of an equity curve: m - 1 values for m equities.
std::vector<double> returns(std::span<const double> equity);
// Sharpe and Sortino ratios of a return series (population statistics, no annualisation).
double returns_sharpe(const std::vector<double>& returns, double rfr);
double returns_sortino(const std::vector<double>& returns, double rfr);

}  // namespace vurek::metrics
