// CFN writer and reader on positions spread over the card play (a few tricks in), and
// the reader on the fresh-deal line, which has no tricks to replay.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/cfn.hpp"
#include "engine/game.hpp"
#include "platform/rng.hpp"
#include "support.hpp"

using namespace brenik::engine;
using brenik::platform::ChaCha12Rng;
using namespace brenik::testing;

namespace {

// Positions after 12..19 cards of random legal play: mid-play lines.
std::vector<GameState> mid_play_states(size_t n) {
  ChaCha12Rng rng = seeded(4);
  std::vector<GameState> states;
  while (states.size() < n) {
    GameState s = start_of_play(rng);
    for (unsigned cards = 12 + rng.below(8); cards; --cards) s.step(pick(rng, legal_plays(s)));
    states.push_back(s);
  }
  return states;
}

constexpr size_t N = 256;

void BM_to_cfn_mid_play(benchmark::State& st) {
  auto states = mid_play_states(N);
  size_t i = 0;
  for (auto _ : st) benchmark::DoNotOptimize(to_cfn(states[i++ & (N - 1)]));
}
BENCHMARK(BM_to_cfn_mid_play);

void BM_from_cfn_mid_play(benchmark::State& st) {
  std::vector<std::string> lines;
  for (const GameState& s : mid_play_states(N)) lines.push_back(to_cfn(s));
  size_t i = 0;
  for (auto _ : st) benchmark::DoNotOptimize(from_cfn(lines[i++ & (N - 1)]));
}
BENCHMARK(BM_from_cfn_mid_play);

void BM_from_cfn_fresh_deal(benchmark::State& st) {
  const std::string line = "N:J8.97.AQ.AT/KQ97.J8.87./AT.TKQ.J9.7/.A.TK.KQJ98 - bid:0/p0/E";
  for (auto _ : st) benchmark::DoNotOptimize(from_cfn(line));
}
BENCHMARK(BM_from_cfn_fresh_deal);

// A malformed line: the reader stops at the contract and builds its error text.
void BM_from_cfn_error(benchmark::State& st) {
  const std::string line = "N:J.97.AQ.AT/Q97.J8.87./T.TKQ.J9.7/..TK.QJ98 KsAsAh8s/Kc 95hEW";
  for (auto _ : st) benchmark::DoNotOptimize(from_cfn(line));
}
BENCHMARK(BM_from_cfn_error);

}  // namespace

BENCHMARK_MAIN();
