// CFN text: the Env's state written as a CFN line, and a new Env read from one.
#include <utility>

#include "engine/cfn.hpp"
#include "methods.hpp"
#include "record/deal_record.hpp"

namespace brenik::py {

namespace {

PyObject* to_cfn(const Env& env) {
  const std::string text = engine::to_cfn(env.state);
  return PyUnicode_FromStringAndSize(text.data(), Py_ssize_t(text.size()));
}

PyObject* from_cfn(const Utf8& cfn) {
  const auto read = engine::from_cfn(cfn.text);
  if (!read.ok()) return raise_value_error(read.error().text());
  const engine::CfnPosition& pos = read.value();
  auto rng = entropy_rng();
  if (!rng) return nullptr;
  Env env(pos.state, *rng);
  env.history = record::record_of_position(pos);
  return new_env_object(std::move(env));
}

}  // namespace

std::vector<PyMethodDef> env_cfn_methods() {
  return {
      BRENIK_METHOD(to_cfn, "($self)", "Convert game state to CFN (Contrée FEN Notation) string."),
      BRENIK_METHOD(from_cfn, "(cfn)", "Create an Env from a CFN string."),
  };
}

}  // namespace brenik::py
