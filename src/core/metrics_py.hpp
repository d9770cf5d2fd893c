// The module-level metric functions of `vurek_core`, as the module registers them.
#pragma once
#include <cstdint>
#include <vector>

namespace vurek::metrics_py {

// The trade results arrive as a whole vector of per-trade profit and loss values, the only
// parameter here that is a list.
double expectancy(std::vector<double> pnl);
double expectancy_score(double expectancy, double opportunity_bars);
double pnl(double qty, double entry_price, double current_price);
double profit_factor(double gross_profit, double gross_loss);
double long_net_profit_ratio(double long_net_profit, double short_net_profit);
// Counts are unsigned 64-bit integers, so a negative count cannot be passed; the total comes from
// the caller rather than being derived from other counts.
double win_rate(uint64_t profitable_trades, uint64_t total_trades);
double avg_trade(double net_profit, uint64_t closed_trades);
double avg_winning_trade(double gross_profit, uint64_t winning_trades);
double avg_losing_trade(double gross_loss, uint64_t losing_trades);
double avg_win_loss_ratio(double avg_winning_trade, double avg_losing_trade);
double sharpe_ratio(double mean_returns, double std_returns, double risk_free_rate);
double sortino_ratio(double mean_returns, double negative_returns_stdev, double risk_free_rate);
double omega_ratio(double positive_returns_sum, double negative_returns_sum, double risk_free_rate);
// These five share one computation and differ only in the name of the amount they are given.
double net_profit_pct(double net_profit, double initial_capital);
double gross_profit_pct(double gross_profit, double initial_capital);
double gross_loss_pct(double gross_loss, double initial_capital);
double long_net_profit_pct(double long_net_profit, double initial_capital);
double short_net_profit_pct(double short_net_profit, double initial_capital);
// The four confusion counts are doubles here, unlike the integer trade counts above.
double accuracy(double tp_count, double fp_count, double fn_count, double tn_count);
double precision(double tp_count, double fp_count);
double recall(double tp_count, double fn_count);
double f1(double precision, double recall);

}  // namespace vurek::metrics_py
