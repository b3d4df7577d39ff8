/*
 * Checks how a bid network is read from a weight file and what it computes. The layer count, the
 * dueling flag and the input width are inferred from the number of floats and the hidden size, and
 * loading fails with a message when nothing fits. A loaded net must then match the reference
 * network bit for bit. The bid history encoder is tested apart from the net, for refusing an array
 * too short.
 */
#include "bid/bid_net.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "obs/belief_obs.hpp"
#include "support.hpp"

namespace brenik::bid {
namespace {

using brenik::testing::random_floats;
using brenik::testing::reference_network;
using brenik::testing::seeded;

TEST(BidLayout, InferredFromTheFileSize) {
  // The count alone can be ambiguous. At hidden size 8 one more layer costs 88 floats, as much as
  // 11 inputs of 8 weights each, so 1467 floats fit 2 layers of 121 inputs, 3 of 110 and 4 of 99;
  // the expected layout is the one with a preferred width.
  struct Case {
    size_t floats, hidden;
    std::optional<BidLayout> want;
  };
  const size_t huge = std::numeric_limits<size_t>::max() / 3;
  const Case cases[] = {
      {172'075, 256, BidLayout{3, false, 108}},   // also fits 2 layers of 367 inputs
      {105'771, 256, BidLayout{2, false, 108}},
      {345'644, 512, BidLayout{2, true, 113}},
      {345'644, 256, std::nullopt},
      {345'644, 1024, std::nullopt},
      {3'315'756, 1024, BidLayout{4, true, 110}},
      {1'467, 8, BidLayout{3, false, 110}},        // fits (2, 121), (3, 110), (4, 99)
      {987, 8, BidLayout{4, false, 39}},           // no preferred width: the most layers
      {0, 256, std::nullopt},
      {43, 1, std::nullopt},
      {1'000, 0, std::nullopt},
      {172'075, huge, std::nullopt},               // the layout formula overflows
      {std::numeric_limits<size_t>::max(), size_t{1} << 33, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = infer_bid_layout(c.floats, c.hidden);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.floats << " " << c.hidden;
    if (!got) continue;
    EXPECT_EQ(got->layers, c.want->layers) << c.floats;
    EXPECT_EQ(got->dueling, c.want->dueling) << c.floats;
    EXPECT_EQ(got->obs_dim, c.want->obs_dim) << c.floats;
  }
}

std::string load_error(const std::string& path, std::optional<size_t> hidden) {
  try {
    BidNet::load(path, hidden);
  } catch (const WeightFileError& e) {
    return e.what();
  }
  return "";
}

TEST(BidNet, LoadErrors) {
  const std::string path = ::testing::TempDir() + "brenik_bid_net_zeros.bin";
  // This count fits hidden size 512 but neither 256 nor 1024, so loading without a size has to
  // settle on one that fits, while an explicit 1024 is tried as given and refused.
  brenik::testing::write_weight_file(path, std::vector<float>(345'644));
  EXPECT_EQ(load_error(path, std::nullopt), "");
  EXPECT_EQ(load_error(path, 1024),
            "cannot infer architecture: 345644 floats, hidden=1024 (tried 2-4 layers, standard+dueling)");
  brenik::testing::write_weight_file(path, std::vector<float>(50));
  EXPECT_EQ(load_error(path, std::nullopt),
            "cannot infer architecture: 50 floats, hidden=256 (tried 2-4 layers, standard+dueling)");
  EXPECT_EQ(load_error(path, 0), "cannot infer architecture: 50 floats, hidden=0 (tried 2-4 layers, standard+dueling)");
}

// An input width that the bid observation cannot build loads all the same; its pass is
// exact like any other.
TEST(BidNet, OddWidthForwardPassIsExact) {
  auto rng = seeded(9);
  const std::string path = ::testing::TempDir() + "brenik_bid_net_odd.bin";
  const std::vector<float> file = random_floats(rng, 987, 0.7f);
  brenik::testing::write_weight_file(path, file);
  BidNet net = BidNet::load_with_hidden(path, 8);
  EXPECT_EQ(net.layers, 4u);
  EXPECT_EQ(net.obs_dim, 39u);
  EXPECT_FALSE(net.dueling);
  for (int trial = 0; trial < 4; ++trial) {
    const std::vector<float> x = random_floats(rng, 39, 1.5f);
    const auto q = reference_network(file, 39, 8, 4, BID_ACTIONS, false, false, x);
    const BidChoice choice = net.best_action(x.data(), engine::ALL_OPENING_BIDS);
    ASSERT_EQ(choice.q_values.size(), 41u);
    uint8_t best = 0;
    for (size_t a = 0; a < 41; ++a) {
      EXPECT_EQ(choice.q_values[a].action, a);
      // Compares the bits, so that even a zero of the other sign fails, which float equality would
      // let pass.
      EXPECT_EQ(std::memcmp(&choice.q_values[a].q, &q[a], 4), 0) << a;
      // Strictly greater keeps the lowest action on a tie.
      if (q[a] > q[best]) best = uint8_t(a);
    }
    EXPECT_EQ(choice.best_action, best);
  }
}

TEST(BidHistorySlots, RefuseAnArrayTooShort) {
  float values[80] = {};
  const record::BidHistoryEntry history[] = {{1, 0}};
  EXPECT_NO_THROW(obs::encode_bid_history(values, 80, 8, history, 1, 0));
  EXPECT_EQ(values[8], 0.2f);
  // From offset 8 the 80 floats leave 72, which is enough; offset 9 leaves 71 and must throw.
  // Offset 81 lies past the end, where an unsigned 80 - 81 would wrap to a huge length.
  EXPECT_THROW(obs::encode_bid_history(values, 80, 9, history, 1, 0), std::out_of_range);
  EXPECT_THROW(obs::encode_bid_history(values, 80, 81, history, 1, 0), std::out_of_range);
}

}  // namespace
}  // namespace brenik::bid
