// Oracle MCTS and playout timings on fixed seeded deals, measured in one run:
//   - the oracle's search (700 iterations per ms of budget, a fresh tree store per call,
//     as action_oracle_mcts runs it) at the first card and mid-deal (after 16 cards
//     played by the heuristic), as a ratio to the budget that its help text names;
//   - the share of a search spent in selection and expansion against the playouts: the
//     leaves of each search are recorded, then played out again on their own;
//   - ns per playout from the first card, heuristic, maxi and random, against the floor of
//     legal_plays + apply_play over the same 32 cards (the lowest legal card each time);
//   - random rollouts per second as `rollout(n)` runs them (copy, play out, sum).
//
// Usage: bench_mcts [deals] [budget_ms], 100 deals and 100 ms by default.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/game.hpp"
#include "platform/rng.hpp"
#include "search/mcts.hpp"
#include "search/mcts_internal.hpp"
#include "search/rollout.hpp"
#include "support.hpp"

using namespace brenik::engine;
using namespace brenik::search;
using namespace brenik::testing;
using Clock = std::chrono::steady_clock;

namespace {

double ns_since(Clock::time_point t0) { return ms_since(t0) * 1e6; }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Median over repeats of the mean ns per playout of `play` over copies of the states.
template <class Play>
double ns_per_playout(const std::vector<GameState>& states, Play play) {
  std::vector<double> runs;
  volatile float sink = 0;
  for (int rep = 0; rep < 41; ++rep) {
    float acc = 0;
    const auto t0 = Clock::now();
    for (int k = 0; k < 10; ++k)
      for (const GameState& start : states) {
        GameState s = start;
        acc += play(s);
      }
    runs.push_back(ns_since(t0) / double(10 * states.size()));
    sink = sink + acc;
  }
  return median(runs);
}

struct SearchTimes {
  double wall_ms;     // median wall time of one search
  double tree_share;  // of the total time, what the playouts do not take
  double ns_per_iteration;
};

SearchTimes time_searches(const std::vector<GameState>& states, uint32_t budget_ms) {
  const MctsConfig config = oracle_mcts_config(budget_ms);
  ChaCha12Rng rng = seeded(1);  // the Heuristic policy draws nothing
  std::vector<double> wall;
  double total_ns = 0, playout_ns = 0;
  std::vector<GameState> leaves;
  leaves.reserve(config.iterations);
  volatile uint32_t sink = 0;
  for (const GameState& s : states) {
    auto t0 = Clock::now();
    {
      MctsSearch tree;
      sink = sink + tree.search_with_stats(s, config, rng).best_action;
    }
    const double ns = ns_since(t0);
    wall.push_back(ns / 1e6);
    total_ns += ns;

    leaves.clear();
    MctsSearch tree;
    search_recording(tree, s, config, rng, &leaves);
    t0 = Clock::now();
    float acc = 0;
    for (GameState& leaf : leaves) acc += is_done(leaf) ? leaf.rewards()[0] : play_out(leaf, config.rollout_policy, rng)[0];
    playout_ns += ns_since(t0);
    sink = sink + uint32_t(acc);
  }
  return {median(wall), 1.0 - playout_ns / total_ns, total_ns / (double(config.iterations) * double(states.size()))};
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
  const uint32_t budget = argc > 2 ? uint32_t(std::max(1, std::atoi(argv[2]))) : 100;
  const std::vector<GameState> first = first_card_states(count);
  std::vector<GameState> mid;
  for (const GameState& s : first) mid.push_back(after_cards(s, 16));

  ChaCha12Rng rng = seeded(2);
  const double floor = ns_per_playout(first, [](GameState& s) {
    while (s.phase == Phase::Playing) apply_play(s, Card(std::countr_zero(legal_plays(s))));
    return float(s.points[0]);
  });
  const double heuristic =
      ns_per_playout(first, [&](GameState& s) { return play_out(s, RolloutPolicy::Heuristic, rng)[0]; });
  const double maxi = ns_per_playout(first, [&](GameState& s) { return play_out(s, RolloutPolicy::Maxi, rng)[0]; });
  const double random = ns_per_playout(first, [&](GameState& s) { return play_out(s, RolloutPolicy::Random, rng)[0]; });
  const double rollout = ns_per_playout(first, [&](GameState& s) { return rollout_random(s, rng)[0]; });

  std::printf("%d seeded deals bid by the default bidder, at the first card of play\n", count);
  std::printf("playout from the first card: floor (legal_plays + apply_play) %6.0f ns\n", floor);
  std::printf("                             heuristic %6.0f ns = %.2fx floor (target <= 1100 ns)\n", heuristic,
              heuristic / floor);
  std::printf("                             maxi      %6.0f ns = %.2fx floor\n", maxi, maxi / floor);
  std::printf("                             random    %6.0f ns = %.2fx floor\n", random, random / floor);
  std::printf("rollout(n): %.2f M random rollouts per second\n", 1e3 / rollout);

  const SearchTimes at_first = time_searches(first, budget);
  const SearchTimes at_mid = time_searches(mid, budget);
  std::printf("action_oracle_mcts(%u) = %u iterations:\n", budget, oracle_mcts_config(budget).iterations);
  for (const auto& [what, t] : {std::pair{"first card", at_first}, std::pair{"mid-deal  ", at_mid}})
    std::printf("  %s median %7.2f ms = %.2fx the %u ms budget (target <= 1.00 at the first card) | "
                "%5.0f ns per iteration, %2.0f%% in selection and expansion, %2.0f%% in playouts\n",
                what, t.wall_ms, t.wall_ms / budget, budget, t.ns_per_iteration, 100 * t.tree_share,
                100 * (1 - t.tree_share));
  return 0;
}
