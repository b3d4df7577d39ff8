// The DMC card player: loading its Q-network and choosing a card with it, from the
// suit-canonical observation (input width 411) or from the first floats of the
// 415-float observation (any width up to 415).
#include <chrono>
#include <string>

#include "methods.hpp"
#include "play/dmc_net.hpp"

namespace brenik::py {

using engine::Phase;

namespace {

PyObject* load_dmc_model(Env& env, const FsPath& path, const std::optional<size_t>& hidden) {
  try {
    env.dmc_model = play::DmcNet::load_with_hidden(path.bytes, hidden.value_or(play::DMC_DEFAULT_HIDDEN));
  } catch (const nn::WeightFileError& e) {
    return raise(PyExc_OSError, std::string("Failed to load DMC model: ") + e.what());
  }
  return none();
}

PyObject* has_dmc_model(const Env& env) { return PyBool_FromLong(env.dmc_model.has_value()); }

PyObject* action_dmc_with_stats(Env& env) {
  const engine::GameState& s = env.state;
  if (s.phase != Phase::Playing) return raise_runtime_error("DMC only valid during play phase");
  if (!env.dmc_model) return raise_runtime_error("Call load_dmc_model() first");
  const auto start = std::chrono::steady_clock::now();
  if (!check_state(s)) return nullptr;
  // The histories of the Env with the state's dealer, for both observations.
  const play::DmcChoice choice = play::choose_card(*env.dmc_model, s, env.tracking());

  const double elapsed_ms = elapsed_ms_since(start);
  Ref best(PyLong_FromLong(choice.best_action));
  Ref q_values(best ? q_value_list(choice.q_values) : nullptr);
  Ref ms(q_values ? PyFloat_FromDouble(elapsed_ms) : nullptr);
  Ref result(ms ? PyDict_New() : nullptr);
  if (!result || PyDict_SetItemString(result.get(), "best_action", best.get()) < 0 ||
      PyDict_SetItemString(result.get(), "q_values", q_values.get()) < 0 ||
      PyDict_SetItemString(result.get(), "elapsed_ms", ms.get()) < 0)
    return nullptr;
  return result.release();
}

}  // namespace

std::vector<PyMethodDef> env_dmc_methods() {
  return {
      BRENIK_METHOD(load_dmc_model, "($self, path, hidden=None)",
                    "Load DMC Q-network weights from a raw binary file.\n"
                    "Call once, then use action_dmc_with_stats() for inference."),
      BRENIK_METHOD(has_dmc_model, "($self)", "Check if DMC model is loaded."),
      BRENIK_METHOD(action_dmc_with_stats, "($self)",
                    "Get DMC Q-network action with Q-value statistics.\n"
                    "Returns dict: {best_action, q_values: [(action, q)...], elapsed_ms}\n"
                    "Only valid during play phase. Requires load_dmc_model() first."),
  };
}

}  // namespace brenik::py
