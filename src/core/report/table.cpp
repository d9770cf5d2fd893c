#include "core/report/table.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "base/failure.hpp"

namespace vurek::term {

namespace {

// One decoded character: its code point and its bytes in the text.
struct Char {
  char32_t code;
  size_t begin;
  size_t size;
};

// Decodes UTF-8; a byte that starts no valid sequence stands for itself, one column wide.
std::vector<Char> decode(std::string_view s) {
  std::vector<Char> out;
  size_t i = 0;
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    char32_t code = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    bool valid = n != 0 && i + n <= s.size();
    for (size_t k = 1; valid && k < n; ++k) {
      unsigned char c = static_cast<unsigned char>(s[i + k]);
      if ((c >> 6) != 0x2) valid = false;
      code = (code << 6) | (c & 0x3F);
    }
    if (!valid) {
      out.push_back({b, i, 1});
      ++i;
    } else {
      out.push_back({code, i, n});
      i += n;
    }
  }
  return out;
}

size_t char_width(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return 0;
  struct Range {
    char32_t lo, hi;
  };
  static constexpr Range zero[] = {{0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD},
                                   {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F},
                                   {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}};
  static constexpr Range wide[] = {{0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},
                                   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
                                   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F},
                                   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F},
                                   {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD}};
  for (const Range& r : zero) {
    if (c >= r.lo && c <= r.hi) return 0;
  }
  for (const Range& r : wide) {
    if (c >= r.lo && c <= r.hi) return 2;
  }
  return 1;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// Greedy word wrap of one line to `width` columns; a word wider than that is cut between
// characters.
std::vector<std::string> wrap(const std::string& line, size_t width) {
  if (display_width(line) <= width) return {line};
  std::vector<std::string> out;
  std::string current;
  size_t current_width = 0;
  auto flush = [&] {
    out.push_back(current);
    current.clear();
    current_width = 0;
  };
  size_t start = 0;
  while (start <= line.size()) {
    size_t end = line.find(' ', start);
    if (end == std::string::npos) end = line.size();
    std::string word = line.substr(start, end - start);
    size_t w = display_width(word);
    size_t need = current.empty() ? w : current_width + 1 + w;
    if (need <= width) {
      if (!current.empty()) current += ' ';
      current += word;
      current_width = need;
    } else {
      if (!current.empty()) flush();
      if (w <= width) {
        current = word;
        current_width = w;
      } else {
        for (const Char& c : decode(word)) {
          size_t cw = char_width(c.code);
          if (current_width + cw > width && !current.empty()) flush();
          current.append(word, c.begin, c.size);
          current_width += cw;
        }
      }
    }
    start = end + 1;
  }
  if (!current.empty() || out.empty()) flush();
  return out;
}

std::string repeat(const std::string& s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

std::string style_codes(const Cell& cell, const Output& out) {
  if (!out.styled) return "";
  std::string codes;
  if (cell.bold) codes = "1";
  if (out.colors && cell.color != Color::None) {
    if (!codes.empty()) codes += ';';
    codes += cell.color == Color::Red ? "31" : cell.color == Color::Green ? "32" : "37";
  }
  return codes.empty() ? "" : "\x1b[" + codes + "m";
}

// The widths of the columns' text areas (padding excluded).
std::vector<size_t> layout(const std::vector<size_t>& content, std::optional<size_t> total) {
  std::vector<size_t> widths = content;
  size_t n = widths.size();
  if (!total || n == 0) return widths;
  // Borders and column lines take n + 1 columns, padding two per column.
  size_t overhead = 3 * n + 1;
  size_t available = *total > overhead + n ? *total - overhead : n;
  size_t used = 0;
  for (size_t w : widths) used += w;
  if (used <= available) {
    size_t extra = available - used;
    for (size_t i = 0; i < n; ++i) widths[i] += extra / n + (i < extra % n ? 1 : 0);
    return widths;
  }
  // Too wide: columns within a fair share keep their width, the others split what is left.
  std::vector<bool> fixed(n, false);
  size_t left = available;
  size_t open = n;
  for (bool changed = true; changed && open > 0;) {
    changed = false;
    for (size_t i = 0; i < n; ++i) {
      if (!fixed[i] && widths[i] <= left / open) {
        fixed[i] = true;
        left -= widths[i];
        --open;
        changed = true;
      }
    }
  }
  size_t k = 0;
  for (size_t i = 0; i < n; ++i) {
    if (fixed[i]) continue;
    widths[i] = std::max<size_t>(1, left / open + (k < left % open ? 1 : 0));
    ++k;
  }
  return widths;
}

// Widens each column's entry of `content` to the widest line of the row's cell in it.
void widen_to_lines(std::vector<size_t>& content, const std::vector<Cell>& row) {
  for (size_t i = 0; i < row.size(); ++i) {
    for (const std::string& line : split_lines(row[i].text)) {
      content[i] = std::max(content[i], display_width(line));
    }
  }
}

// The lines of one table, drawn one rule or row at a time over columns of known widths.
class Drawing {
 public:
  Drawing(const BorderSet& borders, std::vector<size_t> widths, const Output& out)
      : borders_(borders), widths_(std::move(widths)), out_(out) {}

  // A horizontal line across the columns, from the `left` end to the `right` one.
  void rule(BorderSet::Role left, BorderSet::Role line, BorderSet::Role cross,
            BorderSet::Role right) {
    std::string s = borders_[left];
    for (size_t i = 0; i < widths_.size(); ++i) {
      if (i > 0) s += borders_[cross];
      s += repeat(borders_[line], widths_[i] + 2);
    }
    lines_.push_back(s + borders_[right]);
  }

  // A row's lines, as many as its tallest cell after wrapping; a cell the row lacks is blank.
  void row(const std::vector<Cell>& cells) {
    std::vector<std::vector<std::string>> cell_lines = wrapped(cells);
    size_t height = 1;
    for (const auto& column : cell_lines) height = std::max(height, column.size());
    for (size_t k = 0; k < height; ++k) {
      std::string s = borders_[BorderSet::Left];
      for (size_t i = 0; i < widths_.size(); ++i) {
        if (i > 0) s += borders_[BorderSet::ColumnLine];
        std::string text = k < cell_lines[i].size() ? cell_lines[i][k] : "";
        // Only a cell of the row has lines, so a text has its cell to style it.
        std::string codes = text.empty() ? "" : style_codes(cells[i], out_);
        s += padded(text, codes, widths_[i]);
      }
      lines_.push_back(s + borders_[BorderSet::Right]);
    }
  }

  // The lines joined by line breaks, with no final one.
  std::string text() const {
    std::string text;
    for (size_t i = 0; i < lines_.size(); ++i) {
      if (i > 0) text += '\n';
      text += lines_[i];
    }
    return text;
  }

 private:
  // Each column's lines of the row: its cell's lines, each wrapped to the column's width.
  std::vector<std::vector<std::string>> wrapped(const std::vector<Cell>& cells) const {
    std::vector<std::vector<std::string>> cell_lines(widths_.size());
    for (size_t i = 0; i < widths_.size() && i < cells.size(); ++i) {
      for (const std::string& line : split_lines(cells[i].text)) {
        for (std::string& part : wrap(line, widths_[i])) cell_lines[i].push_back(std::move(part));
      }
    }
    return cell_lines;
  }

  // One line of a cell in its style codes, with a blank on each side, filled to `width`.
  static std::string padded(const std::string& text, const std::string& codes, size_t width) {
    size_t w = display_width(text);
    std::string s = " ";
    s += codes.empty() ? text : codes + text + "\x1b[0m";
    s += std::string(width > w ? width - w : 0, ' ');
    return s + ' ';
  }

  const BorderSet& borders_;
  std::vector<size_t> widths_;
  const Output& out_;
  std::vector<std::string> lines_;
};

}  // namespace

size_t display_width(std::string_view text) {
  size_t w = 0;
  for (const Char& c : decode(text)) w += char_width(c.code);
  return w;
}

Output Output::of_stdout() {
  Output out;
  if (!isatty(STDOUT_FILENO)) return out;
  out.styled = true;
  const char* no_color = std::getenv("NO_COLOR");
  out.colors = !(no_color && *no_color);
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) out.width = ws.ws_col;
  return out;
}

BorderSet::BorderSet(std::string_view chars) {
  std::vector<Char> decoded = decode(chars);
  if (decoded.size() != parts_.size()) fail("a border set needs 19 characters");
  for (size_t i = 0; i < parts_.size(); ++i) {
    parts_[i] = std::string(chars.substr(decoded[i].begin, decoded[i].size));
  }
}

std::string Table::render(const Output& out) const {
  using B = BorderSet;
  size_t ncols = header_ ? header_->size() : 0;
  for (const auto& row : rows_) ncols = std::max(ncols, row.size());
  if (ncols == 0) return "";

  std::vector<size_t> content(ncols, 0);
  if (header_) widen_to_lines(content, *header_);
  for (const auto& row : rows_) widen_to_lines(content, row);

  Drawing drawing(borders_, layout(content, out.width), out);
  drawing.rule(B::TopLeft, B::Top, B::TopCross, B::TopRight);
  if (header_) {
    drawing.row(*header_);
    drawing.rule(B::HeaderLeft, B::HeaderLine, B::HeaderCross, B::HeaderRight);
  }
  for (size_t r = 0; r < rows_.size(); ++r) {
    if (r > 0) drawing.rule(B::RowLeft, B::RowLine, B::RowCross, B::RowRight);
    drawing.row(rows_[r]);
  }
  drawing.rule(B::BottomLeft, B::Bottom, B::BottomCross, B::BottomRight);
  return drawing.text();
}

}  // namespace vurek::term
