/*
 * Checks the neural network code from the bytes of a weight file to the choice of an action.
 * Random weights go in file order through a cursor into layers and heads, and the outputs are
 * compared with plain reference loops over the same float array. These comparisons are exact, so
 * the order of float operations matters, and NaN, infinities, signed zeros and subnormals are
 * among the inputs. The file tests work on real paths in the test's temporary directory and on
 * device files.
 */
#include "nn/nn_core.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <limits>

#include "nn/nn_core_internal.hpp"
#include "support.hpp"

namespace brenik::nn {
namespace {

using brenik::testing::random_floats;
using brenik::testing::reference_dense;
using brenik::testing::reference_network;
using brenik::testing::same_bits;
using brenik::testing::seeded;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

std::string temp_path(const std::string& name) { return ::testing::TempDir() + "brenik_nn_" + name; }

std::string error_of(const std::string& path) {
  try {
    read_weight_file(path);
  } catch (const WeightFileError& e) {
    return e.what();
  }
  return "";
}

TEST(WeightFile, DecodesLittleEndianFloats) {
  const std::vector<float> values = {1.0f, -2.5f, 0.32f, -0.0f, INF, 1e-40f};
  const std::string path = temp_path("values.bin");
  brenik::testing::write_weight_file(path, values);
  EXPECT_TRUE(same_bits(read_weight_file(path), values));

  std::FILE* f = std::fopen(path.c_str(), "wb");
  const uint8_t bytes[] = {0x00, 0x00, 0x80, 0x3F, 0x01};  // 1.0f, then a stray byte
  std::fwrite(bytes, 1, 4, f);
  std::fclose(f);
  EXPECT_EQ(read_weight_file(path), std::vector<float>{1.0f});
  f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes, 1, 5, f);
  std::fclose(f);
  EXPECT_EQ(error_of(path), "weight file size not a multiple of 4");
  // Opening with "wb" cuts the file to zero bytes, and no floats at all is a valid result, not an
  // error.
  f = std::fopen(path.c_str(), "wb");
  std::fclose(f);
  EXPECT_TRUE(read_weight_file(path).empty());
}

TEST(WeightFile, ReportsTheSystemError) {
  EXPECT_EQ(error_of(temp_path("missing.bin")), "No such file or directory (os error 2)");
  const std::string dir = temp_path("a_directory");
  ::mkdir(dir.c_str(), 0700);
  EXPECT_EQ(error_of(dir), "Is a directory (os error 21)");
  // The part before the NUL names a file that exists: it must not be opened.
  const std::string path = temp_path("values.bin");
  brenik::testing::write_weight_file(path, {1.0f});
  // The length 2 is given because a string built from the literal alone would end at the NUL and
  // name the existing file.
  EXPECT_EQ(error_of(path + std::string("\0x", 2)), "Invalid argument (os error 22)");
}

TEST(WeightFile, RefusesWhatIsNotARegularFileWithoutReadingIt) {
  // A FIFO without a writer would block the open, /dev/zero never ends: the alarm turns
  // a hang into a failure.
  const std::string fifo = temp_path("a_fifo");
  ::unlink(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ::alarm(10);
  // /dev/null would otherwise read as an empty file, which is accepted when it is a regular one.
  for (const std::string& path : {fifo, std::string("/dev/zero"), std::string("/dev/null")})
    EXPECT_EQ(error_of(path), "Invalid argument (os error 22)") << path;
  ::alarm(0);
  ::unlink(fifo.c_str());
}

TEST(CheckedSize, OverflowPoisonsTheResult) {
  // With a 64-bit size_t this is 2^63, so doubling it gives 2^64, which wraps to exactly 0.
  const CheckedSize big = std::numeric_limits<size_t>::max() / 2 + 1;
  EXPECT_EQ((CheckedSize(6) * 7 + 3).get(), std::optional<size_t>(45));
  EXPECT_FALSE((big * 2).get());
  EXPECT_FALSE((big * 2 * 0 + 1).get());  // wrapped to 0, still invalid
  EXPECT_FALSE((big + big).get());
  EXPECT_FALSE(mlp_float_count(108, size_t{1} << 40, 3, 43, false));
  // Each hidden layer has weights, biases and two layer norm vectors: 108 * 256 + 256 + 512 =
  // 28416 floats for the first and 256 * 256 + 256 + 512 = 66304 for each of the other two. The
  // head adds 256 * 43 + 43 = 11051.
  EXPECT_EQ(mlp_float_count(108, 256, 3, 43, false), std::optional<size_t>(172'075));
  // The dueling head also holds a value row with its bias: 59392 + 263680 for the layers, 22059
  // for the actions and 513 for the value.
  EXPECT_EQ(mlp_float_count(113, 512, 2, 43, true), std::optional<size_t>(345'644));
}

TEST(Dense, EveryKernelGivesThePlainLoopBits) {
  auto rng = seeded(11);
  // Output counts such as 43 and 65 do not fill whole SSE2 or AVX registers of 4 and 8 floats, so
  // leftover outputs are tested too.
  const size_t shapes[][2] = {{1, 1}, {43, 7}, {44, 256}, {64, 108}, {65, 33}, {96, 17}, {200, 117}, {256, 256}};
  for (const auto& [outputs, inputs] : shapes) {
    std::vector<float> rows = random_floats(rng, outputs * inputs), bias = random_floats(rng, outputs);
    std::vector<float> x = random_floats(rng, inputs, 3.0f);
    x[0] = 1e-39f;  // a subnormal input
    if (inputs > 5) x[5] = NaN;
    if (outputs > 3) rows[3 * inputs] = INF;
    std::vector<float> want(outputs);
    reference_dense(rows.data(), bias.data(), outputs, inputs, x.data(), want.data());
    const DenseLayer layer = pack_dense(rows, bias, outputs, inputs);
    for (auto kernel : {detail::DenseKernel::Portable, detail::DenseKernel::Sse2, detail::DenseKernel::Avx}) {
      if (!detail::dense_kernel_available(kernel)) continue;
      std::vector<float> got(outputs + 1, 7.0f);
      detail::dense_forward_with(kernel, layer, x.data(), got.data());
      EXPECT_EQ(got.back(), 7.0f) << "wrote past the outputs";
      got.pop_back();
      EXPECT_TRUE(same_bits(got, want)) << "kernel " << int(kernel) << " shape " << outputs << "x" << inputs;
    }
  }
}

TEST(LayerNorm, HandComputedValues) {
  // mean 2.5, var (2.25 + 0.25 + 0.25 + 2.25) / 4 = 1.25
  float v[4] = {1.0f, 2.0f, 3.0f, 4.0f};
  const float gamma[4] = {1.0f, 2.0f, 1.0f, -1.0f}, beta[4] = {0.0f, 0.0f, 0.5f, 0.0f};
  layer_norm(v, gamma, beta, 4);
  const float inv = 1.0f / std::sqrt(1.25f + 1e-5f);
  // The expected values multiply by gamma before inv and add beta last, because another order can
  // round differently.
  EXPECT_EQ(v[0], (-1.5f * 1.0f) * inv);
  EXPECT_EQ(v[1], (-0.5f * 2.0f) * inv);
  EXPECT_EQ(v[2], (0.5f * 1.0f) * inv + 0.5f);
  EXPECT_EQ(v[3], (1.5f * -1.0f) * inv);
  // A single value equals its own mean, so only beta is left. The variance is 0, and the added
  // 1e-5 keeps the division finite.
  float one[1] = {3.0f};
  const float g1[1] = {1.0f}, b1[1] = {0.25f};
  layer_norm(one, g1, b1, 1);
  EXPECT_EQ(one[0], 0.25f);
}

TEST(Relu, KeepsNaNAndSignedZero) {
  EXPECT_EQ(relu(-1.0f), 0.0f);
  EXPECT_EQ(relu(2.0f), 2.0f);
  // NaN and -0.0f are both not less than 0, so a relu that replaces only x < 0 passes them on.
  EXPECT_TRUE(std::isnan(relu(NaN)));
  EXPECT_TRUE(std::signbit(relu(-0.0f)));
}

TEST(Head, DuelingMeanRunsOverEveryAction) {
  auto rng = seeded(3);
  const size_t hidden = 5, actions = 43;
  // File order: 5 value weights, 1 value bias, 43 * 5 action weights row by row, then 43 action
  // biases, 264 floats in all.
  std::vector<float> file = random_floats(rng, hidden + 1 + actions * hidden + actions);
  WeightCursor cursor(file);
  const Head head = read_dueling_head(cursor, actions, hidden);
  EXPECT_EQ(cursor.remaining(), 0u);
  const std::vector<float> h = random_floats(rng, hidden);
  float out[44];
  head_forward(head, h.data(), out);
  float value, adv[43];
  reference_dense(file.data(), file.data() + hidden, 1, hidden, h.data(), &value);
  reference_dense(file.data() + hidden + 1, file.data() + hidden + 1 + actions * hidden, actions, hidden, h.data(), adv);
  float sum = adv[0];
  for (size_t a = 1; a < actions; ++a) sum = sum + adv[a];
  for (size_t a = 0; a < actions; ++a) EXPECT_EQ(out[a], (adv[a] + value) - sum / 43.0f) << a;
}

TEST(MaskedChoice, StrictlyGreaterFromMinusInfinity) {
  std::vector<ScoredAction> scored;
  const float q[5] = {1.0f, 3.0f, 3.0f, NaN, 2.0f};
  EXPECT_EQ(masked_choice(q, 5, 0b11111, scored), 1);  // tie: the lower action
  ASSERT_EQ(scored.size(), 5u);
  EXPECT_EQ(scored[2].action, 2);
  EXPECT_TRUE(std::isnan(scored[3].q));
  const float nan_first[3] = {NaN, -INF, -5.0f};
  EXPECT_EQ(masked_choice(nan_first, 3, 0b111, scored), 2);
  const float all_nan[3] = {NaN, NaN, NaN};
  // No NaN beats the starting minus infinity, so the result is 0 although the mask does not hold
  // action 0.
  EXPECT_EQ(masked_choice(all_nan, 3, 0b110, scored), 0);
  EXPECT_EQ(scored.size(), 2u);
  // Bits 5 and 42 lie past the five values and are ignored. `scored` is emptied on each call, so
  // the two entries from before are gone.
  EXPECT_EQ(masked_choice(q, 5, uint64_t{1} << 42 | 1u << 5, scored), 0);  // nothing below 5
  EXPECT_TRUE(scored.empty());
  EXPECT_EQ(masked_choice(q, 5, 1u << 4 | 1u << 6, scored), 4);
  EXPECT_EQ(scored.size(), 1u);
}

TEST(Mlp, ForwardPassMatchesTheReference) {
  auto rng = seeded(5);
  struct Case {
    size_t obs_dim, hidden, layers, actions;
    bool dueling, residual;
  };
  const Case cases[] = {
      {108, 16, 2, 43, false, false}, {110, 8, 3, 43, true, false}, {39, 33, 4, 43, false, false},
      {117, 40, 4, 43, true, false},  {20, 24, 3, 32, true, true},  {13, 9, 2, 96, false, false},
  };
  for (const Case& c : cases) {
    const size_t n = *mlp_float_count(c.obs_dim, c.hidden, c.layers, c.actions, c.dueling);
    const std::vector<float> file = random_floats(rng, n, 0.5f);
    WeightCursor cursor(file);
    Mlp net = read_mlp(cursor, c.obs_dim, c.hidden, c.layers, c.actions, c.dueling);
    // read_mlp is not told whether the network is residual, so the flag is set after reading.
    net.residual = c.residual;
    EXPECT_EQ(cursor.remaining(), 0u);
    EXPECT_EQ(net.obs_dim(), c.obs_dim);
    EXPECT_EQ(net.hidden(), c.hidden);
    for (int trial = 0; trial < 3; ++trial) {
      const std::vector<float> x = random_floats(rng, c.obs_dim, 2.0f);
      std::vector<float> q(c.actions + 1);
      mlp_forward(net, x.data(), q.data());
      q.resize(c.actions);
      const auto want = reference_network(file, c.obs_dim, c.hidden, c.layers, c.actions, c.dueling, c.residual, x);
      EXPECT_TRUE(same_bits(q, want)) << c.obs_dim << " " << c.hidden << " " << c.layers;
    }
  }
}

}  // namespace
}  // namespace brenik::nn
