/*
 * Turns many independent tree searches, each over one sampled deal, into a single answer by adding
 * up their root visits. start_budget must run first: it rejects a bad seat before run_attempts
 * indexes the hands by it, and it hands over the budget that paces the loop. Each pass draws a
 * deal, searches it and adds the visits to a table local to the call, which summed_result finally
 * reads against the real state's legal actions. Tree and generator are reused from pass to pass,
 * so the attempts run strictly one after another.
 */
#include "search/naive_ismcts.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>

namespace brenik::search {

using Clock = std::chrono::steady_clock;

IsMctsConfig ismcts_config(std::optional<uint32_t> time_budget_ms) {
  return IsMctsConfig{time_budget_ms, 20, 50, float(std::sqrt(2.0)), false};
}

MctsConfig inner_mcts_config(const IsMctsConfig& config, unsigned cards) {
  // Multiplying before dividing keeps the precision: 5 cards at 50 per hand give 250 / 8 = 31,
  // where 50 / 8 first would give 30.
  const uint32_t iterations = std::max<uint32_t>(1, uint32_t(cards) * config.iterations_per_hand / 8);
  return MctsConfig{iterations, config.exploration, 300.0f, RolloutPolicy::Heuristic, false};
}

namespace {

double ns_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::nano>(b - a).count();
}

// The summed visits over the real legal actions, and the answer.
SearchStats summed_result(const GameState& state, const std::array<uint32_t, 64>& table, uint32_t runs) {
  const uint64_t legal = engine::legal_actions(state);
  // Without a legal action the answer is 0 if a run completed, as for a tree root without edges,
  // else 64.
  SearchStats out{{}, 0, legal ? uint8_t(std::countr_zero(legal)) : uint8_t(runs ? 0 : 64)};
  out.visit_counts.reserve(size_t(std::popcount(legal)));
  uint32_t best_visits = 0;
  for (uint64_t m = legal; m; m &= m - 1) {
    const uint8_t action = uint8_t(std::countr_zero(m));
    const uint32_t visits = table[action];
    out.visit_counts.push_back(VisitCount{action, visits});
    out.root_visits += visits;
    // Strict comparison in ascending order keeps the lower action on a tie: visits 5, 9, 9 choose
    // the second.
    if (visits > best_visits) out.best_action = action, best_visits = visits;
  }
  return out;
}

}  // namespace

AttemptBudget start_budget(const GameState& state, const IsMctsConfig& config, IsMctsProfile* profile) {
  const unsigned seat = state.current_player;
  if (seat > 3) throw engine::EngineError(engine::StateFault{"current_player", seat}.text());
  AttemptBudget budget(config.time_budget_ms, config.n_determinizations, unsigned(std::popcount(state.hands[seat])));
  if (profile) profile->budget_ms = budget.budget_ms();
  return budget;
}

SearchStats run_attempts(MctsSearch& tree, const GameState& state, const IsMctsConfig& config,
                         platform::ChaCha12Rng& rng, AttemptBudget& budget, const CardWeights* weights,
                         IsMctsProfile* profile) {
  const unsigned seat = state.current_player;  // checked by start_budget
  const MctsConfig inner = inner_mcts_config(config, unsigned(std::popcount(state.hands[seat])));

  std::array<uint32_t, 64> table{};
  uint32_t runs = 0;
  while (budget.next()) {
    // Without a profile the clock is not read here, and the placeholder times go unused.
    const Clock::time_point t0 = profile ? Clock::now() : Clock::time_point{};
    const std::optional<GameState> sample = draw_sample(state, seat, weights, rng);
    const Clock::time_point t1 = profile ? Clock::now() : Clock::time_point{};
    if (sample) {
      const SearchStats run = tree.search_with_stats(*sample, inner, rng);
      // Every run has the same iteration count, so no sampled deal outweighs another.
      for (const VisitCount& vc : run.visit_counts) table[vc.action] += vc.visits;  // actions are below 43
      ++runs;
    }
    if (profile) {
      const Clock::time_point t2 = Clock::now();
      ++profile->attempts;
      profile->sample_ns += ns_between(t0, t1);
      // A failed draw still adds to sample_ns, so attempts minus runs gives the failures.
      if (sample) profile->run_ns += ns_between(t1, t2), ++profile->runs;
    }
  }
  return summed_result(state, table, runs);
}

}  // namespace brenik::search
