/*
 * Implements the metric formulas. Each guarded ratio returns NaN only for the denominator named in
 * its guard, while the others divide unguarded and follow IEEE 754: recall of 0 and 0 is 0/0,
 * which is NaN. The series functions build returns from an equity curve and feed population
 * moments into the Sharpe and Sortino formulas.
 */
#include "core/engine/metrics.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace vurek::metrics {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Mean and population variance, summed in list order.
struct Moments {
  double mean;
  double variance;
};
// An empty list gives 0/0, which is NaN for both values, so callers check for emptiness first.
Moments moments(const std::vector<double>& xs) {
  double k = double(xs.size());
  double sum = 0.0;
  for (double x : xs) sum += x;
  double mean = sum / k;
  double squares = 0.0;
  for (double x : xs) squares += (x - mean) * (x - mean);
  return {mean, squares / k};
}

}  // namespace

double f1(double precision, double recall) {
  double sum = precision + recall;
  // Guarded only when both are zero. Precision 0.5 and recall 0.25 give 0.125 * 2 / 0.75 = 0.333.
  if (sum == 0.0) return kNaN;
  return (precision * recall) * 2.0 / sum;
}
double recall(double tp_count, double fn_count) { return tp_count / (tp_count + fn_count); }
double precision(double tp_count, double fp_count) { return tp_count / (tp_count + fp_count); }
double accuracy(double tp_count, double fp_count, double fn_count, double tn_count) {
  return (tp_count + tn_count) / (tp_count + fp_count + fn_count + tn_count);
}
double pct_of_capital(double value, double initial_capital) { return value / initial_capital; }
double omega_ratio(double positive_returns_sum, double negative_returns_sum,
                   double risk_free_rate) {
  if (negative_returns_sum == 0.0) return kNaN;
  return (positive_returns_sum - risk_free_rate) / negative_returns_sum;
}
double sortino_ratio(double mean_returns, double negative_returns_stdev, double risk_free_rate) {
  if (negative_returns_stdev == 0.0) return kNaN;
  return (mean_returns - risk_free_rate) / negative_returns_stdev;
}
double sharpe_ratio(double mean_returns, double std_returns, double risk_free_rate) {
  if (std_returns == 0.0) return kNaN;
  return (mean_returns - risk_free_rate) / std_returns;
}
double avg_win_loss_ratio(double avg_winning_trade, double avg_losing_trade) {
  if (avg_losing_trade == 0.0) return kNaN;
  return avg_winning_trade / avg_losing_trade;
}
double per_trade(double total, uint64_t count) {
  if (count == 0) return kNaN;
  return total / double(count);
}
double win_rate(uint64_t profitable_trades, uint64_t total_trades) {
  if (total_trades == 0) return kNaN;
  return double(profitable_trades) / double(total_trades);
}
double long_net_profit_ratio(double long_net_profit, double short_net_profit) {
  if (short_net_profit == 0.0) return kNaN;
  // Negated so that a profitable long against a losing short gives a positive ratio: 200 against
  // -100 gives 2.
  return -long_net_profit / short_net_profit;
}
double profit_factor(double gross_profit, double gross_loss) {
  if (gross_loss == 0.0) return kNaN;
  return gross_profit / gross_loss;
}
double pnl(double qty, double entry_price, double current_price) {
  return qty * (current_price - entry_price);
}
double expectancy_score(double expectancy, double opportunity_bars) {
  return expectancy * opportunity_bars;
}

double expectancy(const std::vector<double>& pnl) {
  std::vector<double> wins, losses;
  // A zero result counts as a loss.
  for (double x : pnl) (x > 0.0 ? wins : losses).push_back(x);
  if (wins.size() >= 2) {
    // Wins are all above zero, so the sort never meets a NaN; one smallest win is left out.
    std::sort(wins.begin(), wins.end(), std::greater<double>());
    wins.pop_back();
  }
  double win_sum = 0.0, loss_sum = 0.0;
  for (double w : wins) win_sum += w;
  for (double l : losses) loss_sum += l;
  double nw = double(wins.size()), nl = double(losses.size());
  double n = nw + nl;
  // With no results pw is 0 and pl is 1, but nw and nl are then 0, so both averages are 0/0 and
  // the result is NaN.
  double pw = 0.0, pl = 1.0;
  if (n != 0.0) {
    pw = nw / n;
    pl = nl / n;
  }
  double avg_win = win_sum / nw;
  double avg_loss = loss_sum / nl;
  // For pnl {30, 10, -20}, the wins sort to {30, 10} and 10 is dropped, leaving pw 0.5 and pl 0.5.
  // The averages are 30 and -20, so the result is (15 - 10) / 20 = 0.25. With no losses, avg_loss
  // is 0/0 and the result is NaN.
  return (avg_win * pw + pl * avg_loss) / std::fabs(avg_loss);
}

std::vector<double> returns(std::span<const double> equity) {
  std::vector<double> out;
  if (equity.size() < 2) return out;
  out.reserve(equity.size() - 1);
  for (size_t j = 1; j < equity.size(); ++j) {
    // Equities 100, 110, 99 give returns 0.1 and -0.1. A zero equity divides by zero and gives an
    // infinite or NaN return.
    out.push_back((equity[j] - equity[j - 1]) / equity[j - 1]);
  }
  return out;
}

double returns_sharpe(const std::vector<double>& returns, double rfr) {
  if (returns.empty()) return kNaN;
  Moments m = moments(returns);
  // A constant series has zero variance and gives NaN rather than an infinite ratio.
  if (m.variance == 0.0) return kNaN;
  return sharpe_ratio(m.mean, std::sqrt(m.variance), rfr);
}

double returns_sortino(const std::vector<double>& returns, double rfr) {
  if (returns.empty()) return kNaN;
  double sum = 0.0;
  for (double r : returns) sum += r;
  // The mean is taken over all returns, while the deviation is taken over the negative ones only,
  // about their own mean rather than about zero.
  double mean = sum / double(returns.size());
  std::vector<double> negative;
  for (double r : returns) {
    if (r < 0.0) negative.push_back(r);
  }
  // No negative return gives NaN, and so does a single one, through its zero variance.
  if (negative.empty()) return kNaN;
  Moments m = moments(negative);
  if (m.variance == 0.0) return kNaN;
  return sortino_ratio(mean, std::sqrt(m.variance), rfr);
}

}  // namespace vurek::metrics
