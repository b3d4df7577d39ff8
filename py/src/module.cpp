// Module start-up: the class Env, built once and kept with the module object. Only the
// main interpreter starts the module, whichever interpreter imports it first; later
// start-ups there return the same module, start-ups in any sub-interpreter fail with
// ImportError.
#include "methods.hpp"

namespace brenik::py {

namespace {
PyTypeObject* the_type = nullptr;
PyObject* the_module = nullptr;

PyMethodDef* method_table() {
  static std::vector<PyMethodDef> table = [] {
    std::vector<PyMethodDef> all;
    for (auto group : {env_core_methods, env_readout_methods, env_cfn_methods, env_bid_methods, env_search_methods,
                       env_bid_nn_methods, env_play_methods, env_dmc_methods, env_dede_methods,
                       env_ismcts_methods}) {
      auto methods = group();
      all.insert(all.end(), methods.begin(), methods.end());
    }
    all.push_back(PyMethodDef{nullptr, nullptr, 0, nullptr});
    return all;
  }();
  return table.data();
}

PyTypeObject* create_type() {
  PyType_Slot slots[] = {
      {Py_tp_doc, const_cast<char*>("Env()\n--\n\nSingle environment wrapping a Belote Contrée deal.")},
      {Py_tp_new, reinterpret_cast<void*>(&env_tp_new)},
      {Py_tp_dealloc, reinterpret_cast<void*>(&env_tp_dealloc)},
      {Py_tp_repr, reinterpret_cast<void*>(&env_tp_repr)},
      {Py_tp_methods, method_table()},
      {0, nullptr},
  };
  PyType_Spec spec = {"_brenik.Env", int(sizeof(EnvObject)), 0, Py_TPFLAGS_DEFAULT, slots};
  return reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
}

// A state size of 0 rather than -1: the host then runs PyInit__brenik again for every
// interpreter and every re-import, instead of copying the first module's contents into
// a new module, so the interpreter check below always runs.
PyModuleDef module_def = {PyModuleDef_HEAD_INIT, "_brenik", "", 0, nullptr, nullptr, nullptr, nullptr, nullptr};

PyObject* create_module() {
  Ref module(PyModule_Create(&module_def));
  if (!module) return nullptr;
  Ref type(reinterpret_cast<PyObject*>(create_type()));
  if (!type) return nullptr;
  if (PyModule_AddObjectRef(module.get(), "Env", type.get()) < 0) return nullptr;
  PyObject* all = PyDict_GetItemString(PyModule_GetDict(module.get()), "__all__");
  Ref created;
  if (!all) {
    created = Ref(PyList_New(0));
    if (!created || PyModule_AddObjectRef(module.get(), "__all__", created.get()) < 0) return nullptr;
    all = created.get();
  }
  Ref name(PyUnicode_FromString("Env"));
  if (!name || PyList_Append(all, name.get()) < 0) return nullptr;
  the_type = reinterpret_cast<PyTypeObject*>(type.release());
  return module.release();
}
}  // namespace

PyTypeObject* env_type() { return the_type; }

}  // namespace brenik::py

PyMODINIT_FUNC PyInit__brenik() {
  using namespace brenik::py;
  const int64_t id = PyInterpreterState_GetID(PyInterpreterState_Get());
  if (id == -1) return nullptr;
  // The module and its type live for the whole process, so they belong to the interpreter
  // that does too: a sub-interpreter that imported first would own them and die first.
  const int64_t main_id = PyInterpreterState_GetID(PyInterpreterState_Main());
  if (main_id == -1) return nullptr;
  if (id != main_id) {
    PyErr_SetString(PyExc_ImportError, "_brenik does not yet support sub-interpreters");
    return nullptr;
  }
  if (!the_module) {
    try {
      the_module = create_module();
    } catch (...) {
      return raise_from_current_exception();
    }
    if (!the_module) return nullptr;
  }
  return Py_NewRef(the_module);
}
