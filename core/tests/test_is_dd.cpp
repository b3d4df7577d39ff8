// IS-DD on end positions: the shortcuts, the draws and solves of the sampling loop, the
// choice for each team, the budget, the card weights and the compact observation.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "obs/belief_obs.hpp"
#include "search/is_dd.hpp"
#include "search/is_dd_internal.hpp"
#include "support.hpp"

using namespace brenik::engine;
using namespace brenik::search;
using namespace brenik::testing;
using brenik::belief::CardBeliefs;
using brenik::record::EnvTracking;

namespace {

using Scores = std::vector<std::pair<uint8_t, float>>;

// Two tricks left, hearts trump, N to lead; the voids leave E only hearts, S only
// diamonds and W only clubs.
GameState pinned_ending() {
  // The position is assembled by hand, so its fields have to agree with each other: six tricks won
  // and two cards per hand make the eight tricks of a deal.
  GameState s{};
  s.hands[0] = cards("AS KS");
  s.hands[1] = cards("AH KH");
  s.hands[2] = cards("AD KD");
  s.hands[3] = cards("AC KC");
  // An empty trick slot is marked with NO_CARD, because a plain zero would be a valid card index.
  for (Card& c : s.current_trick) c = NO_CARD;
  s.contract = Contract{1, 8, 0, 0};
  s.tricks_won[0] = 3;
  s.tricks_won[1] = 3;
  s.points[0] = 60;
  s.points[1] = 50;
  s.phase = Phase::Playing;
  s.current_player = 0;
  s.trick_lead = 0;
  // Everything outside the four hands counts as played: 32 - 8 = 24 cards, which is the six
  // finished tricks. A card in neither set would be hidden and could be dealt to somebody.
  s.played_cards = ~(s.hands[0] | s.hands[1] | s.hands[2] | s.hands[3]);
  // One bit per suit, set when the seat is known to be out of it. E has bit 1 (hearts) clear, S
  // bit 2 (diamonds) and W bit 3 (clubs). With two hidden cards in each of those suits and two
  // places in each hand, one deal remains.
  s.voids[1] = 0b1101;
  s.voids[2] = 0b1011;
  s.voids[3] = 0b0111;
  for (uint32_t& t : s.trick_history) t = 0xFFFFFFFFu;
  return s;
}

// Searches by a fixed number of attempts and leaves the time budget alone, so a seeded run can be
// repeated exactly and compared number for number.
IsDdConfig count_mode(uint32_t n) {
  IsDdConfig config;
  config.n_determinizations = n;
  return config;
}

// A random position in play after `cards` cards, with a searcher for the seat to act
// holding beliefs of that seat.
GameState mid_play(ChaCha12Rng& rng, unsigned cards) {
  // The play is random but legal. When `cards` is a multiple of 4 the position stands between
  // tricks and the hands are equally long; otherwise the seats still to play in the trick hold one
  // card more.
  GameState s = start_of_play(rng);
  for (unsigned i = 0; i < cards; ++i) s.step(pick(rng, legal_plays(s)));
  return s;
}

TEST(IsDdSearcher, StartsWithAZeroedTableAndNothingElse) {
  const IsDdSearch searcher;
  ASSERT_EQ(searcher.tt.size(), TABLE_ENTRIES);
  EXPECT_TRUE(std::all_of(searcher.tt.entries(), searcher.tt.entries() + TABLE_ENTRIES, [](uint64_t e) { return e == 0; }));
  EXPECT_FALSE(searcher.belief_net || searcher.tracking || searcher.elephant || searcher.beliefs);
}

TEST(IsDdShortcuts, SingleLegalCardDrawsNothing) {
  GameState s = pinned_ending();
  s.hands[0] = cards("AS");
  s.hands[1] = cards("AH");
  s.hands[2] = cards("AD");
  s.hands[3] = cards("AC");
  s.played_cards = ~(s.hands[0] | s.hands[1] | s.hands[2] | s.hands[3]);
  // Seven tricks are gone once each hand is down to one card, so the count goes from 3 + 3 to 4 +
  // 3.
  s.tricks_won[0] = 4;
  IsDdSearch searcher;
  // The copy stays untouched. The next words of the two generators agree at the end if the search
  // took nothing from its own.
  ChaCha12Rng rng = seeded(1), copy = rng;
  IsDdConfig config;
  // With one card of eight the scaled budget would be 1000 * 1 / 8 = 125 ms, so finishing within
  // 50 ms shows that the search did not wait for a deadline.
  config.time_budget_ms = 1000;
  const auto start = std::chrono::steady_clock::now();
  const IsDdStats stats = searcher.search_with_stats(s, config, rng);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
  EXPECT_EQ(stats.best_action, card("AS"));
  // 81 is the score given to a card for which no solve was made, here and in the tests below.
  EXPECT_EQ(stats.card_scores, (Scores{{card("AS"), 81.0f}}));
  EXPECT_EQ(stats.determinizations, 0u);
  EXPECT_EQ(rng.next_u32(), copy.next_u32());
}

// The beliefs leave one possible holder for each hidden card, so the deal is deduced instead of
// drawn: one solve although 20 were asked for, and no random word used. The scores keep the order
// in which the solver returns them, while the sampling loop lists cards from the lowest up.
TEST(IsDdShortcuts, PinnedDealIsSolvedOnceInTheSolversOrder) {
  const GameState s = pinned_ending();
  IsDdSearch searcher;
  searcher.beliefs = CardBeliefs::make(s, 0);
  ChaCha12Rng rng = seeded(2), copy = rng;
  const IsDdStats stats = searcher.search_with_stats(s, count_mode(20), rng);
  // The reference solve reuses the table that the search has just filled, so the comparison relies
  // on a filled table giving the same scores in the same order.
  const SolveScores want = solve_with_scores(s, searcher.tt);
  ASSERT_EQ(stats.card_scores.size(), want.count);
  for (unsigned i = 0; i < want.count; ++i) {
    EXPECT_EQ(stats.card_scores[i].first, want.scores[i].card);
    EXPECT_EQ(stats.card_scores[i].second, float(want.scores[i].value));
  }
  EXPECT_EQ(stats.best_action, want.best);
  EXPECT_EQ(stats.determinizations, 1u);
  EXPECT_EQ(rng.next_u32(), copy.next_u32());

  // Without the shortcuts the same deal is sampled (the voids admit only it).
  IsDdConfig plain = count_mode(3);
  plain.shortcuts = false;
  EXPECT_EQ(searcher.search_with_stats(s, plain, rng).determinizations, 3u);
}

// A deduction needs more than one holder per hidden card: the number of cards per seat must fit
// too. Here it would give E three cards, S one and W two, where each has room for two, so the
// search falls back to sampling.
TEST(IsDdShortcuts, DeductionWithWrongCountsIsAbandoned) {
  const GameState s = pinned_ending();
  IsDdSearch searcher;
  searcher.beliefs = CardBeliefs::make(s, 0);
  // The beliefs place the king of diamonds with E, who would then hold three cards.
  searcher.beliefs->probs[1][card("KD")] = 1.0f;
  searcher.beliefs->probs[2][card("KD")] = 0.0f;
  ChaCha12Rng rng = seeded(3);
  const IsDdStats stats = searcher.search_with_stats(s, count_mode(4), rng);
  EXPECT_EQ(stats.determinizations, 4u);  // the weighted draws fail, the greedy ones deal by the voids
}

// An attempt that yields no deal is used up but not counted as a determinization, so three
// attempts end with 0. The legal cards are still listed, with 81 each, and the tie goes to the
// lower index, the king before the ace.
TEST(IsDdSampling, NoDrawSucceeds) {
  GameState s = pinned_ending();
  s.voids[1] = s.voids[2] = s.voids[3] = 0xF;  // no seat may take any hidden card
  IsDdSearch searcher;
  searcher.beliefs = CardBeliefs::make(s, 0);
  ChaCha12Rng rng = seeded(4);
  const IsDdStats stats = searcher.search_with_stats(s, count_mode(3), rng);
  EXPECT_EQ(stats.card_scores, (Scores{{card("KS"), 81.0f}, {card("AS"), 81.0f}}));
  EXPECT_EQ(stats.best_action, card("KS"));
  EXPECT_EQ(stats.determinizations, 0u);
}

// The loop by hand: per attempt one weighted draw with the beliefs' weights (greedy when
// it fails or without beliefs), one solve, the sums; then the means and the first
// strictly best card for the team to act.
IsDdStats by_hand(const GameState& s, const std::optional<CardBeliefs>& beliefs, uint32_t n, ChaCha12Rng& rng) {
  // Also the index of the team: seats 0 and 2 look for the highest mean, seats 1 and 3 for the
  // lowest, since a score is good for N and S when it is high.
  const unsigned a = s.current_player;
  TransTable table;
  // The sums are integers and each mean is a single division, so no rounding piles up and the test
  // can ask for exactly equal floats.
  int64_t sum[32] = {};
  uint32_t count[32] = {};
  uint32_t solved = 0;
  for (uint32_t i = 0; i < n; ++i) {
    std::optional<GameState> sample;
    // A failed weighted draw may already have taken words from the generator. The greedy draw goes
    // on from there, and this order has to match the search for both generators to end at the same
    // place.
    if (beliefs) sample = determinize_weighted(s, a, beliefs->normalized(), rng);
    if (!sample) sample = determinize_greedy(s, a, rng);
    if (!sample) continue;
    const SolveScores r = solve_with_scores(*sample, table);
    for (unsigned k = 0; k < r.count; ++k) sum[r.scores[k].card] += r.scores[k].value, ++count[r.scores[k].card];
    ++solved;
  }
  IsDdStats out;
  out.determinizations = solved;
  float best = a & 1 ? INFINITY : -INFINITY;
  const CardSet legal = legal_plays(s);
  // Needs at least one legal card, because an empty set has no lowest bit to name. The positions
  // given to this helper still have cards in the acting hand.
  out.best_action = uint8_t(std::countr_zero(legal));
  for (CardSet m = legal; m; m &= m - 1) {
    const unsigned c = unsigned(std::countr_zero(m));
    const float mean = count[c] ? float(sum[c]) / float(count[c]) : 81.0f;
    out.card_scores.emplace_back(uint8_t(c), mean);
    // The comparison is strict and the cards come in rising order, so the lowest card keeps a tie.
    // With means 90, 90 and 70, seat 0 takes the first card and seat 1 the third.
    if (a & 1 ? mean < best : mean > best) best = mean, out.best_action = uint8_t(c);
  }
  return out;
}

TEST(IsDdSampling, DrawsSolvesAndChoosesLikeTheLoopByHand) {
  ChaCha12Rng deals = seeded(5);
  int ties = 0, east_west = 0;
  for (int trial = 0; trial < 24; ++trial) {
    // From 12 to 23 cards are out, which leaves the acting hand 5 down to 3 cards: short enough to
    // solve quickly, with many positions in the middle of a trick.
    const GameState s = mid_play(deals, 12 + deals.below(12));
    IsDdSearch searcher;
    // Trials 0, 3, 6 and so on have no beliefs and so cover the purely greedy draws; the others
    // try the weighted draw first.
    if (trial % 3) searcher.beliefs = CardBeliefs::make(s, s.current_player);
    IsDdConfig config = count_mode(5);
    // With the shortcuts on, a single legal card or a deduced deal would end the search after
    // fewer solves than the loop by hand makes.
    config.shortcuts = false;
    ChaCha12Rng rng = seeded(uint8_t(100 + trial)), copy = rng;
    const IsDdStats got = searcher.search_with_stats(s, config, rng);
    const IsDdStats want = by_hand(s, searcher.beliefs, 5, copy);
    EXPECT_EQ(got.card_scores, want.card_scores);
    EXPECT_EQ(got.best_action, want.best_action);
    EXPECT_EQ(got.determinizations, want.determinizations);
    EXPECT_EQ(rng.next_u32(), copy.next_u32());
    // Odd seats are E and W. The check after the loop makes sure that the minimizing side of the
    // choice was exercised as well.
    east_west += s.current_player & 1;
    for (size_t i = 1; i < got.card_scores.size(); ++i)
      ties += got.card_scores[i].second == got.card_scores[0].second;
  }
  EXPECT_GT(east_west, 0);
  EXPECT_GT(ties, 0);  // equal means occur, and go to the lowest card
}

GameState played_out(ChaCha12Rng& rng) {
  GameState s = start_of_play(rng);
  while (s.phase == Phase::Playing) s.step(pick(rng, legal_plays(s)));
  return s;
}

// With all cards played nothing is hidden, so the deduction succeeds trivially and one empty solve
// is counted. Without beliefs there is nothing to deduce from, and the loop counts three solves
// that return no card.
TEST(IsDdSampling, DoneAnswersNoCard) {
  ChaCha12Rng rng = seeded(6);
  const GameState s = played_out(rng);
  IsDdSearch searcher;
  searcher.beliefs = CardBeliefs::make(s, s.current_player);
  const IsDdStats deduced = searcher.search_with_stats(s, count_mode(20), rng);
  EXPECT_EQ(deduced.best_action, NO_ACTION);
  EXPECT_TRUE(deduced.card_scores.empty());
  EXPECT_EQ(deduced.determinizations, 1u);
  searcher.beliefs.reset();
  EXPECT_EQ(searcher.search_with_stats(s, count_mode(3), rng).determinizations, 3u);
}

TEST(IsDdBudget, ScalesWithTheHandAndIsAtLeastOneMillisecond) {
  ChaCha12Rng deals = seeded(7);
  // Sixteen cards are four whole tricks, so the seat to act is on lead with four playable cards
  // and the shortcut for a single card does not apply.
  const GameState s = mid_play(deals, 16);  // four cards in each hand
  IsDdSearch searcher;
  searcher.beliefs = CardBeliefs::make(s, s.current_player);
  // With four cards of eight, 80 ms become 40. Half of 1 ms rounds down to 0 and is raised to 1,
  // as is a budget of 0. Even then at least one deal has to be solved.
  for (auto [budget, at_least] : {std::pair<uint32_t, int>{80, 40}, {0, 1}, {1, 1}}) {
    IsDdConfig config;
    config.time_budget_ms = budget;
    const auto start = std::chrono::steady_clock::now();
    const IsDdStats stats = searcher.search_with_stats(s, config, deals);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(at_least)) << budget;
    EXPECT_GE(stats.determinizations, 1u);
  }
}

// The deadline is the scaled budget of the acting hand for every hand size (the
// shortcuts off, so even one card is searched).
TEST(IsDdBudget, DeadlineIsTheScaledBudgetForEveryHandSize) {
  ChaCha12Rng rng = seeded(9);
  IsDdSearch searcher;
  for (unsigned n = 1; n <= 8; ++n) {
    // Whole tricks only, so the leader holds n cards: n = 3 means 4 * 5 = 20 cards played.
    const GameState s = mid_play(rng, 4 * (8 - n));
    ASSERT_EQ(std::popcount(s.hand_to_play()), int(n));
    for (const ScaledBudget& b : SCALED_BUDGETS) {
      IsDdConfig config;
      config.time_budget_ms = b.time_ms;
      config.shortcuts = false;
      uint64_t budget_ms = 0;
      const auto t0 = std::chrono::steady_clock::now();
      search_reporting_budget(searcher, s, config, rng, budget_ms);
      EXPECT_EQ(budget_ms, b.ms[n - 1]) << b.time_ms << " ms, " << n << " cards";
      // Checks the clock besides the reported number: the search has to use its time up, even when
      // few cards are left and each solve is short.
      EXPECT_GE(ms_since(t0), double(b.ms[n - 1])) << b.time_ms << " ms, " << n << " cards";
    }
  }
  // Starts at 1 so that the 0 expected below has to come from the search.
  uint64_t budget_ms = 1;
  search_reporting_budget(searcher, mid_play(rng, 8), count_mode(2), rng, budget_ms);
  EXPECT_EQ(budget_ms, 0u);  // count mode fixes no deadline
}

TEST(IsDdSearchState, OutsidePlayWithCardsInHandNothingIsSolved) {
  GameState s = pinned_ending();
  // Saved before `s` is replaced by a new deal and put back afterwards. Otherwise the 24 cards
  // outside the hands would count as hidden.
  const CardSet played = s.played_cards;
  s = GameState::deal(0, s.hands);  // two cards each, the auction open
  s.played_cards = played;
  IsDdSearch searcher;
  searcher.beliefs = CardBeliefs::make(s, s.current_player);
  ChaCha12Rng rng = seeded(13), copy = rng;
  const IsDdStats stats = searcher.search_with_stats(s, count_mode(2), rng);
  ASSERT_EQ(stats.card_scores.size(), 41u);  // Pass, the 36 bids, the 4 capots
  for (auto [bid, score] : stats.card_scores) EXPECT_EQ(score, 81.0f) << int(bid);
  EXPECT_EQ(stats.card_scores.back().first, 40);
  EXPECT_EQ(stats.best_action, PASS);
  EXPECT_EQ(stats.determinizations, 0u);
  // No action is legal in this phase, so the list is empty and the answer is NO_ACTION. Unlike
  // after the last trick, cards remain in hand, and no solve is counted.
  s.phase = Phase::Done;  // passed out: the hands are still full
  const IsDdStats done = searcher.search_with_stats(s, count_mode(2), rng);
  EXPECT_EQ(done.best_action, NO_ACTION);
  EXPECT_TRUE(done.card_scores.empty());
  EXPECT_EQ(done.determinizations, 0u);
  EXPECT_EQ(rng.next_u32(), copy.next_u32());
}

// Seats index arrays of four, so a larger number has to end in an EngineError and not in a search.
TEST(IsDdSearchState, SeatAboveThreeIsRefused) {
  GameState s = pinned_ending();
  s.current_player = 7;
  IsDdSearch searcher;
  ChaCha12Rng rng = seeded(8);
  EXPECT_THROW(searcher.search_with_stats(s, count_mode(2), rng), EngineError);
}

// ---- card weights -----------------------------------------------------------------

struct ZeroNet {
  // A weight file of zeros that lasts as long as the object. Equal logits give each class the same
  // probability, so expected weights can be worked out by hand. The file name is fixed: two live
  // instances would share one file, and the first to go would remove it for both.
  std::string path;
  ZeroNet(size_t obs_dim, size_t classes) : path(::testing::TempDir() + "is_dd_zero_net.bin") {
    write_weight_file(path, std::vector<float>(512 * obs_dim + 265216 + 16416 * classes));
  }
  ~ZeroNet() { std::remove(path.c_str()); }
};

TEST(IsDdWeights, NetworkWeightsMaskedByTheBeliefsForHiddenCardsOnly) {
  ChaCha12Rng rng = seeded(9);
  const GameState s = mid_play(rng, 9);
  const unsigned o = s.current_player;
  IsDdSearch searcher;
  ZeroNet file(330, 3);
  // The network has to be loaded before start_deal, which sets up the record of the deal only for
  // a searcher that has one.
  searcher.load_belief_net(file.path);
  searcher.start_deal(s, uint8_t(o));  // beliefs and a record
  ASSERT_TRUE(searcher.tracking);
  const CardSet known = s.hands[o] | s.played_cards;
  // The lowest card that is neither in the observer's hand nor played. After nine cards the
  // observer holds six, so 17 are hidden and one is sure to be found.
  const unsigned hidden = unsigned(std::countr_zero(~known));
  const unsigned next = (o + 1) & 3, partner = o ^ 2, previous = (o + 3) & 3;
  searcher.beliefs->probs[next][hidden] = 0.0f;
  searcher.beliefs->probs[partner][hidden] = 0.0f;  // only `previous` may hold it

  IsDdConfig config;
  config.use_belief_net = true;
  bool from_network = false;
  const auto w = searcher.compute_weights(s, config, o, &from_network);
  ASSERT_TRUE(w);
  EXPECT_TRUE(from_network);
  const float third = 1.0f / 3.0f;  // all-zero logits
  // Two of the three seats are masked out, so the third that is left is scaled back up. It is
  // written as a product with the reciprocal, as the weights are computed, because the comparison
  // is exact.
  EXPECT_EQ((*w)[previous][hidden], third * (1.0f / third));
  EXPECT_EQ((*w)[next][hidden], 0.0f);
  for (unsigned c = 0; c < 32; ++c) {
    if (c == hidden) continue;
    for (unsigned seat = 0; seat < 4; ++seat) {
      // A weight may be positive only for a hidden card, at a seat other than the observer, where
      // the beliefs do not rule it out. Any other entry has to be exactly 0, or a draw could place
      // a card against what is known.
      const bool possible = !(known >> c & 1) && seat != o && searcher.beliefs->probs[seat][c] != 0.0f;
      if (!possible) EXPECT_EQ((*w)[seat][c], 0.0f) << c << " " << seat;
      else EXPECT_GT((*w)[seat][c], 0.0f) << c << " " << seat;
    }
  }

  // Without the deal's record, or switched off, the beliefs' table serves.
  config.use_belief_net = false;
  EXPECT_EQ(*searcher.compute_weights(s, config, o, &from_network), searcher.beliefs->normalized());
  EXPECT_FALSE(from_network);
  config.use_belief_net = true;
  searcher.tracking.reset();
  EXPECT_EQ(*searcher.compute_weights(s, config, o, &from_network), searcher.beliefs->normalized());
  EXPECT_FALSE(from_network);
  searcher.beliefs.reset();
  // Without beliefs there are no weights at all, and the search is left with greedy draws.
  EXPECT_FALSE(searcher.compute_weights(s, config, o));
}

TEST(IsDdWeights, NetworksWiderThanTheObservationAreNotEvaluated) {
  ChaCha12Rng rng = seeded(10);
  const GameState s = mid_play(rng, 5);
  IsDdConfig config;
  config.use_belief_net = true;
  for (auto [obs_dim, classes, usable] : {std::tuple<size_t, size_t, bool>{380, 4, false}, {304, 4, true}, {108, 3, true}}) {
    ZeroNet file(obs_dim, classes);
    IsDdSearch searcher;
    searcher.load_belief_net(file.path);
    searcher.start_deal(s, s.current_player);
    // Preset to the wrong answer, so the check passes only if compute_weights writes the flag in
    // both cases.
    bool from_network = !usable;
    EXPECT_TRUE(searcher.compute_weights(s, config, s.current_player, &from_network));
    EXPECT_EQ(from_network, usable) << obs_dim;
  }
}

TEST(IsDdWeights, PoolEvidenceSharpensTheWeights) {
  ChaCha12Rng rng = seeded(11);
  const GameState s = mid_play(rng, 20);
  const unsigned o = s.current_player;
  IsDdSearch searcher;
  searcher.beliefs = CardBeliefs::make(s, uint8_t(o));
  // The pool gets its observer before any deal is added. Its one deal is the true one, which makes
  // the evidence for each card either 1 or 0.
  searcher.elephant.emplace();
  searcher.elephant->observer = uint8_t(o);
  const Deal truth = {s.hands[0], s.hands[1], s.hands[2], s.hands[3]};
  searcher.elephant->add_deals(std::span(&truth, 1));
  IsDdConfig config;
  config.use_elephant = true;
  const auto w = searcher.compute_weights(s, config, o);
  ASSERT_TRUE(w);
  const CardWeights base = searcher.beliefs->normalized();
  for (unsigned c = 0; c < 32; ++c) {
    if ((s.hands[o] | s.played_cards) >> c & 1) continue;
    float col[4], sum = 0.0f;
    for (unsigned seat = 0; seat < 4; ++seat) {
      const float e = truth[seat] >> c & 1 && seat != o ? 1.0f : 0.0f;
      // The 0.05 keeps a seat possible when no pooled deal gives it the card. With base weights of
      // 1/3 each, the true holder gets 1.05 / 1.15 = 0.913 and the other two 0.05 / 1.15 = 0.043
      // each.
      col[seat] = (e + 0.05f) * base[seat][c];
    }
    sum = col[0] + col[1] + col[2] + col[3];
    for (unsigned seat = 0; seat < 4; ++seat) EXPECT_EQ((*w)[seat][c], col[seat] * (1.0f / sum));
  }
}

// ---- the per-action update and the compact observation ------------------------------

TEST(IsDdRecord, BeliefsAndTheRecordFollowEveryAction) {
  ChaCha12Rng rng = seeded(12);
  const GameState dealt = random_deal(rng);
  ZeroNet file(330, 3);
  IsDdSearch with_net, without;
  with_net.load_belief_net(file.path);
  with_net.start_deal(dealt, 2);
  without.start_deal(dealt, 2);
  EXPECT_FALSE(without.tracking);
  CardBeliefs beliefs = CardBeliefs::make(dealt, 2);
  EnvTracking record(dealt.dealer);
  GameState s = dealt;
  for (int k = 0; s.phase != Phase::Done; ++k) {
    // The first speaker bids and the rest pass. If all four passed, there would be no play to
    // follow.
    const uint8_t a = s.phase == Phase::Bidding ? (k == 0 ? bid_action(8, 1) : PASS) : pick(rng, legal_plays(s));
    // The records take the state before the action, so `s` must not step until all four of them
    // have been told.
    with_net.record_action(s, s.current_player, a);
    without.record_action(s, s.current_player, a);
    beliefs.record_action(s, s.current_player, a);
    brenik::record::record_action(record, s, a);
    s.step(a);
  }
  EXPECT_EQ(with_net.beliefs->probs, beliefs.probs);
  EXPECT_EQ(without.beliefs->probs, beliefs.probs);
  EXPECT_EQ(with_net.tracking->play_sequence, record.play_sequence);
  EXPECT_EQ(with_net.tracking->bid_history.size(), record.bid_history.size());
  for (unsigned seat = 0; seat < 4; ++seat) EXPECT_EQ(with_net.tracking->played_by_seat[seat], record.played_by_seat[seat]);
}

TEST(CompactObservation, EastLeadsSeenByEastAndBySouth) {
  const CardSet hands[4] = {cards("8S JS 7H 9H QD AD 10C AC"), cards("7S 9S QS KS 8H JH 7D 8D"),
                            cards("10S AS QH KH 10H 9D JD 7C"), cards("AH KD 10D 8C 9C JC QC KC")};
  GameState s = GameState::deal(0, hands);
  EnvTracking record(0);
  CardBeliefs east = CardBeliefs::make(s, 1);
  const Card ks = card("KS");
  // With dealer 0 the first to speak is E, who bids, hears three passes and then leads the king of
  // spades.
  for (uint8_t a : {bid_action(8, 1), PASS, PASS, PASS, ks}) {
    east.record_action(s, s.current_player, a);
    brenik::record::record_action(record, s, a);
    s.step(a);
  }
  float obs[COMPACT_OBS_SIZE];
  write_compact_observation(s, record, &east, 1, obs);
  EXPECT_EQ(obs[32 + ks], 0.25f);
  EXPECT_EQ(obs[64 + ks], 0.125f);
  EXPECT_EQ(obs[96 + ks], 0.25f);
  EXPECT_EQ(obs[128], 0.4f);  // E's own bid first: slot 0
  EXPECT_EQ(obs[129], float(80) / 250.0f);
  EXPECT_EQ(obs[131], 1.0f);
  // A bid slot is six floats wide, so 134 opens slot 1, the pass by S. A pass is written as 0.2
  // where the bid has 0.4.
  EXPECT_EQ(obs[134], 0.2f);
  EXPECT_EQ(obs[201], 1.0f);
  EXPECT_EQ(obs[204], float(80) / 250.0f);
  EXPECT_EQ(obs[205], 1.0f);
  EXPECT_EQ(obs[206], 0.0f);
  // Taken from the deal and not from `s.hands[1]`, which has already lost the king. The belief
  // blocks still show the played king, while the hand block at the front of the array does not.
  const CardSet known = hands[1];  // E's hand with the king on the trick
  for (unsigned block = 0; block < 3; ++block)
    for (unsigned c = 0; c < 32; ++c) EXPECT_EQ(obs[208 + 32 * block + c], known >> c & 1 ? 1.0f : 0.0f) << c;
  for (unsigned c = 0; c < 32; ++c) EXPECT_EQ(obs[c], s.hands[1] >> c & 1 ? 1.0f : 0.0f);

  // The same buffer is filled again. Without beliefs the last blocks have to be overwritten with
  // zeros, since the view of E has left ones in them.
  write_compact_observation(s, record, nullptr, 2, obs);
  EXPECT_EQ(obs[32 + ks], 1.0f);  // E is the previous seat of S
  EXPECT_EQ(obs[128 + 18], 0.4f);  // (0 + 1 - 2) mod 4 = 3
  EXPECT_EQ(obs[206], 1.0f);
  for (unsigned i = 208; i < COMPACT_OBS_SIZE; ++i) EXPECT_EQ(obs[i], 0.0f);
}

}  // namespace
