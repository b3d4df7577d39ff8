// Forward pass of the bid network against the plain scalar loop (one unit at a time,
// inputs inner) over the same weights, for the two sizes that matter: L = 3, H = 256,
// D = 108 (standard) and L = 4, H = 1024, D = 110 (dueling, 13 MB of weights). Checks
// that both give the same bits, prints medians, their ratio, the weight bytes streamed
// per second, and the load time of each file.
//
// Usage: bench_bid_nn [repetitions]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bid/bid_net.hpp"
#include "nn/nn_core_internal.hpp"
#include "support.hpp"

using namespace brenik;
using Clock = std::chrono::steady_clock;

namespace {

// Takes its vector by value, so sorting leaves the caller's samples in their order. It needs at
// least one sample; with an even count it gives the upper of the two middle values, for example
// v[2] of four.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Each sample times a whole batch of `calls` and divides by it, which spreads the cost of reading
// the clock. `f` receives the index within the batch so that it can rotate its inputs.
template <class F>
double median_ns_per_call(int repetitions, int calls, F f) {
  std::vector<double> samples;
  for (int r = 0; r < repetitions; ++r) {
    const auto start = Clock::now();
    for (int i = 0; i < calls; ++i) f(i);
    samples.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count() / calls);
  }
  return median(samples);
}

void run(size_t layers, size_t hidden, size_t obs_dim, bool dueling, int repetitions) {
  // The seed is the layer count, so every run of the program gets the same weights and inputs for
  // a given size.
  auto rng = testing::seeded(uint8_t(layers));
  const size_t floats = *nn::mlp_float_count(obs_dim, hidden, layers, bid::BID_ACTIONS, dueling);
  const std::vector<float> file = testing::random_floats(rng, floats, 0.1f);
  const std::string path = "/tmp/brenik_bench_bid_nn_" + std::to_string(hidden) + ".bin";
  testing::write_weight_file(path, file);

  std::vector<double> loads;
  for (int r = 0; r < 5; ++r) {
    const auto start = Clock::now();
    bid::BidNet loaded = bid::BidNet::load_with_hidden(path, hidden);
    loads.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  // This untimed load supplies the network for all passes below. The scalar loop reads `file` in
  // memory, so the path can be removed straight after.
  bid::BidNet net = bid::BidNet::load_with_hidden(path, hidden);
  std::remove(path.c_str());

  std::vector<std::vector<float>> inputs;
  // Eight inputs, a power of two, let the timing loops pick one with `i & 7`.
  for (int i = 0; i < 8; ++i) inputs.push_back(testing::random_floats(rng, obs_dim, 1.0f));
  float q[bid::BID_ACTIONS + 1];
  bool same = true;
  for (const auto& x : inputs) {
    nn::mlp_forward(net.mlp, x.data(), q);
    const auto want = testing::reference_network(file, obs_dim, hidden, layers, bid::BID_ACTIONS, dueling, false, x);
    // Comparing bytes is stricter than ==: 0.0 and -0.0 count as different. One mismatch keeps
    // `same` false for the remaining inputs.
    same = same && std::memcmp(q, want.data(), sizeof(float) * bid::BID_ACTIONS) == 0;
  }

  const int calls = hidden >= 1024 ? 20 : 400;
  const double fast = median_ns_per_call(repetitions, calls, [&](int i) { nn::mlp_forward(net.mlp, inputs[i & 7].data(), q); });
  // The slower loop gets about a quarter of the calls: 6 against 20 at H = 1024, 101 against 400
  // at H = 256. Both results are per call, so the ratio still holds.
  const double plain = median_ns_per_call(repetitions, calls / 4 + 1, [&](int i) {
    const auto out = testing::reference_network(file, obs_dim, hidden, layers, bid::BID_ACTIONS, dueling, false, inputs[i & 7]);
    // Testing the result gives it a use, so the compiler cannot drop the work being timed.
    if (out[0] == 12345.0f) std::puts("");
  });
  // Four bytes per float. Bytes per nanosecond equal GB/s, so the prints below need no scaling.
  const double bytes = double(floats) * 4;
  std::printf("L=%zu H=%zu D=%zu %s: %.1f MB of weights, load %.2f ms\n", layers, hidden, obs_dim,
              dueling ? "dueling" : "standard", bytes / 1e6, median(loads));
  std::printf("  forward  %10.0f ns  (%.1f GB/s)\n", fast, bytes / fast);
  std::printf("  scalar   %10.0f ns  (%.1f GB/s)\n", plain, bytes / plain);
  std::printf("  ratio    %10.2fx   same bits: %s\n", plain / fast, same ? "yes" : "NO");
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number gives 0 from atoi, raised here to 1 so that `median` always has a
  // sample.
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
  std::printf("dense kernel: %s\n", nn::detail::dense_kernel_available(nn::detail::DenseKernel::Avx) ? "AVX"
                                    : nn::detail::dense_kernel_available(nn::detail::DenseKernel::Sse2) ? "SSE2"
                                                                                                        : "portable");
  run(3, 256, 108, false, repetitions);
  run(4, 1024, 110, true, repetitions);
}
