// The deal record against the engine: fed every action of random deals, it holds the
// auction as spoken, the cards in play order and each seat's cards as the hands lost them.
#include <gtest/gtest.h>

#include <vector>

#include "engine/game.hpp"
#include "record/deal_record.hpp"
#include "support.hpp"

using namespace brenik::engine;
using namespace brenik::testing;
using brenik::record::EnvTracking;
using brenik::record::record_action;

namespace {

TEST(EnvTracking, NewRecordIsEmptyWithRoomForTheDeal) {
  const EnvTracking t(3);
  EXPECT_EQ(t.dealer, 3);
  EXPECT_TRUE(t.play_sequence.empty());
  EXPECT_GE(t.play_sequence.capacity(), 32u);
  EXPECT_TRUE(t.bid_history.empty());
  for (CardSet set : t.played_by_seat) EXPECT_EQ(set, 0u);
}

TEST(EnvTracking, FollowsRandomDealsBesideTheEngine) {
  ChaCha12Rng rng = seeded(13);
  EnvTracking t;
  for (int deal = 0; deal < 300; ++deal) {
    GameState s = random_deal(rng);
    t.start_deal(s.dealer);
    const GameState dealt = s;
    std::vector<std::pair<uint8_t, uint8_t>> spoken;
    std::vector<uint8_t> played;
    while (s.phase != Phase::Done) {
      // Mostly passes, so that most deals reach the play.
      const uint8_t a = s.phase == Phase::Bidding && rng.below(3) ? PASS : pick(rng, legal_actions(s));
      if (s.phase == Phase::Bidding)
        spoken.emplace_back(s.current_player, a);
      else
        played.push_back(a);
      record_action(t, s, a);
      s.step(a);
    }
    ASSERT_EQ(t.bid_history.size(), spoken.size());
    for (size_t i = 0; i < spoken.size(); ++i) {
      EXPECT_EQ(t.bid_history[i].player, spoken[i].first);
      EXPECT_EQ(t.bid_history[i].action, spoken[i].second);
    }
    EXPECT_EQ(t.play_sequence, played);
    for (int seat = 0; seat < 4; ++seat) EXPECT_EQ(t.played_by_seat[seat], dealt.hands[seat] & ~s.hands[seat]);
    EXPECT_EQ(t.dealer, dealt.dealer);

    const EnvTracking before = t;
    record_action(t, s, 5);  // phase Done: nothing
    EXPECT_EQ(t.play_sequence, before.play_sequence);
    EXPECT_EQ(t.bid_history.size(), before.bid_history.size());
  }
}

TEST(EnvTracking, KeepsTheRawActionAndSetsItsLowFiveBits) {
  ChaCha12Rng rng = seeded(1);
  const GameState s = start_of_play(rng);
  EnvTracking t(s.dealer);
  record_action(t, s, 37);
  EXPECT_EQ(t.play_sequence, std::vector<uint8_t>{37});
  EXPECT_EQ(t.played_by_seat[s.current_player], card_bit(5));
}

}  // namespace
