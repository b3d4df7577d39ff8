// The Env's information-set MCTS players: naive (greedy samples on one tree store of
// the Env) and smart (a searcher per seat whose card beliefs smart_ismcts_step keeps).
// In the auction both answer with the default bidder.
#include <chrono>

#include "methods.hpp"
#include "search/naive_ismcts.hpp"
#include "search/smart_ismcts.hpp"

namespace brenik::py {

using engine::Phase;
using search::SearchStats;
using Clock = std::chrono::steady_clock;

namespace {

// The statistics dict of both searches: best action, visit counts, root visits, time.
PyObject* stats_dict(long best_action, const std::vector<search::VisitCount>& visit_counts, uint32_t root_visits,
                     double elapsed_ms) {
  Ref best(PyLong_FromLong(best_action));
  // The chained conditions let one test catch a failure of either object, and nothing more is
  // created once an exception is pending.
  Ref visits(best ? PyList_New(Py_ssize_t(visit_counts.size())) : nullptr);
  if (!visits) return nullptr;
  for (size_t i = 0; i < visit_counts.size(); ++i) {
    // The format pairs a signed int for the action with an unsigned int for the visits, hence the
    // two different casts.
    PyObject* pair = Py_BuildValue("(iI)", int(visit_counts[i].action), unsigned(visit_counts[i].visits));
    if (!pair) return nullptr;
    // The pair now belongs to the list, and the list to its Ref, so an error further down releases
    // everything.
    PyList_SET_ITEM(visits.get(), Py_ssize_t(i), pair);
  }
  Ref root(PyLong_FromUnsignedLong(root_visits));
  Ref ms(root ? PyFloat_FromDouble(elapsed_ms) : nullptr);
  Ref result(ms ? PyDict_New() : nullptr);
  // The dict keeps its own references. If one insertion fails, the rest are skipped and the partly
  // filled dict is dropped.
  if (!result || PyDict_SetItemString(result.get(), "best_action", best.get()) < 0 ||
      PyDict_SetItemString(result.get(), "visit_counts", visits.get()) < 0 ||
      PyDict_SetItemString(result.get(), "root_visits", root.get()) < 0 ||
      PyDict_SetItemString(result.get(), "elapsed_ms", ms.get()) < 0)
    return nullptr;
  return result.release();
}

// The auction's dict: the default bid and no search.
PyObject* auction_stats(const Env& env) {
  Ref bid(default_bid(env));
  // If the bidder fails, its exception is passed on. Otherwise the dict has the same keys as after
  // a search, with no visit counts, 0 root visits and 0.0 ms.
  return bid ? stats_dict(PyLong_AsLong(bid.get()), {}, 0, 0.0) : nullptr;
}

// The elapsed time is an argument, so it is measured before stats_dict starts building Python
// objects.
PyObject* search_stats(const SearchStats& stats, Clock::time_point start) {
  return stats_dict(stats.best_action, stats.visit_counts, stats.root_visits, elapsed_ms_since(start));
}

// Works on the tree store held by the Env and dereferences it untested, so both callers create it
// first. The draws come from the Env's generator, which the search advances.
SearchStats naive_search(Env& env, uint32_t time_ms) {
  return search::NaiveIsMctsSearch::search_with_stats(*env.naive_mcts, env.state, search::ismcts_config(time_ms),
                                                      env.rng);
}

// The searcher of the seat to act; the state has passed the search check.
SearchStats smart_search(Env& env, uint32_t time_ms) {
  // Only the acting seat's searcher is used, since each one holds the beliefs of its own seat. The
  // searchers must exist, which smart_ready ensures.
  search::SmartIsMctsSearch& searcher = (*env.smart_ismcts_searchers)[env.state.current_player];
  return searcher.search_with_stats(env.state, search::ismcts_config(time_ms), env.rng);
}

// Raises the error itself, so a caller that gets false returns nullptr at once.
bool smart_ready(const Env& env) {
  if (env.smart_ismcts_ready && env.smart_ismcts_searchers) return true;
  raise_runtime_error("Call smart_ismcts_init() first");
  return false;
}

PyObject* smart_ismcts_init(Env& env) {
  // Created on the first call and kept afterwards; the loop below restarts all four for the
  // current deal on every call.
  if (!env.smart_ismcts_searchers) env.smart_ismcts_searchers.emplace();
  for (uint8_t seat = 0; seat < 4; ++seat) (*env.smart_ismcts_searchers)[seat].init_deal(env.state, seat);
  env.smart_ismcts_ready = true;
  return none();
}

// Every seat's searcher sees the action, on the state before it.
void offer_to_searchers(Env& env, uint8_t action) {
  // Before smart_ismcts_init there are no searchers, and smart_ismcts_step then has the effect of
  // a plain step.
  if (env.smart_ismcts_searchers) search::record_action(*env.smart_ismcts_searchers, env.state, action);
}

// The callback runs between the range checks and the step, so the searchers never receive an
// action that was refused as out of range.
PyObject* smart_ismcts_step(Env& env, uint8_t action) { return step_and_offer(env, action, offer_to_searchers); }

PyObject* action_naive_ismcts(Env& env, uint32_t time_ms) {
  // The naive player needs no init call: its store is made on first use and stays with the Env.
  if (!env.naive_mcts) env.naive_mcts.emplace();
  if (env.state.phase == Phase::Bidding) return default_bid(env);
  // Needed only on the search path; the default bid above returns without it.
  if (!check_search_state(env.state)) return nullptr;
  return PyLong_FromLong(naive_search(env, time_ms).best_action);
}

PyObject* action_smart_ismcts(Env& env, uint32_t time_ms) {
  // Comes before the phase test, so this method raises without smart_ismcts_init even in the
  // auction.
  if (!smart_ready(env)) return nullptr;
  if (env.state.phase == Phase::Bidding) return default_bid(env);
  if (!check_search_state(env.state)) return nullptr;
  return PyLong_FromLong(smart_search(env, time_ms).best_action);
}

PyObject* action_naive_ismcts_with_stats(Env& env, uint32_t time_ms) {
  // Returns before the tree store is created, so asking for a bid here leaves the Env without one.
  if (env.state.phase == Phase::Bidding) return auction_stats(env);
  if (!env.naive_mcts) env.naive_mcts.emplace();
  if (!check_search_state(env.state)) return nullptr;
  // Started after the store exists and the state has passed, so the reported time does not include
  // that work.
  const Clock::time_point start = Clock::now();
  const SearchStats stats = naive_search(env, time_ms);
  return search_stats(stats, start);
}

PyObject* action_smart_ismcts_with_stats(Env& env, uint32_t time_ms) {
  // The auction needs no searchers, so unlike action_smart_ismcts this answers a bid without
  // smart_ismcts_init.
  if (env.state.phase == Phase::Bidding) return auction_stats(env);
  // The first failure stops the expression, so only one exception is raised: a missing init is
  // reported ahead of a state that cannot be searched.
  if (!smart_ready(env) || !check_search_state(env.state)) return nullptr;
  const Clock::time_point start = Clock::now();
  const SearchStats stats = smart_search(env, time_ms);
  return search_stats(stats, start);
}

}  // namespace

std::vector<PyMethodDef> env_ismcts_methods() {
  return {
      BRENIK_METHOD(smart_ismcts_init, "($self)",
                    "Initialize Smart IS-MCTS beliefs for a new deal.\n"
                    "Must be called after reset() and before action_smart_ismcts()."),
      BRENIK_METHOD(smart_ismcts_step, "($self, action)",
                    "Record an action for Smart IS-MCTS beliefs, then step the game.\n"
                    "Returns (observation, reward, done, legal_actions) like step().\n"
                    "Must be used instead of step() when using Smart IS-MCTS."),
      BRENIK_METHOD(action_naive_ismcts, "($self, time_ms)",
                    "Get Naive IS-MCTS action for current state. time_ms is the search budget in ms."),
      BRENIK_METHOD(action_smart_ismcts, "($self, time_ms)",
                    "Get Smart IS-MCTS action for current state. time_ms is the search budget in ms.\n"
                    "Must call smart_ismcts_init() first and use smart_ismcts_step() for all moves."),
      BRENIK_METHOD(action_naive_ismcts_with_stats, "($self, time_ms)",
                    "Get Naive IS-MCTS action with search statistics.\n"
                    "Returns dict: {best_action, visit_counts: [(action, visits)...], root_visits, elapsed_ms}\n"
                    "During bidding, returns bid_improved_v2() with minimal stats."),
      BRENIK_METHOD(action_smart_ismcts_with_stats, "($self, time_ms)",
                    "Get Smart IS-MCTS action with search statistics.\n"
                    "Returns dict: {best_action, visit_counts: [(action, visits)...], root_visits, elapsed_ms}\n"
                    "During bidding, returns bid_improved_v2() with minimal stats."),
  };
}

}  // namespace brenik::py
