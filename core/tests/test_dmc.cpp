// The DMC player's core: the canonical suit order, the card maps and the mask, the 411
// floats of a position worked out by hand, and the Q-network's layout, pass and choice.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "engine/game.hpp"
#include "obs/dmc_obs.hpp"
#include "play/dmc_net.hpp"
#include "support.hpp"

using namespace brenik::engine;
using namespace brenik::testing;
using namespace brenik::obs;
using namespace brenik::play;
using brenik::record::EnvTracking;

namespace {

constexpr uint8_t SPADES = 0, HEARTS = 1, DIAMONDS = 2, CLUBS = 3;

GameState to_act_with(uint8_t trump, CardSet hand) {
  GameState s{};
  s.hands[2] = hand;
  s.current_player = 2;
  s.contract = Contract{trump, 8, 0, 0};
  s.phase = Phase::Playing;
  return s;
}

TEST(DmcSuitOrder, Table) {
  struct Case {
    uint8_t trump;
    std::string hand, played;
    SuitPerm perm;
  };
  const Case cases[] = {
      // Keys 0x224 (spades), 0x281 (diamonds), 0x31A (clubs); a played king still counts.
      {HEARTS, "9S AD 7D QC JC 8C JH", "KS", {HEARTS, CLUBS, DIAMONDS, SPADES}},
      {HEARTS, "KS 9S AD 7D QC JC 8C JH", "", {HEARTS, CLUBS, DIAMONDS, SPADES}},
      // Equal keys keep ascending suit order.
      {DIAMONDS, "AS 7S AH 7H KC", "", {DIAMONDS, SPADES, HEARTS, CLUBS}},
      {CLUBS, "", "", {CLUBS, SPADES, HEARTS, DIAMONDS}},
      // Spades trump and keys already descending: the identity.
      {SPADES, "JS 7H 8H 9H AD KD 10C", "AS", {SPADES, HEARTS, DIAMONDS, CLUBS}},
      // Fewer cards with higher ranks lose to more cards.
      {SPADES, "AH KD QD 7C 8C 9C", "", {SPADES, CLUBS, DIAMONDS, HEARTS}},
      // Same count: the holding from the ace down.
      {CLUBS, "AS 7S KH QH 10D 9D", "", {CLUBS, SPADES, DIAMONDS, HEARTS}},
  };
  for (const Case& c : cases) {
    const GameState s = to_act_with(c.trump, cards(c.hand));
    EXPECT_EQ(canonical_suit_order(s, cards(c.played)), c.perm) << c.hand << " / " << c.played;
  }
  const CardSet example = cards("KS 9S AD 7D QC JC 8C JH");
  EXPECT_EQ(holding_key(example, SPADES), 0x224u);
  EXPECT_EQ(holding_key(example, DIAMONDS), 0x281u);
  EXPECT_EQ(holding_key(example, CLUBS), 0x31Au);
}

TEST(DmcSuitOrder, CardNumbersFollowTheSlotsOfHeartsClubsDiamondsSpades) {
  const SuitPerm perm = {HEARTS, CLUBS, DIAMONDS, SPADES};
  const SuitPerm slot_of = suit_slots(perm);
  EXPECT_EQ(slot_of, (SuitPerm{3, 0, 2, 1}));
  EXPECT_EQ(canonical_card(23, slot_of), 23);  // ace of diamonds
  EXPECT_EQ(canonical_card(24, slot_of), 8);   // seven of clubs
  EXPECT_EQ(canonical_card(5, slot_of), 29);   // king of spades
  EXPECT_EQ(canonical_card(11, slot_of), 3);   // jack of hearts
  EXPECT_EQ(real_card(29, perm), 5);
  EXPECT_EQ(canonical_mask(cards("KS JH 7C"), perm), (1u << 29) | (1u << 3) | (1u << 8));
}

// Over random deals: each seat keeps its order for the whole play, the card maps are
// inverse, and the canonical mask names exactly the legal cards.
TEST(DmcSuitOrder, FixedThroughThePlayAndMapsRoundTrip) {
  ChaCha12Rng rng = seeded(15);
  for (int deal = 0; deal < 200; ++deal) {
    GameState s = start_of_play(rng);
    EnvTracking t(s.dealer);
    SuitPerm first[4];
    for (uint8_t seat = 0; seat < 4; ++seat) {
      GameState view = s;
      view.current_player = seat;
      first[seat] = canonical_suit_order(view, 0);
    }
    while (s.phase == Phase::Playing) {
      const unsigned p = s.current_player;
      const SuitPerm perm = canonical_suit_order(s, t.played_by_seat[p]);
      ASSERT_EQ(perm, first[p]);
      const SuitPerm slot_of = suit_slots(perm);
      const CardSet legal = legal_plays(s), canon = canonical_mask(legal, perm);
      EXPECT_EQ(std::popcount(canon), std::popcount(legal));
      for (unsigned x = 0; x < 32; ++x) {
        EXPECT_EQ(canon >> x & 1, legal >> real_card(x, perm) & 1);
        EXPECT_EQ(real_card(canonical_card(Card(x), slot_of), perm), x);
      }
      const Card c = pick(rng, legal);
      record_action(t, s, c);
      s.step(c);
    }
  }
}

// N holds the example hand; E bids hearts over N's spades, S coinches, and E wins the
// first trick by ruffing N's king of spades; N is to play fourth to the second trick.
TEST(DmcObservation, APositionWorkedOutByHand) {
  const CardSet hands[4] = {cards("KS 9S AD 7D QC JC 8C JH"), cards("7H 8H 9H QH 8D 9D 7C 9C"),
                            cards("7S 8S JS QS KH 10H JD QD"), cards("10S AS AH KD 10D KC 10C AC")};
  GameState s = GameState::deal(3, hands);
  EnvTracking t(3);
  auto act = [&](uint8_t a) {
    record_action(t, s, a);
    s.step(a);
  };
  for (uint8_t a : {bid_action(8, SPADES), bid_action(9, HEARTS), COINCHE, PASS, PASS, PASS}) act(a);
  ASSERT_EQ(s.phase, Phase::Playing);
  for (const char* name : {"KS", "7H", "7S", "AS", "8D", "JD", "10D"}) act(card(name));
  ASSERT_EQ(s.current_player, 0);
  ASSERT_EQ(s.tricks_won[1], 1);

  // perm = [hearts, clubs, diamonds, spades]: a spade x sits at 24 + rank, a heart at rank.
  std::map<size_t, float> expected = {
      {26, 1}, {23, 1}, {16, 1}, {12, 1}, {11, 1}, {9, 1}, {3, 1},  // 9S AD 7D QC JC 8C JH
      {64 + 17, 1}, {96 + 19, 1}, {128 + 22, 1},                     // 8D, JD, 10D on the trick
      {160 + 0, 1}, {192 + 24, 1}, {224 + 31, 1},                    // 7H, 7S, AS of trick one
      {256, 90 * 1.0f / 250.0f}, {258, 0.5f},                        // EW declare: 257 stays 0
      {259 + 3, 1},                                                  // E showed out of spades
      {272, 15.0f / 252.0f}, {274, 0.125f},
      // r = 0: N's 80 spades (flag of slot 3), E's 90 hearts (flag of slot 0), the
      // coinche, three passes.
      {275, 0.4f}, {276, 80.0f / 250.0f}, {280, 1},
      {281, 0.4f}, {282, 90.0f / 250.0f}, {283, 1},
      {287, 0.8f}, {293, 0.2f}, {299, 0.2f}, {305, 0.2f},
  };
  const int sequence[7] = {29, 0, 24, 31, 17, 19, 22};
  for (int k = 0; k < 7; ++k) {
    expected[347 + sequence[k]] = float(k / 4 + 1) * 0.125f;
    expected[379 + sequence[k]] = float(k % 4 + 1) * 0.25f;
  }
  std::vector<float> obs(DMC_OBS_SIZE, -1.0f);
  write_dmc_observation(s, t, obs.data());
  for (size_t i = 0; i < DMC_OBS_SIZE; ++i) {
    const auto it = expected.find(i);
    EXPECT_EQ(obs[i], it == expected.end() ? 0.0f : it->second) << "float " << i;
  }
}

// ---- the Q-network ---------------------------------------------------------------

TEST(DmcLayout, InferredFromTheFileSize) {
  struct Case {
    size_t floats, hidden;
    std::optional<size_t> obs_dim;
    bool dueling;
  };
  const size_t huge = std::numeric_limits<size_t>::max() / 3;
  const Case cases[] = {
      {2'560'032, 1024, 411, false},
      {2'561'057, 1024, 411, true},
      {2'564'128, 1024, 415, false},
      {755'744, 512, 411, false},
      {755'744, 1024, std::nullopt, false},
      // Hidden 8: the standard base is 488 floats and the dueling one 497.
      {0, 8, std::nullopt, false},
      {32, 8, std::nullopt, false},
      {33, 8, std::nullopt, false},
      {488, 8, std::nullopt, false},
      {496, 8, 1, false},
      {497 + 8 * 600, 8, 600, true},  // no bound on the width
      // Hidden 1: both heads fit every size above 77.
      {492, 1, 415, true},    // standard 417 is not preferred, dueling 415 is
      {447, 1, 372, false},   // standard 372 is preferred
      {486, 1, 411, false},   // neither: 411 is not a preferred width
      {1'000, 0, std::nullopt, false},
      {2'560'032, huge, std::nullopt, false},  // the layout formula overflows
  };
  for (const Case& c : cases) {
    const std::optional<brenik::play::DmcLayout> got = infer_dmc_layout(c.floats, c.hidden);
    ASSERT_EQ(got.has_value(), c.obs_dim.has_value()) << c.floats << " " << c.hidden;
    if (!got) continue;
    EXPECT_EQ(got->obs_dim, *c.obs_dim) << c.floats << " " << c.hidden;
    EXPECT_EQ(got->dueling, c.dueling) << c.floats << " " << c.hidden;
  }
}

size_t file_floats(size_t obs_dim, size_t hidden, bool dueling) {
  return hidden * (obs_dim + 2 * hidden + 41) + 32 + (dueling ? hidden + 1 : 0);
}

DmcNet load_floats(const std::vector<float>& file, size_t hidden) {
  const std::string path = ::testing::TempDir() + "brenik_dmc_net.bin";
  write_weight_file(path, file);
  return DmcNet::load_with_hidden(path, hidden);
}

// Random small nets against the plain pass read straight from the file's floats.
TEST(DmcNet, ForwardPassMatchesThePlainLoop) {
  ChaCha12Rng rng = seeded(41);
  for (size_t hidden : {2, 8, 16}) {
    for (size_t obs_dim : {372, 411, 415, 37}) {
      for (bool dueling : {false, true}) {
        const std::vector<float> file = random_floats(rng, file_floats(obs_dim, hidden, dueling));
        DmcNet net = load_floats(file, hidden);
        ASSERT_EQ(net.obs_dim, obs_dim);
        ASSERT_EQ(net.dueling, dueling);
        EXPECT_EQ(net.residual, obs_dim == 411);
        for (int trial = 0; trial < 3; ++trial) {
          const std::vector<float> x = random_floats(rng, obs_dim, 2.0f);
          const std::vector<float> want = reference_network(file, obs_dim, hidden, 3, 32, dueling, net.residual, x);
          const CardSet mask = CardSet(rng.next_u32()) | 1u << 31;
          const DmcChoice got = net.best_action(x.data(), mask);
          std::vector<float> q;
          for (const auto& pair : got.q_values) q.push_back(pair.q);
          std::vector<float> legal_want;
          for (unsigned c = 0; c < 32; ++c)
            if (mask >> c & 1) legal_want.push_back(want[c]);
          EXPECT_TRUE(same_bits(q, legal_want)) << hidden << " " << obs_dim << " " << dueling;
          unsigned best = 32;
          for (unsigned c = 0; c < 32; ++c)
            if (mask >> c & 1 && (best == 32 || want[c] > want[best])) best = c;
          EXPECT_EQ(got.best_action, best);
        }
      }
    }
  }
}

// A NaN beta in the last layer makes every q NaN: the answer is the first legal card,
// not card 0; with no legal card it stays 0.
TEST(DmcNet, NoQAboveMinusInfinityAnswersTheFirstLegalCard) {
  ChaCha12Rng rng = seeded(42);
  const size_t hidden = 8, obs_dim = 415;
  std::vector<float> file = random_floats(rng, file_floats(obs_dim, hidden, false));
  const size_t beta3 = hidden * obs_dim + 2 * hidden * hidden + 8 * hidden;
  file[beta3] = std::numeric_limits<float>::quiet_NaN();
  DmcNet net = load_floats(file, hidden);
  const std::vector<float> x = random_floats(rng, obs_dim);
  DmcChoice got = net.best_action(x.data(), cards("9S KH AC"));
  ASSERT_EQ(got.q_values.size(), 3u);
  for (const auto& pair : got.q_values) EXPECT_TRUE(std::isnan(pair.q));
  EXPECT_EQ(got.best_action, card("9S"));
  got = net.best_action(x.data(), 0);
  EXPECT_EQ(got.best_action, 0);
  EXPECT_TRUE(got.q_values.empty());
}

}  // namespace
