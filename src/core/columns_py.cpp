/*
 * Moves bar data between an ArcOhlcv store and Python objects that carry one attribute per column.
 * store_from_columns reads each price and time attribute into a column, zips the columns into bars
 * and builds the store from them. columns_dict and store_to_pandas go the other way: one entry per
 * field goes into a dict, which is then handed to pandas.DataFrame.
 */
#include "core/columns_py.hpp"

#include "core/columns.hpp"
#include "py/convert.hpp"

namespace vurek {

namespace {

// Whether `df` has the attribute: an AttributeError means no; any other error passes on.
bool has_attribute(PyObject* df, const char* name) {
  // Fetching the attribute is the test itself. The value is dropped, and read_column fetches it
  // again.
  py::Ref value = py::Ref::steal(PyObject_GetAttrString(df, name));
  if (value) return true;
  if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw py::PyError{};
  PyErr_Clear();
  return false;
}

// The attribute as a column; None gives an absent column, a str or a non-sequence TypeError.
template <class T, class Convert>
std::optional<std::vector<T>> read_column(PyObject* df, const char* name, Convert convert) {
  py::Ref value = py::check(py::Ref::steal(PyObject_GetAttrString(df, name)));
  if (value.get() == Py_None) return std::nullopt;
  std::vector<T> column;
  // Only a list's length is known in advance, so any other iterable grows the vector as its items
  // arrive.
  if (PyList_Check(value.get())) column.reserve(size_t(PyList_Size(value.get())));
  py::for_each_item(value.get(), [&](PyObject* item) { column.push_back(convert(item)); });
  return column;
}

std::optional<std::vector<double>> float_column(PyObject* df, const char* name) {
  if (!has_attribute(df, name)) return std::nullopt;
  return read_column<double>(df, name, [](PyObject* o) { return py::to_double(o); });
}

std::optional<std::vector<OptTime>> time_column(PyObject* df, const char* name) {
  // When the named time attribute is missing, the reader falls back to "time", so open_time and
  // close_time may both read the same column. With neither attribute present, the times are
  // absent.
  const char* found = has_attribute(df, name) ? name : has_attribute(df, "time") ? "time" : nullptr;
  if (!found) return std::nullopt;
  return read_column<OptTime>(df, found, [](PyObject* o) -> OptTime {
    // A None item becomes an absent time rather than an error.
    if (o == Py_None) return std::nullopt;
    return py::to_datetime(o);
  });
}

}  // namespace

py::Ref columns_dict(const ArcOhlcv& store) {
  // One snapshot per column, each converted after the store's lock is released.
  return py::DictBuilder()
      .put("open_time", store.open_time())
      .put("close_time", store.close_time())
      .put("open", store.open())
      .put("high", store.high())
      .put("low", store.low())
      .put("close", store.close())
      .put("volume", store.volume())
      .take();
}

ArcOhlcv store_from_columns(PyObject* df, const std::optional<Timeframe>& timeframe) {
  OhlcvColumns columns;
  // Prices are read before times, and a conversion error passes on before any store exists.
  // Columns of unequal length fail later, inside zip_ohlcv_bars.
  columns.open = float_column(df, "open");
  columns.high = float_column(df, "high");
  columns.low = float_column(df, "low");
  columns.close = float_column(df, "close");
  columns.volume = float_column(df, "volume");
  columns.open_time = time_column(df, "open_time");
  columns.close_time = time_column(df, "close_time");
  ArcOhlcv store(zip_ohlcv_bars(columns));
  // The timeframe is set through write only after the store has been built from the bars, and only
  // when one is given.
  if (timeframe) store.write([&](Ohlcv& o) { o.timeframe = *timeframe; });
  return store;
}

py::Ref store_to_pandas(const ArcOhlcv& store) {
  py::Ref dict = columns_dict(store);
  // pandas is imported on each call, so it is needed only when a DataFrame is asked for.
  py::Ref pandas = py::check(py::Ref::steal(PyImport_ImportModule("pandas")));
  py::Ref frame = py::check(py::Ref::steal(PyObject_GetAttrString(pandas.get(), "DataFrame")));
  return py::check(py::Ref::steal(PyObject_CallFunctionObjArgs(frame.get(), dict.get(), nullptr)));
}

}  // namespace vurek
