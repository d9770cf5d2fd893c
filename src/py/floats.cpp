#include "py/floats.hpp"

#include "py/list.hpp"

namespace vurek::py {

namespace {

// The elements of a list as floats. An exact float converts without running Python code, so
// it needs no reference of its own; any other element may run code that changes the list,
// which is why the size is read anew each time.
void read_float_list(PyObject* list, Buffer<double>& out) {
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

}  // namespace

Buffer<double> convert_floats(PyObject* seq) {
  Buffer<double> out;
  if (PyList_Check(seq)) {
    read_float_list(seq, out);
  } else {
    out.reserve(known_size(seq));
    for_each_item(seq, [&](PyObject* item) { out.push_back(to_double(item)); });
  }
  return out;
}

FloatSequence read_floats(PyObject* seq) {
  check_sequence(seq);
  FloatSequence out;
  if (std::optional<ArrayView> view = float64_view(seq)) {
    out.data_ = view->data;
    out.stride_ = view->stride;
    out.size_ = size_t(view->size);
    out.view_.emplace(std::move(*view));
    return out;
  }
  out.copy_ = convert_floats(seq);
  out.data_ = reinterpret_cast<const char*>(out.copy_.data());
  out.size_ = out.copy_.size();
  return out;
}

void FloatSequence::detach() {
  if (!view_) return;
  const std::ptrdiff_t step = stride_ < 0 ? -stride_ : stride_;
  if (step >= std::ptrdiff_t(sizeof(double))) {
    copy_.resize(size_);
    view_->copy_to(copy_.data());
    data_ = reinterpret_cast<const char*>(copy_.data());
    stride_ = sizeof(double);
  } else if (size_ > 0) {
    // Elements that share bytes (a stride of 0 repeats one value): the bytes they span.
    const size_t span = size_t(step) * (size_ - 1) + sizeof(double);
    const char* low = stride_ < 0 ? data_ + stride_ * std::ptrdiff_t(size_ - 1) : data_;
    copy_.resize((span + sizeof(double) - 1) / sizeof(double));
    std::memcpy(copy_.data(), low, span);
    data_ = reinterpret_cast<const char*>(copy_.data()) + (data_ - low);
  }
  view_.reset();
}

}  // namespace vurek::py
