// The rule bidders petit_bide, moelleux, maxi and kelu: their terms against the rules
// card by card, the thresholds of their tables, and properties over random auctions.
// The worked hands of the rules run through Env in tests/test_rule_bidders.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "bid/bid_eval/kelu.hpp"
#include "bid/bid_eval/maxi.hpp"
#include "bid/bid_eval/moelleux.hpp"
#include "bid/bid_eval/petit_bide.hpp"
#include "support.hpp"

using namespace brenik::engine;
using namespace brenik::bid;
using namespace brenik::testing;

namespace {

constexpr uint8_t P = PASS;
enum : unsigned { S, H, D, C };
enum : uint8_t { NORTH, EAST, SOUTH, WEST };

struct RuleBidder {
  const char* name;
  uint8_t (*bid)(const GameState&);
  uint8_t top_action;  // the highest bid it may make: 120 or 130 in spades..clubs
};

const RuleBidder RULE_BIDDERS[] = {
    {"petit_bide", petit_bide_bid, bid_action(12, C)},
    {"moelleux", moelleux_bid, bid_action(12, C)},
    {"maxi", maxi_bid, bid_action(13, C)},
    {"kelu", kelu_bid, bid_action(13, C)},
};

// sure_tricks and points_score read card by card.
int sure_by_cards(CardSet hand, unsigned t) {
  int n[4] = {};
  for (Card c = 0; c < 32; ++c) n[suit_of(c)] += (hand & card_bit(c)) != 0;
  auto has = [&](unsigned s, unsigned r) { return (hand & card_bit(make_card(s, r))) != 0; };
  int tricks = has(t, 3) + (has(t, 2) && n[t] >= 2) + std::max(n[t] - 2, 0);
  for (unsigned s = 0; s < 4; ++s)
    if (s != t) tricks += has(s, 7) + (has(s, 6) && n[s] >= 2);
  return tricks;
}

int points_by_cards(CardSet hand, unsigned t) {
  int guarded = 0;
  for (unsigned s = 0; s < 4; ++s)
    guarded += s != t && (hand & card_bit(make_card(s, 6))) && std::popcount(hand & SUIT_MASK[s]) >= 2;
  return 20 * sure_by_cards(hand, t) + 10 * ((hand & card_bit(make_card(t, 3))) != 0) - 5 * guarded;
}

}  // namespace

TEST(PointsScore, MatchesTheRuleCardByCard) {
  ChaCha12Rng rng = seeded(21);
  for (int i = 0; i < 3000; ++i) {
    const CardSet hand = draw(rng, FULL_DECK, rng.below(9));
    for (unsigned t = 0; t < 4; ++t) {
      ASSERT_EQ(sure_tricks(hand, t), sure_by_cards(hand, t)) << cardset_str(hand) << " trump " << t;
      ASSERT_EQ(points_score(hand, t), points_by_cards(hand, t)) << cardset_str(hand) << " trump " << t;
    }
  }
  EXPECT_EQ(sure_tricks(cards("JH 9H AH 10H AS AD 7C 8C"), H), 6);
  EXPECT_EQ(points_score(cards("JH 9H AH 10H AS AD 7C 8C"), H), 130);
  EXPECT_EQ(points_score(cards("JS 9S 7S AH 7H AD 10D 8C"), S), 125);
  EXPECT_EQ(points_score(SUIT_MASK[H], H), 170);
}

TEST(PointsScore, LevelsAtTheirBoundaries) {
  const std::pair<int, int> cases[] = {{-20, 0}, {0, 0},    {79, 0},   {80, 8},   {89, 8},  {90, 9},
                                       {99, 9},  {100, 10}, {110, 11}, {119, 11}, {120, 12}, {170, 12}};
  for (auto [score, level] : cases) EXPECT_EQ(points_level(score), level) << score;
}

struct OpeningCase {
  const char* label;
  uint8_t seat;  // dealer W, so North speaks first; everyone before `seat` passed
  const char* hand;
  uint8_t petit_bide, moelleux;
};

// After three passes petit_bide opens from 100 points, moelleux only at 120; the
// moelleux 80s at 0 to 2 passes.
const OpeningCase OPENING_CASES[] = {
    {"95 after three passes", WEST, "9S 8S 7S AH 7H AD 10D 7C", P, P},
    {"100 after three passes", WEST, "9S 8S 7S AH 7H AD 7D AC", bid_action(10, S), P},
    {"95 + F after two passes", SOUTH, "9S 8S 7S AH 7H AD 10D 7C", bid_action(10, S), bid_action(10, S)},
    {"115 after three passes", WEST, "9S 8S 7S AH AD 10D AC 7C", bid_action(11, S), P},
    {"125 after three passes", WEST, "JS 9S 7S AH 7H AD 10D 8C", bid_action(12, S), bid_action(12, S)},
    {"two-Ace 80: strength breaks a length tie", NORTH, "AS 7S AH 7H 7D 8D 9C 8C", P, bid_action(8, C)},
    {"two-Ace 80: lower suit on a full tie", EAST, "AS 7S AH 7H 7D 8D 7C 8C", P, bid_action(8, D)},
    {"two-Ace 80: only a void lacks its Ace", NORTH, "AS KS QS AH KH QH AD 7D", P, bid_action(8, S)},
    {"one Ace: no 80", NORTH, "AS 7S KH 7H 7D 8D 9C 8C", P, P},
    {"two passes: 80 in 3+ cards with J or 9 and a side Ace", SOUTH, "7S 8S 9S AH 7H 8D 7C 8C", P,
     bid_action(8, S)},
    {"two passes: no side Ace", SOUTH, "7S 8S 9S AS 7H 8D 7C 8C", P, P},
};

TEST(PointsBidders, OpeningsByPasses) {
  for (const OpeningCase& c : OPENING_CASES) {
    SCOPED_TRACE(c.label);
    const GameState s = deal_position(WEST, c.seat, c.hand, std::vector<uint8_t>(c.seat, P));
    ASSERT_EQ(s.current_player, c.seat);
    EXPECT_EQ(petit_bide_bid(s), c.petit_bide);
    EXPECT_EQ(moelleux_bid(s), c.moelleux);
  }
}

struct ClassifyCase {
  const char* label;
  const char* hand;  // classified for spades
  unsigned passes;
  uint8_t level;
};

// One holding per row of the table; the first row that applies decides.
const ClassifyCase CLASSIFY_CASES[] = {
    {"1: J 9, no loser", "JS 9S 7S AH AD AC 8C 7H", 0, 13},
    {"2: J 9, two losers", "JS 9S 7S 8H 7H AD 8C 7C", 0, 12},
    {"3: J 9, three losers and a side Ace", "JS 9S 7S 8H 7H 9H AD 8C", 0, 11},
    {"3 fails without a side Ace or a fourth card; 6: three cards", "JS 9S 7S 8H 7H 9H 10D 8D", 0, 9},
    {"4: four cards, 9 and A", "9S AS 8S 7S 8H 7H 8D 7D", 0, 10},
    {"5 before 12: five cards and a side Ace", "AS 10S KS 8S 7S AH 7D 8C", 3, 10},
    {"6: J 9 doubleton without a side Ace", "JS 9S 7H 8H 7D 8D 7C 8C", 3, 0},
    {"7: two cards", "AS 10S AH 7H AD 7D AC 7C", 3, 0},
    {"8: J A, no side Ace, one pass", "JS AS 7S 8H 7H 8D 7D 8C", 1, 0},
    {"8: J A, two passes", "JS AS 7S 8H 7H 8D 7D 8C", 2, 8},
    {"8: J A with a side Ace", "JS AS 7S AH 7H 8D 7D 8C", 0, 8},
    {"9: J K Q", "JS KS QS 8H 7H 8D 7D 8C", 0, 8},
    {"10: J otherwise", "JS 8S 7S AH 7H AD 7D 8C", 3, 0},
    {"11: 9 A, one pass", "9S AS 7S 8H 7H 8D 7D 8C", 1, 0},
    {"11: 9 A, two passes", "9S AS 7S 8H 7H 8D 7D 8C", 2, 8},
    {"12: A 10 K, two passes", "AS 10S KS 7S 8H 7H 8D 7D", 2, 0},
    {"12: A 10 K, three passes", "AS 10S KS 7S 8H 7H 8D 7D", 3, 8},
    {"12: A 10 K, two side Aces", "AS 10S KS 7S AH 7H AD 7D", 0, 8},
    {"12: A 10 without K or Q", "AS 10S 8S 7S AH 7H AD 7D", 3, 0},
    {"13: anything else", "KS QS 8S 7S AH 7H AD 7D", 3, 0},
};

TEST(Maxi, ClassifySuitFirstRowWins) {
  for (const ClassifyCase& c : CLASSIFY_CASES) {
    SCOPED_TRACE(c.label);
    const CardSet hand = cards(c.hand);
    const MaxiSuitInfo info = maxi_suit_info(rank_mask(hand, S), unsigned(suit_strength(hand, S)));
    EXPECT_EQ(classify_suit(hand, S, info, c.passes), c.level);
  }
}

TEST(Maxi, Losers) {
  // Per side suit: void or Ace 0, a singleton 1, two cards 1, three without the 10 2.
  EXPECT_EQ(losers(cards("JS 9S AH 7H 8D 7C 8C 9C"), S), 3);
  EXPECT_EQ(losers(cards("JS 9S AH 7H 8D 7C 8C 10C"), S), 2);
  EXPECT_EQ(losers(cards("JS 9S 8S 7S QS KS 10S AS"), S), 0);
  EXPECT_EQ(losers(cards("AS 7H 8H 7D 8D 7C 8C 9C"), S), 2 + 1 + 1 + 2);
  const MaxiSuitInfo info = maxi_suit_info(rank_mask(cards("KS QS 10S 8S"), S), 17);
  EXPECT_EQ(info.count, 4u);
  EXPECT_EQ(info.score, 17);
  EXPECT_TRUE(info.has_king && info.has_queen && info.has_ten && info.has_king_and_queen);
  EXPECT_FALSE(info.has_jack || info.has_nine || info.has_ace);
}

// maxi_bid classifies by a table built from the rows: its openings over random hands
// and passes agree with classify_suit itself.
TEST(Maxi, OpeningsAgreeWithClassifySuit) {
  ChaCha12Rng rng = seeded(24);
  for (int i = 0; i < 20000; ++i) {
    GameState s = random_deal(rng, 3);
    s.consecutive_passes = uint8_t(rng.below(4));
    s.current_player = uint8_t(rng.below(4));
    const CardSet hand = s.hands[s.current_player];
    const auto strength = suit_strengths(hand);
    unsigned level = 0, suit = 0;
    for (unsigned t = 0; t < 4; ++t) {
      if (std::popcount(hand & SUIT_MASK[t]) < 2) continue;
      const MaxiSuitInfo info = maxi_suit_info(rank_mask(hand, t), unsigned(strength[t]));
      const unsigned l = classify_suit(hand, t, info, s.consecutive_passes);
      if (l != 0 && (l > level || (l == level && strength[t] > strength[suit]))) level = l, suit = t;
    }
    const uint8_t m = rank_mask(hand, suit);
    const bool bonus = (m & KING_BIT) && (m & QUEEN_BIT) && ((m & JACK_BIT) || !(m & NINE_BIT));
    const uint8_t expected = level == 0 ? P : bid_action(std::min(level + bonus, 13u), suit);
    ASSERT_EQ(maxi_bid(s), expected) << cardset_str(hand) << " passes " << int(s.consecutive_passes);
  }
}

// Over random auctions, in every phase: Pass or a set bit of the phase's mask, never a
// surcoinche, a capot or a bid above the bidder's top; Pass once coinched or done.
TEST(RuleBidders, AnswerOnlyFromTheLegalMask) {
  ChaCha12Rng rng = seeded(22);
  std::vector<int> bids(std::size(RULE_BIDDERS));
  auto check = [&](const GameState& s) {
    const uint64_t legal = legal_actions(s);
    for (size_t i = 0; i < std::size(RULE_BIDDERS); ++i) {
      const RuleBidder& b = RULE_BIDDERS[i];
      const GameState before = s;
      const uint8_t a = b.bid(s);
      ASSERT_EQ(std::memcmp(&before, &s, sizeof s), 0);
      if (a == P) continue;
      ++bids[i];
      ASSERT_TRUE(in_mask(legal, a)) << b.name << " " << int(a) << " " << debug_text(s);
      ASSERT_NE(s.phase, Phase::Done) << b.name;
      ASSERT_EQ(s.bid_coinche, 0) << b.name << " " << debug_text(s);
      ASSERT_TRUE(a <= b.top_action || (a == COINCHE && s.phase == Phase::Bidding)) << b.name << " " << int(a);
    }
  };
  for (int deal = 0; deal < 4000; ++deal) {
    GameState s = random_deal(rng);
    while (s.phase == Phase::Bidding) {
      check(s);
      s.step(rng.below(3) ? PASS : pick(rng, legal_bids(s)));
    }
    for (int i = 0; i < 6 && s.phase == Phase::Playing; ++i) {
      check(s);
      s.step(pick(rng, legal_plays(s)));
    }
    if (s.phase == Phase::Done) check(s);
  }
  for (size_t i = 0; i < std::size(RULE_BIDDERS); ++i) EXPECT_GT(bids[i], 1000) << RULE_BIDDERS[i].name;
}

// Auction and phase bytes that only a hand-made state image holds: seats, suits and the
// dealer count modulo 4, a phase above 2 as Done, and a highest bid outside 80..160 names
// no bid below it; nothing reads outside a table or shifts too far (the sanitized build
// checks that).
TEST(RuleBidders, OutOfRangeAuctionBytes) {
  ChaCha12Rng rng = seeded(23);
  for (int i = 0; i < 20000; ++i) {
    GameState s = random_deal(rng);
    uint8_t noise[8];
    for (uint8_t& b : noise) b = uint8_t(rng.next_u32());
    s.highest_bid = noise[0] & 1 ? noise[0] & 31 : noise[0];
    s.highest_bid_trump = noise[1];
    s.highest_bidder = noise[2];
    s.consecutive_passes = noise[3] & 1 ? noise[3] & 7 : noise[3];
    s.bid_coinche = noise[4] & 1 ? 0 : noise[4];
    s.dealer = noise[5];
    s.current_player = noise[6] & 3;
    s.phase = Phase(noise[7] & 1 ? 0 : noise[7] & 2 ? 2 : noise[7]);
    const uint64_t legal = legal_actions(s);
    for (const RuleBidder& b : RULE_BIDDERS) {
      const uint8_t a = b.bid(s);
      ASSERT_TRUE(a == P || in_mask(legal, a)) << b.name << " " << int(a) << " " << debug_text(s);
      if (uint8_t(s.phase) >= 2) {
        ASSERT_EQ(a, P) << b.name;
      }
    }
  }
}
