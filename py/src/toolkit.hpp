// Binding toolkit: owned references, errors raised at the boundary, the borrow flag,
// a table-driven argument binder and typed argument converters.
//
// A method is one body function plus one table line:
//
//   PyObject* step(Env& env, uint8_t action);            // Env& = exclusive borrow
//   BRENIK_METHOD(step, "($self, action)", "Take an action. ...")
//
// The text signature is the single source of the parameter names, the required count
// and the help text ("step($self, action)\n--\n\nTake ..."). A body taking `const Env&`
// borrows shared, one taking no Env is a static method. Arguments are bound with the
// host's TypeError wording, the Env is borrowed, then each argument is converted in
// order; a C++ exception from the body becomes the internal-error exception.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "env.hpp"

namespace brenik::py {

// ---- owned references -------------------------------------------------------------

class Ref {
 public:
  Ref() = default;
  explicit Ref(PyObject* p) : p_(p) {}  // steals
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  Ref& operator=(Ref&& o) noexcept {
    Py_XDECREF(std::exchange(p_, std::exchange(o.p_, nullptr)));
    return *this;
  }
  ~Ref() { Py_XDECREF(p_); }
  PyObject* get() const { return p_; }
  PyObject* release() { return std::exchange(p_, nullptr); }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  PyObject* p_ = nullptr;
};

// ---- errors -----------------------------------------------------------------------

// The module's internal-error exception class (derives directly from BaseException).
PyObject* internal_error_type();

PyObject* raise(PyObject* type, const std::string& text);
inline PyObject* raise_value_error(const std::string& text) { return raise(PyExc_ValueError, text); }
inline PyObject* raise_runtime_error(const std::string& text) { return raise(PyExc_RuntimeError, text); }
inline PyObject* raise_internal(const std::string& text) { return raise(internal_error_type(), text); }

// Raises the Python error for a C++ exception thrown by a body.
PyObject* raise_from_current_exception();

// ---- results ----------------------------------------------------------------------

PyObject* float_list(const float* values, size_t n);  // shares the 0.0 and 1.0 objects
PyObject* int_list_from_mask(uint64_t mask);          // set bits, ascending
PyObject* int_list(const int* values, size_t n);
PyObject* new_float_array(const float* values, Py_ssize_t n);      // NumPy float32 (n,)
PyObject* new_uint8_array(const uint8_t* values, Py_ssize_t n);    // NumPy uint8 (n,)
inline PyObject* none() { Py_RETURN_NONE; }

// ---- the Python object and its borrow flag ----------------------------------------

struct EnvObject {
  PyObject_HEAD
  Py_ssize_t borrow;  // 0 free, > 0 shared borrows, -1 borrowed exclusively
  Env env;
};

class Borrow {
 public:
  Borrow() = default;
  Borrow(const Borrow&) = delete;
  Borrow& operator=(const Borrow&) = delete;
  ~Borrow() {
    if (!obj_) return;
    if (obj_->borrow < 0) obj_->borrow = 0;
    else --obj_->borrow;
  }
  bool shared(PyObject* self);
  bool exclusive(PyObject* self);

 private:
  EnvObject* obj_ = nullptr;
};

// ---- signatures and argument binding ----------------------------------------------

inline constexpr int MAX_PARAMS = 6;

struct Signature {
  std::string full_name;  // "Env.step()"
  std::string params[MAX_PARAMS];
  int count = 0;
  int required = 0;
};

Signature parse_signature(const char* name, const char* text_signature);

// Places positional and keyword arguments into slots[0..count), raising TypeError
// with the host's wording for a wrong call shape. Unfilled optional slots stay null.
bool bind_arguments(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    PyObject** slots);

// ---- converters -------------------------------------------------------------------
// Each sets a Python error and returns false on failure; a TypeError later gets the
// "argument 'name': " prefix, other errors stay as raised.

struct Utf8 {  // a str argument, taken with its length (embedded NULs kept)
  std::string_view text;
};
struct FsPath {  // a str argument encoded for the file system (embedded NULs kept)
  std::string bytes;
};
using ByteList = std::vector<uint8_t>;
using ByteLists = std::vector<ByteList>;

bool convert_long(PyObject* o, long min, long max, long& out);

template <class T>
struct Converter;

template <class T>
  requires(std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t> || std::is_same_v<T, uint32_t>)
struct Converter<T> {
  static bool convert(PyObject* o, T& out) {
    long v;
    if (!convert_long(o, 0, long(T(~T{0})), v)) return false;
    out = T(v);
    return true;
  }
};

template <>
struct Converter<ByteList> {
  static bool convert(PyObject* o, ByteList& out);
};
template <>
struct Converter<ByteLists> {
  static bool convert(PyObject* o, ByteLists& out);
};
template <>
struct Converter<Utf8> {
  static bool convert(PyObject* o, Utf8& out);
};
template <>
struct Converter<FsPath> {
  static bool convert(PyObject* o, FsPath& out);
};
template <>
struct Converter<size_t> {
  static bool convert(PyObject* o, size_t& out);
};
template <class T>
struct Converter<std::optional<T>> {
  static bool convert(PyObject* o, std::optional<T>& out) {
    if (!o || o == Py_None) {
      out.reset();
      return true;
    }
    T v;
    if (!Converter<T>::convert(o, v)) return false;
    out = std::move(v);
    return true;
  }
};

// Adds "argument 'name': " to a pending TypeError.
void prefix_type_error(const std::string& name);

// ---- the trampolines --------------------------------------------------------------

template <size_t N>
struct FixedString {
  char text[N];
  constexpr FixedString(const char (&s)[N]) {
    for (size_t i = 0; i < N; ++i) text[i] = s[i];
  }
};

template <class F>
struct BodyTraits;
template <class... A>
struct BodyTraits<PyObject* (*)(A...)> {
  using Args = std::tuple<std::decay_t<A>...>;
  static constexpr size_t arity = sizeof...(A);
};

template <class... A>
struct FirstType {
  using type = void;
};
template <class F, class... A>
struct FirstType<F, A...> {
  using type = F;
};

template <class First>
constexpr int borrow_kind() {  // 0 static, 1 shared, 2 exclusive
  if constexpr (std::is_same_v<First, Env&>) return 2;
  else if constexpr (std::is_same_v<First, const Env&>) return 1;
  else return 0;
}

template <auto Body>
struct Method;

template <class... A, PyObject* (*Body)(A...)>
struct Method<Body> {
  using First = typename FirstType<A...>::type;
  static constexpr int kind = borrow_kind<First>();
  static constexpr size_t nparams = sizeof...(A) - (kind ? 1 : 0);

  template <class... P, size_t... I>
  static PyObject* convert_and_call(Env* env, const Signature& sig, PyObject** slots, std::index_sequence<I...>) {
    try {  // conversions allocate too: no C++ exception may reach the interpreter
      std::tuple<std::decay_t<P>...> values;
      bool ok = true;
      ((ok = ok && convert_one(std::get<I>(values), slots[I], sig.params[I])), ...);
      if (!ok) return nullptr;
      if constexpr (kind) return Body(*env, std::get<I>(values)...);
      else return Body(std::get<I>(values)...);
    } catch (...) {
      return raise_from_current_exception();
    }
  }

  template <class T>
  static bool convert_one(T& out, PyObject* o, const std::string& name) {
    if (Converter<T>::convert(o, out)) return true;
    prefix_type_error(name);
    return false;
  }

  template <class Tuple>
  struct Params;
  template <class Env_, class... P>
  struct Params<std::tuple<Env_, P...>> {
    static PyObject* call(Env* env, const Signature& sig, PyObject** slots) {
      return convert_and_call<P...>(env, sig, slots, std::index_sequence_for<P...>{});
    }
  };
  struct StaticParams {
    static PyObject* call(Env*, const Signature& sig, PyObject** slots) {
      return convert_and_call<A...>(nullptr, sig, slots, std::index_sequence_for<A...>{});
    }
  };
  using Caller = std::conditional_t<kind != 0, Params<std::tuple<A...>>, StaticParams>;

  static PyObject* run(PyObject* self, const Signature& sig, PyObject** slots) {
    Borrow borrow;
    Env* env = nullptr;
    if constexpr (kind == 1) {
      if (!borrow.shared(self)) return nullptr;
    } else if constexpr (kind == 2) {
      if (!borrow.exclusive(self)) return nullptr;
    }
    if constexpr (kind) env = &reinterpret_cast<EnvObject*>(self)->env;
    return Caller::call(env, sig, slots);
  }

  template <FixedString Name, FixedString Sig>
  static PyObject* fastcall(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    try {
      static const Signature sig = parse_signature(Name.text, Sig.text);
      PyObject* slots[MAX_PARAMS] = {};
      if (!bind_arguments(sig, args, nargs, kwnames, slots)) return nullptr;
      return run(self, sig, slots);
    } catch (...) {
      return raise_from_current_exception();
    }
  }

  static PyObject* noargs(PyObject* self, PyObject*) {
    static const Signature sig;
    return run(self, sig, nullptr);
  }

  template <FixedString Name, FixedString Sig>
  static PyMethodDef def(const char* help) {
    PyMethodDef d{};
    d.ml_name = Name.text;
    d.ml_doc = help;
    if constexpr (nparams == 0 && kind != 0) {
      d.ml_meth = &noargs;
      d.ml_flags = METH_NOARGS;
    } else {
      d.ml_meth = reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(&fastcall<Name, Sig>));
      d.ml_flags = METH_FASTCALL | METH_KEYWORDS | (kind == 0 ? METH_STATIC : 0);
    }
    return d;
  }
};

// One method-table line: the body's name is the method's name.
#define BRENIK_METHOD(body, signature, doc) \
  ::brenik::py::Method<&body>::def<#body, signature>(#body signature "\n--\n\n" doc)

}  // namespace brenik::py
