// The Env's card players and card-play read-outs: the double-dummy solver and the
// legal cards with interchangeable ones collapsed.
#include <chrono>

#include "methods.hpp"
#include "search/solver.hpp"

namespace brenik::py {

using engine::GameState;
using engine::Phase;

namespace {

PyObject* action_oracle_dd(const Env& env) {
  if (env.state.phase != Phase::Playing) return raise_runtime_error("Oracle DD only valid during play phase");
  if (!check_search_state(env.state)) return nullptr;
  return PyLong_FromLong(search::oracle_card(env.state));
}

// The value of the dealt hands with each suit as trump, NS declaring 80, the seat
// after the dealer on lead.
// Only the hands and the dealer are read, so any state image can be solved.
PyObject* solve_all_suits(const Env& env) {
  const auto start = std::chrono::steady_clock::now();
  const std::array<search::TeamPoints, 4> points = search::solve_all_suits(env.state.hands, env.state.dealer);
  int pairs[4][2];
  for (int t = 0; t < 4; ++t) pairs[t][0] = points[t].ns, pairs[t][1] = points[t].ew;
  const double elapsed_ms = elapsed_ms_since(start);

  Ref suits(PyList_New(4));
  if (!suits) return nullptr;
  for (int t = 0; t < 4; ++t) {
    PyObject* pair = int_list(pairs[t], 2);
    if (!pair) return nullptr;
    PyList_SET_ITEM(suits.get(), t, pair);
  }
  Ref ms(PyFloat_FromDouble(elapsed_ms));
  Ref result(ms ? PyDict_New() : nullptr);
  if (!result || PyDict_SetItemString(result.get(), "suits", suits.get()) < 0 ||
      PyDict_SetItemString(result.get(), "elapsed_ms", ms.get()) < 0)
    return nullptr;
  return result.release();
}

PyObject* legal_actions_reduced(const Env& env) {
  const GameState& s = env.state;
  if (!check_state(s)) return nullptr;
  switch (s.phase) {
    case Phase::Bidding: return int_list_from_mask(engine::legal_bids(s));
    case Phase::Playing: return int_list_from_mask(search::reduce_equivalent(engine::legal_plays(s), s));
    default: return int_list_from_mask(0);
  }
}

}  // namespace

std::vector<PyMethodDef> env_search_methods() {
  return {
      BRENIK_METHOD(action_oracle_dd, "($self)",
                    "Oracle DD: exact double-dummy solver. Returns optimal card for current player.\n"
                    "Only valid during play phase. No time budget needed (~7ms median)."),
      BRENIK_METHOD(solve_all_suits, "($self)",
                    "Solve all 4 trump suits with the DD solver.\n"
                    "Returns {\"suits\": [[ns_pts, ew_pts] x 4], \"elapsed_ms\": f64}."),
      BRENIK_METHOD(legal_actions_reduced, "($self)",
                    "Legal play actions with equivalent cards collapsed to one representative.\n"
                    "Two cards are equivalent when adjacent in their suit ordering with no\n"
                    "outstanding card between them and identical point value — playing either\n"
                    "is indistinguishable for the rest of the deal. Only valid in play phase."),
  };
}

}  // namespace brenik::py
