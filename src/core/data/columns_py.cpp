#include "core/data/columns_py.hpp"

#include <span>

#include "core/data/columns.hpp"
#include "py/array.hpp"
#include "py/convert.hpp"
#include "py/floats.hpp"

namespace vurek {

namespace {

// Whether `df` has the attribute: an AttributeError means no; any other error passes on.
bool has_attribute(PyObject* df, const char* name) {
  py::Ref value = py::Ref::steal(PyObject_GetAttrString(df, name));
  if (value) return true;
  if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw py::PyError{};
  PyErr_Clear();
  return false;
}

// The columns read from `df`: float columns as the one float reader gives them (numpy memory
// read in place), times converted into vectors or read in place (kept alive by `owners`).
struct ReadColumns {
  std::vector<py::FloatSequence> floats;
  std::vector<py::Ref> owners;
  std::vector<std::vector<OptTime>> times;
};

// The attribute's value, or none when it is None.
py::Ref column_value(PyObject* df, const char* name) {
  py::Ref value = py::check(py::Ref::steal(PyObject_GetAttrString(df, name)));
  if (value.get() == Py_None) return {};
  return value;
}

// A UTC datetime64 column, read in place and converted as the bars are zipped. None when a
// value lies outside the years 1 to 9999; the element-wise conversion then gives its own error.
std::optional<TimeColumn> read_utc_datetime64(ReadColumns& read, PyObject* value) {
  std::optional<py::ArrayView> view = py::utc_datetime64_view(value, py::utc_timezone());
  if (!view) return std::nullopt;
  Datetime64Column raw{view->data, view->stride, size_t(view->size), view->units_per_second};
  if (!datetime64_in_range(raw)) return std::nullopt;
  read.owners.push_back(std::move(view->owner));
  return raw;
}

// A float64 array is read where it lies, until the bars are zipped.
std::optional<std::span<const double>> float_column(ReadColumns& read, PyObject* df,
                                                    const char* name) {
  if (!has_attribute(df, name)) return std::nullopt;
  py::Ref value = column_value(df, name);
  if (!value) return std::nullopt;
  return read.floats.emplace_back(py::read_floats(value.get())).values();
}

// A str or a non-sequence is a TypeError; a UTC datetime64 column is read in place, any other
// sequence element by element.
std::optional<TimeColumn> time_column(ReadColumns& read, PyObject* df, const char* name) {
  const char* found = has_attribute(df, name) ? name : has_attribute(df, "time") ? "time" : nullptr;
  if (!found) return std::nullopt;
  py::Ref value = column_value(df, found);
  if (!value) return std::nullopt;
  if (std::optional<TimeColumn> in_place = read_utc_datetime64(read, value.get())) return in_place;
  std::vector<OptTime>& column = read.times.emplace_back();
  if (PyList_Check(value.get())) column.reserve(size_t(PyList_Size(value.get())));
  py::for_each_item(value.get(), [&](PyObject* o) -> void {
    column.push_back(o == Py_None || py::is_not_a_time(o) ? OptTime() : py::to_datetime(o));
  });
  return TimeColumn(std::span<const OptTime>(column));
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
  columns.open = float_column(read, df, "open");
  columns.high = float_column(read, df, "high");
  columns.low = float_column(read, df, "low");
  columns.close = float_column(read, df, "close");
  columns.volume = float_column(read, df, "volume");
  columns.open_time = time_column(read, df, "open_time");
  columns.close_time = time_column(read, df, "close_time");
  ArcOhlcv store(zip_ohlcv_bars(columns));
  if (timeframe) store.write([&](Ohlcv& o) { o.timeframe = *timeframe; });
  return store;
}

py::Ref store_to_pandas(const ArcOhlcv& store) {
  py::Ref dict = columns_dict(store);
  py::Ref pandas = py::check(py::Ref::steal(PyImport_ImportModule("pandas")));
  py::Ref frame = py::check(py::Ref::steal(PyObject_GetAttrString(pandas.get(), "DataFrame")));
  return py::check(py::Ref::steal(PyObject_CallFunctionObjArgs(frame.get(), dict.get(), nullptr)));
}

}  // namespace vurek
