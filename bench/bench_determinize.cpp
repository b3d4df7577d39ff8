// Sampling hidden hands and keeping card beliefs, timed on seeded deals in one run:
// ns per successful sample of both samplers at the first card of play (24 hidden
// cards) and at mid-deal, ns per weighted attempt, the greedy success rate on
// void-heavy positions, and ns per action of four seats' record_action. Prints
// medians over repeats and the ratios to the targets (1 us a sample, 100 ns for four
// record_action calls).
//
// Usage: bench_determinize [positions], 512 by default.
//
// Auctions come from the default bidder at every seat, the card play from random legal
// cards; the beliefs of every seat see every action, as the searchers' step methods do.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "belief/card_beliefs.hpp"
#include "bid/bid_eval/improved.hpp"
#include "engine/game.hpp"
#include "search/determinize.hpp"
#include "support.hpp"

using namespace brenik::engine;
using namespace brenik::testing;
using brenik::belief::CardBeliefs;
using brenik::search::CardWeights;
using brenik::search::determinize_greedy;
using brenik::search::determinize_weighted;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int REPEATS = 21;

struct Position {
  GameState state;
  CardWeights weights;  // the acting seat's beliefs, column-normalised
};

struct Action {
  GameState before;
  uint8_t action;
};

// Positions after `cards` cards of play; every action of those deals in `actions`.
std::vector<Position> positions(int n, unsigned cards, uint8_t seed, std::vector<Action>* actions = nullptr) {
  ChaCha12Rng rng = seeded(seed);
  std::vector<Position> out;
  while (int(out.size()) < n) {
    GameState s = random_deal(rng);
    CardBeliefs beliefs[4];
    for (uint8_t seat = 0; seat < 4; ++seat) beliefs[seat] = CardBeliefs::make(s, seat);
    auto take = [&](uint8_t action) {
      if (actions) actions->push_back({s, action});
      for (CardBeliefs& b : beliefs) b.record_action(s, s.current_player, action);
      s.step(action);
    };
    while (s.phase == Phase::Bidding) take(brenik::bid::improved_v2_configurable_bid(s, brenik::bid::V2_DEF_L1));
    if (s.phase != Phase::Playing) continue;
    for (unsigned i = 0; i < cards; ++i) take(pick(rng, legal_plays(s)));
    out.push_back({s, beliefs[s.current_player].normalized()});
  }
  return out;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Rate {
  double ns_per_call;
  double success;  // share of the calls that gave a sample
  double ns_per_success() const { return ns_per_call / success; }
};

// Median over repeats of the ns per call, and the share of calls that succeed.
template <class Sample>
Rate time_samples(const std::vector<Position>& ps, Sample sample) {
  ChaCha12Rng rng = seeded(99);
  std::vector<double> ns;
  size_t ok = 0;
  for (int rep = 0; rep < REPEATS; ++rep) {
    const auto t0 = Clock::now();
    for (const Position& p : ps) ok += sample(p, rng).has_value();
    ns.push_back(std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / double(ps.size()));
  }
  return {median(ns), double(ok) / double(ps.size() * REPEATS)};
}

auto greedy = [](const Position& p, ChaCha12Rng& rng) {
  return determinize_greedy(p.state, p.state.current_player, rng);
};
auto weighted = [](const Position& p, ChaCha12Rng& rng) {
  return determinize_weighted(p.state, p.state.current_player, p.weights, rng);
};

void report(const char* what, const Rate& r) {
  std::printf("%-34s %8.1f ns / successful sample  (success %5.1f%%)  = %.2f of 1 us\n", what, r.ns_per_success(),
              100.0 * r.success, r.ns_per_success() / 1000.0);
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 512;
  std::vector<Action> actions;
  const std::vector<Position> first = positions(count, 0, 1, &actions);
  const std::vector<Position> middle = positions(count, 14, 2, &actions);

  std::printf("%d seeded positions each, observer = the seat to act, %d repeats\n", count, REPEATS);
  const Rate g1 = time_samples(first, greedy), w1 = time_samples(first, weighted);
  const Rate g2 = time_samples(middle, greedy), w2 = time_samples(middle, weighted);
  report("greedy, first card (24 hidden)", g1);
  report("weighted, first card (24 hidden)", w1);
  report("greedy, mid-deal (14 played)", g2);
  report("weighted, mid-deal (14 played)", w2);
  std::printf("weighted / greedy: first card %.2f, mid-deal %.2f\n", w1.ns_per_success() / g1.ns_per_success(),
              w2.ns_per_success() / g2.ns_per_success());

  // One attempt of the weighted sampler: a seat that claims one card more than is
  // hidden makes every attempt deal all 24 cards and fail, 50 attempts a call.
  std::vector<Position> short_deck = first;
  for (Position& p : short_deck) {
    const uint8_t next = next_seat(p.state.current_player);
    p.state.hands[next] |= card_bit(Card(std::countr_zero(p.state.hands[p.state.current_player])));
  }
  const Rate attempts = time_samples(short_deck, weighted);
  std::printf("weighted attempt (24 cards dealt)  %8.1f ns / attempt  (success %.1f%%)\n",
              attempts.ns_per_call / brenik::search::WEIGHTED_ATTEMPTS, 100.0 * attempts.success);

  // Void-heavy: every suit that a seat no longer holds is marked void.
  std::vector<Position> voids = middle;
  for (Position& p : voids)
    for (unsigned seat = 0; seat < 4; ++seat)
      for (unsigned suit = 0; suit < 4; ++suit)
        if (!(p.state.hands[seat] & SUIT_MASK[suit])) p.state.voids[seat] |= uint8_t(1u << suit);
  const Rate gv = time_samples(voids, greedy), wv = time_samples(voids, weighted);
  std::printf("void-heavy mid-deal: greedy success %.1f%% (%.1f ns / success), weighted %.1f%% (%.1f ns)\n",
              100.0 * gv.success, gv.ns_per_success(), 100.0 * wv.success, wv.ns_per_success());

  // Four seats' beliefs updated for each action of the deals above.
  std::vector<double> ns;
  volatile float sink = 0;
  for (int rep = 0; rep < REPEATS; ++rep) {
    CardBeliefs b[4];
    for (uint8_t seat = 0; seat < 4; ++seat) b[seat] = CardBeliefs::make(actions.front().before, seat);
    const auto t0 = Clock::now();
    for (const Action& a : actions)
      for (CardBeliefs& one : b) one.record_action(a.before, a.before.current_player, a.action);
    ns.push_back(std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / double(actions.size()));
    sink = sink + b[0].probs[1][0] + b[3].probs[2][31];
  }
  const double four = median(ns);
  std::printf("record_action, four seats          %8.1f ns / action  = %.2f of 100 ns (%zu actions)\n", four,
              four / 100.0, actions.size());
  return 0;
}
