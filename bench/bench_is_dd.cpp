// IS-DD timed on seeded deals in one run:
//   - a search of the seat to act with time_ms = 100 (the Env's settings, no belief
//     network), with 8, 5 and 3 cards in the acting hand, over 50 fixed deals: the
//     determinizations per search, the median call against its budget, and the share
//     of the search's time spent inside solve_with_scores;
//   - BeliefNet::evaluate at obs_dim 330 against the plain loop over the file's floats,
//     with the same bits.
// Prints medians and the ratios to the targets (95% inside the solves, 4x the plain loop).
//
// Usage: bench_is_dd [deals], 50 by default.
//
// Auctions come from the default bidder, the card play from random legal cards; the
// acting seat's beliefs see every action, as dede_step feeds them.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "belief/belief_net.hpp"
#include "obs/belief_obs.hpp"
#include "bid/bid_eval/improved.hpp"
#include "search/is_dd.hpp"
#include "search/is_dd_internal.hpp"
#include "support.hpp"

using namespace brenik::engine;
using namespace brenik::search;
using namespace brenik::testing;
using brenik::belief::BeliefNet;
using brenik::belief::CardBeliefs;
using Clock = std::chrono::steady_clock;

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

struct Position {
  GameState state;
  CardBeliefs beliefs;  // of the seat to act
};

// The deal at the first moment the seat to act holds `cards` cards.
std::optional<Position> position(uint8_t seed, unsigned cards) {
  ChaCha12Rng rng = seeded(seed);
  for (;;) {
    GameState s = random_deal(rng);
    CardBeliefs beliefs[4];
    for (uint8_t seat = 0; seat < 4; ++seat) beliefs[seat] = CardBeliefs::make(s, seat);
    auto take = [&](uint8_t action) {
      for (CardBeliefs& b : beliefs) b.record_action(s, s.current_player, action);
      s.step(action);
    };
    while (s.phase == Phase::Bidding) take(brenik::bid::improved_v2_configurable_bid(s, brenik::bid::V2_DEF_L1));
    if (s.phase != Phase::Playing) continue;
    while (s.phase == Phase::Playing && unsigned(std::popcount(s.hand_to_play())) > cards)
      take(pick(rng, legal_plays(s)));
    if (s.phase != Phase::Playing) continue;
    return Position{s, beliefs[s.current_player]};
  }
}

void bench_search(int deals) {
  IsDdSearch searcher;  // one table, allocated once, as each Env searcher has
  IsDdConfig config;
  config.time_budget_ms = 100;
  std::printf("search, time_ms = 100, %d deals\n", deals);
  std::printf("%6s %10s %12s %12s %10s %14s %12s\n", "cards", "budget ms", "median det.", "median ms", "x budget",
              "inside solves", "median share");
  for (unsigned cards : {8u, 5u, 3u}) {
    std::vector<double> dets, ms, shares;
    double total = 0.0, inside = 0.0;
    for (int d = 0; d < deals; ++d) {
      const Position p = *position(uint8_t(d), cards);
      searcher.beliefs = p.beliefs;
      ChaCha12Rng rng = seeded(uint8_t(200 + d));
      double solve_s = 0.0;
      const auto t0 = Clock::now();
      const IsDdStats stats = search_timing_solves(searcher, p.state, config, rng, solve_s);
      const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
      dets.push_back(stats.determinizations);
      ms.push_back(elapsed * 1000.0);
      shares.push_back(solve_s / elapsed);
      total += elapsed;
      inside += solve_s;
    }
    const unsigned budget = std::max(1u, cards * 100 / 8);
    std::printf("%6u %10u %12.0f %12.2f %10.2f %13.2f%% %11.2f%%\n", cards, budget, median(dets), median(ms),
                median(ms) / budget, 100.0 * inside / total, 100.0 * median(shares));
  }
  std::printf("target: at least 95%% of the time inside the solves\n\n");
}

// The plain pass: one unit at a time over the file's row-major floats, each sum from the
// bias in ascending j (support.hpp's reference_network).
void bench_evaluate() {
  ChaCha12Rng rng = seeded(7);
  const size_t obs_dim = 330, classes = 3;
  const std::vector<float> file = random_floats(rng, 512 * obs_dim + 265216 + 16416 * classes, 0.05f);
  const std::string path = "/tmp/bench_is_dd_belief_net.bin";
  write_weight_file(path, file);
  BeliefNet net = BeliefNet::load_with_hidden(path);
  std::remove(path.c_str());
  const std::vector<float> x = random_floats(rng, brenik::belief::BELIEF_OBS_SIZE);

  const brenik::belief::BeliefLogits z = net.evaluate(x.data());
  const std::vector<float> want = reference_network(file, obs_dim, 512, 2, 32 * classes, false, false, x);
  bool same = true;
  for (size_t a = 0; a < want.size(); ++a) same = same && std::bit_cast<uint32_t>(z[a]) == std::bit_cast<uint32_t>(want[a]);

  auto time_us = [](auto&& pass, int n) {
    std::vector<double> us;
    for (int rep = 0; rep < 15; ++rep) {
      const auto t0 = Clock::now();
      for (int i = 0; i < n; ++i) pass();
      us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / n);
    }
    return median(us);
  };
  float sink = 0.0f;
  const double fast = time_us([&] { sink += net.evaluate(x.data())[5]; }, 200);
  const double plain =
      time_us([&] { sink += reference_network(file, obs_dim, 512, 2, 32 * classes, false, false, x)[5]; }, 20);
  std::printf("BeliefNet::evaluate, obs_dim 330, 3 classes: %.1f us; plain loop %.1f us; %.2fx (target 4x); "
              "same bits: %s%s\n",
              fast, plain, plain / fast, same ? "yes" : "NO", sink == 12345.0f ? " " : "");
}

}  // namespace

int main(int argc, char** argv) {
  const int deals = argc > 1 ? std::atoi(argv[1]) : 50;
  bench_search(deals);
  bench_evaluate();
  return 0;
}
