// Double-dummy solver timings on a fixed set of seeded deals, measured in one run:
// the oracle at the first card of play (oracle_card on a fresh table of its own),
// solve_with_scores there (every legal card's value), the four-suit solve of the dealt hands, and the per-node floor of one state
// copy + legal_plays + apply_play. Prints medians, p90, max, nodes per call, ns per
// node and its ratio to the floor, and the nodes of the whole run and its time in the
// oracle and in solve_with_scores (steadier than medians between two builds).
//
// Usage: bench_solver [deals], 256 by default.
//
// Contracts come from the default bidder at every seat. A last line times the oracle
// at every card of deals played out by it (the call a player makes at each turn). The
// oracle's median is also given in random playouts from the same first cards
// (rollout_random, as Env.rollout runs them), timed in the same run.
//
// The checksum covers every root value and chosen card of solve_with_scores in the run,
// and those of positions with uneven hands (cards taken out of the dealt hands); the
// run fails when the oracle's card at any of them is not solve_with_scores' best.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/game.hpp"
#include "bid/bid_eval/improved.hpp"
#include "platform/rng.hpp"
#include "search/rollout.hpp"
#include "search/solver.hpp"
#include "support.hpp"

using namespace brenik::engine;
using namespace brenik::search;
using brenik::platform::ChaCha12Rng;
using namespace brenik::testing;
using Clock = std::chrono::steady_clock;

namespace {


// FNV-1a over every root value the bench computes, in order: equal before and after a
// change that must not change results.
struct Checksum {
  uint64_t h = 0xcbf29ce484222325ull;
  void add(int v) { h = (h ^ uint64_t(uint32_t(v))) * 0x100000001b3ull; }
  void add(const SolveScores& r) {
    for (unsigned i = 0; i < r.count; ++i) add(r.scores[i].card << 16 | uint16_t(r.scores[i].value));
    add(r.best);
  }
};

struct Summary {
  double median, p90, max;
};

Summary summarise(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  auto at = [&](double q) { return v[std::min(v.size() - 1, size_t(q * double(v.size())))]; };
  return {at(0.5), at(0.9), v.back()};
}

// Median over repeats of the mean ns of copy + legal_plays + apply_play over states
// spread through the play of the deals.
double floor_ns(const std::vector<GameState>& starts) {
  std::vector<GameState> states;
  std::vector<Card> cards;
  for (const GameState& start : starts) {
    GameState s = start;
    while (s.phase == Phase::Playing) {
      states.push_back(s);
      const Card c = Card(std::countr_zero(legal_plays(s)));
      cards.push_back(c);
      apply_play(s, c);
    }
  }
  std::vector<double> runs;
  volatile uint32_t sink = 0;
  for (int rep = 0; rep < 31; ++rep) {
    const auto t0 = Clock::now();
    uint32_t acc = 0;
    for (size_t i = 0; i < states.size(); ++i) {
      GameState child = states[i];
      acc += legal_plays(child);
      apply_play(child, cards[i]);
      acc += child.points[0];
    }
    sink = sink + acc;
    runs.push_back(ms_since(t0) * 1e6 / double(states.size()));
  }
  return summarise(runs).median;
}

// Median over the deals of the us of one random playout from the first card.
double playout_us(const std::vector<GameState>& starts) {
  ChaCha12Rng rng = seeded(9);
  std::vector<double> per_deal;
  volatile float sink = 0;
  for (const GameState& start : starts) {
    const auto t0 = Clock::now();
    float acc = 0;
    for (int i = 0; i < 400; ++i) {
      GameState s = start;
      acc += rollout_random(s, rng)[0];
    }
    sink = sink + acc;
    per_deal.push_back(ms_since(t0) * 1e3 / 400);
  }
  return summarise(per_deal).median;
}

// Deals with cards taken out of some hands: hands that run out at different times.
std::vector<GameState> uneven_states(const std::vector<GameState>& deals) {
  std::vector<GameState> out;
  for (size_t i = 0; i < deals.size() && i < 32; ++i) {
    GameState s = deals[i];
    const unsigned a = s.current_player ^ unsigned(i & 3), b = (a + 1 + unsigned(i % 3)) & 3;
    s.hands[a] &= ~(CardSet{1} << (31 - std::countl_zero(s.hands[a])));  // its highest card
    if (i & 1) {  // and two low cards of another hand
      s.hands[b] &= s.hands[b] - 1;
      s.hands[b] &= s.hands[b] - 1;
    }
    if (s.hands[s.current_player]) out.push_back(s);
  }
  return out;
}

void report(const char* what, const std::vector<double>& ms, const std::vector<double>& nodes, double floor) {
  const Summary t = summarise(ms);
  const Summary n = summarise(nodes);
  double total_ms = 0, total_nodes = 0;
  for (size_t i = 0; i < ms.size(); ++i) total_ms += ms[i], total_nodes += nodes[i];
  const double ns_per_node = total_ms * 1e6 / total_nodes;
  std::printf("%-22s time ms: median %7.3f  p90 %7.3f  max %8.3f | nodes: median %9.0f  p90 %9.0f  max %9.0f"
              " | %5.1f ns/node = %.2fx floor\n",
              what, t.median, t.p90, t.max, n.median, n.p90, n.max, ns_per_node, ns_per_node / floor);
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 256;
  const std::vector<GameState> deals = first_card_states(count);

  std::vector<double> oracle_ms, oracle_nodes, scores_ms, scores_nodes, suits_ms, suits_nodes;
  Checksum checksum;
  unsigned wrong_cards = 0;  // oracle cards other than solve_with_scores' best
  for (const GameState& s : deals) {
    uint64_t nodes = 0;
    auto t0 = Clock::now();
    const Card chosen = oracle_card(s, &nodes);  // on a fresh table of its own
    oracle_ms.push_back(ms_since(t0));
    oracle_nodes.push_back(double(nodes));

    nodes = 0;
    t0 = Clock::now();
    {
      TransTable table;
      const SolveScores r = solve_with_scores(s, table, &nodes);
      checksum.add(r);
      wrong_cards += chosen != r.best;
    }
    scores_ms.push_back(ms_since(t0));
    scores_nodes.push_back(double(nodes));

    nodes = 0;
    t0 = Clock::now();
    for (const TeamPoints p : solve_all_suits(s.hands, s.dealer, &nodes)) checksum.add(p.ns);
    suits_ms.push_back(ms_since(t0));
    suits_nodes.push_back(double(nodes));
  }
  // The oracle at every card of the first deals, played out by the oracle itself.
  std::vector<double> turn_ms, turn_nodes;
  {
    TransTable table;
    for (size_t i = 0; i < deals.size() && i < 64; ++i) {
      GameState s = deals[i];
      while (s.phase == Phase::Playing) {
        uint64_t nodes = 0;
        const auto t0 = Clock::now();
        const Card chosen = oracle_card(s, table, &nodes);
        turn_ms.push_back(ms_since(t0));
        turn_nodes.push_back(double(nodes));
        const SolveScores r = solve_with_scores(s, table);
        checksum.add(r);
        wrong_cards += chosen != r.best;
        apply_play(s, r.best);
      }
    }
  }
  // Uneven hands: every root value, and the four-suit values, into the checksum.
  std::vector<double> uneven_ms;
  {
    TransTable table;
    for (const GameState& s : uneven_states(deals)) {
      const auto t0 = Clock::now();
      const SolveScores r = solve_with_scores(s, table);
      checksum.add(r);
      wrong_cards += oracle_card(s, table) != r.best;
      for (const TeamPoints p : solve_all_suits(s.hands, s.dealer, table)) checksum.add(p.ns);
      uneven_ms.push_back(ms_since(t0));
    }
  }
  const double floor = floor_ns(deals);
  const double playout = playout_us(deals);

  std::printf("%d seeded deals bid by the default bidder; floor (copy + legal_plays + apply_play) %.1f ns\n",
              count, floor);
  report("action_oracle_dd", oracle_ms, oracle_nodes, floor);
  report("solve_with_scores", scores_ms, scores_nodes, floor);
  report("solve_all_suits", suits_ms, suits_nodes, floor);
  report("oracle, every card", turn_ms, turn_nodes, floor);
  // Every node of the run: instructions per node under valgrind are this count's share.
  double all_nodes = 0;
  for (const auto* v : {&oracle_nodes, &scores_nodes, &suits_nodes, &turn_nodes})
    for (double n : *v) all_nodes += n;
  std::printf("nodes searched in all: %.0f\n", all_nodes);
  double oracle_total = 0, scores_total = 0;
  for (double t : oracle_ms) oracle_total += t;
  for (double t : scores_ms) scores_total += t;
  std::printf("whole run in ms: oracle %.1f, solve_with_scores %.1f\n", oracle_total, scores_total);
  std::printf("random playout from the first card %.3f us: oracle median = %.0f playouts (p90 %.0f, max %.0f)\n",
              playout, summarise(oracle_ms).median * 1e3 / playout, summarise(oracle_ms).p90 * 1e3 / playout,
              summarise(oracle_ms).max * 1e3 / playout);
  std::printf("uneven hands: %zu positions, median %.3f ms (root values and four suits)\n", uneven_ms.size(),
              uneven_ms.empty() ? 0.0 : summarise(uneven_ms).median);
  std::printf("oracle median vs the help text's 7 ms: %.2f; checksum of every root value and card %016llx\n",
              summarise(oracle_ms).median / 7.0, (unsigned long long)checksum.h);
  if (wrong_cards) std::printf("ERROR: %u oracle cards differ from solve_with_scores' best\n", wrong_cards);
  return wrong_cards ? 1 : 0;
}
