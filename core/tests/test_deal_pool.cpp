// The deal pool: its evidence, the play ruling deals out or decaying them, the pruning
// of a large pool, and the decay before a search's deals are added.
#include <gtest/gtest.h>

#include "search/deal_pool.hpp"
#include "support.hpp"

using namespace brenik::engine;
using namespace brenik::search;
using namespace brenik::testing;

namespace {

TEST(ElephantEvidence, WeightedShareOfTheHiddenCards) {
  ElephantMemory pool;
  pool.observer = 0;
  GameState s{};
  s.hands[0] = cards("AS KS");
  s.played_cards = cards("7H");
  pool.deals = {{cards("AS KS"), cards("QS 7H"), cards("JS"), cards("10S")},
                {cards("AS KS"), cards("JS"), cards("QS"), cards("10S")},
                {cards("AS KS"), cards("10S"), cards("QS"), cards("JS")}};
  pool.deal_weights = {1.0f, 3.0f, 0.0f};
  const auto e = pool.compute_evidence(s);
  ASSERT_TRUE(e);
  const float quarter = 1.0f * (1.0f / 4.0f), three = 3.0f * (1.0f / 4.0f);
  EXPECT_EQ((*e)[1][card("QS")], quarter);
  EXPECT_EQ((*e)[1][card("JS")], three);
  EXPECT_EQ((*e)[1][card("7H")], 0.0f);  // played: not hidden
  EXPECT_EQ((*e)[2][card("JS")], quarter);
  EXPECT_EQ((*e)[2][card("QS")], three);
  EXPECT_EQ((*e)[3][card("10S")], quarter + three);
  EXPECT_EQ((*e)[0][card("AS")], 0.0f);  // the observer's row stays empty
  EXPECT_EQ((*e)[1][card("10S")], 0.0f);  // only in the ruled-out deal

  pool.deal_weights = {0.0f, 1e-7f, 0.0f};
  EXPECT_FALSE(pool.compute_evidence(s));
}

TEST(ElephantPlay, RulesOutAndDecaysByTheSuitOrder) {
  ElephantMemory pool;
  pool.observer = 0;
  pool.soft_decay = true;
  pool.decay_action = 0.5f;
  // Spades trump: E plays the 9 of spades; only the jack ranks above it as a trump.
  pool.deals = {{0, cards("9S JS AS"), 0, 0}, {0, cards("9S AS"), 0, 0}, {0, cards("JS"), 0, 0},
                {0, cards("9H AH 10H"), 0, 0}};
  pool.deal_weights = {1.0f, 1.0f, 1.0f, 0.8f};
  pool.record_play(1, card("9S"), 0);
  EXPECT_EQ(pool.deal_weights, (std::vector<float>{0.5f, 1.0f, 0.0f, 0.0f}));
  // A plain suit goes by rank: the 9 of hearts under the 10 and the ace.
  pool.deal_weights = {1.0f, 1.0f, 1.0f, 0.8f};
  pool.record_play(1, card("9H"), 0);
  EXPECT_EQ(pool.deal_weights, (std::vector<float>{0.0f, 0.0f, 0.0f, 0.8f * 0.5f * 0.5f}));
  // The observer's own cards teach nothing; without soft decay deals are only ruled out.
  pool.record_play(0, card("7C"), 0);
  EXPECT_EQ(pool.deal_weights[3], 0.8f * 0.5f * 0.5f);
  pool.soft_decay = false;
  pool.deal_weights = {1.0f, 1.0f, 1.0f, 1.0f};
  pool.record_play(1, card("9S"), 0);
  EXPECT_EQ(pool.deal_weights, (std::vector<float>{1.0f, 1.0f, 0.0f, 0.0f}));
}

TEST(ElephantPlay, PrunesAPoolAboveTwoHundredBySwappingInTheLast) {
  ElephantMemory pool;
  pool.observer = 0;
  const Card x = card("AD");
  for (CardSet i = 0; i < 201; ++i) {
    const bool ruled_out = i == 0 || i == 1 || i == 200;
    pool.deals.push_back({0, ruled_out ? 0 : card_bit(x), i, 0});  // seat 2 tells the deals apart
    pool.deal_weights.push_back(1.0f);
  }
  pool.record_play(1, x, 3);
  ASSERT_EQ(pool.deals.size(), 198u);
  ASSERT_EQ(pool.deal_weights.size(), 198u);
  // Deal 200 took place 0 and, ruled out too, gave it to deal 199; deal 198 took place 1.
  EXPECT_EQ(pool.deals[0][2], 199u);
  EXPECT_EQ(pool.deals[1][2], 198u);
  for (size_t i = 2; i < 198; ++i) EXPECT_EQ(pool.deals[i][2], i);

  // At 200 deals or fewer the ruled-out deals stay.
  pool.record_play(1, card("KD"), 3);
  EXPECT_EQ(pool.deals.size(), 198u);
  EXPECT_EQ(pool.deal_weights[5], 0.0f);
}

TEST(ElephantSearch, DecaysBeforeAddingNewDealsAtWeightOne) {
  ElephantMemory pool;
  pool.decay_search = 0.5f;
  const Deal d = {1, 2, 4, 8};
  pool.add_deals(std::span(&d, 1));
  pool.add_deals(std::span(&d, 1));
  EXPECT_EQ(pool.deal_weights, (std::vector<float>{0.5f, 1.0f}));
  pool.decay_search = 1.0f;
  pool.add_deals(std::span(&d, 1));
  EXPECT_EQ(pool.deal_weights, (std::vector<float>{0.5f, 1.0f, 1.0f}));
}

}  // namespace
