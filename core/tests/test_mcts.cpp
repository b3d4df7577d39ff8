/*
 * Runs the tree search on short and full deals and compares it, to the last bit, with a plain
 * recursive search written here, then checks edge cases and the random playouts. The reference
 * gives each tried action its own heap node and hands the score back as a return value, while the
 * searched tree keeps nodes, edges and RAVE tables in arrays with the root at index 0. Both must
 * round floats in the same order, so the reference formulas cannot be rearranged. Seeds are fixed,
 * and the order of draws decides which deals come out.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

#include "engine/game.hpp"
#include "play/heuristic.hpp"
#include "search/mcts.hpp"
#include "search/mcts_internal.hpp"
#include "search/rollout.hpp"
#include "support.hpp"

using namespace brenik::engine;
using namespace brenik::search;
using brenik::play::heuristic_play_action;
using brenik::platform::ChaCha12Rng;
using namespace brenik::testing;

namespace {

constexpr unsigned HEARTS = 1;

// The last tricks of a deal (as many as North holds cards), hearts trumps, NS declaring
// 80, `leader` on lead.
GameState last_tricks(const std::string& n, const std::string& e, const std::string& s, const std::string& w,
                      uint8_t leader = 0) {
  GameState st = play_state(n, e, s, w, HEARTS, leader);
  // With three cards in North's hand, 5 tricks are done: 2 go to team 0 and 3 to team 1, which
  // gets the odd one.
  const unsigned done = 8 - unsigned(std::popcount(st.hands[0]));
  st.tricks_won[0] = uint8_t(done / 2);
  st.tricks_won[1] = uint8_t(done - done / 2);
  return st;
}

MctsConfig config(uint32_t iterations, RolloutPolicy policy = RolloutPolicy::Heuristic, bool rave = false) {
  return MctsConfig{iterations, 1.4142135f, 300.0f, policy, rave};
}

std::vector<uint32_t> visits(const SearchStats& st) {
  std::vector<uint32_t> v;
  for (const VisitCount& vc : st.visit_counts) v.push_back(vc.visits);
  return v;
}

std::vector<uint8_t> actions(const SearchStats& st) {
  std::vector<uint8_t> a;
  for (const VisitCount& vc : st.visit_counts) a.push_back(vc.action);
  return a;
}

// `n` additions of the scaled score, as back-propagation sums it.
float summed(float reward, uint32_t n) {
  // Adding step by step rounds at every addition. A single product with n could differ in the last
  // bits and break the exact comparisons.
  float sum = 0.0f;
  for (uint32_t i = 0; i < n; ++i) sum += reward * SCORE_SCALE;
  return sum;
}

const GameState THREE_TRICKS = last_tricks("AS 7D JH", "KS 8D 7H", "10S 9D 8H", "QS 10D 9H");

// Plain recursive UCT with the Heuristic policy, one child object per tried action.
struct RefNode {
  float sum[2] = {0.0f, 0.0f};
  uint32_t visits = 0;
  std::vector<std::pair<uint8_t, std::unique_ptr<RefNode>>> children;  // tried, ascending
  uint32_t rave_counts[32] = {};    // with `cards`: RAVE, k = 300
  float rave_values[2][32] = {};
};

// The state is a copy, so playing it out leaves the caller's alone. The Heuristic policy draws no
// random numbers, and the generator only fills the parameter.
std::array<float, 2> ref_score(GameState s, PlayoutCards* cards) {
  ChaCha12Rng unused = seeded(0);
  const std::array<float, 2> r = is_done(s) ? s.rewards() : play_out(s, RolloutPolicy::Heuristic, unused, cards);
  return {r[0] * SCORE_SCALE, r[1] * SCORE_SCALE};
}

// The RAVE statistics of a node with the legal actions `legal`, after an iteration.
void ref_rave(RefNode& n, uint64_t legal, unsigned team, const PlayoutCards* cards, const std::array<float, 2>& score) {
  if (!cards) return;
  // Clearing the lowest set bit each time visits the cards in ascending order: 0b1101 gives 0, 2,
  // 3. A card counts only if it is legal at this node and the acting team played it unforced in
  // the playout.
  for (uint64_t m = legal & (cards->team[team] & ~cards->forced); m; m &= m - 1) {
    n.rave_counts[std::countr_zero(m)] += 1;
    n.rave_values[team][std::countr_zero(m)] += score[team];
  }
}

// One iteration: descend to a node with an untried action or none at all, score it, and add that
// score to each node on the way back. `s` is a copy, so the caller can start again from the same
// position. A null `cards` turns RAVE off.
std::array<float, 2> ref_iterate(RefNode& n, GameState s, float c, PlayoutCards* cards = nullptr) {
  const uint64_t legal = is_done(s) ? 0 : legal_actions(s);
  // Read before s.step() changes the player to act, because the selection and the RAVE update both
  // need the team that chooses at this node.
  const unsigned team = s.current_player & 1;
  std::array<float, 2> score;
  if (!legal) {
    score = ref_score(s, cards);
  } else if (n.children.size() < size_t(std::popcount(legal))) {  // the lowest untried action
    // With legal bits 3, 5 and 9 and one child already there, index 1 picks action 5.
    const uint8_t a = uint8_t(nth_set_bit(legal, unsigned(n.children.size())));
    s.step(a);
    auto child = std::make_unique<RefNode>();
    score = ref_score(s, cards);
    // The recursion does not enter a new child, so its first visit, its sums and its RAVE entries
    // are recorded here. Without the visit, the selection would later divide by zero.
    child->visits = 1;
    child->sum[0] = score[0];
    child->sum[1] = score[1];
    ref_rave(*child, is_done(s) ? 0 : legal_actions(s), s.current_player & 1, cards, score);
    n.children.emplace_back(a, std::move(child));
  } else {
    size_t best = 0;
    // Children are in ascending order and only a strictly greater value replaces the best, so a
    // tie goes to the lowest action.
    float best_u = -INFINITY;
    for (size_t i = 0; i < n.children.size(); ++i) {
      const RefNode& ch = *n.children[i].second;
      const uint8_t a = n.children[i].first;
      const float v = float(ch.visits);
      float q = ch.sum[team] / v;
      if (cards && a < 32 && n.rave_counts[a] > 0) {
        // The weight of RAVE fades as the child is visited: 1 visit gives sqrt(300 / 303), about
        // 0.995, and 100 visits give sqrt(300 / 600), about 0.707.
        const float beta = std::sqrt(300.0f / (3.0f * v + 300.0f));
        q = (1.0f - beta) * q + beta * n.rave_values[team][a] / float(n.rave_counts[a]);
      }
      // `n.visits` goes up only after the descent, so it leaves out the running iteration. It is
      // at least 1 once there are children.
      const float u = q + c * std::sqrt(std::log(float(n.visits)) / v);
      if (u > best_u) best = i, best_u = u;
    }
    s.step(n.children[best].first);
    score = ref_iterate(*n.children[best].second, s, c, cards);
  }
  n.visits += 1;
  n.sum[0] += score[0];
  n.sum[1] += score[1];
  ref_rave(n, legal, team, cards, score);
  return score;
}

}  // namespace

// Enough deals and iterations that computing the exploration term as sqrt(ln N) /
// sqrt(v), which rounds differently, changes the visits of one of them.
TEST(Mcts, AgreesWithAPlainRecursiveSearch) {
  ChaCha12Rng deals = seeded(12);
  // Thirteen cards make three full tricks and one card of the fourth, so this start lies in the
  // middle of a trick.
  const GameState mid_deal = [&] {
    GameState s = start_of_play(deals);
    for (int i = 0; i < 13; ++i) apply_play(s, heuristic_play_action(s));
    return s;
  }();
  std::vector<GameState> starts = {THREE_TRICKS, mid_deal};
  for (int i = 0; i < 8; ++i) starts.push_back(start_of_play(deals));
  for (const GameState& s : starts) {
    RefNode root;
    for (int i = 0; i < 20000; ++i) ref_iterate(root, s, 1.4142135f);
    ChaCha12Rng rng = seeded(13);
    MctsSearch tree;
    const SearchStats st = tree.search_with_stats(s, config(20000), rng);
    std::vector<uint32_t> expected;
    for (const auto& [a, child] : root.children) expected.push_back(child->visits);
    // The search reports an edge for each legal root action, tried or not, while the reference
    // holds only tried ones. The padding gives both the same length.
    expected.resize(st.visit_counts.size(), 0);
    EXPECT_EQ(visits(st), expected) << debug_text(s);
    EXPECT_EQ(tree.nodes[0].value_sum[0], root.sum[0]);
    EXPECT_EQ(tree.nodes[0].value_sum[1], root.sum[1]);
  }
}

// The same with RAVE: the blend weighs the RAVE sum by beta before dividing it by its
// count, which rounds differently from weighing the RAVE mean.
TEST(Mcts, RaveAgreesWithAPlainRecursiveSearch) {
  ChaCha12Rng deals = seeded(14);
  std::vector<GameState> starts = {THREE_TRICKS};
  for (int i = 0; i < 9; ++i) starts.push_back(start_of_play(deals));
  for (const GameState& s : starts) {
    RefNode root;
    for (int i = 0; i < 20000; ++i) {
      // A new record for each iteration: when the descent ends on a finished deal nothing is
      // played out, and an old record would be counted a second time.
      PlayoutCards cards;
      ref_iterate(root, s, 1.4142135f, &cards);
    }
    ChaCha12Rng rng = seeded(15);
    MctsSearch tree;
    const SearchStats st = tree.search_with_stats(s, config(20000, RolloutPolicy::Heuristic, true), rng);
    std::vector<uint32_t> expected;
    for (const auto& [a, child] : root.children) expected.push_back(child->visits);
    expected.resize(st.visit_counts.size(), 0);
    EXPECT_EQ(visits(st), expected) << debug_text(s);
    EXPECT_EQ(tree.nodes[0].value_sum[0], root.sum[0]);
    EXPECT_EQ(std::memcmp(tree.rave_counts[0].data(), root.rave_counts, sizeof root.rave_counts), 0);
    EXPECT_EQ(std::memcmp(tree.rave_values[0].data(), root.rave_values, sizeof root.rave_values), 0);
  }
}

TEST(Mcts, NewStoreReservesItsArrays) {
  const MctsSearch tree;
  EXPECT_GE(tree.nodes.capacity(), 2048u);
  EXPECT_GE(tree.edges.capacity(), 16384u);
  EXPECT_GE(tree.selection_path.capacity(), 64u);
  EXPECT_TRUE(tree.nodes.empty() && tree.edges.empty() && tree.rave_counts.empty() && tree.rave_values.empty());
}

TEST(Mcts, RootEdgesAreFirstTriedInAscendingOrder) {
  ChaCha12Rng rng = seeded(1);
  MctsSearch tree;
  const std::vector<uint8_t> legal = {card("AS"), card("JH"), card("7D")};
  // The same tree serves all four searches, so the node count also shows that a search drops the
  // nodes of the one before. Zero iterations still list the root edges.
  for (uint32_t i = 0; i <= 3; ++i) {
    const SearchStats st = tree.search_with_stats(THREE_TRICKS, config(i), rng);
    EXPECT_EQ(actions(st), legal);
    std::vector<uint32_t> expected(3, 0);
    std::fill(expected.begin(), expected.begin() + i, 1u);
    EXPECT_EQ(visits(st), expected) << i;
    EXPECT_EQ(st.best_action, card("AS")) << i;  // equal visits, or none: the lowest action
    EXPECT_EQ(tree.nodes.size(), i + 1u);        // one new node per iteration
  }
}

TEST(Mcts, VisitsAddUpToTheIterations) {
  ChaCha12Rng rng = seeded(2);
  MctsSearch tree;
  for (const GameState& s : {THREE_TRICKS, start_of_play(rng)}) {
    for (uint32_t n : {1u, 7u, 500u}) {
      const SearchStats st = tree.search_with_stats(s, config(n), rng);
      EXPECT_EQ(st.root_visits, n);
      const std::vector<uint32_t> v = visits(st);
      EXPECT_EQ(std::accumulate(v.begin(), v.end(), 0u), n);
    }
  }
}

TEST(Mcts, FindsTheWinningCard) {
  // North's JH draws East's last trump and the AS takes the last trick: 51 points and
  // the contract made. The AS led first is ruffed: 40 points, the contract down.
  GameState s = last_tricks("AS JH", "7H 8D", "8S 9D", "9S 10D");
  // With these 35 points, the two lines of play end on 35 + 51 = 86 and 35 + 40 = 75, on either
  // side of the 80 declared.
  s.points[0] = 35;
  ChaCha12Rng rng = seeded(3);
  MctsSearch tree;
  const SearchStats st = tree.search_with_stats(s, config(200), rng);
  EXPECT_EQ(st.best_action, card("JH"));
  EXPECT_GT(visits(st)[1], visits(st)[0]);
}

TEST(Mcts, DoneRootsHaveNoEdgesAndScoreAsTheyStand) {
  ChaCha12Rng rng = seeded(4);
  MctsSearch tree;
  GameState done = last_tricks("AS", "7S", "8S", "9S");
  play(done, "AS 7S 8S 9S");
  ASSERT_EQ(done.phase, Phase::Done);
  GameState phase_byte_7 = THREE_TRICKS;
  phase_byte_7.phase = Phase(7);
  for (const GameState& s : {done, phase_byte_7}) {
    const SearchStats st = tree.search_with_stats(s, config(5), rng);
    EXPECT_TRUE(st.visit_counts.empty());
    EXPECT_EQ(st.root_visits, 5u);
    // 0 is also the number of a real action, the pass in an auction, so the empty visit_counts is
    // what tells that there is no move.
    EXPECT_EQ(st.best_action, 0);
    EXPECT_FALSE(tree.nodes[0].terminal);
    EXPECT_EQ(tree.nodes[0].value_sum[0], summed(s.rewards()[0], 5));
    EXPECT_EQ(tree.nodes[0].value_sum[1], summed(s.rewards()[1], 5));
  }
}

TEST(Mcts, HandsThatRunOutEndTheDealWhereTheyStand) {
  // Two completed tricks and one card each: after this trick nobody holds a card.
  GameState s = play_state("AS", "7S", "8S", "9S", HEARTS);
  // The trick to come is only the third, so the deal does not count as finished after it although
  // no card is left.
  s.tricks_won[0] = 2;
  for (RolloutPolicy policy :
       {RolloutPolicy::Random, RolloutPolicy::RandomCard, RolloutPolicy::Heuristic, RolloutPolicy::Maxi}) {
    ChaCha12Rng rng = seeded(5);
    MctsSearch tree;
    const SearchStats st = tree.search_with_stats(s, config(6, policy), rng);
    EXPECT_EQ(visits(st), std::vector<uint32_t>{6});
    GameState after = s;
    play(after, "AS 7S 8S 9S");
    EXPECT_EQ(legal_plays(after), 0u);
    // Iterations 1 to 4 add one card each, and 5 and 6 end on the last node again. All six get the
    // same score, as there is only one way to play.
    EXPECT_EQ(tree.nodes[0].value_sum[0], summed(after.rewards()[0], 6));
    EXPECT_EQ(tree.nodes.size(), 5u);  // the four cards, the last node without edges
    EXPECT_FALSE(tree.nodes[4].terminal);
    EXPECT_EQ(tree.nodes[4].child_count, 0);
  }
  GameState copy = s;
  ChaCha12Rng rng = seeded(5);
  EXPECT_THROW(rollout_random(copy, rng), EngineError);
}

TEST(Mcts, AuctionRootsExpandEveryBidPassFirst) {
  ChaCha12Rng deals = seeded(6);
  const GameState s = random_deal(deals, 0);
  for (RolloutPolicy policy : {RolloutPolicy::RandomCard, RolloutPolicy::Heuristic, RolloutPolicy::Maxi}) {
    ChaCha12Rng rng = seeded(7);
    MctsSearch tree;
    const SearchStats st = tree.search_with_stats(s, config(60, policy), rng);
    // Sixty iterations try all 41 edges once, which leaves 19 for the selection formula.
    std::vector<uint8_t> all(41);
    std::iota(all.begin(), all.end(), uint8_t{0});
    EXPECT_EQ(actions(st), all);
    for (uint32_t v : visits(st)) EXPECT_GE(v, 1u);
    EXPECT_EQ(st.root_visits, 60u);
  }
}

TEST(Mcts, OnlyTheRandomPoliciesDraw) {
  ChaCha12Rng deals = seeded(8);
  const GameState starts[] = {THREE_TRICKS, start_of_play(deals), random_deal(deals, 1)};
  const struct {
    RolloutPolicy policy;
    bool rave, draws;
  } cases[] = {{RolloutPolicy::Random, false, true},
               {RolloutPolicy::RandomCard, false, true},
               {RolloutPolicy::Heuristic, false, false},
               {RolloutPolicy::Maxi, false, false},
               {RolloutPolicy::Random, true, false}};  // RAVE plays the Heuristic policy
  for (const GameState& s : starts) {
    for (const auto& c : cases) {
      // Both start from the same seed, so comparing their next numbers after the search tells
      // whether the search drew from the first one.
      ChaCha12Rng rng = seeded(9), untouched = seeded(9);
      MctsSearch tree;
      tree.search_with_stats(s, config(40, c.policy, c.rave), rng);
      EXPECT_EQ(rng.next_u32() != untouched.next_u32(), c.draws) << int(c.policy) << c.rave;
    }
  }
}

TEST(Mcts, RaveCountsOnlyUnforcedCardsOfTheActingTeam) {
  ChaCha12Rng rng = seeded(10);
  MctsSearch tree;
  tree.search_with_stats(THREE_TRICKS, config(300, RolloutPolicy::Heuristic, true), rng);
  ASSERT_EQ(tree.rave_counts.size(), tree.nodes.size());
  ASSERT_EQ(tree.rave_values.size(), tree.nodes.size());
  uint64_t counted = 0;
  for (size_t g = 0; g < tree.nodes.size(); ++g) {
    const MctsNode& node = tree.nodes[g];
    const unsigned team = node.to_act & 1;
    CardSet edge_cards = 0;
    for (uint32_t e = node.first_edge; e < node.first_edge + node.child_count; ++e)
      edge_cards |= card_bit(tree.edges[e].edge_action);
    for (unsigned a = 0; a < 32; ++a) {
      EXPECT_EQ(tree.rave_values[g][team ^ 1][a], 0.0f);
      if (!(edge_cards >> a & 1)) {
        EXPECT_EQ(tree.rave_counts[g][a], 0u);
      }
      counted += tree.rave_counts[g][a];
    }
  }
  EXPECT_GT(counted, 0u);

  // Two tricks left: a root card not led now is North's last, forced card.
  tree.search_with_stats(last_tricks("AS JH", "7H 8D", "8S 9D", "9S 10D"), config(50, RolloutPolicy::Heuristic, true),
                         rng);
  for (unsigned a = 0; a < 32; ++a) EXPECT_EQ(tree.rave_counts[0][a], 0u);

  // The tree still holds the tables of the RAVE search above. A search without RAVE must leave
  // them empty.
  tree.search_with_stats(THREE_TRICKS, config(10), rng);
  EXPECT_TRUE(tree.rave_counts.empty() && tree.rave_values.empty());
}

TEST(Mcts, OracleSettings) {
  const MctsConfig c = oracle_mcts_config(100);
  EXPECT_EQ(c.iterations, 70000u);
  EXPECT_EQ(c.exploration, 1.4142135f);
  EXPECT_EQ(c.rave_k, 300.0f);
  EXPECT_EQ(c.rollout_policy, RolloutPolicy::Heuristic);
  EXPECT_FALSE(c.use_rave);
  // The first case shows 700 iterations per unit. 6135668 * 700 is 4294967600, which is 304 more
  // than 2^32, so 304 is what remains in 32 bits.
  EXPECT_EQ(oracle_mcts_config(6135668).iterations, 304u);
}

TEST(Rollout, DrawsAsTheRandomPlayerDoes) {
  ChaCha12Rng deals = seeded(11);
  for (int i = 0; i < 20; ++i) {
    const GameState start = i % 2 ? random_deal(deals) : start_of_play(deals);
    // Equal seeds: if the rollout picked differently from pick(), or drew more or fewer numbers,
    // the final states or the next numbers would differ.
    ChaCha12Rng a = seeded(uint8_t(i)), b = seeded(uint8_t(i));
    GameState rolled = start;
    const std::array<float, 2> r = rollout_random(rolled, a);
    GameState stepped = start;
    while (stepped.phase != Phase::Done) stepped.step(pick(b, legal_actions(stepped)));
    EXPECT_EQ(std::memcmp(&rolled, &stepped, sizeof rolled), 0);
    EXPECT_EQ(r, stepped.rewards());
    EXPECT_EQ(a.next_u32(), b.next_u32());
  }
}
