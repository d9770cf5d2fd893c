// The Python side of the column exchange: the dict of columns and the pandas import and export.
#pragma once
#include <optional>

#include "core/data/ohlcv.hpp"
#include "py/ref.hpp"

namespace vurek {

// A new dict of the seven column lists of the store, keys in their fixed order.
py::Ref columns_dict(const ArcOhlcv& store);
// A new store from the column attributes of any object (typically a data frame); "time" stands
// in for a missing "open_time" or "close_time". An object with none of the attributes is refused
// with ValueError.
ArcOhlcv store_from_columns(PyObject* df, const std::optional<Timeframe>& timeframe);
// `pandas.DataFrame` of the seven columns: numpy arrays where numpy and pandas take them, else
// `columns_dict(store)`; the frame is the same either way.
py::Ref store_to_pandas(const ArcOhlcv& store);

}  // namespace vurek
