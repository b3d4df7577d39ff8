/*
 * Carries values and failures between Python and the C++ method bodies. In a call with arguments,
 * a parsed signature drives the binder, which places borrowed argument pointers into slots; the
 * converters then turn those into C++ values, and the list and array builders make results.
 * Failure is reported as a null or false return with a Python error left pending, so callers only
 * pass it on. The internal-error class and the NumPy table are process-wide and set up on first
 * need.
 */
#include "toolkit.hpp"

// The NumPy array API table lives in this file; it is filled on first use.
#define PY_ARRAY_UNIQUE_SYMBOL brenik_numpy_api
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"  // NumPy's import_array helper: the table is filled below
#include <numpy/arrayobject.h>
#pragma GCC diagnostic pop

#include <cmath>
#include <cstring>

namespace brenik::py {

// ---- errors -----------------------------------------------------------------------

PyObject* internal_error_type() {
  static PyObject* type = nullptr;
  // If creation fails, type stays null with the error pending, and the next call tries again.
  if (!type) {
    type = PyErr_NewExceptionWithDoc(
        "_brenik.InternalError",
        "Raised when the module's code fails internally.\n\n"
        "Like SystemExit, it derives from BaseException, so that it usually propagates to the top.",
        PyExc_BaseException, nullptr);
  }
  return type;
}

// Returns null on every path, so a body can raise and leave in one return statement.
PyObject* raise(PyObject* type, const std::string& text) {
  if (!type) return nullptr;  // creating the class failed: its error is pending
  // Exception text need not be valid UTF-8; "replace" keeps bad bytes from raising a decoding
  // error instead of the intended one.
  Ref message(PyUnicode_DecodeUTF8(text.data(), Py_ssize_t(text.size()), "replace"));
  if (message) PyErr_SetObject(type, message.get());
  return nullptr;
}

PyObject* raise_from_current_exception() {
  try {
    // Rethrows the exception in flight to sort it by type, so this must be called from inside a
    // catch handler; with no exception in flight a bare throw terminates the process. bad_alloc
    // derives from std::exception, so its clause has to come first.
    throw;
  } catch (const std::bad_alloc&) {
    return PyErr_NoMemory();
  } catch (const std::exception& e) {
    return raise_internal(e.what());
  } catch (...) {
    return raise_internal("unknown C++ exception");
  }
}

void prefix_type_error(const std::string& name) {
  if (!PyErr_ExceptionMatches(PyExc_TypeError)) return;
  PyObject *type, *value, *traceback;
  // The fetch clears the pending error and hands over its three references, which the Refs below
  // release. A new TypeError is then raised, reading for example "argument 'cards': 'int' object
  // cannot be converted to 'Sequence'".
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  Ref t(type), v(value), tb(traceback);
  Ref text(PyObject_Str(v.get()));
  if (text) PyErr_Format(PyExc_TypeError, "argument '%s': %U", name.c_str(), text.get());
}

namespace {
Ref type_name(PyObject* o) { return Ref(PyType_GetQualName(Py_TYPE(o))); }
}  // namespace

// ---- results ----------------------------------------------------------------------

PyObject* float_list(const float* values, size_t n) {
  Ref zero(PyFloat_FromDouble(0.0)), one(PyFloat_FromDouble(1.0));
  Ref list(PyList_New(Py_ssize_t(n)));
  if (!zero || !one || !list) return nullptr;
  for (size_t i = 0; i < n; ++i) {
    PyObject* item;
    // -0.0 compares equal to 0.0, so the sign bit is tested too; otherwise negative zero would
    // come out as the shared positive one.
    if (values[i] == 0.0f && !std::signbit(values[i])) {
      item = Py_NewRef(zero.get());
    } else if (values[i] == 1.0f) {
      item = Py_NewRef(one.get());
    } else if (!(item = PyFloat_FromDouble(double(values[i])))) {
      return nullptr;
    }
    // Steals the reference to item, which is why the shared objects are taken with Py_NewRef. On
    // an early return the list is freed with its remaining slots null, which CPython allows.
    PyList_SET_ITEM(list.get(), Py_ssize_t(i), item);
  }
  return list.release();
}

PyObject* int_list_from_mask(uint64_t mask) {
  Ref list(PyList_New(std::popcount(mask)));
  if (!list) return nullptr;
  // Clearing the lowest set bit each round gives ascending order: 0b1010 yields 1, becomes 0b1000,
  // then yields 3. The list was sized by popcount, so the loop fills it exactly.
  for (Py_ssize_t i = 0; mask; mask &= mask - 1, ++i) {
    PyObject* item = PyLong_FromLong(std::countr_zero(mask));
    if (!item) return nullptr;
    PyList_SET_ITEM(list.get(), i, item);
  }
  return list.release();
}

PyObject* int_list(const int* values, size_t n) {
  Ref list(PyList_New(Py_ssize_t(n)));
  if (!list) return nullptr;
  for (size_t i = 0; i < n; ++i) {
    PyObject* item = PyLong_FromLong(values[i]);
    if (!item) return nullptr;
    PyList_SET_ITEM(list.get(), Py_ssize_t(i), item);
  }
  return list.release();
}

namespace {
// Fills the array API table from NumPy's capsule the first time an array is needed,
// so that the module imports without NumPy.
bool numpy_ready() {
  if (PyArray_API) return true;
  // NumPy 2 keeps this module under numpy._core, earlier releases under numpy.core. The first
  // failure is cleared so that the second import starts with no error pending.
  Ref module(PyImport_ImportModule("numpy._core._multiarray_umath"));
  if (!module) {
    PyErr_Clear();
    module = Ref(PyImport_ImportModule("numpy.core._multiarray_umath"));
  }
  std::string why;
  if (module) {
    Ref capsule(PyObject_GetAttrString(module.get(), "_ARRAY_API"));
    if (capsule && PyCapsule_CheckExact(capsule.get())) {
      void* table = PyCapsule_GetPointer(capsule.get(), nullptr);
      if (table) {
        // The version function is itself called through this table, so the table must be set
        // before the check. It is reset on refusal, or the next call would return true at the top.
        PyArray_API = static_cast<void**>(table);
        if (PyArray_GetNDArrayCVersion() >= NPY_ABI_VERSION) return true;
        PyArray_API = nullptr;
        why = "NumPy ABI version too old";
      }
    }
  }
  // The text of any pending Python error becomes the reason in the internal error. The final clear
  // also drops an error raised while making that text.
  if (PyErr_Occurred()) {
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    Ref t(type), v(value), tb(traceback);
    Ref text(v ? PyObject_Str(v.get()) : nullptr);
    const char* utf8 = text ? PyUnicode_AsUTF8(text.get()) : nullptr;
    if (utf8) why = utf8;
    PyErr_Clear();
  }
  std::string message = "Failed to access NumPy array API capsule";
  if (!why.empty()) message += ": " + why;
  raise_internal(message);
  return false;
}

// Copies the data, so the caller's buffer may go away afterwards. item_size must be the byte width
// of the NumPy type: 415 float32 values copy 1660 bytes.
PyObject* new_array(int type, const void* data, Py_ssize_t n, size_t item_size) {
  if (!numpy_ready()) return nullptr;
  npy_intp dims[1] = {n};
  PyObject* array = PyArray_SimpleNew(1, dims, type);
  if (!array) return nullptr;
  std::memcpy(PyArray_DATA(reinterpret_cast<PyArrayObject*>(array)), data, size_t(n) * item_size);
  return array;
}
}  // namespace

PyObject* new_float_array(const float* values, Py_ssize_t n) { return new_array(NPY_FLOAT32, values, n, 4); }
PyObject* new_uint8_array(const uint8_t* values, Py_ssize_t n) { return new_array(NPY_UINT8, values, n, 1); }

// ---- borrow flag ------------------------------------------------------------------

bool Borrow::shared(PyObject* self) {
  auto* obj = reinterpret_cast<EnvObject*>(self);
  if (obj->borrow < 0) {
    raise_runtime_error("Already mutably borrowed");
    return false;
  }
  ++obj->borrow;
  // Set only on success, so the destructor of a refused Borrow leaves the count alone.
  obj_ = obj;
  return true;
}

bool Borrow::exclusive(PyObject* self) {
  auto* obj = reinterpret_cast<EnvObject*>(self);
  // Readers block a writer as well: with two shared borrows the count is 2, and this fails until
  // both are released. Arguments are converted while the borrow is held, and that can run Python
  // code that calls back into the same Env.
  if (obj->borrow != 0) {
    raise_runtime_error("Already borrowed");
    return false;
  }
  obj->borrow = -1;
  obj_ = obj;
  return true;
}

// ---- signatures and binding -------------------------------------------------------

Signature parse_signature(const char* name, const char* text_signature) {
  // "($self, action, seed=None)" gives the parameters action and seed, count 2 and required 1. The
  // text is cut at the first ')' and split at each comma, so a default value can contain neither.
  Signature sig;
  sig.full_name = std::string("Env.") + name + "()";
  std::string_view text(text_signature);
  // Without a '(' find returns npos, which wraps to 0 when 1 is added, so nothing is removed.
  text.remove_prefix(std::min(text.find('(') + 1, text.size()));
  text = text.substr(0, text.find(')'));
  while (!text.empty()) {
    size_t comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    if (item.empty() || item.front() == '$') continue;
    size_t eq = item.find('=');
    // required grows only while it equals count, so counting stops at the first parameter with a
    // default.
    if (eq == std::string_view::npos && sig.required == sig.count) ++sig.required;
    // params holds MAX_PARAMS names, so a longer signature needs that constant raised first.
    sig.params[sig.count++] = std::string(item.substr(0, eq));
  }
  return sig;
}

namespace {
// 'a', 'a' and 'b', 'a', 'b', and 'c'
std::string quoted_list(const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) {
      if (names.size() > 2) out += ',';
      out += i + 1 == names.size() ? " and " : " ";
    }
    out += "'" + names[i] + "'";
  }
  return out;
}

bool type_error(const std::string& text) {
  PyErr_SetString(PyExc_TypeError, text.c_str());
  return false;
}
}  // namespace

// slots must arrive zeroed, because null marks a parameter as not yet given. The pointers stored
// are borrowed from the caller's arguments.
bool bind_arguments(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    PyObject** slots) {
  if (nargs > sig.count) {
    const char* verb = nargs == 1 ? "was" : "were";
    std::string text = sig.full_name + " takes ";
    if (sig.required != sig.count)
      text += "from " + std::to_string(sig.required) + " to " + std::to_string(sig.count);
    else
      text += std::to_string(sig.count);
    return type_error(text + " positional arguments but " + std::to_string(nargs) + " " + verb + " given");
  }
  for (Py_ssize_t i = 0; i < nargs; ++i) slots[i] = args[i];

  const Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
  for (Py_ssize_t k = 0; k < nkw; ++k) {
    PyObject* key = PyTuple_GET_ITEM(kwnames, k);
    int found = -1;
    for (int j = 0; j < sig.count && found < 0; ++j)
      if (PyUnicode_CompareWithASCIIString(key, sig.params[j].c_str()) == 0) found = j;
    if (found < 0) {
      PyErr_Format(PyExc_TypeError, "%s got an unexpected keyword argument '%S'", sig.full_name.c_str(), key);
      return false;
    }
    // The slot may have been filled by position.
    if (slots[found]) return type_error(sig.full_name + " got multiple values for argument '" + sig.params[found] + "'");
    // Keyword values follow the positional ones in args: with two positionals, the first keyword's
    // value is args[2].
    slots[found] = args[nargs + k];
  }

  // All the missing names are gathered first so that one message can list them.
  std::vector<std::string> missing;
  for (int j = 0; j < sig.required; ++j)
    if (!slots[j]) missing.push_back(sig.params[j]);
  if (!missing.empty()) {
    return type_error(sig.full_name + " missing " + std::to_string(missing.size()) + " required positional " +
                      (missing.size() == 1 ? "argument" : "arguments") + ": " + quoted_list(missing));
  }
  return true;
}

// ---- converters -------------------------------------------------------------------

bool convert_long(PyObject* o, long min, long max, long& out) {
  long v = PyLong_AsLong(o);
  // -1 is also a legitimate result, so only a pending error tells failure apart. For a uint8_t,
  // 255 passes while 256 and -1 raise OverflowError.
  if (v == -1 && PyErr_Occurred()) return false;
  if (v < min || v > max) {
    PyErr_SetString(PyExc_OverflowError, "out of range integral type conversion attempted");
    return false;
  }
  out = v;
  return true;
}

namespace {
bool refuse_str_or_non_sequence(PyObject* o) {
  // A str is itself a sequence, so it has to be refused before the general check.
  if (PyUnicode_Check(o)) return type_error("Can't extract 'str' to a list");
  if (!PySequence_Check(o)) {
    Ref name = type_name(o);
    if (name) PyErr_Format(PyExc_TypeError, "'%U' object cannot be converted to 'Sequence'", name.get());
    return false;
  }
  return true;
}

template <class T, class F>
bool convert_sequence(PyObject* o, std::vector<T>& out, F&& element) {
  if (!refuse_str_or_non_sequence(o)) return false;
  out.clear();
  // The length only sizes the reservation; if it can't be had, the error is dropped and iteration
  // decides.
  Py_ssize_t n = PySequence_Size(o);
  if (n < 0) PyErr_Clear();
  else out.reserve(size_t(n));
  Ref iter(PyObject_GetIter(o));
  if (!iter) return false;
  while (PyObject* raw = PyIter_Next(iter.get())) {
    Ref item(raw);
    T value;
    if (!element(item.get(), value)) return false;
    out.push_back(std::move(value));
  }
  // PyIter_Next returns null both at the end and on an error, so the pending error decides which
  // it was.
  return !PyErr_Occurred();
}
}  // namespace

bool Converter<ByteList>::convert(PyObject* o, ByteList& out) {
  return convert_sequence(o, out, [](PyObject* item, uint8_t& v) { return Converter<uint8_t>::convert(item, v); });
}

// Inner items go through the ByteList converter, so a str is refused at either level.
bool Converter<ByteLists>::convert(PyObject* o, ByteLists& out) {
  return convert_sequence(o, out, [](PyObject* item, ByteList& v) { return Converter<ByteList>::convert(item, v); });
}

namespace {
// Returns true when the object is a str; otherwise raises a TypeError and returns false.
bool refuse_non_str(PyObject* o) {
  if (PyUnicode_Check(o)) return true;
  Ref name = type_name(o);
  if (name) PyErr_Format(PyExc_TypeError, "'%U' object cannot be converted to 'str'", name.get());
  return false;
}
}  // namespace

bool Converter<Utf8>::convert(PyObject* o, Utf8& out) {
  if (!refuse_non_str(o)) return false;
  Py_ssize_t size;
  const char* data = PyUnicode_AsUTF8AndSize(o, &size);
  if (!data) return false;
  // The view points into the UTF-8 buffer cached in the str object, so it must not outlive that
  // object.
  out.text = std::string_view(data, size_t(size));
  return true;
}

bool Converter<FsPath>::convert(PyObject* o, FsPath& out) {
  if (!refuse_non_str(o)) return false;
  Ref encoded(PyUnicode_EncodeFSDefault(o));
  if (!encoded) return false;
  out.bytes.assign(PyBytes_AS_STRING(encoded.get()), size_t(PyBytes_GET_SIZE(encoded.get())));
  return true;
}

bool Converter<size_t>::convert(PyObject* o, size_t& out) {
  // Accepts any object with __index__ and refuses floats with a TypeError.
  Ref index(PyNumber_Index(o));
  if (!index) return false;
  unsigned long long v = PyLong_AsUnsignedLongLong(index.get());
  // The all-ones value is both the error mark and the largest valid input, so the pending error
  // decides. Negative numbers raise OverflowError.
  if (v == (unsigned long long)-1 && PyErr_Occurred()) return false;
  out = size_t(v);
  return true;
}

}  // namespace brenik::py
