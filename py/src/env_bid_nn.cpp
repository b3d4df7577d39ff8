// The bid network and the bidding read-outs: the bid observation of the network's
// width, loading a network, its choice, and "Bid à DD" with the default bidder behind it.
#include <string>
#include <vector>

#include "bid/bid_net.hpp"
#include "methods.hpp"
#include "obs/bid_obs.hpp"

namespace brenik::py {

namespace {

using engine::Phase;

// The loaded network's choice for the seat to speak; the state must pass bidder_can_read.
bid::BidChoice network_choice(Env& env) {
  // The vector is built to the obs_dim of the loaded network, so networks of different widths
  // share this path. bid_model is dereferenced without a test: the caller must have made sure that
  // one is loaded.
  const std::vector<float> x = obs::build_bid_obs(env.bid_model->obs_dim, env.state, env.history.bid_history);
  return env.bid_model->best_action(x.data(), engine::legal_bids(env.state));
}

// The length is BID_OBS_SIZE whether or not a network is loaded; network_choice builds its own
// vector and does not use this one.
PyObject* get_bid_observation(const Env& env) {
  if (!bidder_can_read(env.state)) return nullptr;
  float values[obs::BID_OBS_SIZE];
  obs::write_bid_observation(values, env.state, env.history.bid_history);
  return float_list(values, obs::BID_OBS_SIZE);
}

PyObject* get_bid_mask(const Env& env) {
  if (!bidder_can_read(env.state)) return nullptr;
  const uint64_t legal = env.legal_mask();
  float mask[engine::NUM_BID_ACTIONS];
  // Bit a of the mask becomes entry a: with bits 0 and 2 set, entries 0 and 2 are 1.0 and the
  // others 0.0.
  for (int a = 0; a < engine::NUM_BID_ACTIONS; ++a) mask[a] = (legal >> a) & 1 ? 1.0f : 0.0f;
  return float_list(mask, engine::NUM_BID_ACTIONS);
}

// Reads the history and not the state, so it needs no state check and still gives the auction once
// the play has begun. An empty history gives an empty list.
PyObject* get_bid_history(const Env& env) {
  const auto& history = env.history.bid_history;
  Ref list(PyList_New(Py_ssize_t(history.size())));
  if (!list) return nullptr;
  for (size_t i = 0; i < history.size(); ++i) {
    PyObject* entry = Py_BuildValue("(ii)", int(history[i].player), int(history[i].action));
    if (!entry) return nullptr;
    // PyList_SET_ITEM takes over the reference to entry, so it must not be released here. If a
    // later entry fails, the Ref frees the list with the entries placed so far; slots not yet
    // filled are null, which list destruction accepts.
    PyList_SET_ITEM(list.get(), Py_ssize_t(i), entry);
  }
  return list.release();
}

PyObject* load_bid_model(Env& env, FsPath path, std::optional<size_t> hidden) {
  try {
    env.bid_model = bid::BidNet::load(path.bytes, hidden);  // built whole before it replaces the old one
  } catch (const nn::WeightFileError& e) {
    // When load throws, the assignment has not happened, so a network loaded earlier stays in use.
    // WeightFileError is the one exception turned into OSError here.
    return raise(PyExc_OSError, std::string("Failed to load bid model: ") + e.what());
  }
  return none();
}

PyObject* has_bid_model(const Env& env) { return PyBool_FromLong(env.bid_model.has_value()); }

PyObject* action_bid_nn(Env& env) {
  // The phase is tested before the network, so a call outside the auction gets the phase message
  // even when nothing is loaded. With the phase known to be Bidding, bidder_can_read then comes
  // down to its seat check.
  if (env.state.phase != Phase::Bidding) return raise_runtime_error("Bid NN only valid during bidding phase");
  if (!env.bid_model) return raise_runtime_error("Call load_bid_model() first");
  if (!bidder_can_read(env.state)) return nullptr;
  const bid::BidChoice choice = network_choice(env);
  // Same chain as in evaluate_hand: a failed step leaves the later Refs null, and the test of dict
  // catches it.
  Ref q_values(q_value_list(choice.q_values));
  Ref best(q_values ? PyLong_FromLong(choice.best_action) : nullptr);
  Ref dict(best ? PyDict_New() : nullptr);
  if (!dict || PyDict_SetItemString(dict.get(), "best_action", best.get()) < 0 ||
      PyDict_SetItemString(dict.get(), "q_values", q_values.get()) < 0)
    return nullptr;
  return dict.release();
}

PyObject* bid_a_dd(Env& env) {
  // Outside the auction the answer is PASS, where action_bid_nn raises. This comes before the
  // state check, so such a state is not examined.
  if (env.state.phase != Phase::Bidding) return PyLong_FromLong(engine::PASS);
  if (!bidder_can_read(env.state)) return nullptr;
  if (!env.bid_model) return default_bid(env);
  // The same choice that action_bid_nn reports as best_action, without the Q-values.
  return PyLong_FromLong(network_choice(env).best_action);
}

}  // namespace

std::vector<PyMethodDef> env_bid_nn_methods() {
  return {
      BRENIK_METHOD(get_bid_observation, "($self)",
                    "Get the bidding observation vector (108/110/113-dim depending on obs).\n"
                    "Without NN loaded, returns the base 108-dim obs for feature inspection."),
      BRENIK_METHOD(get_bid_mask, "($self)", "Get the 43-float legal bid action mask."),
      BRENIK_METHOD(get_bid_history, "($self)", "Get bidding history as list of (player, action) tuples."),
      BRENIK_METHOD(load_bid_model, "($self, path, hidden=None)",
                    "Load NN bid model weights from a raw binary file.\n"
                    "Call once, then use action_bid_nn() for inference."),
      BRENIK_METHOD(has_bid_model, "($self)", "Check if bid model is loaded."),
      BRENIK_METHOD(action_bid_nn, "($self)",
                    "Get NN bid action with Q-value statistics.\n"
                    "Returns dict: {best_action, q_values: [(action, q)...]}\n"
                    "Only valid during bidding phase. Requires load_bid_model() first."),
      BRENIK_METHOD(bid_a_dd, "($self)",
                    "Get \"Bid à DD\" action: NN bidder if model loaded, else improved_v2 fallback.\n"
                    "Only valid during bidding phase.\n"
                    "\n"
                    "Auto-dispatches on the NN's obs_dim:\n"
                    "  108 → standard bid obs (v1/v2/v3/v4 models)\n"
                    "  110 → score-aware v1 (my_score/opp_score raw), uses 0/0 for match-neutral\n"
                    "  113 → score-aware v2 (my/opp/win_prob/leader_dist/diff), uses 0/0\n"
                    "  117 → score-aware v3 (v6 default, +4 belote bits), uses 0/0"),
  };
}

}  // namespace brenik::py
