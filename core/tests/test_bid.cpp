/*
 * Checks the suit strength score and three bidders. A plain scorer counts hands card by card and
 * must agree with evaluate_suit on random hands; a table of worked positions then fixes what
 * improved_v2_configurable_bid, improved_bid and heuristic_bid answer to the same state. Positions
 * are built by replaying actions from the dealer's left, so a case holds only if its actions bring
 * the turn to the seat under test. Random auctions and random auction bytes then demand Pass or a
 * legal action.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "bid/bid_eval/eval_helpers.hpp"
#include "bid/bid_eval/improved.hpp"
#include "engine/game.hpp"
#include "platform/rng.hpp"
#include "support.hpp"

using namespace brenik::engine;
using namespace brenik::bid;
using brenik::platform::ChaCha12Rng;
using namespace brenik::testing;

namespace {

constexpr uint8_t bid(unsigned value, unsigned suit) { return bid_action(value, suit); }
constexpr uint8_t P = PASS;
enum : unsigned { S, H, D, C };

// `hand` at `seat`; the actions must leave `seat` to act.
GameState position(uint8_t dealer, uint8_t seat, const std::string& hand, const std::vector<uint8_t>& actions) {
  GameState s = deal_position(dealer, seat, hand, actions);
  EXPECT_EQ(s.current_player, seat) << hand;
  return s;
}

// S(H, t) card by card, as the rule reads.
int strength_by_cards(CardSet hand, unsigned t) {
  // Indexed by rank in the order 7, 8, 9, J, Q, K, 10, A, so the jack weighs 8, the nine 6, the
  // ace 4 and the ten 3.
  static constexpr int POINTS[8] = {0, 0, 6, 8, 1, 1, 3, 4};
  int score = 0;
  int n[4] = {};
  for (Card c = 0; c < 32; ++c) {
    if (!(hand & card_bit(c))) continue;
    n[suit_of(c)] += 1;
    if (suit_of(c) == t) score += POINTS[rank_of(c)];
  }
  // Length counts from the third trump on: three trumps add 2, four add 4 and eight add 12. Below
  // three the formula would give zero or less, so it is skipped.
  if (n[t] >= 3) score += 2 * n[t] - 4;
  for (unsigned s = 0; s < 4; ++s) {
    if (s == t) continue;
    if (hand & card_bit(make_card(s, 7))) score += 3;
    if (n[s] == 1) score += 1;
    if (n[s] == 0) score += 3;
  }
  return score;
}

}  // namespace

TEST(BidSuitStrength, MatchesTheRuleCardByCard) {
  ChaCha12Rng rng = seeded(7);
  for (int i = 0; i < 2000; ++i) {
    // Hands of 0..8 cards, so voids, singletons and empty hands all occur.
    uint8_t deck[32];
    rng.shuffle_deck(deck);
    CardSet hand = 0;
    // The draw is 0 to 8 and doubles as the index, so the hand takes deck[k] down to deck[1];
    // deck[0] stays out, which makes no difference after a shuffle.
    for (uint32_t k = rng.below(9); k; --k) hand |= card_bit(deck[k]);
    for (unsigned t = 0; t < 4; ++t) {
      const SuitEval e = evaluate_suit(hand, t);
      ASSERT_EQ(e.score, strength_by_cards(hand, t)) << cardset_str(hand) << " trump " << t;
      EXPECT_EQ(e.count, unsigned(std::popcount(hand & SUIT_MASK[t])));
      EXPECT_EQ(e.has_jack, (hand & card_bit(make_card(t, 3))) != 0);
      EXPECT_EQ(e.has_nine, (hand & card_bit(make_card(t, 2))) != 0);
    }
  }
  // An empty hand scores three side voids at 3 points for whichever trump. The full heart suit
  // scores 23 in card points, 12 for length and 9 for the voids, 44 together.
  EXPECT_EQ(suit_strengths(0), (std::array<int, 4>{9, 9, 9, 9}));
  EXPECT_EQ(suit_strength(SUIT_MASK[H], H), 44);
}

// One position with the answers expected of improved_v2_configurable_bid (v2), improved_bid (v1)
// and heuristic_bid (playout). Bid values are in tens, so bid(12, H) is 120 hearts. Several rows
// differ in a seat or a card to fix a threshold from both sides: the hand that scores 12 in clubs
// opens 90 as East or West but 80 as South under v2.
struct BidCase {
  const char* label;
  uint8_t dealer;
  uint8_t seat;
  const char* hand;
  std::vector<uint8_t> actions;
  uint8_t v2, v1, playout;
};

// Dealer 0 unless said: East speaks first, East and West are the first speaker's team.
const BidCase BID_CASES[] = {
    {"strong hearts opens 120", 0, 1, "JH 9H AH 8H AS 7S KD 8C", {}, bid(12, H), bid(12, H), bid(13, H)},
    {"bonus lifts 12 to 90 for East", 0, 1, "9S QS 9H QH 9D 7C JC QC", {}, bid(9, C), bid(8, C), bid(8, C)},
    {"bonus lifts 12 to 90 for West", 0, 3, "9S QS 9H QH 9D 7C JC QC", {P, P}, bid(9, C), bid(8, C), bid(8, C)},
    {"no bonus for South", 0, 2, "9S QS 9H QH 9D 7C JC QC", {P}, bid(8, C), bid(8, C), bid(8, C)},
    {"bonus lifts 9 to 80 for East", 0, 1, "JS 7S 7H 8H 9H 7D 8D 7C", {}, bid(8, S), P, P},
    {"9 does not open for South", 0, 2, "JS 7S 7H 8H 9H 7D 8D 7C", {P}, P, P, P},
    {"fourth seat with J and 9", 0, 0, "JS 9S 8S 7S AH 7H 8D 7C", {P, P, P}, bid(11, S), bid(11, S), bid(12, S)},
    {"fourth seat without J or 9", 0, 0, "AS 10S KS QS AH 7H 8D 7C", {P, P, P}, P, bid(10, S), bid(10, S)},
    {"fourth seat scores 15", 0, 0, "JS 9S 7H 8H 9H 7D 8D 7C", {P, P, P}, bid(9, S), bid(9, S), bid(9, S)},
    {"fourth seat scores 14", 0, 0, "JS 9S 7H 8H 7D 8D 7C 8C", {P, P, P}, P, bid(9, S), bid(9, S)},
    {"14 after two passes opens", 0, 3, "JS 9S 7H 8H 7D 8D 7C 8C", {P, P}, bid(9, S), bid(9, S), bid(9, S)},
    {"weak hand passes", 0, 1, "KS QS 8H 7H 8D 7D 8C 7C", {}, P, P, P},
    {"best suit without quality", 0, 1, "KS QS AH 7H AD 7D AC 7C", {}, P, P, bid(8, S)},

    {"J and 9 of their trump coinche", 0, 2, "JH 9H 7S 8S 7D 8D 7C 8C", {bid(8, H)}, COINCHE, COINCHE, bid(9, H)},
    {"J alone does not coinche", 0, 2, "JH 8H 7S 8S 7D 8D 7C 9C", {bid(8, H)}, P, P, P},
    {"four trumps and a side Ace coinche 120", 0, 2, "KH QH 8H 7H AS 7S 8D 7D", {bid(12, H)}, COINCHE, COINCHE, P},
    {"three trumps and a side Ace", 0, 2, "KH QH 8H AS 7S 8D 7D 7C", {bid(12, H)}, P, P, P},
    {"the trump Ace is no side Ace", 0, 2, "KH QH 8H AH 7S 8S 8D 7D", {bid(12, H)}, P, P, P},
    {"void with three Aces", 0, 2, "AS 8S 7S AD 8D 7D AC 7C", {bid(9, H)}, COINCHE, P, P},
    {"void with two Aces", 0, 2, "AS 8S 7S AD 8D 7D 7C 8C", {bid(9, H)}, P, P, P},
    {"three Aces and one trump", 0, 2, "AS 8S 7S AD 8D 7D AC 7H", {bid(9, H)}, P, P, P},

    {"overcall 120 over 80", 0, 2, "JS 9S AS 10S 8S KH 8D 7C", {bid(8, H)}, bid(12, S), bid(12, S), bid(13, S)},
    {"overcall 120 over 110", 0, 2, "JS 9S AS 10S 8S KH 8D 7C", {bid(11, H)}, bid(12, S), bid(12, S), bid(13, S)},
    {"no overcall over 120", 0, 2, "JS 9S AS 10S 8S KH 8D 7C", {bid(12, H)}, P, P, bid(13, S)},
    {"overcall at 13", 0, 2, "JS AS 7H 8H 9H 7D 8D 7C", {bid(8, H)}, bid(9, S), bid(9, S), P},
    {"no overcall at 12", 0, 2, "JS AS 7H 8H 7D 8D 7C 8C", {bid(8, H)}, P, P, P},

    {"raise to 110", 0, 3, "JH 9H 8S AS 7D 8D 7C AC", {bid(8, H), P}, bid(11, H), bid(11, H), bid(12, H)},
    {"raise score 13 raises", 0, 3, "JH AH 7S 8S 9S 7D 8D 7C", {bid(8, H), P}, bid(9, H), bid(9, H), bid(9, H)},
    {"raise score 12 passes", 0, 3, "JH AH 7S 8S 7D 8D 7C 8C", {bid(8, H), P}, P, P, bid(9, H)},
    {"partner trump counts 3 in playouts", 0, 3, "JH KH QH 7S 8S 7D 8D 7C", {bid(8, H), P}, bid(9, H), bid(9, H),
     bid(9, H)},
    {"same hand as an opponent", 0, 2, "JH KH QH 7S 8S 7D 8D 7C", {bid(8, H)}, P, P, P},
    {"void in partner's trump, own suit", 0, 3, "AS 7S 8S AD KD QD AC KC", {bid(8, H), P}, bid(10, D), bid(10, D),
     bid(10, D)},
    {"own suit at 16", 0, 3, "JS AS QS 7H 8H 7D 8D 7C", {bid(8, H), P}, bid(9, S), bid(9, S), bid(9, S)},
    {"no own suit at 15", 0, 3, "JS AS 7S 7H 8H 7D 8D 7C", {bid(8, H), P}, P, P, bid(9, S)},
    {"partner bid 130", 0, 3, "JH 9H AH 10H KH QH AS AD", {bid(13, H), P}, P, P, P},
    {"after a coinche", 0, 3, "JH 9H AH 10H KH QH AS AD", {bid(8, H), COINCHE}, P, P, P},

    // Dealer 2: West speaks first and leads; East holds 80 hearts.
    {"play: the bid is a legal card", 2, 3, "JH 9H AH 8H 9D AS KD 8C", {P, P, bid(8, H), P, P, P}, bid(12, H),
     bid(12, H), P},
    {"play: the bid is not held", 2, 3, "JH 9H AH 8H 7D AS KD 8C", {P, P, bid(8, H), P, P, P}, P, P, P},
    {"done after four passes", 0, 0, "JH 9H AH 10H KH QH AS AD", {P, P, P, P}, P, P, P},
};

// In play the legal mask holds cards, and the first two bidders give a bid when its number is also
// that of a legal card: 120 hearts shares its number with 9D, so the row holding 9D answers it and
// the row with 7D in its place passes.
TEST(BidImproved, WorkedHandsAndThresholds) {
  for (const BidCase& c : BID_CASES) {
    SCOPED_TRACE(c.label);
    const GameState s = position(c.dealer, c.seat, c.hand, c.actions);
    EXPECT_EQ(improved_v2_configurable_bid(s, V2_DEF_L1), c.v2);
    EXPECT_EQ(improved_bid(s), c.v1);
    EXPECT_EQ(heuristic_bid(s), c.playout);
  }
}

// The first hand with hearts as trump: J 8, 9 6, A 4 and 8 0 make 18, four trumps add 4, the ace
// of spades 3 and the single KD and 8C 1 each, which gives 27.
TEST(BidImproved, WorkedScores) {
  EXPECT_EQ(suit_strengths(cards("JH 9H AH 8H AS 7S KD 8C")), (std::array<int, 4>{9, 27, 8, 7}));
  EXPECT_EQ(suit_strengths(cards("9S QS 9H QH 9D 7C JC QC")), (std::array<int, 4>{8, 8, 6, 12}));
  EXPECT_EQ(suit_strength(cards("JS 9S 8S 7S AH 7H 8D 7C"), S), 23);
  EXPECT_EQ(suit_strength(cards("AS 10S KS QS AH 7H 8D 7C"), S), 18);
  EXPECT_EQ(suit_strength(cards("JS 9S AS 10S 8S KH 8D 7C"), S), 30);
  EXPECT_EQ(suit_strength(cards("JH 9H 8S AS 7D 8D 7C AC"), H), 20);
  EXPECT_EQ(suit_strength(cards("AS 7S 8S AD KD QD AC KC"), H), 9);
  EXPECT_EQ(suit_strength(cards("AS 7S 8S AD KD QD AC KC"), D), 17);
}

TEST(BidImproved, OvercallNeedsQualityAndALegalBid) {
  // Spades score 13 from the Aces and shortness around them, with only Q and K.
  const CardSet weak = cards("KS QS AH 7H 8H 9H AD AC");
  // A score of 13 is enough to overcall 80 hearts with a jack, as a table row shows, so the Pass
  // that follows comes from the missing jack or nine.
  EXPECT_EQ(suit_strength(weak, S), 13);
  EXPECT_EQ(improved_overcall(8, H, weak, ALL_OPENING_BIDS), P);
  const CardSet nine = cards("9S QS AH 7H 8H 9H AD AC");
  EXPECT_EQ(improved_overcall(8, H, nine, ALL_OPENING_BIDS), bid(10, S));
  // Clearing the one bit of the wanted bid gives Pass; no lower or other bid takes its place.
  EXPECT_EQ(improved_overcall(8, H, nine, ALL_OPENING_BIDS & ~(BidMask{1} << bid(10, S))), P);
  // This hand raises to 90 in the table, so the Pass here comes from the mask, which has nothing
  // but bit 0 set.
  EXPECT_EQ(improved_respond(8, H, cards("JH AH 7S 8S 9S 7D 8D 7C"), BidMask{1}), P);
}

TEST(BidImproved, NoCoincheDuringPlay) {
  // Dealer 3: North speaks first and leads against East's 80 hearts, holding J and 9 of
  // hearts. Coinche is no card, so the overcall runs: 90 spades, the card KS he holds.
  const GameState s = position(3, 0, "JH 9H JS AS KS 7D 8D 7C", {P, bid(8, H), P, P, P});
  // Without this check a wrong action list could leave the auction open, and the answers would
  // then come from a mask of bids rather than cards.
  ASSERT_EQ(s.phase, Phase::Playing);
  EXPECT_EQ(improved_v2_configurable_bid(s, V2_DEF_L1), bid(9, S));
  EXPECT_EQ(improved_bid(s), bid(9, S));
}

// Over many auctions the answers are Pass or a set bit of the phase's mask, never a
// surcoinche or a capot; a few play and Done states are mixed in.
TEST(BidImproved, AnswersOnlyFromTheLegalMask) {
  ChaCha12Rng rng = seeded(11);
  int bids = 0;
  auto check = [&](const GameState& s) {
    const uint64_t legal = legal_actions(s);
    for (uint8_t a : {improved_v2_configurable_bid(s, V2_DEF_L1), improved_bid(s), heuristic_bid(s)}) {
      // Pass stands for having no bid in whatever phase, so it is accepted without a look at the
      // mask, whose bits mean cards during play.
      if (a == P) continue;
      ++bids;
      ASSERT_TRUE((legal >> a) & 1) << int(a) << " " << debug_text(s);
      ASSERT_NE(a, SURCOINCHE);
      ASSERT_FALSE(a >= FIRST_CAPOT && a < COINCHE);
    }
  };
  for (int deal = 0; deal < 3000; ++deal) {
    GameState s = random_deal(rng);
    while (s.phase == Phase::Bidding) {
      check(s);
      // The auction follows random actions, not the bidders' own answers, so they also meet
      // sequences they would not choose.
      s.step(rng.below(2) ? PASS : pick(rng, legal_bids(s)));
    }
    // Four cards at most, so a deal that reached play is still unfinished here and the Done check
    // below sees passed-out deals.
    for (int i = 0; i < 4 && s.phase == Phase::Playing; ++i) {
      check(s);
      s.step(pick(rng, legal_plays(s)));
    }
    if (s.phase == Phase::Done) check(s);
  }
  // Guards against an empty test: bidders that passed every time would satisfy the checks above.
  EXPECT_GT(bids, 1000);
}

// Auction bytes that only a hand-made state image holds: every seat, suit and dealer byte
// is taken modulo 4, so nothing reads outside a table.
TEST(BidImproved, OutOfRangeAuctionBytes) {
  ChaCha12Rng rng = seeded(12);
  for (int i = 0; i < 5000; ++i) {
    GameState s = random_deal(rng);
    uint8_t noise[8];
    for (uint8_t& b : noise) b = uint8_t(rng.next_u32());
    // The bid, trump, bidder and dealer take full random bytes, while passes, coinche level,
    // player to act and phase stay within small ranges. The hands remain a proper deal.
    s.highest_bid = noise[0];
    s.highest_bid_trump = noise[1];
    s.highest_bidder = noise[2];
    s.consecutive_passes = noise[3] & 7;
    s.bid_coinche = noise[4] % 4;
    s.dealer = noise[5];
    s.current_player = noise[6] & 3;
    s.phase = noise[7] & 1 ? Phase::Bidding : Phase::Done;
    const uint64_t legal = legal_actions(s);
    for (uint8_t a : {improved_v2_configurable_bid(s, V2_DEF_L1), improved_bid(s), heuristic_bid(s)})
      ASSERT_TRUE(a == P || ((legal >> a) & 1)) << int(a) << " " << debug_text(s);
  }
  // Highest bidder 6 is seat 2: South answers his partner.
  GameState s = position(0, 0, "JH 9H 8S AS 7D 8D 7C AC", {P, P, P});
  s.highest_bid = 8;
  // 5 modulo 4 is hearts, so the answers must match the table row that holds this same hand
  // opposite a partner's 80 hearts: 110 and 120.
  s.highest_bid_trump = 1 + 4;
  s.highest_bidder = 2 + 4;
  s.consecutive_passes = 0;
  EXPECT_EQ(improved_v2_configurable_bid(s, V2_DEF_L1), bid(11, H));
  EXPECT_EQ(heuristic_bid(s), bid(12, H));
}
