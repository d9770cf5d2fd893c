// A text line chart drawn with braille dots: two dots across and four down per character.
#pragma once
#include <string>
#include <vector>

namespace vurek::term {

struct ChartPoint {
  float x;
  float y;
};

struct LineChart {
  unsigned width = 120;  // dots across; a multiple of 2
  unsigned height = 60;  // dots down; a multiple of 4
  float x_min = 0;
  float x_max = 0;

  // The braille rows with the y range's upper bound after the first row and its lower bound
  // after the last, then a line with the x range's bounds at its left and right; bounds carry
  // one decimal and the text ends with a line break. The y range is fitted to the finite
  // points; consecutive points are joined by straight segments (a segment with a point that is
  // not finite is left out), and a dotted axis line marks 0 where it lies within a range.
  // Without a finite point the canvas stays blank and the y bounds read 0.0.
  std::string draw(const std::vector<ChartPoint>& points) const;
};

}  // namespace vurek::term
