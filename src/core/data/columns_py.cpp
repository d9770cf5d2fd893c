#include "core/data/columns_py.hpp"

#include <algorithm>
#include <span>
#include <string_view>

#include "core/data/columns.hpp"
#include "py/array.hpp"
#include "py/convert.hpp"
#include "py/floats.hpp"
#include "py/frame.hpp"
#include "py/list.hpp"
#include "py/object.hpp"

namespace vurek {

namespace {

using py::has_attribute;

// The columns read from `df`, each copied out as it is read: whatever Python code runs for a
// later column (a property, a conversion) cannot change or free what an earlier one held. Float
// columns and UTC datetime64 columns of numpy arrays are plain memory copies, into the bars'
// block; other sequences are converted one by one. `found_any` tells whether `df` had any of
// the attributes read.
struct ReadColumns {
  bool found_any = false;
  std::optional<BarBlock> block;
  std::vector<Buffer<double>> floats;
  std::vector<std::vector<OptTime>> times;

  // Column k of an array, copied into the block (made at the first array's length) when it has
  // the block's length; an array of another length is only measured, as the zip refuses it.
  ArrayColumn copy_array(size_t k, const py::ArrayView& view) {
    ArrayColumn column{size_t(view.size), false};
    if (!block) block.emplace(column.size);
    if (block->size() == column.size) {
      block->copy_column(k, view.data, view.stride);
      column.in_block = true;
    }
    return column;
  }
};

// The attribute's value, or none when it is None.
py::Ref column_value(PyObject* df, const char* name) {
  py::Ref value = py::attribute(df, name);
  if (py::is_none(value.get())) return {};
  return value;
}

// A UTC datetime64 column, copied as raw values and converted as the bars are zipped. None when
// a value lies outside the years 1 to 9999; the element-wise conversion then gives its own
// error. The view is dropped on return, before any Python code runs.
std::optional<TimeColumn> read_utc_datetime64(ReadColumns& read, size_t k, PyObject* value) {
  std::optional<py::ArrayView> view = py::utc_datetime64_view(value, py::utc_timezone());
  if (!view) return std::nullopt;
  if (!datetime64_in_range(view->data, view->stride, size_t(view->size), view->units_per_second)) {
    return std::nullopt;
  }
  return Datetime64Column{read.copy_array(k, *view), view->units_per_second};
}

// Column k (2 for open to 6 for volume) of float values.
std::optional<FloatColumn> float_column(ReadColumns& read, size_t k, PyObject* df,
                                        const char* name) {
  if (!has_attribute(df, name)) return std::nullopt;
  read.found_any = true;
  py::Ref value = column_value(df, name);
  if (!value) return std::nullopt;
  py::check_sequence(value.get());
  if (std::optional<py::ArrayView> view = py::float64_view(value.get())) {
    return read.copy_array(k, *view);
  }
  return std::span<const double>(read.floats.emplace_back(py::convert_floats(value.get())));
}

// Column k (0 for open_time, 1 for close_time) of times.
std::optional<TimeColumn> time_column(ReadColumns& read, size_t k, PyObject* df, const char* name) {
  const char* found = has_attribute(df, name) ? name : has_attribute(df, "time") ? "time" : nullptr;
  if (!found) return std::nullopt;
  read.found_any = true;
  py::Ref value = column_value(df, found);
  if (!value) return std::nullopt;
  if (std::optional<TimeColumn> copied = read_utc_datetime64(read, k, value.get())) return copied;
  std::vector<OptTime>& column = read.times.emplace_back();
  column.reserve(py::known_size(value.get()));
  py::for_each_item(value.get(), [&](PyObject* o) -> void {
    column.push_back(py::is_none(o) || py::is_not_a_time(o) ? OptTime() : py::to_datetime(o));
  });
  return TimeColumn(std::span<const OptTime>(column));
}

// The attributes read, in the order of the columns ("time" stands in for either time).
constexpr std::string_view kColumnAttributes[] = {"open_time", "close_time", "time",  "open",
                                                  "high",      "low",        "close", "volume"};

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

// The names that differ from an attribute read only in case, such as "Open".
std::vector<std::string> names_in_another_case(const std::vector<std::string>& names) {
  std::vector<std::string> found;
  for (const std::string& name : names) {
    for (std::string_view attribute : kColumnAttributes) {
      if (name != attribute && equal_ignoring_case(name, attribute)) found.push_back(name);
    }
  }
  return found;
}

template <class Names>
std::string joined(const Names& names) {
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : ", ") + std::string(name);
  return text;
}

// An object with none of the attributes is most likely a mistake (capitalised columns, or a
// dict of columns), not an empty frame: say so, with what the object has instead.
[[noreturn]] void refuse_without_columns(PyObject* df) {
  std::string text = "from_pandas read no column: the object has none of the attributes " +
                     joined(kColumnAttributes);
  std::vector<std::string> other_case = names_in_another_case(py::attribute_names(df));
  if (!other_case.empty()) {
    text += ". The names are lower case, and the object has " + joined(other_case);
  }
  if (py::is_mapping(df)) {
    text += ". Columns are read as attributes, not keys: the object is a mapping";
  }
  py::raise(PyExc_ValueError, text);
}

// A time column as an array, or as the list of Nones pandas keeps as objects when no time is
// present.
py::Ref typed_time_column(const py::TypedColumns& typed, const py::Ref& micros, size_t count,
                          bool present) {
  return present ? typed.utc_times(micros) : py::none_list(count);
}

// The element kinds of the arrays, in the order of the columns: times as int64 microseconds.
constexpr py::ArrayKind kColumnKinds[] = {
    py::ArrayKind::Int64,   py::ArrayKind::Int64,   py::ArrayKind::Float64, py::ArrayKind::Float64,
    py::ArrayKind::Float64, py::ArrayKind::Float64, py::ArrayKind::Float64};

// Fills the arrays with the bars; which times are present, or none when the arrays cannot be
// written or the store does not fit them.
std::optional<TimesPresent> write_columns(const ArcOhlcv& store, const py::TypedColumns& typed,
                                          const std::vector<py::Ref>& arrays, size_t count) {
  std::optional<py::WritableMemory> memory = typed.writable(arrays, kColumnKinds, count);
  if (!memory) return std::nullopt;
  const py::WritableMemory& m = *memory;
  const RawColumnsOut out{count, m[0], m[1], m[2], m[3], m[4], m[5], m[6]};
  // No Python code runs while the memory is held, the read lock included.
  return store.read([&](const Ohlcv& o) { return write_raw_columns(o.bars, out); });
}

// The seven columns as arrays that pandas takes without inferring an element type, or none where
// the lists are kept: no bars (pandas types empty lists its own way), no numpy or another
// pandas, arrays that are not numpy's own as asked, a time no `datetime` holds (its list gives
// the error or the warning), or a store changed while the arrays were made.
std::optional<py::Ref> typed_columns_dict(const ArcOhlcv& store) {
  const size_t count = store.len();
  if (count == 0) return std::nullopt;
  std::optional<py::TypedColumns> typed = py::TypedColumns::find();
  if (!typed) return std::nullopt;
  std::vector<py::Ref> arrays = typed->new_arrays(count, kColumnKinds);
  std::optional<TimesPresent> present = write_columns(store, *typed, arrays, count);
  if (!present) return std::nullopt;
  return py::DictBuilder()
      .put("open_time", typed_time_column(*typed, arrays[0], count, present->open_time))
      .put("close_time", typed_time_column(*typed, arrays[1], count, present->close_time))
      .put("open", std::move(arrays[2]))
      .put("high", std::move(arrays[3]))
      .put("low", std::move(arrays[4]))
      .put("close", std::move(arrays[5]))
      .put("volume", std::move(arrays[6]))
      .take();
}

}  // namespace

py::Ref columns_dict(const ArcOhlcv& store) {
  // One reading for all seven columns: converting them runs Python code (a garbage collection
  // may run finalisers that change the store), which must not split one bar across two states.
  const BarColumns c = store.columns();
  return py::DictBuilder()
      .put("open_time", c.open_time)
      .put("close_time", c.close_time)
      .put("open", c.open)
      .put("high", c.high)
      .put("low", c.low)
      .put("close", c.close)
      .put("volume", c.volume)
      .take();
}

ArcOhlcv store_from_columns(PyObject* df, const std::optional<Timeframe>& timeframe) {
  // Vectors in a std::vector move their blocks when it grows, so the spans stay valid.
  ReadColumns read;
  OhlcvColumns columns;
  columns.open = float_column(read, 2, df, "open");
  columns.high = float_column(read, 3, df, "high");
  columns.low = float_column(read, 4, df, "low");
  columns.close = float_column(read, 5, df, "close");
  columns.volume = float_column(read, 6, df, "volume");
  columns.open_time = time_column(read, 0, df, "open_time");
  columns.close_time = time_column(read, 1, df, "close_time");
  if (!read.found_any) refuse_without_columns(df);
  if (read.block) columns.block = &*read.block;
  ArcOhlcv store(zip_ohlcv_bars(columns));
  if (timeframe) store.write([&](Ohlcv& o) { o.timeframe = *timeframe; });
  return store;
}

py::Ref store_to_pandas(const ArcOhlcv& store) {
  std::optional<py::Ref> typed = typed_columns_dict(store);
  py::Ref dict = typed ? std::move(*typed) : columns_dict(store);
  return py::data_frame(dict.get());
}

}  // namespace vurek
