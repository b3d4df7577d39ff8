// Information-set MCTS: complete deals that agree with what the seat to act may know
// are drawn one per attempt (determinize.hpp) and each is searched by perfect-
// information MCTS (mcts.hpp); the root visits of all runs are summed per action. The
// budget, the attempts and the draw are the steps of sampling.hpp.
//
//   n           cards in the acting hand (the state's current_player)
//   iterations  max(1, n x iterations_per_hand div 8) per run, a 32-bit product
//   budget      max(1, n x time_budget_ms div 8) ms, fixed once at the start
//   attempts    until the deadline, read before each attempt only (a run once started
//               is never cut), or n_determinizations in count mode; a failed sample is
//               an attempt too
//   visit table 64 counters indexed by action, zero at the start
//
// The inner runs use the Heuristic playouts without RAVE, so only the samplers draw from
// the generator. The result lists every legal action of the real state, ascending, with
// its summed visits (0 included); root_visits is their sum. The most visited legal
// action wins, the lowest among equals; without any completed run the answer is the
// lowest legal action, or 64 when there is none.
//
// The naive search samples with determinize_greedy only; it keeps no state of its own
// and works on a tree store handed in, which every run empties (its memory is kept).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "search/mcts.hpp"
#include "search/sampling.hpp"

namespace brenik::search {

struct IsMctsConfig {
  std::optional<uint32_t> time_budget_ms;  // for a full hand of eight; absent: count mode
  uint32_t n_determinizations;             // attempts in count mode
  uint32_t iterations_per_hand;            // MCTS iterations per sample for a full hand
  float exploration;                       // UCB1 constant of the inner runs
  bool use_belief_net;                     // smart only: sample from the seat's network
};

// The settings of every Env method: 20 attempts in count mode, 50 iterations per hand,
// c = sqrt(2), no belief network.
IsMctsConfig ismcts_config(std::optional<uint32_t> time_budget_ms);

// The inner runs' settings for an acting hand of `cards` cards.
MctsConfig inner_mcts_config(const IsMctsConfig& config, unsigned cards);

// Where the time of one search went, for the benchmark.
struct IsMctsProfile {
  uint32_t attempts = 0;
  uint32_t runs = 0;       // completed MCTS runs
  uint64_t budget_ms = 0;  // the scaled budget of time mode
  double sample_ns = 0;    // in the samplers
  double run_ns = 0;       // in the MCTS runs, adding their visits included
};

// The first step of every search: the attempts' budget from `state`, its deadline fixed
// now. A current_player above 3 throws EngineError before anything is indexed by it.
AttemptBudget start_budget(const GameState& state, const IsMctsConfig& config, IsMctsProfile* profile = nullptr);

// The search loop that both variants share, on a budget already started. With `weights`
// each attempt draws determinize_weighted first and determinize_greedy when that fails;
// without, greedy only (draw_sample). The state must pass engine::search_fault.
SearchStats run_attempts(MctsSearch& tree, const GameState& state, const IsMctsConfig& config,
                         platform::ChaCha12Rng& rng, AttemptBudget& budget, const CardWeights* weights,
                         IsMctsProfile* profile = nullptr);

// A whole search: the budget, then the attempts.
inline SearchStats search_determinized(MctsSearch& tree, const GameState& state, const IsMctsConfig& config,
                                       platform::ChaCha12Rng& rng, const CardWeights* weights,
                                       IsMctsProfile* profile = nullptr) {
  AttemptBudget budget = start_budget(state, config, profile);
  return run_attempts(tree, state, config, rng, budget, weights, profile);
}

struct NaiveIsMctsSearch {
  static SearchStats search_with_stats(MctsSearch& tree, const GameState& state, const IsMctsConfig& config,
                                       platform::ChaCha12Rng& rng) {
    return search_determinized(tree, state, config, rng, nullptr);
  }
};

}  // namespace brenik::search
