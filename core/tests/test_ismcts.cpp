/*
 * Checks the two searches that draw full deals for the hidden cards, run a tree search on each and
 * add up the root visits. The main tool is a replay: search_by_hand repeats the sampling from an
 * equal seed, and expect_same_search then compares the visits of each action and the next random
 * word. A difference in the order or number of draws therefore shows up even when the chosen card
 * is the same. The naive search draws greedily. The smart one first tries weights from its beliefs
 * or its network, which must be set up with init_deal and told of each action before the state
 * moves on. Other tests cover scaling by hand size, deadlines and positions for which no deal can
 * be drawn.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <vector>

#include "belief/belief_net.hpp"
#include "belief/card_beliefs.hpp"
#include "engine/game.hpp"
#include "obs/belief_obs.hpp"
#include "search/determinize.hpp"
#include "search/mcts.hpp"
#include "search/naive_ismcts.hpp"
#include "search/smart_ismcts.hpp"
#include "support.hpp"

using namespace brenik::belief;
using namespace brenik::engine;
using namespace brenik::search;
using brenik::obs::write_belief_observation;
using brenik::play::heuristic_play_action;
using brenik::platform::ChaCha12Rng;
using namespace brenik::testing;

namespace {

constexpr unsigned HEARTS = 1;

// Passing no time budget makes the number of attempts decide when the search ends, which a replay
// needs. The iterations are those for a full hand of eight and shrink with the hand.
IsMctsConfig count_mode(uint32_t attempts = 20, uint32_t iterations_per_hand = 50) {
  IsMctsConfig c = ismcts_config(std::nullopt);
  c.n_determinizations = attempts;
  c.iterations_per_hand = iterations_per_hand;
  return c;
}

// The search done by hand: `attempts` samples drawn as the variant draws them, each
// sample searched by MctsSearch with the inner settings, the root visits added up.
struct ByHand {
  // Indexed by action number, so the results of different samples add up without any search for
  // the matching entry.
  std::array<uint32_t, 64> visits{};
  uint32_t runs = 0;
};

ByHand search_by_hand(const GameState& s, const IsMctsConfig& config, ChaCha12Rng& rng, const CardWeights* weights) {
  ByHand out;
  MctsSearch tree;
  // Worked out once from the real acting hand; the samples all share it, because a draw does not
  // change how many cards the actor holds.
  const MctsConfig inner = inner_mcts_config(config, unsigned(std::popcount(s.hand_to_play())));
  for (uint32_t i = 0; i < config.n_determinizations; ++i) {
    std::optional<GameState> sample;
    // Without weights this step is skipped and no word is drawn for it, which is the naive search.
    // With weights, a failed draw is followed by a greedy one within the same attempt.
    if (weights) sample = determinize_weighted(s, s.current_player, *weights, rng);
    if (!sample) sample = determinize_greedy(s, s.current_player, rng);
    // An attempt without a deal is spent but does not count as a run, so `runs` may be smaller
    // than the number of attempts.
    if (!sample) continue;
    for (const VisitCount& vc : tree.search_with_stats(*sample, inner, rng).visit_counts) out.visits[vc.action] += vc.visits;
    ++out.runs;
  }
  return out;
}

// The stats agree with the hand-made search over the real legal actions, and both
// generators stand at the same place afterwards.
void expect_same_search(const SearchStats& st, const ByHand& by_hand, const GameState& s, ChaCha12Rng& searched,
                        ChaCha12Rng& replayed) {
  std::vector<uint8_t> legal;
  // Walks the bits from the lowest up, which is the order the stats have to follow. Actions that
  // no sample tried must be listed too, with 0 visits.
  for (uint64_t m = legal_actions(s); m; m &= m - 1) legal.push_back(uint8_t(std::countr_zero(m)));
  // A failed ASSERT leaves this helper but not the calling test, so the loop below can index both
  // lists without running past the end.
  ASSERT_EQ(st.visit_counts.size(), legal.size());
  uint32_t sum = 0;
  for (size_t i = 0; i < legal.size(); ++i) {
    EXPECT_EQ(st.visit_counts[i].action, legal[i]);
    EXPECT_EQ(st.visit_counts[i].visits, by_hand.visits[legal[i]]);
    sum += st.visit_counts[i].visits;
  }
  EXPECT_EQ(st.root_visits, sum);
  // Equal visits alone could hide an extra draw. The next word of both generators agrees only if
  // they have advanced equally far.
  EXPECT_EQ(searched.next_u32(), replayed.next_u32());
}

// `s` with its missing cards played in `tricks` earlier tricks, all taken by NS.
GameState after_tricks(GameState s, uint8_t tricks) {
  // `tricks` must be 8 minus the cards per hand: with two cards each, 24 cards become played,
  // which is six tricks. The state is taken by value, so the caller's copy stays as it was.
  s.tricks_won[0] = tricks;
  s.played_cards = ~(s.hands[0] | s.hands[1] | s.hands[2] | s.hands[3]);
  return s;
}

// Positions with 8, 5, 3 and 1 cards in the acting hand, some of them inside a trick.
std::vector<GameState> positions() {
  std::vector<GameState> out;
  // 0 and 12 cards are whole tricks. 21 is five tricks and a card, 30 is seven tricks and two
  // cards, so these two put the actor inside a trick with 3 cards and 1 card.
  for (const GameState& first : first_card_states(3))
    for (int played : {0, 12, 21, 30}) out.push_back(after_cards(first, played));
  return out;
}

}  // namespace

TEST(IsMcts, InnerIterationsAndBudgetScaleWithTheHand) {
  const IsMctsConfig c = ismcts_config(1000);
  // 50 * n / 8 rounded down and at least 1: three cards give 150 / 8 = 18, and an empty hand still
  // gets one iteration.
  const uint32_t iterations[9] = {1, 6, 12, 18, 25, 31, 37, 43, 50};
  for (unsigned n = 0; n <= 8; ++n) {
    const MctsConfig inner = inner_mcts_config(c, n);
    EXPECT_EQ(inner.iterations, iterations[n]) << n;
    EXPECT_EQ(inner.exploration, 1.4142135f);
    EXPECT_EQ(inner.rave_k, 300.0f);
    EXPECT_EQ(inner.rollout_policy, RolloutPolicy::Heuristic);
    EXPECT_FALSE(inner.use_rave);
  }
  EXPECT_EQ(c.n_determinizations, 20u);
  EXPECT_EQ(scaled_budget_ms(1000, 8), 1000u);
  // 1000 * 3 / 8 = 375. The result is raised to 1 where it would be 0, as for a budget of 0 or an
  // empty hand in the next lines.
  EXPECT_EQ(scaled_budget_ms(1000, 3), 375u);
  EXPECT_EQ(scaled_budget_ms(0, 8), 1u);
  EXPECT_EQ(scaled_budget_ms(1000, 0), 1u);
  EXPECT_EQ(scaled_budget_ms(0xFFFFFFFFu, 8), 0xFFFFFFFFu);
  // 32 / 8 = 4 times the largest 32-bit budget, so the product has to be formed and returned in 64
  // bits.
  EXPECT_EQ(scaled_budget_ms(0xFFFFFFFFu, 32), 0xFFFFFFFFull * 4);  // a crafted hand: no overflow
}

// Both searchers fix the scaled budget of the acting hand as their deadline, and search
// until it, for every hand size.
TEST(IsMcts, DeadlineIsTheScaledBudgetForEveryHandSize) {
  const GameState first = first_card_states(1)[0];
  ChaCha12Rng rng = seeded(23);
  MctsSearch tree;
  SmartIsMctsSearch smart;
  for (unsigned n = 1; n <= 8; ++n) {
    // Playing whole tricks keeps the hands equal: n = 5 means 12 cards played.
    const GameState s = after_cards(first, int(4 * (8 - n)));  // n cards for the leader
    ASSERT_EQ(std::popcount(s.hand_to_play()), int(n));
    // The beliefs belong to one position and one observer, so they are made anew for each hand
    // size.
    smart.init_deal(s, s.current_player);
    for (const ScaledBudget& b : SCALED_BUDGETS) {
      IsMctsConfig config = ismcts_config(b.time_ms);
      config.iterations_per_hand = 8;  // short runs, so little overrun
      for (bool use_smart : {false, true}) {
        IsMctsProfile profile;
        const auto t0 = std::chrono::steady_clock::now();
        if (use_smart) smart.search_with_stats(s, config, rng, &profile);
        else search_determinized(tree, s, config, rng, nullptr, &profile);
        const double ms = ms_since(t0);
        EXPECT_EQ(profile.budget_ms, b.ms[n - 1]) << (use_smart ? "smart " : "naive ") << b.time_ms << " ms, " << n;
        // A lower bound only: a run that has begun is finished, so the search may end a little
        // after its deadline but not before it.
        EXPECT_GE(ms, double(b.ms[n - 1])) << (use_smart ? "smart " : "naive ") << b.time_ms << " ms, " << n;
      }
    }
  }
}

TEST(IsMcts, NaiveDrawsOnlyThroughTheGreedySampler) {
  for (const GameState& s : positions()) {
    ChaCha12Rng searched = seeded(11), replayed = seeded(11);
    MctsSearch tree;
    const SearchStats st = NaiveIsMctsSearch::search_with_stats(tree, s, count_mode(), searched);
    const ByHand by_hand = search_by_hand(s, count_mode(), replayed, nullptr);
    expect_same_search(st, by_hand, s, searched, replayed);
    const unsigned n = unsigned(std::popcount(s.hand_to_play()));
    EXPECT_GT(by_hand.runs, 0u);
    // Each run spends its full number of iterations at the root. With a full hand and all 20
    // attempts successful that makes 20 * 50 = 1000 visits.
    EXPECT_EQ(st.root_visits, by_hand.runs * inner_mcts_config(count_mode(), n).iterations) << n;
  }
}

TEST(IsMcts, SmartDrawsWeightedThenGreedyInTheSameAttempt) {
  const std::vector<GameState> all = positions();
  for (size_t i = 0; i < all.size(); ++i) {
    const GameState& s = all[i];
    SmartIsMctsSearch searcher;
    searcher.init_deal(s, s.current_player);
    // Every other position: the seat after the actor may hold one card only, so the
    // weighted draw fails after dealing some cards and the greedy one takes over.
    const uint8_t next = uint8_t((s.current_player + 1) & 3);
    if (i % 2 && std::popcount(s.hands[next]) > 1) {
      auto& row = searcher.beliefs->probs[next];
      // Keeps the first card this seat may hold and clears the rest, so one card is possible where
      // at least two are needed. The row must have a positive entry for `first + 1` to be valid;
      // the seat still has hidden cards, so it does.
      const auto first = std::find_if(row.begin(), row.end(), [](float w) { return w > 0.0f; });
      std::fill(first + 1, row.end(), 0.0f);
      ChaCha12Rng probe = seeded(1);
      const CardWeights w = searcher.beliefs->normalized();
      ASSERT_FALSE(determinize_weighted(s, s.current_player, w, probe));
      ChaCha12Rng fresh = seeded(1);
      // Makes sure the case is worth testing: had the failed draw used no words, a search that
      // drew greedily from the start could not be told apart from this one.
      ASSERT_NE(probe.next_u32(), fresh.next_u32()) << "the failed draws took words";
    }
    // Read after the row was changed, so the replay draws with the same weights as the search.
    const CardWeights weights = searcher.beliefs->normalized();
    ChaCha12Rng searched = seeded(12), replayed = seeded(12);
    const SearchStats st = searcher.search_with_stats(s, count_mode(), searched);
    const ByHand by_hand = search_by_hand(s, count_mode(), replayed, &weights);
    expect_same_search(st, by_hand, s, searched, replayed);
    EXPECT_GT(by_hand.runs, 0u);
  }
}

TEST(IsMcts, SmartWithoutBeliefsSamplesAsTheNaiveSearch) {
  const GameState s = first_card_states(1)[0];
  ChaCha12Rng a = seeded(13), b = seeded(13);
  // init_deal is left out on purpose: with no beliefs there are no weights, and both searches
  // should reach the same result from equal seeds.
  SmartIsMctsSearch searcher;
  MctsSearch tree;
  const SearchStats smart = searcher.search_with_stats(s, count_mode(), a);
  const SearchStats naive = NaiveIsMctsSearch::search_with_stats(tree, s, count_mode(), b);
  EXPECT_EQ(smart.root_visits, naive.root_visits);
  EXPECT_EQ(smart.best_action, naive.best_action);
  EXPECT_EQ(a.next_u32(), b.next_u32());
}

TEST(IsMcts, TheResultCoversEveryLegalActionAndBreaksTiesLow) {
  ChaCha12Rng rng = seeded(14);
  MctsSearch tree;
  // A full hand on lead, one attempt of 4 iterations: the four lowest cards are tried
  // once each, the other four are listed with 0, and the lowest wins the tie.
  const GameState lead = first_card_states(1)[0];
  // With eight cards in hand the 4 iterations are not scaled down, 4 * 8 / 8 = 4, which is fewer
  // than the eight legal cards.
  SearchStats st = NaiveIsMctsSearch::search_with_stats(tree, lead, count_mode(1, 4), rng);
  ASSERT_EQ(st.visit_counts.size(), 8u);
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(st.visit_counts[i].visits, i < 4 ? 1u : 0u);
  EXPECT_EQ(st.best_action, st.visit_counts[0].action);
  EXPECT_EQ(st.root_visits, 4u);

  // One legal card (East must follow with its only spade): every visit is on it.
  GameState follow = after_tricks(play_state("AS 7D", "KS 8D", "10S 9D", "QS 10D", HEARTS), 6);
  play(follow, "AS");
  st = NaiveIsMctsSearch::search_with_stats(tree, follow, count_mode(3), rng);
  ASSERT_EQ(st.visit_counts.size(), 1u);
  EXPECT_EQ(st.visit_counts[0].action, card("KS"));
  // Two cards in hand give 2 * 50 / 8 = 12 iterations per run, over three runs. A forced card does
  // not cut the search short here.
  EXPECT_EQ(st.visit_counts[0].visits, 3u * 12u);
  EXPECT_EQ(st.best_action, card("KS"));
}

TEST(IsMcts, WithoutAnySampleTheLowestLegalActionOr64) {
  ChaCha12Rng rng = seeded(15);
  MctsSearch tree;
  // The other seats showed out of every suit: no deal agrees with that.
  GameState s = after_tricks(play_state("AS 7D JH", "KS 8D 7H", "10S 9D 8H", "QS 10D 9H", HEARTS), 5);
  // All four suit bits are set for the three other seats, so none of them can take a hidden card
  // and both kinds of draw fail.
  for (int seat = 1; seat < 4; ++seat) s.voids[seat] = 0xF;
  SmartIsMctsSearch searcher;
  searcher.init_deal(s, 0);
  const SearchStats naive = NaiveIsMctsSearch::search_with_stats(tree, s, count_mode(), rng);
  const SearchStats smart = searcher.search_with_stats(s, count_mode(), rng);
  for (const SearchStats& st : {naive, smart}) {
    ASSERT_EQ(st.visit_counts.size(), 3u);
    for (const VisitCount& vc : st.visit_counts) EXPECT_EQ(vc.visits, 0u);
    EXPECT_EQ(st.root_visits, 0u);
    EXPECT_EQ(st.best_action, card("AS"));
  }

  // After the last trick: nothing legal. A completed run answers 0, none answers 64.
  GameState done = after_tricks(play_state("AS", "7S", "8S", "9S", HEARTS), 7);
  play(done, "AS 7S 8S 9S");
  ASSERT_EQ(done.phase, Phase::Done);
  SearchStats st = NaiveIsMctsSearch::search_with_stats(tree, done, count_mode(2), rng);
  EXPECT_TRUE(st.visit_counts.empty());
  EXPECT_EQ(st.root_visits, 0u);
  EXPECT_EQ(st.best_action, 0);
  // Two cards become hidden again by leaving the played set. E has room for one of them, but S,
  // who should take the other, is marked out of every suit, so no deal exists and no run
  // completes. The phase stays Done, so there is still nothing legal.
  done.hands[1] = cards("JD");  // East holds a card that nobody could have
  done.voids[2] = done.voids[3] = 0xF;
  done.played_cards &= ~cards("JD");
  done.hands[2] = cards("QD");
  done.played_cards &= ~cards("QD");
  st = NaiveIsMctsSearch::search_with_stats(tree, done, count_mode(2), rng);
  EXPECT_TRUE(st.visit_counts.empty());
  EXPECT_EQ(st.best_action, 64);
}

TEST(IsMcts, TimeModeSearchesTheScaledBudgetAndFinishesItsRuns) {
  ChaCha12Rng rng = seeded(16);
  MctsSearch tree;
  const GameState s = after_cards(first_card_states(1)[0], 16);  // 4 cards: half the budget
  ASSERT_EQ(std::popcount(s.hand_to_play()), 4);
  IsMctsProfile profile;
  const auto t0 = std::chrono::steady_clock::now();
  SmartIsMctsSearch searcher;
  searcher.init_deal(s, s.current_player);
  const SearchStats st = searcher.search_with_stats(s, ismcts_config(30), rng, &profile);
  const double ms = ms_since(t0);
  EXPECT_GE(ms, 15.0);
  EXPECT_GT(profile.runs, 0u);
  EXPECT_EQ(profile.runs, profile.attempts);
  // Four cards give 4 * 50 / 8 = 25 iterations. The total is an exact multiple of 25 because a run
  // under way at the deadline is completed and not cut off.
  EXPECT_EQ(st.root_visits, profile.runs * 25u);
}

TEST(IsMcts, RecordActionFeedsTheBeliefsAndTracking) {
  const GameState start = first_card_states(1)[0];
  SmartIsMctsSearch searcher;
  // A recorded action must not create beliefs or a record by itself; that is left to init_deal.
  searcher.record_action(start, start.current_player, card("AS"));  // nothing to feed yet
  EXPECT_FALSE(searcher.beliefs || searcher.tracking);

  searcher.init_deal(start, 2);
  EXPECT_TRUE(searcher.beliefs && searcher.beliefs->soft && searcher.beliefs->observer == 2);
  EXPECT_FALSE(searcher.tracking);  // only a searcher with a belief network tracks the deal
  // Put in by hand, to test the record without loading a network.
  searcher.tracking.emplace(start.dealer);
  const Card led = heuristic_play_action(start);
  searcher.record_action(start, start.current_player, led);
  // A played card is out of every hand, the one that played it included.
  for (unsigned seat = 0; seat < 4; ++seat) EXPECT_FALSE(searcher.beliefs->can_hold(seat, led));
  EXPECT_EQ(searcher.tracking->play_sequence, std::vector<uint8_t>{led});
}

TEST(IsMcts, EverySeatsBeliefsSeeEveryAction) {
  GameState s = first_card_states(1)[0];
  std::array<SmartIsMctsSearch, 4> searchers;
  for (uint8_t seat = 0; seat < 4; ++seat) searchers[seat].init_deal(s, seat);
  for (int k = 0; k < 5; ++k) {  // a trick and one card more
    const uint8_t actor = s.current_player;
    const Card c = heuristic_play_action(s);
    // Checked before the card is recorded: the actor's beliefs must still allow its own card, so
    // that the checks below show a change.
    ASSERT_TRUE(searchers[actor].beliefs->can_hold(actor, c));
    // Told to all four searchers while `s` still shows the position before the card, and only then
    // is the card applied.
    record_action(searchers, s, c);
    for (unsigned observer = 0; observer < 4; ++observer)
      for (unsigned seat = 0; seat < 4; ++seat) EXPECT_FALSE(searchers[observer].beliefs->can_hold(seat, c));
    apply_play(s, c);
  }
}

TEST(IsMcts, SmartSamplesFromTheNetworkWhenItFitsElseFromTheBeliefs) {
  ChaCha12Rng rng = seeded(17);
  const GameState start = first_card_states(1)[0];
  GameState s = start;
  std::vector<Card> played;
  // The nine cards are kept so that each searcher below can be led through the same play from the
  // start of the deal.
  for (int i = 0; i < 9; ++i) played.push_back(heuristic_play_action(s)), apply_play(s, played.back());
  const uint8_t seat = s.current_player;
  IsMctsConfig with_net = count_mode();
  with_net.use_belief_net = true;
  const std::string path = ::testing::TempDir() + "ismcts_belief_net.bin";

  // 330 and 304 inputs fit into the observation, with 3 and 4 classes; 380 do not, so that network
  // is loaded but not used for the weights.
  for (auto [obs_dim, classes] : {std::pair<size_t, size_t>{330, 3}, {304, 4}, {380, 3}}) {
    write_weight_file(path, random_belief_file(rng, obs_dim, classes));
    SmartIsMctsSearch searcher;
    searcher.belief_net = BeliefNet::load_with_hidden(path);
    ASSERT_EQ(searcher.belief_net->obs_dim, obs_dim);
    // Called on the start of the deal and after the network is in place, since the record is
    // created here and has to see all nine cards.
    searcher.init_deal(start, seat);
    ASSERT_TRUE(searcher.tracking);
    // A second state walks along with the replay, because record_action expects the position in
    // which each card was played.
    GameState t = start;
    for (Card c : played) searcher.record_action(t, t.current_player, c), apply_play(t, c);
    EXPECT_EQ(searcher.tracking->play_sequence.size(), played.size());
    const CardWeights beliefs = searcher.beliefs->normalized();

    const std::optional<CardWeights> w = searcher.sampling_weights(s, with_net);
    ASSERT_TRUE(w);
    if (obs_dim > BELIEF_OBS_SIZE) {
      EXPECT_EQ(*w, beliefs) << "a network wider than the observation is passed over";
      continue;
    }
    float obs[BELIEF_OBS_SIZE];
    write_belief_observation(s, *searcher.tracking, seat, obs);
    // Repeats the path from observation through network to weights by hand. The number of classes
    // has to be passed along, as it differs between the files.
    const CardWeights from_net = belief_to_weights(searcher.belief_net->evaluate(obs), classes, s, seat);
    EXPECT_EQ(*w, from_net) << obs_dim;  // as the network gives them: not masked by the beliefs
    EXPECT_NE(*w, beliefs);
    EXPECT_EQ(searcher.sampling_weights(s, count_mode()), beliefs) << "use_belief_net off";

    ChaCha12Rng searched = seeded(18), replayed = seeded(18);
    const SearchStats st = searcher.search_with_stats(s, with_net, searched);
    // Ties the weights to the search itself: the samples must come from the network's table and
    // use the generator exactly as the replay does.
    expect_same_search(st, search_by_hand(s, with_net, replayed, &from_net), s, searched, replayed);

    searcher.tracking.reset();  // a network without its record: the beliefs again
    EXPECT_EQ(searcher.sampling_weights(s, with_net), beliefs);
  }
  std::remove(path.c_str());
}

// Both searches have to throw for a seat outside 0 to 3, with or without beliefs, as that number
// would index past the four hands.
TEST(IsMcts, ASeatAboveThreeIsRefused) {
  GameState s = first_card_states(1)[0];
  s.current_player = 7;
  ChaCha12Rng rng = seeded(19);
  MctsSearch tree;
  SmartIsMctsSearch searcher;
  EXPECT_THROW(NaiveIsMctsSearch::search_with_stats(tree, s, count_mode(), rng), EngineError);
  EXPECT_THROW(searcher.search_with_stats(s, count_mode(), rng), EngineError);
}
