#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/game.hpp"
#include "platform/rng.hpp"
#include "search/solver.hpp"
#include "support.hpp"

using namespace brenik::engine;
using namespace brenik::search;
using brenik::platform::ChaCha12Rng;
using namespace brenik::testing;

namespace {

struct Table {
  std::vector<uint64_t> entries;
  explicit Table(size_t n = TABLE_ENTRIES) : entries(n, 0) {}
  TransTable view() { return {entries.data(), entries.size()}; }
};

struct Tables {
  CutoffHistory history{};
  Killers killers;
  Tables() { killers.fill(NO_KILLERS); }
};

int solve(const GameState& s, TransTable table) {
  Tables t;
  return alphabeta(s, 0, MAX_VALUE, table, t.history, t.killers);
}

std::vector<Card> order(const MoveList& m) { return {m.cards, m.cards + m.count}; }

// The plain game-tree value: no table, no bounds, no ordering, no reduction.
int minimax(const GameState& s) {
  if (s.phase == Phase::Done) return s.points[0];
  const CardSet legal = legal_plays(s);
  if (!legal) return s.points[0];
  const bool ns = (s.current_player & 1) == 0;
  int best = ns ? -1 : 1000;
  for (CardSet m = legal; m; m &= m - 1) {
    GameState child = s;
    apply_play(child, Card(std::countr_zero(m)));
    const int v = minimax(child);
    best = ns ? std::max(best, v) : std::min(best, v);
  }
  return best;
}

}  // namespace

// ---- hash and table entries --------------------------------------------------------

TEST(SolverHash, EmptyDealValues) {
  GameState s = play_state("", "", "", "", 0, 1);
  EXPECT_EQ(position_hash(s), 0x1d0777ff8b0a4bb7ull);
  EXPECT_EQ(position_hash(s) & (TABLE_ENTRIES - 1), 150455u);
  EXPECT_EQ(position_hash(s) >> 40, 0x1d0777u);
  s.trick_lead = s.current_player = 0;
  EXPECT_EQ(position_hash(s), 0x68751f01531e8e04ull);
}

TEST(SolverHash, HandsAndPointsDoNotEnterIt) {
  GameState a = play_state("7S AH", "8S KH", "9S QH", "JS JH", 1, 2);
  GameState b = a;
  std::swap(b.hands[0], b.hands[2]);
  b.points[0] = 40;
  EXPECT_EQ(position_hash(a), position_hash(b));
  b.tricks_won[0] = 1;
  EXPECT_NE(position_hash(a), position_hash(b));
}

TEST(SolverEntry, LayoutRoundTrips) {
  const uint64_t hash = 0xABCDEF0123456789ull;
  for (int rel : {0, 37, -37, 252, -252}) {
    const uint64_t e = make_entry(Card(29), LOWER, rel, hash);
    EXPECT_EQ(e & 0xFFFF, 1u);
    EXPECT_EQ(entry_best_card(e), 29);
    EXPECT_EQ(entry_bound(e), unsigned(LOWER));
    EXPECT_EQ(entry_rel_value(e), rel);
    EXPECT_EQ(e >> 40, 0xABCDEFu);
    EXPECT_TRUE(entry_matches(e, hash));
    EXPECT_FALSE(entry_matches(e, hash ^ (1ull << 40)));
  }
  EXPECT_FALSE(entry_matches(0, 0));
}

// ---- move ordering -----------------------------------------------------------------

TEST(SolverOrder, LeadingPutsTrumpsStrongestFirstThenPointsThenCardOrder) {
  // Hearts trump: J, 9, 7 of trumps, then AS (11), KD (4), and 7C 8C 9C at 0 points.
  const GameState s = play_state("7H 9H JH AS KD 7C 8C 9C", "", "", "", 1);
  const std::array<int32_t, 32> no_history{};
  EXPECT_EQ(order(order_moves(s, s.hands[0], NO_CARD, no_history, NO_KILLERS)),
            (std::vector<Card>{card("JH"), card("9H"), card("7H"), card("AS"), card("KD"), card("7C"), card("8C"),
                               card("9C")}));
}

TEST(SolverOrder, TableCardThenKillersThenHistoryAndStaticScore) {
  // Spades led by W, N to play void of spades with hearts trump: trumps score their
  // points + 50, discards minus their points.
  GameState s = play_state("7H QH AD 7C", "8S", "9S", "AS", 1, 3);
  play(s, "AS");
  const CardSet hand = s.hands[0];
  std::array<int32_t, 32> history{};
  EXPECT_EQ(order(order_moves(s, hand, NO_CARD, history, NO_KILLERS)),
            (std::vector<Card>{card("QH"), card("7H"), card("7C"), card("AD")}));
  history[card("AD")] = 100;
  EXPECT_EQ(order(order_moves(s, hand, NO_CARD, history, NO_KILLERS)),
            (std::vector<Card>{card("AD"), card("QH"), card("7H"), card("7C")}));
  // Table card first, then killers in slot order; absent or repeated ones are skipped.
  EXPECT_EQ(order(order_moves(s, hand, card("7C"), history, {card("7H"), card("7C")})),
            (std::vector<Card>{card("7C"), card("7H"), card("AD"), card("QH")}));
  EXPECT_EQ(order(order_moves(s, hand, 40, history, {card("KS"), NO_KILLER})),
            (std::vector<Card>{card("AD"), card("QH"), card("7H"), card("7C")}));
}

TEST(SolverOrder, AtMostEightCards) {
  const GameState s = play_state("7S 8S 9S JS QS KS 10S AS 7H 8H", "", "", "", 2);
  const MoveList m = order_moves(s, s.hands[0], NO_CARD, {}, NO_KILLERS);
  EXPECT_EQ(m.count, 8);
  EXPECT_EQ(order(m).front(), card("AS"));
}

// ---- interchangeable cards ---------------------------------------------------------

TEST(SolverReduce, Cases) {
  // N to act with all of `north` legal; E holds `others`; every other card has been
  // played, `on_trick` (led by W) to the current trick.
  struct Case {
    const char* what;
    const char* north;
    const char* others;
    const char* on_trick;
    unsigned trump;
    const char* expected;
  };
  const Case cases[] = {
      {"plain 7 8 9 collapse to the 9", "7S 8S 9S AH", "JS", "", 1, "9S AH"},
      {"8 in another hand separates 7 and 9", "7S 9S", "8S", "", 1, "7S 9S"},
      {"8 already played does not", "7S 9S", "JS", "", 1, "9S"},
      {"8 on the current trick separates", "7S 9S", "JS", "8S", 1, "7S 9S"},
      {"a card on the trick outside the pair does not", "7S 9S", "", "AS", 1, "9S"},
      {"trump 7 and 8 keep the 8", "7H 8H", "JH", "", 1, "8H"},
      {"trump 9 and 8 differ in points", "8H 9H", "", "", 1, "8H 9H"},
      {"equal points, adjacent in trump order only", "7H 8H QH", "", "", 1, "8H QH"},
      {"different points never merge", "9S JS QS", "", "", 1, "9S JS QS"},
      {"single cards of a suit stay", "7S 7D", "8S 8D", "", 1, "7S 7D"},
  };
  for (const Case& c : cases) {
    GameState s = play_state(c.north, c.others, "", "", c.trump, 0);
    s.played_cards = ~(s.hands[0] | s.hands[1]);
    if (*c.on_trick) {
      s.current_trick[3] = card(c.on_trick);
      s.trick_lead = 3;
      s.cards_in_trick = 1;
    }
    EXPECT_EQ(cardset_str(reduce_equivalent(s.hands[0], s)), cardset_str(cards(c.expected))) << c.what;
  }
}

namespace {

// The pairwise rule, card by card: consecutive legal cards of a suit in strength
// order, equal points, and no card of the other hands or of the trick between them.
CardSet reduce_by_pairs(CardSet legal, const GameState& s) {
  CardSet between_cards = ~(s.hands[s.current_player] | s.played_cards);
  for (Card c : s.current_trick)
    if (c != NO_CARD) between_cards |= card_bit(c);
  const unsigned trump = s.contract.trump;
  auto strength = [&](Card c) { return suit_of(c) == trump ? TRUMP_ORDER[rank_of(c)] : rank_of(c); };
  CardSet kept = legal;
  for (unsigned suit = 0; suit < 4; ++suit) {
    std::vector<Card> run;
    for (unsigned st = 0; st < 8; ++st)
      for (unsigned r = 0; r < 8; ++r)
        if (strength(make_card(suit, r)) == st && (legal & card_bit(make_card(suit, r)))) run.push_back(make_card(suit, r));
    for (size_t i = 0; i + 1 < run.size(); ++i) {
      bool separated = false;
      for (unsigned r = 0; r < 8; ++r) {
        const Card c = make_card(suit, r);
        separated |= (between_cards & card_bit(c)) && strength(c) > strength(run[i]) && strength(c) < strength(run[i + 1]);
      }
      if (card_points(run[i], trump) == card_points(run[i + 1], trump) && !separated) kept &= ~card_bit(run[i]);
    }
  }
  return kept;
}

}  // namespace

TEST(SolverReduce, MatchesThePairwiseRuleThroughRandomPlay) {
  ChaCha12Rng rng = seeded(11);
  for (int deal = 0; deal < 300; ++deal) {
    GameState s = random_deal(rng);
    s.contract = Contract{uint8_t(rng.below(4)), 8, 0, 0};
    s.phase = Phase::Playing;
    s.trick_lead = s.current_player;
    while (s.phase == Phase::Playing) {
      const CardSet legal = legal_plays(s);
      ASSERT_EQ(reduce_equivalent(legal, s), reduce_by_pairs(legal, s)) << debug_text(s);
      apply_play(s, Card(std::countr_zero(draw(rng, legal, 1))));
    }
  }
}

// ---- sure points -------------------------------------------------------------------

TEST(SolverSurePoints, TopTrumpsAndUnruffableTopCards) {
  // Hearts trump. NS: JH 9H above EW's AH (34), AS above EW's spades with both EW seats
  // holding spades (11). EW's AD 10D would be sure but S can ruff diamonds; EW's QC
  // likewise (N ruffs).
  GameState s = play_state("JH AS 7D", "AH 8S 10D", "9H 7C 8C", "KS AD QC", 1);
  SurePoints sure = sure_points(s);
  EXPECT_EQ(sure.ns, 34 + 11);
  EXPECT_EQ(sure.ew, 0);
  // S without trumps: only the JH stays sure for NS, and EW's diamonds become sure.
  s.hands[2] = cards("7C 8C 9C");
  sure = sure_points(s);
  EXPECT_EQ(sure.ns, 20 + 11);
  EXPECT_EQ(sure.ew, 21);
  // A suit only one team holds gives nothing to either.
  EXPECT_EQ(sure_points(play_state("AS 10S", "7D", "KS", "8D", 1)).ns, 0);
}

// ---- alphabeta: shortcut, table, exhausted hands ------------------------------------

namespace {

// Two tricks left after six (3 each, 132 points taken); W has led the AS, N to play.
GameState two_tricks_left(const std::string& north) {
  GameState s = play_state(north, "8D 9D", "7C 8C", "AS 10D", 1, 3);
  s.tricks_won[0] = s.tricks_won[1] = 3;
  s.points[0] = 60;
  s.points[1] = 72;
  s.played_cards = ~(s.hands[0] | s.hands[1] | s.hands[2] | s.hands[3]);
  play(s, "AS");
  return s;
}

}  // namespace

TEST(SolverAlphabeta, SingleLegalCardSkipsTheTable) {
  const GameState s = two_tricks_left("7S KD");  // must follow with the 7S
  ASSERT_EQ(legal_plays(s), cards("7S"));
  Table table;
  const uint64_t slot = position_hash(s) & (TABLE_ENTRIES - 1);
  const uint64_t decoy = make_entry(card("KD"), EXACT, 99, position_hash(s));
  table.entries[slot] = decoy;
  EXPECT_EQ(solve(s, table.view()), minimax(s));
  EXPECT_EQ(table.entries[slot], decoy);
}

TEST(SolverAlphabeta, TableHitIsRelativeToNsPoints) {
  GameState s = two_tricks_left("7D KD");  // void in spades, no trump: two legal cards
  ASSERT_EQ(std::popcount(legal_plays(s)), 2);
  struct Case {
    Bound bound;
    int rel;
    int16_t alpha, beta;
  };
  // An exact entry answers at once; a bound answers once it closes the window.
  const Case cases[] = {{EXACT, 37, 0, 252}, {LOWER, 40, 0, 90}, {UPPER, 5, 70, 252}};
  for (const Case& c : cases) {
    for (uint8_t ns_points : {uint8_t(60), uint8_t(50)}) {
      s.points[0] = ns_points;
      Table table;
      table.entries[position_hash(s) & (TABLE_ENTRIES - 1)] = make_entry(card("KD"), c.bound, c.rel, position_hash(s));
      Tables t;
      EXPECT_EQ(alphabeta(s, c.alpha, c.beta, table.view(), t.history, t.killers), c.rel + ns_points)
          << "bound " << int(c.bound) << " at NS points " << int(ns_points);
    }
  }
}

TEST(SolverAlphabeta, ExhaustedHandsScoreWhatIsWon) {
  // Hands of two cards and no trick won: the hands run out after two tricks.
  const GameState s = play_state("AS 7H", "KS 8H", "QS 9H", "JS 10H", 0);
  Table table;
  EXPECT_EQ(solve(s, table.view()), minimax(s));
  GameState empty = play_state("", "", "", "", 2);
  empty.points[0] = 30;
  EXPECT_EQ(solve(empty, table.view()), 30);
  const SolveScores r = solve_with_scores(empty, table.view());
  EXPECT_EQ(r.count, 0);
  EXPECT_EQ(r.best, 0);
  for (uint64_t e : table.entries) ASSERT_EQ(e, 0u);
}

TEST(SolverAlphabeta, DoneReturnsNsPoints) {
  GameState s = play_state("", "", "", "", 0);
  s.phase = Phase::Done;
  s.points[0] = 97;
  Table table;
  EXPECT_EQ(solve(s, table.view()), 97);
}

// ---- against a plain minimax -------------------------------------------------------

namespace {


// A position with two to four tricks left in which every plain suit lies within one
// team, so only trumps can be sure points and the search's bounds are exact; then zero
// to three cards of the trick played at random.
GameState constrained_endgame(ChaCha12Rng& rng) {
  for (;;) {
    const unsigned trump = rng.below(4), left = 2 + rng.below(3);
    CardSet pool[2] = {SUIT_MASK[trump], SUIT_MASK[trump]};
    for (unsigned suit = 0; suit < 4; ++suit)
      if (suit != trump) pool[rng.below(2)] |= SUIT_MASK[suit];
    if (unsigned(std::popcount(pool[0])) < 2 * left) continue;
    const CardSet ns = draw(rng, pool[0], 2 * left);
    if (unsigned(std::popcount(pool[1] & ~ns)) < 2 * left) continue;
    const CardSet ew = draw(rng, pool[1] & ~ns, 2 * left);
    GameState s{};
    s.hands[0] = draw(rng, ns, left);
    s.hands[2] = ns & ~s.hands[0];
    s.hands[1] = draw(rng, ew, left);
    s.hands[3] = ew & ~s.hands[1];
    std::memset(s.current_trick, NO_CARD, 4);
    std::memset(s.trick_history, 0xFF, sizeof s.trick_history);
    s.played_cards = ~(ns | ew);
    s.contract = Contract{uint8_t(trump), 8, 0, 0};
    s.phase = Phase::Playing;
    s.trick_lead = s.current_player = uint8_t(rng.below(4));
    const unsigned done = 8 - left;
    s.tricks_won[0] = uint8_t(rng.below(done + 1));
    s.tricks_won[1] = uint8_t(done - s.tricks_won[0]);
    unsigned taken = 0;
    for (CardSet m = s.played_cards; m; m &= m - 1) taken += card_points(Card(std::countr_zero(m)), trump);
    s.points[0] = uint8_t(s.tricks_won[1] == 0 ? taken : s.tricks_won[0] == 0 ? 0 : rng.below(taken + 1));
    s.points[1] = uint8_t(taken - s.points[0]);
    for (unsigned k = rng.below(4); k; --k) apply_play(s, Card(std::countr_zero(draw(rng, legal_plays(s), 1))));
    return s;
  }
}

}  // namespace

TEST(SolverMinimax, EveryRootCardMatchesWhereTheBoundsAreExact) {
  ChaCha12Rng rng = seeded(7);
  Table big, single(1);
  for (int i = 0; i < 300; ++i) {
    const GameState s = constrained_endgame(rng);
    const MoveList root = order_moves(s, legal_plays(s), NO_CARD, {}, NO_KILLERS);
    std::vector<int> values;
    for (unsigned k = 0; k < root.count; ++k) {
      GameState child = s;
      apply_play(child, root.cards[k]);
      values.push_back(minimax(child));
    }
    const bool ns = (s.current_player & 1) == 0;
    const int best = ns ? *std::max_element(values.begin(), values.end())
                        : *std::min_element(values.begin(), values.end());
    const Card first_best = root.cards[std::find(values.begin(), values.end(), best) - values.begin()];
    for (Table* t : {&big, &single}) {
      const SolveScores r = solve_with_scores(s, t->view());
      ASSERT_EQ(r.count, root.count) << debug_text(s);
      for (unsigned k = 0; k < r.count; ++k) {
        ASSERT_EQ(r.scores[k].card, root.cards[k]) << debug_text(s);
        ASSERT_EQ(r.scores[k].value, values[k]) << debug_text(s) << " card " << card_name(root.cards[k]);
      }
      ASSERT_EQ(r.best, first_best) << debug_text(s);
      ASSERT_EQ(solve(s, t->view()), best) << debug_text(s);
    }
  }
}

TEST(SolverScores, TiesGoToTheEarlierRootMove) {
  // Last two tricks, EW to act second: E's 7C and 8C are worth the same; discards
  // score minus their points, so the root order is 7C, 8C and the 7C is chosen.
  GameState s = play_state("AS 10S", "7C 8C", "KS QS", "JS 9S", 0, 0);
  s.tricks_won[0] = 6;
  s.points[0] = 152 - 28;
  s.played_cards = ~(s.hands[0] | s.hands[1] | s.hands[2] | s.hands[3]);
  play(s, "AS");
  Table table;
  const SolveScores r = solve_with_scores(s, table.view());
  ASSERT_EQ(r.count, 2);
  EXPECT_EQ(r.scores[0].card, card("7C"));
  EXPECT_EQ(r.scores[1].card, card("8C"));
  EXPECT_EQ(r.scores[0].value, r.scores[1].value);
  EXPECT_EQ(r.best, card("7C"));
}
