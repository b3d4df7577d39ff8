// Env construction, reset/step, the random player, the observation and the mask.
#include <string>

#include "methods.hpp"
#include "obs/play_obs.hpp"

namespace brenik::py {

using engine::GameState;
using engine::Phase;

// Creates Env objects, moves them through a deal and turns their state into Python values. A new
// Env gets a generator seeded by the OS before its deal is made, and new_env_object then moves it
// into memory owned by Python. Stepping runs through step_and_offer, which tests the state before
// and after the action and which the searchers' own step methods also use. Failures travel as a
// null or false result with the Python exception already set, so callers only have to return.
std::optional<platform::ChaCha12Rng> entropy_rng() {
  std::string error;
  auto rng = platform::ChaCha12Rng::from_entropy(error);
  // The exception is raised here, so a caller that receives the empty optional returns nullptr
  // without raising again.
  if (!rng) raise_internal("seeding from the OS entropy source failed: " + error);
  return rng;
}

namespace {
// True means no fault. False means a Python exception is pending, which every caller must pass on
// by returning nullptr.
bool check(const std::optional<engine::StateFault>& fault) {
  if (fault) raise_internal(fault->text());
  return !fault;
}
}  // namespace

bool check_state(const GameState& s) { return check(engine::state_fault(s)); }
bool check_search_state(const GameState& s) { return check(engine::search_fault(s)); }

PyObject* observation_list(const Env& env) {
  float values[obs::OBS_SIZE];
  const record::EnvTracking& h = env.history;
  // The card and bid histories come from the Env's tracking, but the dealer is read from the
  // state.
  obs::make_observation(env.state, h.played_by_seat, h.play_sequence, h.bid_history, env.state.dealer, values);
  return float_list(values, obs::OBS_SIZE);
}

PyObject* legal_list(const Env& env) { return int_list_from_mask(env.legal_mask()); }

PyObject* q_value_list(const std::vector<bid::ScoredAction>& pairs) {
  Ref list(PyList_New(Py_ssize_t(pairs.size())));
  if (!list) return nullptr;
  for (size_t i = 0; i < pairs.size(); ++i) {
    PyObject* pair = Py_BuildValue("(id)", int(pairs[i].action), double(pairs[i].q));
    if (!pair) return nullptr;
    // PyList_SET_ITEM takes over the reference to the pair, so it must not be released here.
    PyList_SET_ITEM(list.get(), Py_ssize_t(i), pair);
  }
  return list.release();
}

// Returns a new reference, or null when allocation fails, in which case the passed Env has not
// been moved from.
PyObject* new_env_object(Env&& env) {
  PyTypeObject* type = env_type();
  auto* obj = reinterpret_cast<EnvObject*>(type->tp_alloc(type, 0));
  if (!obj) return nullptr;
  obj->borrow = 0;
  // tp_alloc hands out raw memory in which no C++ object lives yet, so the Env is constructed in
  // place; an assignment would act on an Env that was never built. env_tp_dealloc runs the
  // matching destructor by hand.
  new (&obj->env) Env(std::move(env));
  return reinterpret_cast<PyObject*>(obj);
}

// Python passes a tuple and a dict here, while bind_arguments reads one flat array: positional
// values first, then keyword values, with the keyword names in a separate tuple. Env(1, x=2) would
// become the values 1 and 2, nargs 1 and the names ("x",).
PyObject* env_tp_new(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  static const Signature sig = [] {
    Signature s;
    s.full_name = "Env.__new__()";
    return s;
  }();
  const Py_ssize_t nargs = PyTuple_GET_SIZE(args);
  Ref kwnames(kwargs && PyDict_GET_SIZE(kwargs) ? PyDict_Keys(kwargs) : nullptr);
  Ref kwtuple(kwnames ? PyList_AsTuple(kwnames.get()) : nullptr);
  std::vector<PyObject*> all(&PyTuple_GET_ITEM(args, 0), &PyTuple_GET_ITEM(args, 0) + nargs);
  if (kwtuple) {
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(kwtuple.get()); ++i)
      all.push_back(PyDict_GetItem(kwargs, PyTuple_GET_ITEM(kwtuple.get(), i)));
  }
  if (!bind_arguments(sig, all.data(), nargs, kwtuple.get(), nullptr)) return nullptr;
  // A C++ exception must not unwind into the interpreter's C code, so it is turned into a Python
  // one.
  try {
    auto rng = entropy_rng();
    if (!rng) return nullptr;
    Env env(GameState{}, *rng);
    env.deal_random(0);
    return new_env_object(std::move(env));
  } catch (...) {
    return raise_from_current_exception();
  }
}

// The type is read first because self is gone after tp_free. The destructor must run before the
// memory is released, and the type's own reference, held by each instance of a heap type, is
// dropped last.
void env_tp_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  reinterpret_cast<EnvObject*>(self)->env.~Env();
  type->tp_free(self);
  Py_DECREF(type);
}

PyObject* env_tp_repr(PyObject* self) {
  Borrow borrow;
  // Declared outside the try block, so the borrow lasts until the function returns and covers the
  // whole read of the state.
  if (!borrow.shared(self)) return nullptr;
  try {
    const std::string text = engine::debug_text(reinterpret_cast<EnvObject*>(self)->env.state);
    return PyUnicode_FromStringAndSize(text.data(), Py_ssize_t(text.size()));
  } catch (...) {
    return raise_from_current_exception();
  }
}

namespace {

PyObject* reset(Env& env) {
  env.reset();
  Ref obs(observation_list(env));
  // Each step runs only if the one before it succeeded, so the single test of the last value
  // covers them all.
  Ref legal(obs ? legal_list(env) : nullptr);
  if (!legal) return nullptr;
  return PyTuple_Pack(2, obs.get(), legal.get());
}

}  // namespace

// The common body of step, dede_step and smart_ismcts_step; offer is null for the plain step. The
// range checks come before offer and before the step, so a refused action leaves the Env and its
// searchers as they were.
PyObject* step_and_offer(Env& env, uint8_t action, void (*offer)(Env& env, uint8_t action)) {
  GameState& s = env.state;
  if (s.phase == Phase::Bidding || s.phase == Phase::Playing) {
    if (!check_state(s)) return nullptr;
    if (s.phase == Phase::Playing && action >= 32)
      return raise_value_error("Invalid card index: " + std::to_string(action));
    if (s.phase == Phase::Bidding && action >= engine::NUM_BID_ACTIONS)
      return raise_value_error("Invalid action: " + std::to_string(action));
  }
  // Read before the step, which can change current_player: the reward belongs to the seat that
  // acted.
  const uint8_t actor = s.current_player;
  // The searchers have to see the action together with the state it was chosen in, so this
  // precedes the step.
  if (offer) offer(env, action);
  env.record_and_step(action);
  const bool done = s.phase == Phase::Done;
  // The low bit of the seat gives the team: seats 0 and 2 read entry 0, seats 1 and 3 entry 1.
  // Before the deal is done the reward is 0.
  const float reward = done ? s.rewards()[actor & 1] : 0.0f;
  // A loaded image can step into a state that the rules cannot read, such as a trick
  // whose leader has not played: the step stands, the results are refused.
  if (!check_state(s)) return nullptr;

  Ref obs(observation_list(env));
  Ref r(obs ? PyFloat_FromDouble(double(reward)) : nullptr);
  Ref legal(r ? legal_list(env) : nullptr);
  if (!legal) return nullptr;
  return PyTuple_Pack(4, obs.get(), r.get(), done ? Py_True : Py_False, legal.get());
}

namespace {

PyObject* step(Env& env, uint8_t action) { return step_and_offer(env, action, nullptr); }

PyObject* action_random(Env& env) {
  const Phase phase = env.state.phase;
  const bool live = phase == Phase::Bidding || phase == Phase::Playing;
  if (live && !check_state(env.state)) return nullptr;
  uint64_t mask = live ? env.legal_mask() : 0;
  // Covers a finished deal as well as an empty mask, and keeps the draw below from being asked for
  // a number out of zero.
  if (!mask) return raise_internal("cannot sample empty range");
  // Draws a position among the set bits and maps it back to an action. With mask 0b10110 the legal
  // actions are 1, 2 and 4; a draw of 2, counted from zero, gives action 4.
  return PyLong_FromLong(long(engine::nth_set_bit(mask, env.rng.below(uint32_t(std::popcount(mask))))));
}

PyObject* deal_with_hands(uint8_t dealer, const ByteLists& hands) {
  if (hands.size() != 4) return raise_value_error("Need exactly 4 hands");
  engine::CardSet sets[4] = {0, 0, 0, 0};
  for (size_t seat = 0; seat < 4; ++seat) {
    for (uint8_t card : hands[seat]) {
      if (card >= 32) return raise_value_error("Invalid card index: " + std::to_string(card));
      // A card repeated within one hand sets the same bit again and so counts once.
      sets[seat] |= engine::card_bit(card);
    }
  }
  auto rng = entropy_rng();
  if (!rng) return nullptr;
  return new_env_object(Env(GameState::deal(dealer, sets), *rng));
}

PyObject* get_observation(const Env& env) {
  if (!check_state(env.state)) return nullptr;
  return observation_list(env);
}

PyObject* legal_action_mask(const Env& env) {
  if (!check_state(env.state)) return nullptr;
  float mask[engine::NUM_BID_ACTIONS] = {};
  // m &= m - 1 clears the lowest set bit, so the loop runs once per legal action: a mask of 0b1010
  // sets entries 1 and 3. The array has the same length in both phases.
  for (uint64_t m = env.legal_mask(); m; m &= m - 1) mask[std::countr_zero(m)] = 1.0f;
  return new_float_array(mask, engine::NUM_BID_ACTIONS);
}

}  // namespace

std::vector<PyMethodDef> env_core_methods() {
  return {
      BRENIK_METHOD(reset, "($self)", "Reset the environment with a new random deal."),
      BRENIK_METHOD(step, "($self, action)", "Take an action. Returns (observation, reward, done, legal_actions)."),
      BRENIK_METHOD(action_random, "($self)", "Get a random legal action."),
      BRENIK_METHOD(deal_with_hands, "(dealer, hands)",
                    "Create env with specific hands. hands: list of 4 lists of card indices."),
      BRENIK_METHOD(get_observation, "($self)", "Get observation (415 floats) for current state."),
      BRENIK_METHOD(legal_action_mask, "($self)", "Get legal actions as a binary mask."),
  };
}

}  // namespace brenik::py
