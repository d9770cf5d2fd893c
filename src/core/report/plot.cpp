#include "core/report/plot.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "base/floatfmt.hpp"

namespace vurek::term {

namespace {

class Canvas {
 public:
  Canvas(unsigned width, unsigned height)
      : width_(width), height_(height), cells_(size_t(width / 2) * (height / 4), 0) {}

  void set(int64_t x, int64_t y) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    // Braille dot bits, left column top to bottom then right column, the bottom pair last.
    static constexpr uint8_t bits[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
    cells_[size_t(y / 4) * (width_ / 2) + size_t(x / 2)] |= bits[y % 4][x % 2];
  }

  // A straight run of dots from one point to the other, both ends included.
  void line(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    int64_t dx = std::llabs(x1 - x0), dy = -std::llabs(y1 - y0);
    int64_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int64_t err = dx + dy;
    while (true) {
      set(x0, y0);
      if (x0 == x1 && y0 == y1) return;
      int64_t e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x0 += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y0 += sy;
      }
    }
  }

  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    unsigned cols = width_ / 2;
    for (unsigned r = 0; r < height_ / 4; ++r) {
      std::string row;
      for (unsigned c = 0; c < cols; ++c) {
        char32_t code = 0x2800 + cells_[size_t(r) * cols + c];
        row += char(0xE0 | (code >> 12));
        row += char(0x80 | ((code >> 6) & 0x3F));
        row += char(0x80 | (code & 0x3F));
      }
      out.push_back(std::move(row));
    }
    return out;
  }

 private:
  unsigned width_, height_;
  std::vector<uint8_t> cells_;
};

// Dot position of v in [lo, hi] over `dots` dots; a range of one value maps to the middle.
int64_t scale(double v, double lo, double hi, unsigned dots) {
  if (!(hi > lo)) return (int64_t(dots) - 1) / 2;
  return std::llround((v - lo) / (hi - lo) * (double(dots) - 1));
}

}  // namespace

std::string LineChart::draw(const std::vector<ChartPoint>& points) const {
  auto finite = [](const ChartPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y); };
  bool any = false;
  float y_min = 0, y_max = 0;
  for (const ChartPoint& p : points) {
    if (!finite(p)) continue;
    y_min = any ? std::min(y_min, p.y) : p.y;
    y_max = any ? std::max(y_max, p.y) : p.y;
    any = true;
  }

  Canvas canvas(width, height);
  // Rows count from the top, so y runs from the upper bound down.
  auto col = [&](double x) { return scale(x, x_min, x_max, width); };
  auto row = [&](double y) { return int64_t(height) - 1 - scale(y, y_min, y_max, height); };
  if (any) {
    if (x_min <= 0 && 0 <= x_max) {
      for (unsigned y = 0; y < height; y += 2) canvas.set(col(0), y);
    }
    if (y_min <= 0 && 0 <= y_max) {
      for (unsigned x = 0; x < width; x += 2) canvas.set(x, row(0));
    }
    for (size_t i = 1; i < points.size(); ++i) {
      const ChartPoint& a = points[i - 1];
      const ChartPoint& b = points[i];
      if (finite(a) && finite(b)) canvas.line(col(a.x), row(a.y), col(b.x), row(b.y));
    }
  }

  std::vector<std::string> rows = canvas.rows();
  std::string text;
  for (size_t r = 0; r < rows.size(); ++r) {
    text += rows[r];
    if (r == 0) text.append(" ").append(fixed_text(y_max, 1));
    if (r + 1 == rows.size()) text.append(" ").append(fixed_text(y_min, 1));
    text += '\n';
  }
  std::string low = fixed_text(x_min, 1), high = fixed_text(x_max, 1);
  size_t span = width / 2;
  // The upper bound ends at the chart's right edge, with at least one blank before it.
  size_t gap = span > low.size() + high.size() ? span - low.size() - high.size() : 1;
  text.append(low).append(gap, ' ').append(high).append("\n");
  return text;
}

}  // namespace vurek::term
