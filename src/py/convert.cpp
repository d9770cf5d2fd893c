#include "py/convert.hpp"

namespace vurek::py {

namespace {

// datetime's C interface is outside the stable ABI: reach its types through Python objects,
// looked up once per process and kept.
struct DatetimeApi {
  PyObject* datetime = nullptr;
  PyObject* timedelta = nullptr;
  PyObject* utc = nullptr;
};

const DatetimeApi& datetime_api() {
  static DatetimeApi api;
  if (!api.datetime) {
    Ref module = check(Ref::steal(PyImport_ImportModule("datetime")));
    Ref timezone = check(Ref::steal(PyObject_GetAttrString(module.get(), "timezone")));
    Ref utc = check(Ref::steal(PyObject_GetAttrString(timezone.get(), "utc")));
    Ref timedelta = check(Ref::steal(PyObject_GetAttrString(module.get(), "timedelta")));
    Ref datetime = check(Ref::steal(PyObject_GetAttrString(module.get(), "datetime")));
    api.utc = utc.release();
    api.timedelta = timedelta.release();
    api.datetime = datetime.release();
  }
  return api;
}

long long int_attr(PyObject* obj, const char* name) {
  Ref value = check(Ref::steal(PyObject_GetAttrString(obj, name)));
  long long v = PyLong_AsLongLong(value.get());
  if (v == -1 && PyErr_Occurred()) throw PyError{};
  return v;
}

bool is_numpy_bool(PyObject* obj) {
  // Found once numpy is loaded, then kept; the handle is never destroyed, so no release runs at
  // exit, when the interpreter is gone.
  static Ref& numpy_bool = *new Ref();
  if (!numpy_bool) numpy_bool = numpy_type("bool_");
  return numpy_bool && reinterpret_cast<PyObject*>(Py_TYPE(obj)) == numpy_bool.get();
}

}  // namespace

bool converts_without_code(PyObject* const* args, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    PyObject* o = args[i];
    if (o && o != Py_None && !PyLong_CheckExact(o) && !PyFloat_CheckExact(o) && !PyBool_Check(o)) {
      return false;
    }
  }
  return true;
}

double to_double(PyObject* obj) {
  double v = PyFloat_AsDouble(obj);
  if (v == -1.0 && PyErr_Occurred()) throw PyError{};
  return v;
}

int64_t to_int64(PyObject* obj) {
  long long v = PyLong_AsLongLong(obj);
  if (v == -1 && PyErr_Occurred()) throw PyError{};
  return v;
}

int32_t to_int32(PyObject* obj) {
  int64_t v = to_int64(obj);
  if (v < INT32_MIN || v > INT32_MAX) {
    raise(PyExc_OverflowError, "out of range integral type conversion attempted");
  }
  return int32_t(v);
}

uint64_t to_uint64(PyObject* obj) {
  Ref index = check(Ref::steal(PyNumber_Index(obj)));
  unsigned long long v = PyLong_AsUnsignedLongLong(index.get());
  if (v == (unsigned long long)-1 && PyErr_Occurred()) throw PyError{};
  return v;
}

bool to_strict_bool(PyObject* obj) {
  if (obj == Py_True) return true;
  if (obj == Py_False) return false;
  // An exact int or float is no numpy boolean: refused before numpy is looked up, so that it
  // converts without running code (see `converts_without_code`).
  if (!PyLong_CheckExact(obj) && !PyFloat_CheckExact(obj) && is_numpy_bool(obj)) {
    int truth = PyObject_IsTrue(obj);
    if (truth < 0) throw PyError{};
    return truth == 1;
  }
  raise(PyExc_TypeError, wrong_class_text(obj, "PyBool"));
}

std::string to_string(PyObject* obj) {
  if (!PyUnicode_Check(obj)) raise(PyExc_TypeError, wrong_class_text(obj, "PyString"));
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(obj, &size);
  if (!utf8) throw PyError{};
  return std::string(utf8, size_t(size));
}

bool is_mapping(PyObject* obj) {
  if (PyDict_Check(obj)) return true;
  Ref abc = check(Ref::steal(PyImport_ImportModule("collections.abc")));
  Ref mapping = check(Ref::steal(PyObject_GetAttrString(abc.get(), "Mapping")));
  int is_instance = PyObject_IsInstance(obj, mapping.get());
  if (is_instance < 0) throw PyError{};
  return is_instance == 1;
}

std::vector<std::string> attribute_names(PyObject* obj) {
  Ref names = check(Ref::steal(PyObject_Dir(obj)));
  std::vector<std::string> out;
  for_each_item(names.get(), [&](PyObject* name) {
    if (PyUnicode_Check(name)) out.push_back(to_string(name));
  });
  return out;
}

void check_sequence(PyObject* obj) {
  if (PyUnicode_Check(obj)) raise(PyExc_TypeError, "Can't take a str as a sequence");
  if (!PySequence_Check(obj)) raise(PyExc_TypeError, wrong_class_text(obj, "Sequence"));
}

void check_reported_length(PyObject* seq) {
  if (PyObject_Size(seq) >= 0) return;
  if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw PyError{};
  PyErr_Clear();  // no __len__, or one that refuses with TypeError: list() ignores both
}

UtcDateTime to_datetime(PyObject* obj) {
  const DatetimeApi& api = datetime_api();
  int is_datetime = PyObject_IsInstance(obj, api.datetime);
  if (is_datetime < 0) throw PyError{};
  if (!is_datetime) raise(PyExc_TypeError, wrong_class_text(obj, "PyDateTime"));
  Ref tz = check(Ref::steal(PyObject_GetAttrString(obj, "tzinfo")));
  if (tz.get() == Py_None) raise(PyExc_TypeError, "expected a datetime with non-None tzinfo");
  int is_utc = PyObject_RichCompareBool(tz.get(), api.utc, Py_EQ);
  if (is_utc < 0) throw PyError{};
  if (!is_utc) raise(PyExc_ValueError, "expected datetime.timezone.utc");
  // The fields are read as attributes, which a subclass may override: keep each in the range
  // a datetime can hold, so no calendar arithmetic runs on nonsense.
  auto field = [&](const char* name, long long low, long long high) {
    long long v = int_attr(obj, name);
    if (v < low || v > high) {
      raise(PyExc_ValueError, std::string(name) + " " + std::to_string(v) + " is out of range");
    }
    return v;
  };
  long long year = field("year", 1, 9999);
  long long month = field("month", 1, 12);
  long long day = field("day", 1, 31);
  long long hour = field("hour", 0, 23);
  long long minute = field("minute", 0, 59);
  long long second = field("second", 0, 59);
  long long micro = field("microsecond", 0, 999999);
  return UtcDateTime::from_fields(year, unsigned(month), unsigned(day), unsigned(hour),
                                  unsigned(minute), unsigned(second), uint32_t(micro * 1000));
}

PyObject* utc_timezone() { return datetime_api().utc; }

Ref imported_attribute(const char* module_name, const char* name) {
  Ref key = check(Ref::steal(PyUnicode_FromString(module_name)));
  Ref module = Ref::steal(PyImport_GetModule(key.get()));
  if (!module) {
    if (PyErr_Occurred()) throw PyError{};
    return {};
  }
  Ref attribute = Ref::steal(PyObject_GetAttrString(module.get(), name));
  if (!attribute) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw PyError{};
    PyErr_Clear();
  }
  return attribute;
}

Ref numpy_type(const char* name) {
  Ref type = imported_attribute("numpy", name);
  if (!type || !PyType_Check(type.get())) return {};
  // A class written in Python is a heap type, whatever its name; numpy's types are made in C,
  // and the module of such a type is fixed by its C definition.
  if (PyType_GetFlags(reinterpret_cast<PyTypeObject*>(type.get())) & Py_TPFLAGS_HEAPTYPE) {
    return {};
  }
  Ref module = check(Ref::steal(PyObject_GetAttrString(type.get(), "__module__")));
  if (!PyUnicode_Check(module.get()) ||
      PyUnicode_CompareWithASCIIString(module.get(), "numpy") != 0) {
    return {};
  }
  return type;
}

bool is_not_a_time(PyObject* obj) {
  // Neither module is imported here: an object of theirs exists only once they are.
  // Kept for the life of the process once found; the handles are never destroyed, so no
  // release runs at exit, when the interpreter is gone.
  static Ref& pandas_nat = *new Ref();
  static Ref& numpy_datetime64 = *new Ref();
  if (Py_TYPE(obj) == reinterpret_cast<PyTypeObject*>(datetime_api().datetime)) return false;
  if (!pandas_nat) pandas_nat = imported_attribute("pandas", "NaT");
  if (obj == pandas_nat.get()) return true;
  if (!numpy_datetime64) numpy_datetime64 = numpy_type("datetime64");
  if (!numpy_datetime64) return false;
  int is_datetime64 = PyObject_IsInstance(obj, numpy_datetime64.get());
  if (is_datetime64 < 0) throw PyError{};
  if (!is_datetime64) return false;
  // NaT is the one datetime64 that differs from itself.
  Ref differs = check(Ref::steal(PyObject_RichCompare(obj, obj, Py_NE)));
  int truth = PyObject_IsTrue(differs.get());
  if (truth < 0) throw PyError{};
  return truth == 1;
}

Ref from_datetime(const UtcDateTime& t) {
  const DatetimeApi& api = datetime_api();
  CivilDate date = civil_from_days(t.days);
  unsigned second = t.seconds % 60;
  uint32_t nanos = t.nanos;
  if (nanos >= 1000000000) {
    if (PyErr_WarnEx(PyExc_UserWarning,
                     "ignored leap-second, `datetime` does not support leap-seconds", 1) < 0) {
      throw PyError{};
    }
    nanos -= 1000000000;
  }
  return check(Ref::steal(PyObject_CallFunction(
      api.datetime, "LIIIIIIO", (long long)date.year, date.month, date.day, t.seconds / 3600,
      t.seconds / 60 % 60, second, unsigned(nanos / 1000), api.utc)));
}

Duration to_duration(PyObject* obj) {
  const DatetimeApi& api = datetime_api();
  int is_timedelta = PyObject_IsInstance(obj, api.timedelta);
  if (is_timedelta < 0) throw PyError{};
  if (!is_timedelta) raise(PyExc_TypeError, wrong_class_text(obj, "PyDelta"));
  // timedelta keeps days (signed), seconds 0..86399 and microseconds 0..999999. A subclass may
  // override the attributes: keep each in its range, so the sum below cannot overflow.
  auto field = [&](const char* name, long long low, long long high) {
    long long v = int_attr(obj, name);
    if (v < low || v > high) {
      raise(PyExc_ValueError, std::string(name) + " " + std::to_string(v) + " is out of range");
    }
    return int64_t(v);
  };
  int64_t days = field("days", -999999999, 999999999);
  int64_t seconds = field("seconds", 0, 86399);
  int64_t micros = field("microseconds", 0, 999999);
  return {days * 86400 + seconds, uint32_t(micros * 1000)};
}

Ref from_duration(const Duration& d) {
  const DatetimeApi& api = datetime_api();
  long long days = d.seconds / 86400, seconds = d.seconds % 86400;
  if (seconds < 0) {
    seconds += 86400;
    days -= 1;
  }
  return check(Ref::steal(
      PyObject_CallFunction(api.timedelta, "LLI", days, seconds, unsigned(d.nanos / 1000))));
}

Ref from_double(double v) { return check(Ref::steal(PyFloat_FromDouble(v))); }
Ref from_int64(int64_t v) { return check(Ref::steal(PyLong_FromLongLong(v))); }
Ref from_uint64(uint64_t v) { return check(Ref::steal(PyLong_FromUnsignedLongLong(v))); }
Ref from_bool(bool v) { return Ref::borrow(v ? Py_True : Py_False); }
Ref from_string(const std::string& s) {
  return check(Ref::steal(PyUnicode_FromStringAndSize(s.data(), Py_ssize_t(s.size()))));
}
Ref none() { return Ref::borrow(Py_None); }

}  // namespace vurek::py
