// The Env's rule-based card players, its random rollouts and oracle MCTS.
#include "methods.hpp"
#include "play/heuristic.hpp"
#include "play/maxi_play.hpp"
#include "search/mcts.hpp"
#include "search/rollout.hpp"

namespace brenik::py {

using engine::GameState;
using engine::Phase;

namespace {

// The searches that play a state out and score it check it once here, so that nothing
// fails inside their loops.
bool check_playout_state(const GameState& s) {
  // Turns the fault into a pending Python exception and a false result, so rollout and
  // action_oracle_mcts can simply return nullptr.
  const auto fault = search::playout_fault(s);
  if (fault) raise_internal(fault->text());
  return !fault;
}

PyObject* action_heuristic_play(const Env& env) {
  // The phase is tested first, so a call during the auction or after the deal gets this message
  // and not one about the state.
  if (env.state.phase != Phase::Playing) return raise_runtime_error("Heuristic play only valid during play phase");
  if (!check_search_state(env.state)) return nullptr;
  return PyLong_FromLong(play::heuristic_play_action(env.state));
}

PyObject* action_maxi_play(const Env& env) {
  if (env.state.phase != Phase::Playing) return raise_runtime_error("Maxi play only valid during play phase");
  if (!check_search_state(env.state)) return nullptr;
  return PyLong_FromLong(play::maxi_play_action(env.state));
}

PyObject* rollout(Env& env, uint32_t n) {
  if (!check_playout_state(env.state)) return nullptr;
  float sums[2] = {0.0f, 0.0f};
  for (uint32_t i = 0; i < n; ++i) {
    // Each rollout plays on its own copy, so all of them start from the same position and the
    // Env's state stays where it was.
    GameState s = env.state;
    // The generator is the Env's own and moves on with each rollout, which is what makes the
    // samples differ. It also means that a call changes later random choices of this Env.
    const std::array<float, 2> r = search::rollout_random(s, env.rng);
    sums[0] += r[0];
    sums[1] += r[1];
  }
  // One mean per team: two rollouts that give team 0 the rewards 1.0 and 0.5 sum to 1.5 and return
  // 0.75.
  const float means[2] = {sums[0] / float(n), sums[1] / float(n)};
  return float_list(means, 2);
}

PyObject* action_oracle_mcts(Env& env, uint32_t time_ms) {
  if (env.state.phase != Phase::Playing) return raise_runtime_error("Oracle MCTS only valid during play phase");
  if (!check_playout_state(env.state)) return nullptr;
  // The tree is local, so nothing learned in one call is carried into the next.
  search::MctsSearch tree;
  // The search receives the real state with all four hands, not hands sampled from what one seat
  // knows.
  const search::SearchStats stats = tree.search_with_stats(env.state, search::oracle_mcts_config(time_ms), env.rng);
  return PyLong_FromLong(stats.best_action);
}

}  // namespace

std::vector<PyMethodDef> env_play_methods() {
  return {
      BRENIK_METHOD(action_heuristic_play, "($self)",
                    "Get heuristic play action (perfect-info deterministic heuristic).\nOnly valid during play phase."),
      BRENIK_METHOD(action_maxi_play, "($self)",
                    "Get maxi play action (perfect-info convention-linked heuristic).\nOnly valid during play phase."),
      BRENIK_METHOD(rollout, "($self, n)", "Run n random rollouts from current state and return average rewards."),
      BRENIK_METHOD(action_oracle_mcts, "($self, time_ms)",
                    "Oracle MCTS: perfect-information MCTS with time budget.\n"
                    "Sees all hands — strongest possible play but \"cheats\"."),
  };
}

}  // namespace brenik::py
