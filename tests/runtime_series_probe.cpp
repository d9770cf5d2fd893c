// Steps a runtime context that declares all twelve built-in series over the bars on the command
// line and prints, per step, each series' newest element and the one before it.
//
//   runtime_series_probe <bar count of the store> [index open high low close volume open close]...
//
// A time is days:seconds:nanos since 1970-01-01 UTC, or "-" for none.
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "runtime/ctx.hpp"

using namespace vurek;

using AllSeries = Reads<Open, High, Low, Close, Volume, Hl2, Hlc3, Hlcc4, BarIndex, LastBarIndex,
                        OpenTime, CloseTime>;

OptTime time_arg(const char* text) {
  if (text[0] == '-' && text[1] == '\0') return std::nullopt;
  char* end = nullptr;
  UtcDateTime t;
  t.days = std::strtoll(text, &end, 10);
  t.seconds = uint32_t(std::strtoul(end + 1, &end, 10));
  t.nanos = uint32_t(std::strtoul(end + 1, &end, 10));
  return t;
}

void print(double v) { std::printf(" %a", v); }
void print(const std::optional<int64_t>& v) {
  if (v) {
    std::printf(" %lld", static_cast<long long>(*v));
  } else {
    std::printf(" None");
  }
}

int main(int argc, char** argv) {
  RuntimeCtx<AllSeries> rt{CtxHandle(Ctx{})};
  const uint64_t count = std::strtoull(argv[1], nullptr, 10);
  for (int i = 2; i + 8 <= argc; i += 8) {
    auto num = [&](int k) { return std::strtod(argv[i + k], nullptr); };
    OhlcvBar bar{
        time_arg(argv[i + 6]), time_arg(argv[i + 7]), num(1), num(2), num(3), num(4), num(5)};
    rt.load_bar(bar, std::strtoull(argv[i], nullptr, 10), count);
    rt.advance_bar();
    rt.for_each_series([](const auto& s) {
      print(s[0]);
      print(s[1]);
    });
    std::printf("\n");
  }
}
