// The IS-DD player: one searcher per seat, fed every action of the deal through
// dede_step, asked for a card by action_dede; the belief network behind it.
#include <chrono>
#include <string>

#include "methods.hpp"

namespace brenik::py {

namespace {

using engine::GameState;
using engine::Phase;
using search::IsDdConfig;
using search::IsDdSearch;

// Runs four searchers, one per seat, that follow a deal and pick cards for the seat to act.
// dede_init builds them and starts them on the current state, dede_step shows each of them every
// action before it is applied, and the action methods search with the current seat's one. The
// belief network is remembered as a file path on the Env, from which each searcher loads its own
// network. Calling plain step in the middle of a deal would leave the searchers without that
// action.
constexpr const char* NOT_READY = "Call dede_init() first";

PyObject* load_failure(const nn::WeightFileError& e) {
  return raise(PyExc_OSError, std::string("Failed to load belief net: ") + e.what());
}

IsDdConfig search_config(const Env& env, uint32_t time_ms) {
  IsDdConfig config;
  config.time_budget_ms = time_ms;
  // The stored path decides this, and it is set only after a file has been read successfully once.
  config.use_belief_net = env.belief_net_path.has_value();
  return config;
}

// The four-seat table as four lists of 32 floats.
PyObject* weights_table(const search::CardWeights& w) {
  Ref rows(PyList_New(4));
  if (!rows) return nullptr;
  for (Py_ssize_t seat = 0; seat < 4; ++seat) {
    PyObject* row = float_list(w[size_t(seat)].data(), 32);
    if (!row) return nullptr;
    // The list takes over the row's reference; on an earlier failure the Ref releases the rows
    // built so far.
    PyList_SET_ITEM(rows.get(), seat, row);
  }
  return rows.release();
}

// The file is first read into a temporary, so a file that cannot be loaded raises before the
// stored path or any searcher has been touched.
PyObject* load_belief_net(Env& env, const FsPath& path) {
  try {
    belief::BeliefNet::load_with_hidden(path.bytes);  // validation only: each searcher reads its own copy
  } catch (const nn::WeightFileError& e) {
    return load_failure(e);
  }
  env.belief_net_path = path.bytes;
  // Searchers that already exist get the network now. If there are none yet, dede_init loads it
  // from the stored path when it builds them.
  if (env.dede_searchers) {
    for (IsDdSearch& searcher : *env.dede_searchers) {
      try {
        searcher.load_belief_net(path.bytes);
      } catch (const nn::WeightFileError& e) {
        return load_failure(e);
      }
    }
  }
  return none();
}

PyObject* has_belief_net(const Env& env) { return PyBool_FromLong(env.belief_net_path.has_value()); }

PyObject* dede_init(Env& env) {
  // The searchers are built once and kept for later deals, which spares reading the network file
  // four times per deal. A later call only restarts them.
  if (!env.dede_searchers) {
    auto searchers = std::make_unique<std::array<IsDdSearch, 4>>();
    if (env.belief_net_path) {
      for (IsDdSearch& searcher : *searchers) {
        try {
          searcher.load_belief_net(*env.belief_net_path);
        } catch (const nn::WeightFileError&) {
          // An unreadable file leaves this searcher on its card beliefs.
        }
      }
    }
    env.dede_searchers = std::move(searchers);
  }
  // Runs on every call, also for searchers that already existed, and tells each one which seat it
  // plays for.
  for (uint8_t seat = 0; seat < 4; ++seat) (*env.dede_searchers)[seat].start_deal(env.state, seat);
  env.dede_ready = true;
  return none();
}

// step_and_offer calls this before the step, so current_player is still the seat that acts. All
// four searchers are told, including the actor's own.
void offer_to_searchers(Env& env, uint8_t action) {
  // Without searchers there is nobody to tell, and dede_step then behaves like step.
  if (!env.dede_searchers) return;
  for (IsDdSearch& searcher : *env.dede_searchers) searcher.record_action(env.state, env.state.current_player, action);
}

PyObject* dede_step(Env& env, uint8_t action) { return step_and_offer(env, action, &offer_to_searchers); }

// The acting seat's search; the state must have passed check_search_state.
search::IsDdStats run_search(Env& env, uint32_t time_ms) {
  // Dereferences the searchers without a test, so callers first check dede_ready, which dede_init
  // sets only once they exist.
  IsDdSearch& searcher = (*env.dede_searchers)[env.state.current_player];
  return searcher.search_with_stats(env.state, search_config(env, time_ms), env.rng);
}

PyObject* action_dede(Env& env, uint32_t time_ms) {
  // Tested before the phase, so this method needs dede_init even for a bid, unlike
  // action_dede_with_stats.
  if (!env.dede_ready) return raise_runtime_error(NOT_READY);
  if (env.state.phase == Phase::Bidding) return default_bid(env);
  if (!check_search_state(env.state)) return nullptr;
  return PyLong_FromLong(run_search(env, time_ms).best_action);
}

// Takes ownership of card_scores, also when it fails. A null card_scores is accepted: every later
// step is then skipped and nullptr is returned with the exception already pending, so callers can
// pass a fresh list without testing it.
PyObject* stats_dict(long best_action, PyObject* card_scores, unsigned long determinizations, double elapsed_ms) {
  Ref scores(card_scores);
  Ref best(scores ? PyLong_FromLong(best_action) : nullptr);
  Ref count(best ? PyLong_FromUnsignedLong(determinizations) : nullptr);
  Ref ms(count ? PyFloat_FromDouble(elapsed_ms) : nullptr);
  Ref dict(ms ? PyDict_New() : nullptr);
  // PyDict_SetItemString adds its own reference to each value, so the Refs still release theirs on
  // return.
  if (!dict || PyDict_SetItemString(dict.get(), "best_action", best.get()) < 0 ||
      PyDict_SetItemString(dict.get(), "card_scores", scores.get()) < 0 ||
      PyDict_SetItemString(dict.get(), "determinizations", count.get()) < 0 ||
      PyDict_SetItemString(dict.get(), "elapsed_ms", ms.get()) < 0)
    return nullptr;
  return dict.release();
}

PyObject* action_dede_with_stats(Env& env, uint32_t time_ms) {
  // The auction is answered before the readiness test, so it works without dede_init. The dict
  // then has an empty score list, 0 determinizations and 0.0 ms.
  if (env.state.phase == Phase::Bidding) {
    Ref bid(default_bid(env));
    if (!bid) return nullptr;
    return stats_dict(PyLong_AsLong(bid.get()), PyList_New(0), 0, 0.0);
  }
  if (!env.dede_ready) return raise_runtime_error(NOT_READY);
  if (!check_search_state(env.state)) return nullptr;
  const auto start = std::chrono::steady_clock::now();
  const search::IsDdStats stats = run_search(env, time_ms);
  // Taken before the Python lists are built, so the time covers the search and not the conversion.
  const double elapsed_ms = elapsed_ms_since(start);

  Ref scores(PyList_New(Py_ssize_t(stats.card_scores.size())));
  if (!scores) return nullptr;
  for (size_t i = 0; i < stats.card_scores.size(); ++i) {
    PyObject* pair = Py_BuildValue("(id)", int(stats.card_scores[i].first), double(stats.card_scores[i].second));
    if (!pair) return nullptr;
    PyList_SET_ITEM(scores.get(), Py_ssize_t(i), pair);
  }
  // release gives up the list because stats_dict becomes its owner.
  return stats_dict(stats.best_action, scores.release(), stats.determinizations, elapsed_ms);
}

// The observer may be any seat, not just the one to act; the answer comes from that seat's
// searcher.
PyObject* get_belief_weights(Env& env, uint8_t observer) {
  if (!env.dede_ready) return raise_runtime_error(NOT_READY);
  if (observer >= 4) return raise_value_error("observer must be 0-3");
  IsDdSearch& searcher = (*env.dede_searchers)[observer];
  IsDdConfig config;
  config.use_belief_net = true;

  // "nn" only when the network produced the weights (it needs the deal's record and a
  // width an observation can fill); otherwise None, as without a network.
  bool from_network = false;
  std::optional<search::CardWeights> weights;
  // Without a network this is skipped, from_network stays false and weights stays empty. The flag
  // therefore has to be tested before weights is dereferenced.
  if (searcher.belief_net) weights = searcher.compute_weights(env.state, config, observer, &from_network);
  // Ref releases what it holds, so None needs a reference of its own here.
  Ref nn(from_network ? weights_table(*weights) : Py_NewRef(Py_None));
  if (!nn) return nullptr;
  // Independent of the network: these weights come from the searcher's card beliefs, and are None
  // if it has none.
  Ref heuristic(searcher.beliefs ? weights_table(searcher.beliefs->normalized()) : Py_NewRef(Py_None));
  Ref dict(heuristic ? PyDict_New() : nullptr);
  if (!dict || PyDict_SetItemString(dict.get(), "nn", nn.get()) < 0 ||
      PyDict_SetItemString(dict.get(), "heuristic", heuristic.get()) < 0)
    return nullptr;
  return dict.release();
}

}  // namespace

std::vector<PyMethodDef> env_dede_methods() {
  return {
      BRENIK_METHOD(load_belief_net, "($self, path)",
                    "Load a BeliefNet model for NN-based beliefs in IS-DD.\n"
                    "Call once, then dede_init() will use it for all searches."),
      BRENIK_METHOD(has_belief_net, "($self)", "Check if a BeliefNet model is loaded."),
      BRENIK_METHOD(dede_init, "($self)",
                    "Initialize IS-DD (Raza) beliefs for a new deal.\n"
                    "Must be called after reset() and before action_dede()."),
      BRENIK_METHOD(dede_step, "($self, action)",
                    "Record an action for IS-DD beliefs, then step the game.\n"
                    "Returns (observation, reward, done, legal_actions) like step()."),
      BRENIK_METHOD(action_dede, "($self, time_ms)",
                    "Get IS-DD (Raza) action for current state. time_ms is the search budget in ms.\n"
                    "Must call dede_init() first and use dede_step() for all moves."),
      BRENIK_METHOD(action_dede_with_stats, "($self, time_ms)",
                    "Get IS-DD (Raza) action with search statistics.\n"
                    "Returns dict: {best_action, card_scores: [[card, avg_score]...], determinizations, elapsed_ms}\n"
                    "During bidding, returns bid_improved_v2() with minimal stats."),
      BRENIK_METHOD(get_belief_weights, "($self, observer)",
                    "Get belief weights from IS-DD for a given observer.\n"
                    "Returns dict: {nn: [[f32; 32]; 4] or None, heuristic: [[f32; 32]; 4] or None}\n"
                    "Each is weights[player][card] probability distribution."),
  };
}

}  // namespace brenik::py
