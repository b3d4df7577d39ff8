// Naive and smart IS-MCTS in time mode on fixed seeded deals, measured in one run, at
// 8, 5 and 2 cards in the acting hand (the first card, then after 12 and 24 cards of
// heuristic play):
//   - completed MCTS runs per search and inner iterations per ms of search;
//   - the samplers' share of the time (clock reads around each sample) and the per-run
//     set-up (emptying the store, the root and its edges, the result list), timed on
//     its own as MctsSearch runs of 0 iterations on a sample;
//   - how far elapsed_ms overruns the scaled budget, in mean inner runs;
//   - oracle MCTS iterations per ms at the same positions, for context.
//
// Usage: bench_ismcts [deals] [time_ms], 50 deals and 100 ms by default.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "search/mcts.hpp"
#include "search/naive_ismcts.hpp"
#include "search/smart_ismcts.hpp"
#include "support.hpp"

using namespace brenik::engine;
using namespace brenik::search;
using namespace brenik::testing;
using Clock = std::chrono::steady_clock;

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Figures {
  std::vector<double> runs, iterations_per_ms, sample_share, setup_share, overrun_ms, overrun_runs;
};

// ns of one MctsSearch run without iterations on a sample of `s`: the per-run set-up.
double setup_ns(const GameState& s, ChaCha12Rng& rng) {
  std::optional<GameState> sample;
  for (int i = 0; i < 1000 && !sample; ++i) sample = determinize_greedy(s, s.current_player, rng);
  if (!sample) return 0.0;
  MctsSearch tree;
  const MctsConfig none{0, 1.4142135f, 300.0f, RolloutPolicy::Heuristic, false};
  std::array<uint32_t, 64> table{};
  const int reps = 2000;
  const auto t0 = Clock::now();
  for (int i = 0; i < reps; ++i)
    for (const VisitCount& vc : tree.search_with_stats(*sample, none, rng).visit_counts) table[vc.action] += vc.visits;
  volatile uint32_t sink = table[0];
  (void)sink;
  return ms_since(t0) * 1e6 / reps;
}

template <class Search>
void measure(Figures& f, const GameState& s, uint32_t time_ms, double setup, Search search) {
  IsMctsProfile profile;
  const auto t0 = Clock::now();
  const SearchStats st = search(profile);
  const double ms = ms_since(t0);
  const unsigned n = unsigned(std::popcount(s.hand_to_play()));
  const double budget = double(scaled_budget_ms(time_ms, n));
  f.runs.push_back(profile.runs);
  f.iterations_per_ms.push_back(st.root_visits / ms);
  f.sample_share.push_back(profile.sample_ns / (ms * 1e6));
  f.setup_share.push_back(profile.runs * setup / (ms * 1e6));
  const double run_ms = profile.runs ? profile.run_ns / profile.runs / 1e6 : 0.0;
  f.overrun_ms.push_back(ms - budget);
  f.overrun_runs.push_back(run_ms > 0 ? (ms - budget) / run_ms : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  const uint32_t time_ms = argc > 2 ? uint32_t(std::max(0, std::atoi(argv[2]))) : 100;
  const std::vector<GameState> first = first_card_states(count);
  std::printf("%d seeded deals bid by the default bidder, time_ms = %u for a full hand\n", count, time_ms);
  std::printf("cards variant   runs  iter/ms  samplers  set-up | overrun: median ms (inner runs), max ms (runs)\n");

  ChaCha12Rng rng = seeded(3);
  MctsSearch naive_tree;
  SmartIsMctsSearch smart;
  const IsMctsConfig config = ismcts_config(time_ms);
  for (const int played : {0, 12, 24}) {
    std::vector<GameState> states;
    for (const GameState& s : first) states.push_back(after_cards(s, played));
    Figures naive, smarter;
    std::vector<double> oracle_per_ms;
    for (const GameState& s : states) {
      const double setup = setup_ns(s, rng);
      measure(naive, s, time_ms, setup, [&](IsMctsProfile& p) {
        return search_determinized(naive_tree, s, config, rng, nullptr, &p);
      });
      smart.init_deal(s, s.current_player);
      measure(smarter, s, time_ms, setup,
              [&](IsMctsProfile& p) { return smart.search_with_stats(s, config, rng, &p); });
      const MctsConfig oracle = oracle_mcts_config(20);
      MctsSearch tree;
      const auto t0 = Clock::now();
      tree.search_with_stats(s, oracle, rng);
      oracle_per_ms.push_back(oracle.iterations / ms_since(t0));
    }
    const int cards = std::popcount(states[0].hand_to_play());
    for (const auto& [name, f] : {std::pair{"naive", &naive}, std::pair{"smart", &smarter}})
      std::printf("%5d %-7s %6.0f %8.0f %8.1f%% %6.1f%% | %7.3f ms (%.2f), %7.3f ms (%.2f)\n", cards, name,
                  median(f->runs), median(f->iterations_per_ms), 100 * median(f->sample_share),
                  100 * median(f->setup_share), median(f->overrun_ms), median(f->overrun_runs),
                  *std::max_element(f->overrun_ms.begin(), f->overrun_ms.end()),
                  *std::max_element(f->overrun_runs.begin(), f->overrun_runs.end()));
    std::printf("%5d oracle MCTS %.0f iterations per ms (%.2fx the naive search's)\n", cards, median(oracle_per_ms),
                median(oracle_per_ms) / median(naive.iterations_per_ms));
  }
  return 0;
}
