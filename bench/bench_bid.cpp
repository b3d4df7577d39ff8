// Bidder micro-benchmarks over one fixed set of auction states: the playout bidder and
// the default bidder run at every auction step of every MCTS playout, maxi_bid at every
// one of the maxi playouts. Each benchmark is repeated; the run ends with the medians
// and their ratios to `legal_bids`, the cheapest rule call of an auction step, and to
// `heuristic_bid`, the yardstick of the rule bidders.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bid/bid_eval/eval_helpers.hpp"
#include "bid/bid_eval/improved.hpp"
#include "bid/bid_eval/kelu.hpp"
#include "bid/bid_eval/maxi.hpp"
#include "bid/bid_eval/moelleux.hpp"
#include "bid/bid_eval/petit_bide.hpp"
#include "engine/game.hpp"
#include "platform/rng.hpp"
#include "support.hpp"

using namespace brenik::engine;
using brenik::platform::ChaCha12Rng;
using namespace brenik::testing;

namespace {

constexpr size_t N = 4096;
constexpr int REPETITIONS = 9;

// Auctions driven by the default bidder with some random bids, so openings, raises,
// overcalls and coinches all occur.
const std::vector<GameState>& auction_states() {
  static const std::vector<GameState> states = [] {
    ChaCha12Rng rng = seeded(5);
    std::vector<GameState> out;
    while (out.size() < N) {
      GameState s = random_deal(rng);
      while (s.phase == Phase::Bidding && out.size() < N) {
        out.push_back(s);
        s.step(rng.below(4) ? brenik::bid::improved_v2_configurable_bid(s, brenik::bid::V2_DEF_L1)
                            : pick(rng, legal_bids(s)));
      }
    }
    return out;
  }();
  return states;
}

template <class F>
void run_over_states(benchmark::State& st, F bidder) {
  const auto& states = auction_states();
  size_t i = 0;
  for (auto _ : st) benchmark::DoNotOptimize(bidder(states[i++ & (N - 1)]));
}

void BM_legal_bids(benchmark::State& st) {
  run_over_states(st, [](const GameState& s) { return legal_bids(s); });
}
void BM_heuristic_bid(benchmark::State& st) {
  run_over_states(st, [](const GameState& s) { return brenik::bid::heuristic_bid(s); });
}
void BM_improved_v2(benchmark::State& st) {
  run_over_states(st, [](const GameState& s) {
    return brenik::bid::improved_v2_configurable_bid(s, brenik::bid::V2_DEF_L1);
  });
}
void BM_improved_v1(benchmark::State& st) {
  run_over_states(st, [](const GameState& s) { return brenik::bid::improved_bid(s); });
}

void BM_maxi_bid(benchmark::State& st) {
  run_over_states(st, [](const GameState& s) { return brenik::bid::maxi_bid(s); });
}
void BM_petit_bide_bid(benchmark::State& st) {
  run_over_states(st, [](const GameState& s) { return brenik::bid::petit_bide_bid(s); });
}
void BM_moelleux_bid(benchmark::State& st) {
  run_over_states(st, [](const GameState& s) { return brenik::bid::moelleux_bid(s); });
}
void BM_kelu_bid(benchmark::State& st) {
  run_over_states(st, [](const GameState& s) { return brenik::bid::kelu_bid(s); });
}

BENCHMARK(BM_legal_bids)->Repetitions(REPETITIONS)->ReportAggregatesOnly(true);
BENCHMARK(BM_heuristic_bid)->Repetitions(REPETITIONS)->ReportAggregatesOnly(true);
BENCHMARK(BM_improved_v2)->Repetitions(REPETITIONS)->ReportAggregatesOnly(true);
BENCHMARK(BM_improved_v1)->Repetitions(REPETITIONS)->ReportAggregatesOnly(true);
BENCHMARK(BM_maxi_bid)->Repetitions(REPETITIONS)->ReportAggregatesOnly(true);
BENCHMARK(BM_petit_bide_bid)->Repetitions(REPETITIONS)->ReportAggregatesOnly(true);
BENCHMARK(BM_moelleux_bid)->Repetitions(REPETITIONS)->ReportAggregatesOnly(true);
BENCHMARK(BM_kelu_bid)->Repetitions(REPETITIONS)->ReportAggregatesOnly(true);

// Console output plus the medians, kept for the closing ratios.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.aggregate_name == "median") medians[r.run_name.function_name] = r.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> medians;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto base = reporter.medians.find("BM_legal_bids");
  if (base == reporter.medians.end() || base->second <= 0) return 0;
  const auto yardstick = reporter.medians.find("BM_heuristic_bid");
  const double heuristic = yardstick == reporter.medians.end() ? 0 : yardstick->second;
  std::printf("\nmedian ns per call, ratio to BM_legal_bids, ratio to BM_heuristic_bid\n");
  for (const auto& [name, ns] : reporter.medians)
    std::printf("%-20s %8.2f ns  x%.2f  x%.2f\n", name.c_str(), ns, ns / base->second,
                heuristic > 0 ? ns / heuristic : 0.0);
  return 0;
}
