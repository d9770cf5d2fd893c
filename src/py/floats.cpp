#include "py/floats.hpp"

#include <cstdint>
#include <optional>

#include "py/array.hpp"
#include "py/list.hpp"

namespace vurek::py {

namespace {

// The elements of a list as floats. An exact float converts without running Python code, so
// it needs no reference of its own; any other element may run code that changes the list,
// which is why the size is read anew each time.
void read_float_list(PyObject* list, std::vector<double>& out) {
  out.reserve(size_t(PyList_Size(list)));
  for (Py_ssize_t i = 0; i < PyList_Size(list); ++i) {
    PyObject* item = PyList_GetItem(list, i);
    if (PyFloat_CheckExact(item)) {
      out.push_back(PyFloat_AsDouble(item));
    } else {
      Ref held = Ref::borrow(item);
      out.push_back(to_double(held.get()));
    }
  }
}

// The float64 view of a sequence, or none for a sequence of any other kind.
std::optional<ArrayView> checked_float64_view(PyObject* seq) {
  check_sequence(seq);
  return float64_view(seq);
}

// The values of `seq` copied out: from the array view when there is one, else element by
// element.
std::vector<double> copy_floats(PyObject* seq, const std::optional<ArrayView>& view) {
  std::vector<double> out;
  if (view) {
    // Strided or unaligned elements are copied out one by one.
    out.resize(size_t(view->size));
    for (Py_ssize_t i = 0; i < view->size; ++i) out[size_t(i)] = view->float_at(i);
  } else if (PyList_Check(seq)) {
    read_float_list(seq, out);
  } else {
    out.reserve(known_size(seq));
    for_each_item(seq, [&](PyObject* item) { out.push_back(to_double(item)); });
  }
  return out;
}

bool contiguous_and_aligned(const ArrayView& view) {
  return view.stride == sizeof(double) &&
         reinterpret_cast<uintptr_t>(view.data) % alignof(double) == 0;
}

}  // namespace

FloatSequence read_floats(PyObject* seq) {
  FloatSequence out;
  std::optional<ArrayView> view = checked_float64_view(seq);
  if (view && contiguous_and_aligned(*view)) {
    out.values_ = {reinterpret_cast<const double*>(view->data), size_t(view->size)};
    out.array_ = std::move(view->owner);
    return out;
  }
  out.copy_ = copy_floats(seq, view);
  out.values_ = out.copy_;
  return out;
}

void FloatSequence::detach() {
  if (!array_) return;
  copy_.assign(values_.begin(), values_.end());
  values_ = copy_;
  array_ = Ref();
}

}  // namespace vurek::py
