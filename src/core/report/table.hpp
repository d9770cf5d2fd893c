// A small terminal table renderer: rows of text cells, an optional header row, multi-line cells,
// border sets of 19 characters, and bold and a foreground colour per cell.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vurek::term {

// Columns that `text` takes on a terminal (wide East Asian characters count two, combining
// marks and controls none).
size_t display_width(std::string_view text);

// Where the rendered text goes, and what that destination allows.
struct Output {
  bool styled = false;          // escape sequences (bold, colour) are written at all
  bool colors = false;          // foreground colours among them
  std::optional<size_t> width;  // full-width arrangement over this many columns

  // The process's standard output: styles and width only on a terminal; colours also need
  // NO_COLOR unset or empty.
  static Output of_stdout();
};

enum class Color : uint8_t { None, Red, Green, White };

struct Cell {
  std::string text;  // line breaks make a multi-line cell
  bool bold = false;
  Color color = Color::None;

  Cell() = default;
  Cell(std::string t, bool b = false, Color c = Color::None)
      : text(std::move(t)), bold(b), color(c) {}
  Cell(const char* t) : text(t) {}
};

// The 19 border characters, one per role, in this order: left, right, top, bottom, header line
// left end, header line, header line crossing, header line right end, column line, row line,
// row line crossing, row line left end, row line right end, top crossing, bottom crossing, top
// left, top right, bottom left and bottom right corner.
class BorderSet {
 public:
  // From a UTF-8 text of exactly 19 characters; anything else is an InternalError.
  explicit BorderSet(std::string_view chars);
  enum Role : size_t {
    Left,
    Right,
    Top,
    Bottom,
    HeaderLeft,
    HeaderLine,
    HeaderCross,
    HeaderRight,
    ColumnLine,
    RowLine,
    RowCross,
    RowLeft,
    RowRight,
    TopCross,
    BottomCross,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
  };
  const std::string& operator[](Role r) const { return parts_[r]; }

 private:
  std::array<std::string, 19> parts_;
};

class Table {
 public:
  explicit Table(BorderSet borders) : borders_(std::move(borders)) {}

  void set_header(std::vector<Cell> cells) { header_ = std::move(cells); }
  void add_row(std::vector<Cell> cells) { rows_.push_back(std::move(cells)); }

  // The table's lines joined by line breaks, from the top border to the bottom border, with no
  // final line break. One blank pads each side of every cell and a line parts every two body
  // rows. Without a width each column is as wide as its widest line; with one the columns
  // stretch, or shrink with their texts wrapped, to fill it.
  std::string render(const Output& out) const;

 private:
  BorderSet borders_;
  std::optional<std::vector<Cell>> header_;
  std::vector<std::vector<Cell>> rows_;
};

}  // namespace vurek::term
