// What the Env method files share: the object constructor, the state check at the
// boundary, and the pieces of results that several methods return.
#pragma once

#include <chrono>
#include <vector>

#include "toolkit.hpp"

namespace brenik::py {

// Method tables of the method files, gathered by the module at start-up.
std::vector<PyMethodDef> env_core_methods();
std::vector<PyMethodDef> env_readout_methods();
std::vector<PyMethodDef> env_cfn_methods();
std::vector<PyMethodDef> env_bid_methods();
std::vector<PyMethodDef> env_search_methods();
std::vector<PyMethodDef> env_bid_nn_methods();
std::vector<PyMethodDef> env_play_methods();
std::vector<PyMethodDef> env_dmc_methods();
std::vector<PyMethodDef> env_dede_methods();
std::vector<PyMethodDef> env_ismcts_methods();

PyTypeObject* env_type();                   // the class, once the module is started
PyObject* new_env_object(Env&& env);        // a new Python Env holding `env`
PyObject* env_tp_new(PyTypeObject* type, PyObject* args, PyObject* kwargs);
PyObject* env_tp_repr(PyObject* self);
void env_tp_dealloc(PyObject* self);

// A generator keyed from OS entropy, or the internal-error exception.
std::optional<platform::ChaCha12Rng> entropy_rng();

// Raises the internal-error exception naming the first out-of-range field that the
// rules would index by; true when the state can be played and observed.
bool check_state(const engine::GameState& s);
// The same for the card-play methods that search ahead: the turn order must hold too.
bool check_search_state(const engine::GameState& s);
// The same for the bidders and the bid read-outs: they index the hand by the current
// player, and during play the legal cards need the whole trick sound.
bool bidder_can_read(const engine::GameState& s);
// The default bidder's action (improved v2, "v2_def_l1") as a Python int, after the
// bidders' check; the answer of every search in the auction.
PyObject* default_bid(const Env& env);

// step(action), with `offer` (when given) shown the action on the state before it, once
// step's checks have passed and before the engine applies it.
PyObject* step_and_offer(Env& env, uint8_t action, void (*offer)(Env& env, uint8_t action));

// Milliseconds on the monotonic clock since `start`, as the statistics dicts report them:
// (whole seconds + nanoseconds / 1e9) × 1000, and 0.0 should the clock step back.
inline double elapsed_ms_since(std::chrono::steady_clock::time_point start) {
  const auto elapsed = std::chrono::steady_clock::now() - start;
  if (elapsed.count() < 0) return 0.0;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - seconds);
  return (double(seconds.count()) + double(nanos.count()) / 1e9) * 1000.0;
}

PyObject* observation_list(const Env& env);  // the 415 floats; the state must pass check_state
PyObject* legal_list(const Env& env);        // ascending legal actions; likewise
PyObject* q_value_list(const std::vector<bid::ScoredAction>& pairs);  // [(action, q), ...] in their order

}  // namespace brenik::py
