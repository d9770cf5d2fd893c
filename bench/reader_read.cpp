// The cost of one bar read through the reader interface: a copy, and the in-place read of an
// indicator step. Build and run from the repository root (.ci/run does the same):
/*
    g++ -std=c++20 -O2 -Isrc bench/reader_read.cpp src/core/data/ohlcv.cpp \
      src/core/data/sanity.cpp src/base/time.cpp src/base/floatfmt.cpp \
      -o /tmp/reader_read && /tmp/reader_read
*/
#include <chrono>
#include <cstdio>
#include <memory>

#include "core/data/ohlcv.hpp"

int main() {
  using namespace vurek;
  constexpr size_t kBars = 1000000;
  std::vector<OhlcvBar> bars(kBars);
  for (size_t i = 0; i < kBars; ++i) bars[i].close = double(i);
  std::unique_ptr<OhlcvReader> reader = std::make_unique<ArcOhlcv>(std::move(bars));

  double sink = 0;
  auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < 20; ++round) {
    for (uint64_t i = 0; i < kBars; ++i) sink += reader->get(i)->close;
  }
  auto get_ns =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
      (20.0 * kBars);

  start = std::chrono::steady_clock::now();
  for (int round = 0; round < 20; ++round) {
    for (uint64_t i = 0; i < kBars; ++i) {
      SharedBars shared = reader->share_bars();  // as an indicator's `next` reads its bar
      sink += shared.bars()[i].close;
    }
  }
  auto shared_ns =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
      (20.0 * kBars);

  std::printf("operation                               ns per read\n");
  std::printf("OhlcvReader::get (bar copy)             %6.2f\n", get_ns);
  std::printf("OhlcvReader::share_bars (no copy)       %6.2f\n", shared_ns);
  std::printf("(checksum %g)\n", sink);
}
