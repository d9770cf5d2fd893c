// New tuples and lists of converted values, and the size of a sequence as far as it is known
// without running Python code.
#pragma once
#include <cstddef>

#include "py/error.hpp"

namespace vurek::py {

// A new tuple holding the items (each a Ref) in order.
template <class... Items>
Ref tuple_of(Items... items) {
  Ref tuple = check(Ref::steal(PyTuple_New(Py_ssize_t(sizeof...(Items)))));
  Py_ssize_t i = 0;
  (PyTuple_SetItem(tuple.get(), i++, items.release()), ...);  // steals
  return tuple;
}

// A new list of `size` places, each to be filled once by set_list_item.
inline Ref new_list(size_t size) { return check(Ref::steal(PyList_New(Py_ssize_t(size)))); }
inline void set_list_item(const Ref& list, size_t i, Ref item) {
  PyList_SetItem(list.get(), Py_ssize_t(i), item.release());  // steals
}

// The size of a list or a tuple, which they tell without running Python code; 0 for any other
// object. A hint for reserving room: a sequence may still change as it is walked.
inline size_t known_size(PyObject* seq) {
  if (PyList_Check(seq)) return size_t(PyList_Size(seq));
  if (PyTuple_Check(seq)) return size_t(PyTuple_Size(seq));
  return 0;
}

}  // namespace vurek::py
