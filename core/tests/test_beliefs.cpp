// Card beliefs: the first picture, then a table of actions and the factors each one
// puts on the weights (N observes, hearts are trumps in play), the column
// normalisation, the inputs outside the rules' ranges, and over random deals the rule
// that the hard inferences restate: a card a seat really holds is never ruled out.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "belief/card_beliefs.hpp"
#include "engine/game.hpp"
#include "play/heuristic.hpp"
#include "support.hpp"

using namespace brenik::engine;
using namespace brenik::testing;
using brenik::belief::CardBeliefs;
using brenik::belief::CardWeights;

namespace {

// Seats count round the table in play order, so the n-th player of a trick led by `lead` is (lead
// + n) & 3, and partners sit two apart: N with S, E with W.
constexpr uint8_t N = 0, E = 1, S = 2, W = 3;
constexpr unsigned SPADES = 0, HEARTS = 1, DIAMONDS = 2;

// All four hands start empty, and each test fills in just what its rule reads. With W as dealer, N
// is the first to act. The temporary array lives until the end of the return expression, so its
// pointer is valid for the whole call.
GameState empty_deal() { return GameState::deal(W, std::array<CardSet, 4>{}.data()); }

// N holds `own`; in the auction the highest bid's trump is `highest_trump`.
GameState auction(const char* own, unsigned highest_trump = HEARTS) {
  GameState s = empty_deal();
  // Only the observer's hand is filled. The other hands stay empty, so an expected weight can come
  // only from N's own cards and the public state.
  s.hands[N] = cards(own);
  // Read by the coinche and surcoinche cases, whose actions name no suit of their own.
  s.highest_bid_trump = uint8_t(highest_trump);
  return s;
}

// Play with hearts trump: the trick led by `lead` holds `on_trick` in play order.
GameState trick(uint8_t lead, std::vector<const char*> on_trick, const char* own = "7C 8C 9C JC QC KC 10C AC") {
  // By default N holds all eight clubs, which leaves every spade, heart and diamond open to the
  // other three seats unless it is on the trick.
  GameState s = empty_deal();
  s.phase = Phase::Playing;
  // Trump, value in tens (90), declaring team 0, no coinche.
  s.contract = Contract{HEARTS, 9, 0, 0};
  s.hands[N] = cards(own);
  s.trick_lead = lead;
  for (const char* name : on_trick) {
    const Card c = card(name);
    // The index uses the count before the increment. With W leading "AS 7S", the ace goes to seat
    // 3 and the seven to (3 + 1) & 3 = 0, which is N.
    s.current_trick[(lead + s.cards_in_trick++) & 3] = c;
    // The card must also be marked as played, since the first picture gives a card already on the
    // trick weight 0 in all four rows.
    s.played_cards |= card_bit(c);
  }
  // Taken after the loop, so it is the seat that follows the last card: two cards from W give (3 +
  // 2) & 3 = 1, E.
  s.current_player = uint8_t((lead + s.cards_in_trick) & 3);
  return s;
}

// One expected multiplication of a single weight. A factor of 0 rules the card out for that seat,
// and entries repeated for the same weight multiply one after the other.
struct Factor {
  uint8_t seat;
  Card card;
  float factor;
  Factor(uint8_t seat, Card card, float factor) : seat(seat), card(card), factor(factor) {}
  // The qualified name is needed because the member `card` hides the function of that name inside
  // the struct.
  Factor(uint8_t seat, const char* name, float factor) : Factor(seat, brenik::testing::card(name), factor) {}
};

// One row of the table. The state is never stepped: each action is recorded against the same
// position, which is how three leads by E can share one empty trick. The acting player is named in
// each pair and need not be the state's current player.
struct Case {
  const char* what;
  GameState state;
  std::vector<std::pair<uint8_t, uint8_t>> actions;  // (player, action) in turn, on `state`
  std::vector<Factor> factors;                       // in play the card played is zeroed besides
  float follow_factor = 1.0f;
};

// In play a card's index is itself the action number.
uint8_t card_action(const char* name) { return card(name); }

// The list includes the card being played when it is of this suit. That is harmless: its expected
// weight is already 0 by the time the factors are applied.
std::vector<Factor> all_of(uint8_t seat, unsigned suit, float factor) {
  std::vector<Factor> out;
  for (unsigned rank = 0; rank < 8; ++rank) out.emplace_back(seat, make_card(suit, rank), factor);
  return out;
}

// `a` is taken by value so that nested calls can extend a temporary list. The factors of `b` come
// after those of `a`.
std::vector<Factor> join(std::vector<Factor> a, const std::vector<Factor>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The trump cases rest on the trump order J, 9, A, 10, K, Q, 8, 7 from the top. A 7H played on the
// 10H denies the three cards above the 10, so J, 9 and A drop to 0 while K, Q and 8 keep their
// weight.
std::vector<Case> cases() {
  // Shared by the three cases where E throws the 7D: E becomes less likely to hold the top
  // diamonds, S and W more likely. N needs no entry, since N holds no diamond there and its
  // weights are 0 already.
  const std::vector<Factor> discard_7d = {{E, "AD", 0.75f}, {E, "10D", 0.8f}, {S, "AD", 1.2f},
                                          {S, "10D", 1.15f}, {W, "AD", 1.2f}, {W, "10D", 1.15f}};
  // Factors are listed singly, in the order they are applied, and not as a product: two passes
  // appear as 0.7 twice because the comparison is exact and float rounding happens at each step.
  return {
      // Auction: factors on the bidder's row only.
      {"a pass, twice: 9s x 0.7 x 0.7, jacks x 0.6 x 0.6",
       auction(""),
       {{E, PASS}, {E, PASS}},
       {{E, "9S", 0.7f}, {E, "9S", 0.7f}, {E, "9H", 0.7f}, {E, "9H", 0.7f}, {E, "9D", 0.7f}, {E, "9D", 0.7f},
        {E, "9C", 0.7f}, {E, "9C", 0.7f}, {E, "JS", 0.6f}, {E, "JS", 0.6f}, {E, "JH", 0.6f}, {E, "JH", 0.6f},
        {E, "JD", 0.6f}, {E, "JD", 0.6f}, {E, "JC", 0.6f}, {E, "JC", 0.6f}}},
      {"80 spades: 9 x 3, J x 5, A x 2", auction(""), {{S, bid_action(8, SPADES)}},
       {{S, "9S", 3.0f}, {S, "JS", 5.0f}, {S, "AS", 2.0f}}},
      {"160 hearts: 9 x 8, J x 12, A x 5", auction(""), {{S, bid_action(16, HEARTS)}},
       {{S, "9H", 8.0f}, {S, "JH", 12.0f}, {S, "AH", 5.0f}}},
      {"capot diamonds; N's ace of clubs stays 0", auction("AC"), {{S, uint8_t(FIRST_CAPOT + DIAMONDS)}},
       {{S, "JD", 15.0f}, {S, "9D", 10.0f}, {S, "AD", 8.0f}, {S, "AS", 4.0f}, {S, "AH", 4.0f}}},
      {"coinche: the highest bid's suit, the other aces x 2", auction("", DIAMONDS), {{W, COINCHE}},
       {{W, "9D", 2.5f}, {W, "JD", 3.0f}, {W, "AS", 2.0f}, {W, "AH", 2.0f}, {W, "AC", 2.0f}}},
      {"surcoinche", auction("", SPADES), {{E, SURCOINCHE}},
       {{E, "9S", 3.0f}, {E, "JS", 3.0f}, {E, "7S", 2.0f}, {E, "8S", 2.0f}, {E, "QS", 2.0f}, {E, "KS", 2.0f},
        {E, "10S", 2.0f}, {E, "AS", 2.0f}}},
      {"the observer's own bid changes nothing", auction(""), {{N, bid_action(8, SPADES)}, {N, PASS}}, {}},

      // Leads.
      {"trump lead: all the leader's trumps x 1.8", trick(E, {}), {{E, card_action("8H")}}, all_of(E, HEARTS, 1.8f)},
      {"plain ace lead: K and 10 of the suit only", trick(E, {}), {{E, card_action("AS")}},
       {{E, "KS", 1.8f}, {E, "10S", 2.5f}, {S, "KS", 0.8f}, {S, "10S", 0.7f}, {W, "KS", 0.8f}, {W, "10S", 0.7f}}},
      {"plain 10 lead", trick(E, {}), {{E, card_action("10S")}}, {{E, "AS", 2.0f}}},
      {"plain K lead", trick(E, {}), {{E, card_action("KD")}}, {{E, "AD", 1.8f}}},
      {"plain 7 lead", trick(E, {}), {{E, card_action("7S")}},
       {{E, "AS", 0.65f}, {E, "10S", 0.7f}, {S, "AS", 1.3f}, {S, "10S", 1.2f}, {W, "AS", 1.3f}, {W, "10S", 1.2f}}},
      {"plain 8 lead", trick(S, {}), {{S, card_action("8D")}},
       {{S, "AD", 0.65f}, {S, "10D", 0.7f}, {E, "AD", 1.3f}, {E, "10D", 1.2f}, {W, "AD", 1.3f}, {W, "10D", 1.2f}}},
      {"plain 9, J, Q leads teach nothing", trick(E, {}),
       {{E, card_action("9S")}, {E, card_action("JS")}, {E, card_action("QS")}},
       {{E, "9S", 0}, {S, "9S", 0}, {W, "9S", 0}, {E, "JS", 0}, {S, "JS", 0}, {W, "JS", 0}}},

      // Following a trump lead.
      {"10H led, 7H follows: 9, J, A of hearts go; K, Q, 8 stay", trick(E, {"10H"}), {{S, card_action("7H")}},
       {{S, "9H", 0}, {S, "JH", 0}, {S, "AH", 0}}},
      {"JH on the trick: a lower trump teaches nothing", trick(E, {"JH"}), {{S, card_action("7H")}}, {}},
      {"trump lead, partner winning: the ceiling still holds", trick(W, {"9H", "10H"}), {{E, card_action("7H")}},
       {{E, "JH", 0}}},

      // Not following.
      {"discard on spades, partner winning: spades go, trumps stay", trick(W, {"AS", "7S"}),
       {{E, card_action("7D")}}, join(all_of(E, SPADES, 0), discard_7d)},
      {"discard, opponent winning, no trump on the trick: trumps go too", trick(W, {"7S", "AS"}),
       {{E, card_action("7D")}}, join(join(all_of(E, SPADES, 0), all_of(E, HEARTS, 0)), discard_7d)},
      {"discard, opponent winning with QH: the trumps over the Q go", trick(W, {"7S", "QH"}),
       {{E, card_action("7D")}},
       join(join(all_of(E, SPADES, 0), {{E, "9H", 0}, {E, "JH", 0}, {E, "KH", 0}, {E, "10H", 0}, {E, "AH", 0}}),
            discard_7d)},
      {"second player (n = 1) never has a winning partner", trick(E, {"7S"}), {{S, card_action("7D")}},
       join(join(all_of(S, SPADES, 0), all_of(S, HEARTS, 0)),
            {{S, "AD", 0.75f}, {S, "10D", 0.8f}, {E, "AD", 1.2f}, {E, "10D", 1.15f}, {W, "AD", 1.2f},
             {W, "10D", 1.15f}})},
      {"under-ruff: ceiling at the 9 on the trick; others' trump J x 1.4 (the 9 stays 0)",
       trick(W, {"7S", "9H"}), {{E, card_action("7H")}},
       join(all_of(E, SPADES, 0), {{E, "JH", 0}, {S, "9H", 1.3f}, {S, "JH", 1.4f}, {W, "9H", 1.3f}, {W, "JH", 1.4f}})},
      {"ruff with the 9, partner winning: no ceiling, all trumps x 1.4", trick(N, {"AS", "7S"}, "8C"),
       {{S, card_action("9H")}}, join(all_of(S, SPADES, 0), all_of(S, HEARTS, 1.4f))},
      {"ruff with the A over nothing: no factor", trick(E, {"7S"}), {{S, card_action("AH")}}, all_of(S, SPADES, 0)},

      // Following a plain suit: the follow rule, idle at its default 1.0.
      {"plain suit followed: nothing at factor 1", trick(E, {"9S"}), {{S, card_action("7S")}}, {}},
      {"follow rule at 0.5: higher possible cards x 0.5, others' x 1.15; N's AS stays 0",
       trick(E, {"9S"}, "AS"),
       {{S, card_action("7S")}},
       {{S, "8S", 0.5f}, {S, "JS", 0.5f}, {S, "QS", 0.5f}, {S, "KS", 0.5f}, {S, "10S", 0.5f},
        {E, "8S", 1.15f}, {E, "JS", 1.15f}, {E, "QS", 1.15f}, {E, "KS", 1.15f}, {E, "10S", 1.15f},
        {W, "8S", 1.15f}, {W, "JS", 1.15f}, {W, "QS", 1.15f}, {W, "KS", 1.15f}, {W, "10S", 1.15f}},
       0.5f},
      {"follow rule at 0.5, partner winning: nothing", trick(N, {"AS", "7S"}, "8C"), {{S, card_action("8S")}}, {},
       0.5f},

      // The observer's own card only leaves every row.
      {"the observer's card", trick(E, {"7S"}, "AS 8C"), {{N, card_action("AS")}}, {{N, "AS", 0}}},
  };
}

TEST(CardBeliefs, EachActionPutsItsFactors) {
  for (const Case& c : cases()) {
    CardBeliefs b = CardBeliefs::make(c.state, N);
    // Must be set before the first action is recorded, because the follow rule uses it at that
    // moment.
    b.follow_factor = c.follow_factor;
    // The expectation starts from the first picture itself, so this test checks only what the
    // actions change; the first picture has its own test below.
    CardWeights expected = b.probs;
    for (auto [player, action] : c.actions) {
      b.record_action(c.state, player, action);
      if (c.state.phase == Phase::Playing)
        for (auto& row : expected) row[action] = 0.0f;
    }
    // A weight that is already 0 stays 0 under any of these factors, so cards the observer holds
    // or has seen never come back.
    for (const Factor& f : c.factors) expected[f.seat][f.card] *= f.factor;
    // All 128 weights are compared exactly, so a factor put on a card that the case does not list
    // fails as surely as a missing one.
    for (unsigned seat = 0; seat < 4; ++seat)
      for (unsigned card = 0; card < 32; ++card)
        EXPECT_EQ(b.probs[seat][card], expected[seat][card])
            << c.what << ": seat " << seat << " " << card_name(Card(card));
  }
}

TEST(CardBeliefs, FirstPictureAndTwoPassesInFloat) {
  GameState s = trick(E, {"7S", "QS"}, "AS 8C");
  // `voids` holds one bit for each suit, by seat.
  s.voids[W] = 1u << DIAMONDS;
  const CardBeliefs b = CardBeliefs::make(s, N);
  EXPECT_EQ(b.follow_factor, 1.0f);
  EXPECT_TRUE(b.soft);
  for (Card c : {card("7S"), card("QS")})
    for (unsigned seat = 0; seat < 4; ++seat) EXPECT_EQ(b.probs[seat][c], 0.0f);  // on the trick
  // The observer's row is certain: 1 for a card in hand and 0 for any other. The other rows are
  // the reverse, 0 for N's cards and 1 for every card still open to them.
  EXPECT_EQ(b.probs[N][card("AS")], 1.0f);
  EXPECT_EQ(b.probs[E][card("AS")], 0.0f);
  EXPECT_EQ(b.probs[N][card("KS")], 0.0f);
  EXPECT_EQ(b.probs[E][card("KS")], 1.0f);
  // A void clears the whole suit in that seat's row alone; S keeps weight 1 on every diamond.
  for (unsigned rank = 0; rank < 8; ++rank) {
    EXPECT_EQ(b.probs[W][make_card(DIAMONDS, rank)], 0.0f);
    EXPECT_EQ(b.probs[S][make_card(DIAMONDS, rank)], 1.0f);
  }

  CardBeliefs passed = CardBeliefs::make(auction(""), N);
  passed.record_action(auction(""), E, PASS);
  passed.record_action(auction(""), E, PASS);
  // 0.7f * 0.7f rounds to 0.48999998f, which is a different float from 0.49f. This pins the factor
  // as applied once for each pass in single precision.
  EXPECT_EQ(passed.probs[E][card("9H")], 0.48999998f);
  EXPECT_EQ(passed.probs[E][card("JH")], 0.36f * 1.0f);
  EXPECT_NE(passed.probs[E][card("9H")], 0.49f);
}

TEST(CardBeliefs, ColumnNormalisationMultipliesByTheInverse) {
  // W leads a trump: the trump columns read (0, 1, 1, 1.8) and sum to 3.8, where
  // 1.8 * (1 / 3.8) and 1.8 / 3.8 are different floats.
  const GameState s = trick(W, {});
  // For an open trump the column is N 0 (not in hand), E 1, S 1 and W 1.8 from the lead factor.
  CardBeliefs b = CardBeliefs::make(s, N);
  b.record_action(s, W, card_action("7H"));
  const CardWeights w = b.normalized();
  const Card kh = card("KH");
  const float inv = 1.0f / 3.8f;
  // Guards the test itself: were the two floats equal, the next check could not tell multiplying
  // by the inverse from dividing.
  ASSERT_NE(1.8f * inv, 1.8f / 3.8f);
  EXPECT_EQ(w[W][kh], 1.8f * inv);
  EXPECT_EQ(w[E][kh], inv);
  EXPECT_EQ(w[N][kh], 0.0f);
  // A column that sums to 0 must stay 0; dividing by its sum would give NaN.
  for (unsigned seat = 0; seat < 4; ++seat) EXPECT_EQ(w[seat][card("7H")], 0.0f);  // played: sum 0
  EXPECT_EQ(b.probs[W][kh], 1.8f);  // the table itself is not normalised
  EXPECT_TRUE(b.can_hold(W, kh));
  EXPECT_FALSE(b.can_hold(W, card("7H")));
  EXPECT_FALSE(b.can_hold(E, card("AC")));  // N's card
}

TEST(CardBeliefs, InputOutsideTheRulesChangesNothing) {
  GameState bad_trump = trick(E, {"7S"}), bad_lead = trick(E, {"7S"}), no_led_card = trick(E, {"7S"});
  bad_trump.contract.trump = 4;
  bad_lead.trick_lead = 9;
  no_led_card.current_trick[E] = NO_CARD;
  // The highest bid's trump is 7, outside the four suits, for the two coinche actions that look it
  // up.
  GameState bad_coinche = auction("", 7);
  // Each entry has one value out of range. The observer is part of it because making the beliefs
  // must also cope with a seat past the last row.
  struct Bad {
    const char* what;
    GameState state;
    uint8_t observer, player, action;
  };
  const Bad bad[] = {
      {"card 32 in play", trick(E, {"7S"}), N, S, 32},
      {"card 255 in play", trick(E, {"7S"}), N, S, 255},
      {"bid 43", auction(""), N, E, 43},
      {"player 4", trick(E, {"7S"}), N, 4, card_action("7D")},
      {"player 4 bids", auction(""), N, 4, PASS},
      {"observer 4", trick(E, {"7S"}), 4, S, card_action("7D")},
      {"trump 4", bad_trump, N, S, card_action("7D")},
      {"trick lead 9", bad_lead, N, S, card_action("7D")},
      {"no leader's card", no_led_card, N, S, card_action("7D")},
      {"coinche over trump 7", bad_coinche, N, E, COINCHE},
      {"surcoinche over trump 7", bad_coinche, N, E, SURCOINCHE},
  };
  for (const Bad& c : bad) {
    CardBeliefs b = CardBeliefs::make(c.state, c.observer);
    const CardWeights before = b.probs;
    b.record_action(c.state, c.player, c.action);
    // The whole table must be unchanged: even a valid card such as the 7D is not cleared when
    // another input is out of range.
    EXPECT_EQ(b.probs, before) << c.what;
  }
  CardBeliefs b = CardBeliefs::make(trick(E, {}), N);
  const CardWeights before = b.probs;
  // The helpers are called directly here, so each must check its own seat and suit without relying
  // on the checks in `record_action`.
  b.apply_trump_ceiling(4, HEARTS, 0);
  b.apply_trump_ceiling(E, 4, 0);
  b.apply_suit_factor(7, HEARTS);
  b.apply_suit_factor(E, 200);
  EXPECT_EQ(b.probs, before);
}

// Every observer's beliefs, fed every action of random deals (random legal bids, then
// random or heuristic cards), keep each card that a seat still holds possible for it.
TEST(CardBeliefs, NeverRuleOutACardTheSeatHolds) {
  ChaCha12Rng rng = seeded(21);
  unsigned plays_checked = 0;
  for (int deal = 0; deal < 1000; ++deal) {
    GameState s = random_deal(rng);
    CardBeliefs beliefs[4];
    // Made on the fresh deal, before any action, so that each observer hears the whole auction and
    // every card.
    for (uint8_t o = 0; o < 4; ++o) beliefs[o] = CardBeliefs::make(s, o);
    // Even deals play random legal cards, which reach odd positions; odd deals play heuristic
    // cards. Bids are random in both.
    const bool heuristic_cards = deal % 2 == 1;
    while (s.phase != Phase::Done) {
      const uint8_t action = s.phase == Phase::Bidding || !heuristic_cards ? pick(rng, legal_actions(s))
                                                                            : brenik::play::heuristic_play_action(s);
      // Must come before the step: the rules read the trick and the player to act as they stood
      // when the action was chosen.
      for (CardBeliefs& b : beliefs) b.record_action(s, s.current_player, action);
      // Counted by the phase before the step, so the card that ends the deal is included.
      plays_checked += s.phase == Phase::Playing;
      s.step(action);
      // Checked after the step, when the card just played has left its hand; before it, that card
      // would fail, since its weight is already 0. All 16 pairs are checked, each observer's own
      // hand included.
      for (uint8_t o = 0; o < 4; ++o)
        for (uint8_t seat = 0; seat < 4; ++seat)
          for (CardSet held = s.hands[seat]; held; held &= held - 1) {
            const unsigned c = unsigned(std::countr_zero(held));
            ASSERT_TRUE(beliefs[o].can_hold(seat, c)) << "deal " << deal << ", observer " << int(o) << ", seat "
                                                      << int(seat) << ", card " << c;
          }
    }
  }
  // Keeps the test from passing on auctions alone. A full deal gives 32 plays, so more than 10000
  // needs at least 313 of the 1000 deals to reach the play.
  EXPECT_GT(plays_checked, 10000u);  // most deals reach the play
}

}  // namespace
