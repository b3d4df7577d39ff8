#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/cfn.hpp"
#include "engine/game.hpp"
#include "platform/rng.hpp"
#include "search/solver.hpp"
#include "support.hpp"

using namespace brenik::engine;
using namespace brenik::search;
using brenik::platform::ChaCha12Rng;
using namespace brenik::testing;

namespace {

struct Tables {
  CutoffHistory history{};
  Killers killers;
  Tables() { killers.fill(NO_KILLERS); }
};

int solve(const GameState& s, TransTable& table) {
  Tables t;
  return alphabeta(s, 0, MAX_VALUE, table, t.history, t.killers);
}

std::vector<Card> order(const MoveList& m) { return {m.cards, m.cards + m.count}; }

bool table_is_empty(const TransTable& t) {
  return std::all_of(t.entries(), t.entries() + t.size(), [](uint64_t e) { return e == 0; });
}

// Every position of `deals` random deals played out by random legal cards, random
// trumps: visit(s, legal) before each card.
template <typename Visit>
void through_random_play(uint8_t seed, int deals, Visit visit) {
  ChaCha12Rng rng = seeded(seed);
  for (int deal = 0; deal < deals; ++deal) {
    GameState s = random_deal(rng);
    s.contract = Contract{uint8_t(rng.below(4)), 8, 0, 0};
    s.phase = Phase::Playing;
    s.trick_lead = s.current_player;
    while (s.phase == Phase::Playing) {
      const CardSet legal = legal_plays(s);
      visit(s, legal, rng);
      apply_play(s, Card(std::countr_zero(draw(rng, legal, 1))));
    }
  }
}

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
  EXPECT_EQ(position_hash(s), 0xf8b238fa04027fe2ull);
  EXPECT_EQ(position_hash(s) & (TABLE_ENTRIES - 1), 163810u);
  EXPECT_EQ(position_hash(s) >> 40, 0xf8b238u);
  s.trick_lead = s.current_player = 0;
  EXPECT_EQ(position_hash(s), 0xe21e3f28dfc8126full);
}

TEST(SolverHash, HandsAndPointsDoNotEnterIt) {
  GameState a = play_state("7S AH", "8S KH", "9S QH", "JS JH", 1, 2);
  GameState b = a;
  std::swap(b.hands[0], b.hands[2]);
  b.points[0] = 40;
  EXPECT_EQ(position_hash(a), position_hash(b));
  b.tricks_won[0] = 1;  // how the tricks so far were shared: no
  EXPECT_EQ(position_hash(a), position_hash(b));
  b.tricks_won[1] = 1;  // whether EW has taken a trick: yes
  EXPECT_NE(position_hash(a), position_hash(b));
}

TEST(SolverHash, TrickSplitsShareEntriesOnlyWhileTheCapotIsAlike) {
  // Four tricks left, N holds the four top trumps and leads: NS takes every trick left,
  // 83 card points and the last trick. Three ways the first four tricks were shared.
  GameState all_ns = play_state("JS 9S AS 10S", "7H 8H 9H 7C", "AH 10H KH QH", "8C 9C 7D 8D", 0, 0);
  all_ns.played_cards = ~(all_ns.hands[0] | all_ns.hands[1] | all_ns.hands[2] | all_ns.hands[3]);
  GameState three_one = all_ns, two_two = all_ns;
  all_ns.tricks_won[0] = 4, all_ns.points[0] = 69;                               // NS can take all eight
  three_one.tricks_won[0] = 3, three_one.tricks_won[1] = 1, three_one.points[0] = 50, three_one.points[1] = 19;
  two_two.tricks_won[0] = two_two.tricks_won[1] = 2, two_two.points[0] = 30, two_two.points[1] = 39;
  EXPECT_EQ(position_hash(three_one), position_hash(two_two));
  EXPECT_NE(position_hash(all_ns), position_hash(three_one));
  // One table, never emptied: each search meets the entries of the one before.
  TransTable table;
  table.clear();
  Tables t;
  EXPECT_EQ(alphabeta(three_one, 0, MAX_VALUE, table, t.history, t.killers), 50 + 83 + 10);
  EXPECT_EQ(alphabeta(two_two, 0, MAX_VALUE, table, t.history, t.killers), 30 + 83 + 10);
  EXPECT_EQ(alphabeta(all_ns, 0, MAX_VALUE, table, t.history, t.killers), 69 + 83 + 100);
  EXPECT_EQ(minimax(all_ns), 252);
}

TEST(SolverEntry, LayoutRoundTrips) {
  const uint64_t hash = 0xABCDEF0123456789ull;
  for (const auto& [lower, upper] : {std::pair{0, 0}, {37, 40}, {-37, 252}, {252, 252}, {-400, -252}}) {
    const uint64_t key = entry_key(hash, 12345);
    const uint64_t e = make_entry(Card(29), lower, upper, key);
    EXPECT_EQ(e & 1, 1u);
    EXPECT_EQ((e >> 1) & MAX_GENERATION, 12345u);
    EXPECT_EQ(entry_best_card(e), 29);
    EXPECT_EQ(entry_lower(e), lower);
    EXPECT_EQ(entry_upper(e), upper);
    EXPECT_EQ(e >> 40, 0xABCDEFu);
    EXPECT_TRUE(entry_matches(e, key));
    EXPECT_FALSE(entry_matches(e, entry_key(hash ^ (1ull << 40), 12345)));
    EXPECT_FALSE(entry_matches(e, entry_key(hash, 12344)));  // another root call's entry
  }
  // An empty slot matches no key, whatever the hash and generation.
  EXPECT_FALSE(entry_matches(0, entry_key(0, 0)));
  EXPECT_FALSE(entry_matches(0, entry_key(0, MAX_GENERATION)));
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

// The order written out plainly: the table card and the killers in that order when
// legal and not yet taken, then a stable sort of the rest by descending history +
// static score, ascending card for equal keys, at most eight cards.
std::vector<Card> reference_order(const GameState& s, CardSet moves, unsigned preferred,
                                  const std::array<int32_t, 32>& history, KillerPair killers) {
  std::vector<Card> out;
  for (unsigned c : {preferred, unsigned{killers[0]}, unsigned{killers[1]}})
    if (c < 32 && (moves & card_bit(Card(c)))) out.push_back(Card(c)), moves &= ~card_bit(Card(c));
  const unsigned trump = s.contract.trump;
  const unsigned led = s.cards_in_trick == 0 ? 4 : suit_of(s.led_card());
  auto score = [&](Card c) -> int64_t {
    const unsigned r = rank_of(c), suit = suit_of(c);
    int fixed;
    if (led == 4) fixed = suit == trump ? TRUMP_ORDER[r] + 100 : PLAIN_POINTS[r];
    else if (suit == trump) fixed = TRUMP_POINTS[r] + 50;
    else if (suit == led) fixed = PLAIN_POINTS[r] + 50;
    else fixed = -int(PLAIN_POINTS[r]);
    return int64_t{history[c]} + fixed;
  };
  std::vector<Card> rest;
  for (CardSet m = moves; m; m &= m - 1) rest.push_back(Card(std::countr_zero(m)));  // ascending
  std::stable_sort(rest.begin(), rest.end(), [&](Card a, Card b) { return score(a) > score(b); });
  for (Card c : rest)
    if (out.size() < 8) out.push_back(c);
  return out;
}

TEST(SolverOrder, MatchesAPlainStableSortThroughRandomPlay) {
  through_random_play(23, 200, [](const GameState& s, CardSet legal, ChaCha12Rng& rng) {
    std::array<int32_t, 32> history{};
    // Few distinct values so that equal keys (ties broken by card) are common.
    for (int32_t& h : history) h = rng.below(3) == 0 ? int32_t(rng.below(4)) * 25 : 0;
    if (rng.below(4) == 0) history[rng.below(32)] = 2'000'000'000;
    auto any_card = [&] { return rng.below(5) == 0 ? unsigned{NO_KILLER} : unsigned(rng.below(32)); };
    const unsigned preferred = any_card();
    const KillerPair killers = {uint8_t(any_card()), uint8_t(any_card())};
    for (CardSet moves : {legal, reduce_equivalent(legal, s), s.played_cards ^ 0xFFFFFFFFu})
      ASSERT_EQ(order(order_moves(s, moves, preferred, history, killers)),
                reference_order(s, moves, preferred, history, killers))
          << debug_text(s);
  });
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
  through_random_play(11, 300, [](const GameState& s, CardSet legal, ChaCha12Rng&) {
    ASSERT_EQ(reduce_equivalent(legal, s), reduce_by_pairs(legal, s)) << debug_text(s);
  });
}

// ---- sure points and the trick-start window --------------------------------------

TEST(SolverSurePoints, Cases) {
  // Hearts trump unless said otherwise; the seat `leader` is on lead.
  struct Case {
    const char* what;
    const char* hands[4];
    uint8_t leader;
    int ns, ew;
    bool ew_takes_a_trick;
  };
  const Case cases[] = {
      // E and W both hold a spade, but N's second spade falls to a ruff: only the AS.
      {"top plain cards only while every trump holder follows", {"AS 10S", "7S 7H", "8D 9D", "8S 8H"}, 0, 11, 0, true},
      {"no other seat has a trump: every top card", {"AS 10S KS", "7D 8D 9D", "7C 8C 9C", "JD QD KD"}, 0, 25, 0, false},
      {"a trump holder void in the suit: nothing", {"AS 10S", "7H 8D", "7C 8C", "7S 8S"}, 0, 0, 0, true},
      {"a card below another hand's card is not a top card", {"AS QS", "KS 7D", "7C 8C", "7S 8S"}, 0, 11, 0, false},
      {"only the leader's team", {"AD 10D", "AS 10S", "7S 8S", "8D 9D"}, 1, 0, 21, true},
      {"the partner's top cards do not count", {"7C 8C", "9D JD", "AS 10S", "7S 8S"}, 0, 0, 0, false},
      // JH and 9H for NS; the JH led first draws E's AH.
      {"top trumps for each team down to the first opposing one", {"JH 7S", "AH 8S", "9H 10H", "7H QS"}, 0, 45, 0, false},
      {"the leader's top trumps draw the opponents' lowest trumps", {"JH 9H", "AH 7H", "7S 8S", "KH 10H"}, 0, 59, 0, false},
      // E: its one trump, then the KS; W, without trumps: the 9D and the QS.
      {"an opponent out of trumps gives its lowest other cards", {"JH 9H 7D", "7H 10S KS", "7S 8S 8D", "QS 9D 10D"}, 0,
       41, 0, false},
      {"once the trumps are drawn, every top plain card", {"JH AS 10S", "7H 7S 7D", "8S 9S 8D", "7C 8C 9C"}, 0, 41, 0,
       false},
      {"an opponent with a trump left still ruffs", {"JH AS 10S", "7H 8H 7S", "8S 9S 8D", "7C 8C 9C"}, 0, 31, 0, false},
      {"a trump above every opposing one, but no points", {"7S 8S", "8H 7C", "7D 9D", "8D JD"}, 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    const GameState s = play_state(c.hands[0], c.hands[1], c.hands[2], c.hands[3], 1, c.leader);
    const SurePoints sure = sure_points(s);
    EXPECT_EQ(sure.ns, c.ns) << c.what;
    EXPECT_EQ(sure.ew, c.ew) << c.what;
    EXPECT_EQ(sure.ew_takes_a_trick, c.ew_takes_a_trick) << c.what;
  }
}

TEST(SolverSurePoints, WindowTakesTheBonusAndUnevenHands) {
  GameState s = play_state("JH 7S", "AH 8S", "9H 10H", "7H QS", 1, 0);
  EXPECT_EQ(trick_start_bounds(s).lower, 45);
  EXPECT_EQ(trick_start_bounds(s).upper, 152 + 100);  // NS may still take every trick
  s.hands[1] = cards("AS 8S");  // EW's trumps gone: EW takes no trick by force
  s.hands[3] = cards("7C QS");
  EXPECT_EQ(trick_start_bounds(s).upper, 252);
  s = play_state("8H 7S", "JH 8S", "9H 10H", "7H QS", 1, 0);  // EW holds the top trump
  EXPECT_EQ(trick_start_bounds(s).upper, 152 - 20 + 10);
  s.tricks_won[1] = 1;
  s.points[1] = 30;
  EXPECT_EQ(trick_start_bounds(s).upper, 152 - 30 - 20 + 10);
  // A hand that runs out first leaves cards unplayed: no card is sure.
  s.hands[0] |= cards("AS");
  EXPECT_EQ(trick_start_bounds(s).lower, s.points[0]);
  EXPECT_EQ(trick_start_bounds(s).upper, 152 - 30 + 10);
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
  TransTable table;
  const uint64_t slot = position_hash(s) & (TABLE_ENTRIES - 1);
  const uint64_t decoy = make_entry(card("KD"), 99, 99, entry_key(position_hash(s), table.generation()));
  table.entries()[slot] = decoy;
  EXPECT_EQ(solve(s, table), minimax(s));
  EXPECT_EQ(table.entries()[slot], decoy);
}

TEST(SolverAlphabeta, TableHitIsRelativeToNsPoints) {
  // Four tricks left (a search from the last three leaves the table alone), N to lead;
  // no seat is sure of a point.
  GameState s = play_state("7D 8D 7C 8C", "9D JD 9C JC", "7S 8S KD KC", "AS 10S QD QC", 1, 0);
  ASSERT_EQ(sure_points(s).ns + sure_points(s).ew, 0);
  s.tricks_won[0] = s.tricks_won[1] = 2;
  s.points[1] = 40;
  s.played_cards = ~(s.hands[0] | s.hands[1] | s.hands[2] | s.hands[3]);
  struct Case {
    const char* what;
    int lower, upper;          // the entry, relative to NS points
    int alpha, beta, answer;  // the window and the answer, relative to NS points
  };
  const Case cases[] = {
      {"an exact entry answers at once", 37, 37, -60, 192, 37},
      {"a lower bound at least beta", 25, 30, 0, 20, 25},
      {"an upper bound at most alpha", 0, 5, 10, 30, 5},
  };
  for (const Case& c : cases) {
    for (uint8_t ns_points : {uint8_t(60), uint8_t(50)}) {
      s.points[0] = ns_points;
      TransTable table;
      table.entries()[position_hash(s) & (TABLE_ENTRIES - 1)] =
          make_entry(card("KD"), c.lower, c.upper, entry_key(position_hash(s), table.generation()));
      Tables t;
      EXPECT_EQ(alphabeta(s, int16_t(c.alpha + ns_points), int16_t(c.beta + ns_points), table, t.history, t.killers),
                c.answer + ns_points)
          << c.what << " at NS points " << int(ns_points);
    }
  }
}

TEST(SolverAlphabeta, ExhaustedHandsScoreWhatIsWon) {
  // Hands of two cards and no trick won: the hands run out after two tricks.
  const GameState s = play_state("AS 7H", "KS 8H", "QS 9H", "JS 10H", 0);
  TransTable table;
  EXPECT_EQ(solve(s, table), minimax(s));
  GameState empty = play_state("", "", "", "", 2);
  empty.points[0] = 30;
  TransTable fresh;
  EXPECT_EQ(solve(empty, fresh), 30);
  const SolveScores r = solve_with_scores(empty, fresh);
  EXPECT_EQ(r.count, 0);
  EXPECT_EQ(r.best, 0);
  EXPECT_EQ(oracle_card(empty), 32);
  EXPECT_TRUE(table_is_empty(fresh));
}

TEST(SolverAlphabeta, LastTrickPlaysOutAsItsPositions) {
  struct Case {
    const char* what;
    const char* hands[4];
    const char* played;  // cards of the hands then played to the last trick, N leading
    uint64_t nodes;      // positions searched: one a card still to play when each is forced
  };
  const Case cases[] = {
      {"from its lead", {"JH", "AS", "10S", "9H"}, "", 4},
      {"two cards on", {"JH", "AS", "10S", "9H"}, "JH AS", 2},
      {"the last card", {"JH", "AS", "10S", "9H"}, "JH AS 10S", 1},
      {"a hand of two", {"JH", "AS 7H", "10S", "9H"}, "", 0},
      {"an empty hand", {"JH", "", "10S", "9H"}, "", 0},
  };
  for (const Case& c : cases) {
    GameState s = play_state(c.hands[0], c.hands[1], c.hands[2], c.hands[3], 1);
    s.tricks_won[0] = 4, s.tricks_won[1] = 3;
    s.points[0] = 90, s.points[1] = 40;
    s.played_cards = ~(s.hands[0] | s.hands[1] | s.hands[2] | s.hands[3]);
    play(s, c.played);
    TransTable table;
    Tables h;
    uint64_t nodes = 0;
    EXPECT_EQ(alphabeta(s, 0, MAX_VALUE, table, h.history, h.killers, &nodes), minimax(s)) << c.what;
    if (c.nodes) {
      EXPECT_EQ(nodes, c.nodes) << c.what;
    }
    EXPECT_TRUE(table_is_empty(table)) << c.what;
  }
}

TEST(SolverAlphabeta, ImpossibleHandsAreRefusedAtTheRoot) {
  struct Case {
    const char* what;
    CardSet hands[4];
    const char* message;
  };
  const Case cases[] = {
      {"a card in two hands", {cards("AS KS"), cards("QS"), cards("KS"), cards("JS")}, "invalid state: a card in two hands"},
      {"nine cards", {cards("7S 8S 9S JS QS KS 10S AS 7H"), 0, 0, 0}, "invalid state: a hand of 9 cards"},
      {"every card in every hand", {FULL_DECK, FULL_DECK, FULL_DECK, FULL_DECK}, "invalid state: a card in two hands"},
      // The oracle answers a single legal card without a search, but only once the
      // hands have passed.
      {"a single card, in two hands", {cards("AS"), cards("AS"), 0, 0}, "invalid state: a card in two hands"},
      {"a single card and a hand of nine", {cards("AS"), cards("7S 8S 9S JS QS KS 10S 7H 8H"), 0, 0},
       "invalid state: a hand of 9 cards"},
  };
  TransTable table;
  for (const Case& c : cases) {
    const GameState s = play_state(cardset_str(c.hands[0]), cardset_str(c.hands[1]), cardset_str(c.hands[2]),
                                   cardset_str(c.hands[3]), 0);
    for (int call = 0; call < 4; ++call) {
      try {
        if (call == 0) solve(s, table);
        if (call == 1) solve_with_scores(s, table);
        if (call == 2) solve_all_suits(s.hands, s.dealer, table);
        if (call == 3) oracle_card(s);
        ADD_FAILURE() << c.what << ": call " << call << " did not throw";
      } catch (const EngineError& e) {
        EXPECT_STREQ(e.what(), c.message) << c.what;
      }
    }
  }
  // Uneven hands of up to eight cards are searched as they stand.
  EXPECT_EQ(solve(play_state("AS 10S", "7S", "", "", 0), table), 0);
}

TEST(SolverAlphabeta, DoneReturnsNsPoints) {
  GameState s = play_state("", "", "", "", 0);
  s.phase = Phase::Done;
  s.points[0] = 97;
  TransTable table;
  EXPECT_EQ(solve(s, table), 97);
}

// ---- against a plain minimax -------------------------------------------------------

TEST(SolverMinimax, TrickStartWindowHoldsTheValue) {
  ChaCha12Rng rng = seeded(3);
  // Mostly short ends, where a bound that counts a card too many shows most often.
  for (int i = 0; i < 4000; ++i) {
    const unsigned tricks_left = i % 250 == 0 ? 5 : i % 20 == 0 ? 4 : 2 + unsigned(i % 2);
    const GameState s = random_position(rng, tricks_left);
    const TrickBounds bounds = trick_start_bounds(s);
    const int v = minimax(s);
    ASSERT_LE(bounds.lower, v) << debug_text(s);
    ASSERT_LE(v, bounds.upper) << debug_text(s);
  }
}

namespace {

// The plain minimax value after each card, in root order.
std::vector<int> minimax_roots(const GameState& s, const MoveList& root) {
  std::vector<int> values;
  for (unsigned k = 0; k < root.count; ++k) {
    GameState child = s;
    apply_play(child, root.cards[k]);
    values.push_back(minimax(child));
  }
  return values;
}

std::vector<int> root_values(const SolveScores& r) {
  std::vector<int> values;
  for (unsigned k = 0; k < r.count; ++k) values.push_back(r.scores[k].value);
  return values;
}

// Every root value of `solve_with_scores` with a full and with a one-entry table, the
// root order, the first best card and `alphabeta`'s value, against the plain minimax.
// The two tables are kept from one position to the next, as a searcher keeps its own.
void expect_exact_roots(const GameState& s) {
  static TransTable big, single(1);
  const MoveList root = order_moves(s, legal_plays(s), NO_CARD, {}, NO_KILLERS);
  const std::vector<int> values = minimax_roots(s, root);
  const bool ns = (s.current_player & 1) == 0;
  const int best = ns ? *std::max_element(values.begin(), values.end()) : *std::min_element(values.begin(), values.end());
  const Card first_best = root.cards[std::find(values.begin(), values.end(), best) - values.begin()];
  for (TransTable* t : {&big, &single}) {
    const SolveScores r = solve_with_scores(s, *t);
    ASSERT_EQ(r.count, root.count) << debug_text(s);
    for (unsigned k = 0; k < r.count; ++k) {
      ASSERT_EQ(r.scores[k].card, root.cards[k]) << debug_text(s);
      ASSERT_EQ(r.scores[k].value, values[k]) << debug_text(s) << " card " << card_name(root.cards[k]);
    }
    ASSERT_EQ(r.best, first_best) << debug_text(s);
    ASSERT_EQ(oracle_card(s, *t), first_best) << debug_text(s);
    ASSERT_EQ(solve(s, *t), best) << debug_text(s);
    // Narrow windows give fail-soft bounds: at most the value below the window, at
    // least it above, the value itself inside.
    for (const int d : {-11, -1, 0, 3}) {
      const int16_t lo = int16_t(best + d);
      Tables h;
      const int v = alphabeta(s, lo, int16_t(lo + 1), *t, h.history, h.killers);
      if (v <= lo) ASSERT_LE(best, v) << debug_text(s) << " window " << lo;
      else ASSERT_GE(best, v) << debug_text(s) << " window " << lo;
    }
  }
}

GameState from_cfn_text(const char* text) {
  const CfnResult<CfnPosition> r = from_cfn(text);
  EXPECT_TRUE(r.ok()) << text;
  return r.value().state;
}

}  // namespace

TEST(SolverMinimax, UnevenHands) {
  // Cards taken out of random positions: hands that run out at different tricks.
  ChaCha12Rng rng = seeded(17);
  for (int i = 0; i < 120; ++i) {
    GameState s = random_position(rng, 3 + unsigned(i % 2), rng.below(4));
    for (unsigned drop = 1 + rng.below(3); drop > 0; --drop) {
      const unsigned seat = rng.below(4);
      if (s.hands[seat]) s.hands[seat] &= s.hands[seat] - 1;
    }
    if (!legal_plays(s)) continue;
    expect_exact_roots(s);
    if (HasFatalFailure()) return;
  }
}

TEST(SolverMinimax, EveryRootValueOfRandomPositions) {
  ChaCha12Rng rng = seeded(7);
  for (int i = 0; i < 360; ++i) {
    const GameState s = random_position(rng, 2 + unsigned(i % 3), rng.below(4));
    expect_exact_roots(s);
    if (HasFatalFailure()) return;
  }
}

TEST(SolverMinimax, Fixtures) {
  // Hearts trump, two tricks left, N to lead; 6 tricks taken, 3 each. Crediting NS
  // with both top spades (21) was wrong: whichever spade N leads second, E ruffs it.
  GameState ruff = play_state("AS 10S", "7S 7H", "8D 9D", "8S 8H", 1, 0);
  ruff.tricks_won[0] = ruff.tricks_won[1] = 3;
  ruff.points[0] = 60;
  ruff.points[1] = 152 - 21 - 60;
  ruff.played_cards = ~(ruff.hands[0] | ruff.hands[1] | ruff.hands[2] | ruff.hands[3]);
  EXPECT_EQ(minimax(ruff), 60 + 11);
  expect_exact_roots(ruff);

  // East to lead, four tricks left: KS 144, AS 121, KD 114, JC 121.
  const GameState east =
      from_cfn_text("W:T.J..A7/AK..K.J/Q8..9.T/J7..A7. AhTh9hKh/8cQcKc9c/8h9s7hQh/8dJdTdQd 80hNS");
  ASSERT_EQ(east.current_player, 1);
  TransTable table;
  const SolveScores r = solve_with_scores(east, table);
  std::vector<std::pair<Card, int>> got;
  for (unsigned k = 0; k < r.count; ++k) got.push_back({r.scores[k].card, r.scores[k].value});
  std::sort(got.begin(), got.end());
  std::vector<std::pair<Card, int>> expected = {{card("KS"), 144}, {card("AS"), 121}, {card("KD"), 114}, {card("JC"), 121}};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected);
  EXPECT_EQ(r.best, card("KD"));
  expect_exact_roots(east);
}

// ---- the table from one root call to the next ------------------------------------

namespace {

// A position and its look-alike: N's and S's hands swapped, so that every position of
// one hashes as the same position of the other (the hash holds no hands), while the
// root values differ: entries of the first would mislead a search of the second.
std::pair<GameState, GameState> look_alike_positions(ChaCha12Rng& rng) {
  for (;;) {
    const GameState a = random_position(rng, 4);
    GameState b = a;
    std::swap(b.hands[0], b.hands[2]);
    const MoveList root = order_moves(a, legal_plays(a), NO_CARD, {}, NO_KILLERS);
    if (order_moves(b, legal_plays(b), NO_CARD, {}, NO_KILLERS).count > 1 && minimax_roots(a, root) != minimax_roots(b, root))
      return {a, b};
  }
}

std::vector<int> minimax_roots(const GameState& s) {
  return minimax_roots(s, order_moves(s, legal_plays(s), NO_CARD, {}, NO_KILLERS));
}

}  // namespace

TEST(SolverTable, ReusedFromOneDealToTheNextKeepsNothingLearned) {
  ChaCha12Rng rng = seeded(31);
  for (int i = 0; i < 6; ++i) {
    const auto [a, b] = look_alike_positions(rng);
    TransTable table;  // as a searcher keeps it from one sampled deal to the next
    EXPECT_EQ(root_values(solve_with_scores(a, table)), minimax_roots(a));
    EXPECT_EQ(root_values(solve_with_scores(b, table)), minimax_roots(b)) << debug_text(b);
    EXPECT_EQ(table.generation(), 2u);
  }
}

TEST(SolverTable, AWrappingGenerationEmptiesTheTable) {
  ChaCha12Rng rng = seeded(32);
  const auto [a, b] = look_alike_positions(rng);
  TransTable table;
  solve_with_scores(a, table);
  ASSERT_EQ(table.generation(), 1u);
  ASSERT_FALSE(table_is_empty(table));
  // The next root call wraps back to generation 1, that of the entries just stored.
  table.set_generation(MAX_GENERATION);
  EXPECT_EQ(root_values(solve_with_scores(b, table)), minimax_roots(b)) << debug_text(b);
  EXPECT_EQ(table.generation(), 1u);
  table.set_generation(MAX_GENERATION);
  table.clear();
  EXPECT_EQ(table.generation(), 1u);
  EXPECT_TRUE(table_is_empty(table));
  // Short of the wrap, a new generation leaves the entries in place and unmatched.
  solve_with_scores(a, table);
  table.clear();
  EXPECT_EQ(table.generation(), 3u);
  EXPECT_FALSE(table_is_empty(table));
}

TEST(SolverTable, SearchesFromTheLastThreeTricksLeaveItAlone) {
  ChaCha12Rng rng = seeded(33);
  for (unsigned tricks_left : {1u, 2u, 3u}) {
    const GameState s = random_position(rng, tricks_left, rng.below(4));
    TransTable table;
    EXPECT_EQ(root_values(solve_with_scores(s, table)), minimax_roots(s)) << debug_text(s);
    EXPECT_TRUE(table_is_empty(table)) << tricks_left << " tricks left";
  }
}

TEST(SolverOracle, SingleLegalCardAndNoLegalCard) {
  GameState s = two_tricks_left("7S KD");  // must follow with the 7S
  uint64_t nodes = 0;
  EXPECT_EQ(oracle_card(s, &nodes), card("7S"));
  EXPECT_EQ(nodes, 0u);  // answered without a search
  // Two interchangeable cards (no spade left elsewhere, both worth 0): the first in
  // root order, also without a search.
  s = two_tricks_left("7S 8S");
  TransTable table;
  EXPECT_EQ(solve_with_scores(s, table).best, card("7S"));
  EXPECT_EQ(oracle_card(s, &nodes), card("7S"));
  EXPECT_EQ(oracle_card(s, table, &nodes), card("7S"));
  EXPECT_EQ(nodes, 0u);
  s = two_tricks_left("7D KD");
  EXPECT_EQ(oracle_card(s, &nodes), solve_with_scores(s, table).best);
  EXPECT_GT(nodes, 0u);
}

TEST(SolverOracle, ChoosesTheBestOfSolveWithScores) {
  // Longer searches than the minimax tests reach, uneven hands among them: the oracle's
  // null windows must land on the card that every root value picks, with a full and a
  // one-entry table, from trick starts and mid-trick.
  ChaCha12Rng rng = seeded(41);
  TransTable big, single(1);
  for (int i = 0; i < 96; ++i) {
    GameState s = random_position(rng, 4 + unsigned(i % 4), rng.below(4));
    if (i % 6 == 5)
      for (unsigned seat = rng.below(4), drop = 1 + rng.below(2); drop > 0; --drop) s.hands[seat] &= s.hands[seat] - 1;
    if (!legal_plays(s)) continue;
    const Card best = solve_with_scores(s, big).best;
    ASSERT_EQ(oracle_card(s, big), best) << debug_text(s);
    if (i % 4 < 2) {
      ASSERT_EQ(oracle_card(s, single), best) << debug_text(s);
    }
    ASSERT_EQ(oracle_card(s), best) << debug_text(s);
  }
}

TEST(SolverAllSuits, BothTeamsPoints) {
  // EW's side of a four-suit solve: the rest of the 162, or all 252 against none.
  struct Case {
    int16_t ns, ew;
  };
  for (const Case c : {Case{0, 252}, Case{252, 0}, Case{100, 62}, Case{10, 152}, Case{162, 0}})
    EXPECT_EQ(team_points(c.ns).ew, c.ew) << c.ns;
  ChaCha12Rng rng = seeded(41);
  const GameState s = random_position(rng, 3);
  TransTable table;
  const std::array<TeamPoints, 4> points = solve_all_suits(s.hands, s.dealer, table);
  for (uint8_t trump = 0; trump < 4; ++trump) {
    GameState fresh = GameState::deal(s.dealer, s.hands);
    fresh.contract = Contract{trump, 8, 0, 0};
    start_play(fresh);
    EXPECT_EQ(points[trump].ns, minimax(fresh)) << int(trump);
    EXPECT_EQ(points[trump].ew, team_points(points[trump].ns).ew);
  }
}

TEST(SolverSelfPlay, BothSidesReachTheValueAtTheFirstCard) {
  ChaCha12Rng rng = seeded(21);
  TransTable table;
  for (int deal = 0; deal < 24; ++deal) {
    // Whole deals for the first few, the last five tricks for the rest.
    GameState s = random_position(rng, deal < 6 ? 8 : 5);
    const SolveScores start = solve_with_scores(s, table);
    int value = 0;
    for (unsigned k = 0; k < start.count; ++k)
      if (start.scores[k].card == start.best) value = start.scores[k].value;
    while (s.phase == Phase::Playing) apply_play(s, solve_with_scores(s, table).best);
    ASSERT_EQ(s.points[0], value) << "deal " << deal;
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
  TransTable table;
  const SolveScores r = solve_with_scores(s, table);
  ASSERT_EQ(r.count, 2);
  EXPECT_EQ(r.scores[0].card, card("7C"));
  EXPECT_EQ(r.scores[1].card, card("8C"));
  EXPECT_EQ(r.scores[0].value, r.scores[1].value);
  EXPECT_EQ(r.best, card("7C"));
  EXPECT_EQ(oracle_card(s, table), card("7C"));
}
