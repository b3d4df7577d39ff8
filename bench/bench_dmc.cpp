// The DMC player at full size (hidden 1024, three layers, 32 cards): the load of its
// 10 MB weight file, the card choice over every play position of 100 random deals (the
// work that action_dmc_with_stats times: the deal record copied, the observation, the
// pass, the mapping back) at input widths 411 and 415, and the forward pass against the
// plain scalar loop on the same inputs, with the weight bytes streamed per second.
//
// Usage: bench_dmc [rounds]   (each median is taken over every position, `rounds` times)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/game.hpp"
#include "obs/dmc_obs.hpp"
#include "play/dmc_net.hpp"
#include "support.hpp"

using namespace brenik;
using namespace brenik::testing;
using Clock = std::chrono::steady_clock;

namespace {

constexpr size_t HIDDEN = 1024;

struct Position {
  engine::GameState state;
  record::EnvTracking tracking;
};

// Every play position of `deals` random deals: a random contract, then random cards.
std::vector<Position> play_positions(int deals) {
  ChaCha12Rng rng = seeded(15);
  std::vector<Position> out;
  for (int d = 0; d < deals; ++d) {
    engine::GameState s = random_deal(rng);
    record::EnvTracking t(s.dealer);
    auto act = [&](uint8_t a) {
      record::record_action(t, s, a);
      s.step(a);
    };
    act(engine::bid_action(8 + rng.below(9), rng.below(4)));
    for (int i = 0; i < 3; ++i) act(engine::PASS);
    while (s.phase == engine::Phase::Playing) {
      out.push_back({s, t});
      act(pick(rng, engine::legal_plays(s)));
    }
  }
  return out;
}

volatile size_t benchmark_sink = 0;

void evict_caches() {
  static std::vector<uint8_t> sweep(64u << 20, 1);
  size_t sum = 0;
  for (size_t i = 0; i < sweep.size(); i += 64) sum += sweep[i]++;
  benchmark_sink = benchmark_sink + sum;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

void run_width(size_t obs_dim, const std::vector<Position>& positions, int rounds) {
  ChaCha12Rng rng = seeded(uint8_t(obs_dim));
  const size_t floats = HIDDEN * (obs_dim + 2 * HIDDEN + 41) + 32;
  const std::vector<float> file = random_floats(rng, floats, 0.05f);
  const std::string path = "/tmp/brenik_bench_dmc_" + std::to_string(obs_dim) + ".bin";
  write_weight_file(path, file);

  std::vector<double> load_ms;
  play::DmcNet net;
  for (int i = 0; i < 5; ++i) {
    const auto start = Clock::now();
    net = play::DmcNet::load_with_hidden(path, HIDDEN);
    load_ms.push_back(ms_since(start));
  }
  std::remove(path.c_str());

  // The choice as the Env method times it, the record copy included.
  std::vector<double> choice_ms;
  size_t checksum = 0;
  for (int r = 0; r < rounds; ++r) {
    for (const Position& p : positions) {
      const auto start = Clock::now();
      const record::EnvTracking copy = p.tracking;
      const play::DmcChoice choice = play::choose_card(net, p.state, copy);
      choice_ms.push_back(ms_since(start));
      checksum += choice.best_action;
    }
  }

  // The pass alone against the plain loop on the same observations, each in a run of its
  // own (the 10 MB of weights then stay in a large last-level cache); their q-values agree.
  const size_t sample = std::min<size_t>(positions.size(), 200);
  std::vector<std::vector<float>> inputs;
  for (size_t i = 0; i < sample; ++i) {
    const Position& p = positions[i * positions.size() / sample];
    std::vector<float> x(obs::PLAIN_OBS_SIZE);
    if (obs_dim == obs::DMC_OBS_SIZE) obs::write_dmc_observation(p.state, p.tracking, x.data());
    else
      obs::write_play_observation(p.state, p.tracking.played_by_seat, p.tracking.play_sequence,
                                  p.tracking.bid_history, p.tracking.dealer, obs::SUITS_IN_ORDER, true, x.data());
    inputs.push_back(std::move(x));
  }
  std::vector<double> pass_ms, scalar_ms;
  std::vector<std::vector<float>> fast_q, plain_q;
  for (const std::vector<float>& x : inputs) {
    const auto start = Clock::now();
    const play::DmcChoice fast = net.best_action(x.data(), engine::FULL_DECK);
    pass_ms.push_back(ms_since(start));
    std::vector<float> q;
    for (const auto& pair : fast.q_values) q.push_back(pair.q);
    fast_q.push_back(std::move(q));
  }
  for (const std::vector<float>& x : inputs) {
    const auto start = Clock::now();
    plain_q.push_back(reference_network(file, obs_dim, HIDDEN, 3, 32, false, net.residual, x));
    scalar_ms.push_back(ms_since(start));
  }
  size_t mismatches = 0;
  for (size_t i = 0; i < sample; ++i) mismatches += !same_bits(fast_q[i], plain_q[i]);

  // The same from memory: a 64 MB sweep before each pass pushes the weights out of cache.
  std::vector<double> cold_pass_ms, cold_scalar_ms;
  for (size_t i = 0; i < sample / 4; ++i) {
    evict_caches();
    auto start = Clock::now();
    benchmark_sink = benchmark_sink + net.best_action(inputs[i].data(), engine::FULL_DECK).best_action;
    cold_pass_ms.push_back(ms_since(start));
    evict_caches();
    start = Clock::now();
    benchmark_sink = benchmark_sink + size_t(reference_network(file, obs_dim, HIDDEN, 3, 32, false, net.residual, inputs[i])[0]);
    cold_scalar_ms.push_back(ms_since(start));
  }

  const double pass = median(pass_ms), scalar = median(scalar_ms);
  const double mb = double(floats) * 4 / 1e6;
  std::printf("obs_dim %zu (%s): %zu positions x %d rounds, checksum %zu\n", obs_dim,
              net.residual ? "residual" : "plain", positions.size(), rounds, checksum);
  std::printf("  load %.1f MB file     median %8.3f ms\n", mb, median(load_ms));
  std::printf("  choose_card          median %8.3f ms\n", median(choice_ms));
  std::printf("  forward pass         median %8.3f ms  %6.2f GB/s\n", pass, mb / 1e3 / (pass / 1e3));
  std::printf("  plain scalar loop    median %8.3f ms  %6.2f GB/s\n", scalar, mb / 1e3 / (scalar / 1e3));
  std::printf("  scalar / pass        x%.2f   (q-values differing in %zu of %zu inputs)\n", scalar / pass,
              mismatches, sample);
  const double cold = median(cold_pass_ms), cold_scalar = median(cold_scalar_ms);
  std::printf("  from memory: pass   median %8.3f ms  %6.2f GB/s\n", cold, mb / 1e3 / (cold / 1e3));
  std::printf("  from memory: scalar median %8.3f ms  %6.2f GB/s\n", cold_scalar, mb / 1e3 / (cold_scalar / 1e3));
  std::printf("  from memory: scalar / pass x%.2f\n\n", cold_scalar / cold);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
  const std::vector<Position> positions = play_positions(100);
  run_width(411, positions, rounds);
  run_width(415, positions, rounds);
  return 0;
}
