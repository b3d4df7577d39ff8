// Engine micro-benchmarks: the rule functions at the heart of every search node, and
// whole random playouts of the card play from a seeded generator.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/game.hpp"
#include "platform/rng.hpp"
#include "support.hpp"

using namespace brenik::engine;
using brenik::platform::ChaCha12Rng;
using namespace brenik::testing;

namespace {

// States spread over the whole card play (0..31 cards played).
std::vector<GameState> play_states(size_t n) {
  ChaCha12Rng rng = seeded(1);
  std::vector<GameState> states;
  while (states.size() < n) {
    GameState s = start_of_play(rng);
    while (s.phase == Phase::Playing) {
      states.push_back(s);
      s.step(pick(rng, legal_plays(s)));
    }
  }
  // Card plays are run to their end, so the last one can overshoot `n`; the surplus is cut here.
  states.resize(n);
  return states;
}

std::vector<GameState> auction_states(size_t n) {
  ChaCha12Rng rng = seeded(2);
  std::vector<GameState> states;
  while (states.size() < n) {
    GameState s = start_of_play(rng);
    // Deals the same hands again from the same dealer, which puts the state back at the start of
    // its auction; the loop below runs only while bidding.
    s = GameState::deal(s.dealer, s.hands);
    while (s.phase == Phase::Bidding && states.size() < n) {
      states.push_back(s);
      // Two steps in three pass, the third takes a random legal bid.
      s.step(rng.below(3) ? PASS : pick(rng, legal_bids(s)));
    }
  }
  return states;
}

// Must stay a power of two: `i & (N - 1)` then wraps the index without a division, 4096 going back
// to 0.
constexpr size_t N = 4096;

void BM_legal_plays(benchmark::State& st) {
  auto states = play_states(N);
  size_t i = 0;
  for (auto _ : st) benchmark::DoNotOptimize(legal_plays(states[i++ & (N - 1)]));
}
BENCHMARK(BM_legal_plays);

void BM_apply_play(benchmark::State& st) {
  auto states = play_states(N);
  std::vector<Card> cards(N);
  // The lowest legal card of each state is chosen before timing starts, so move generation stays
  // out of the measurement. Every state is still in play and has a card to choose.
  for (size_t i = 0; i < N; ++i) cards[i] = Card(std::countr_zero(legal_plays(states[i])));
  size_t i = 0;
  for (auto _ : st) {
    // apply_play changes its state, so each iteration works on a fresh copy. That copy is part of
    // the time; BM_state_copy measures it alone for comparison.
    GameState s = states[i & (N - 1)];
    apply_play(s, cards[i & (N - 1)]);
    benchmark::DoNotOptimize(s);
    ++i;
  }
}
BENCHMARK(BM_apply_play);

void BM_state_copy(benchmark::State& st) {
  auto states = play_states(N);
  size_t i = 0;
  for (auto _ : st) {
    GameState s = states[i++ & (N - 1)];
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_state_copy);

void BM_legal_bids(benchmark::State& st) {
  auto states = auction_states(N);
  size_t i = 0;
  for (auto _ : st) benchmark::DoNotOptimize(legal_bids(states[i++ & (N - 1)]));
}
BENCHMARK(BM_legal_bids);

// One whole card play (32 cards) with random legal cards.
void BM_random_playout(benchmark::State& st) {
  ChaCha12Rng rng = seeded(3);
  std::vector<GameState> starts;
  for (int i = 0; i < 256; ++i) starts.push_back(start_of_play(rng));
  size_t i = 0;
  for (auto _ : st) {
    // The 256 starts repeat, but `rng` runs on across iterations, so a repeated start draws new
    // cards. Drawing them and finding the legal ones is timed too.
    GameState s = starts[i++ & 255];
    while (s.phase == Phase::Playing) apply_play(s, pick(rng, legal_plays(s)));
    benchmark::DoNotOptimize(s.rewards());
  }
  // kIsRate divides the iteration count by the elapsed time, giving playouts per second.
  st.counters["playouts/s"] = benchmark::Counter(double(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_random_playout);

}  // namespace

BENCHMARK_MAIN();
