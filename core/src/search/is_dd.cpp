#include "search/is_dd.hpp"

#include <bit>
#include <chrono>
#include <limits>

#include "search/is_dd_internal.hpp"

namespace brenik::search {

using namespace engine;
using Clock = std::chrono::steady_clock;

namespace {

// Per-card sums of the solved values, sized for any action number (the legal set of a
// state outside play can hold bids up to 42).
struct Accumulators {
  int64_t sum[64] = {};
  uint32_t count[64] = {};
};

uint8_t lowest(uint64_t legal) { return legal ? uint8_t(std::countr_zero(legal)) : NO_ACTION; }

// The hands when every hidden card has exactly one seat besides `actor` that the
// beliefs allow, and those seats' counts match their hands; else none.
std::optional<GameState> deduce(const GameState& s, unsigned actor, const belief::CardBeliefs& beliefs) {
  const CardSet known = s.hands[actor] | s.played_cards;
  if (known == FULL_DECK) return s;
  CardSet hands[4] = {0, 0, 0, 0};
  hands[actor] = s.hands[actor];
  for (CardSet hidden = ~known; hidden; hidden &= hidden - 1) {
    const unsigned c = unsigned(std::countr_zero(hidden));
    int holder = -1;
    for (unsigned seat = 0; seat < 4; ++seat) {
      if (seat == actor || !(beliefs.probs[seat][c] > 0.0f)) continue;
      if (holder >= 0) return std::nullopt;
      holder = int(seat);
    }
    if (holder < 0) return std::nullopt;
    hands[holder] |= card_bit(Card(c));
  }
  for (unsigned seat = 0; seat < 4; ++seat)
    if (std::popcount(hands[seat]) != std::popcount(s.hands[seat])) return std::nullopt;
  GameState deduced = s;
  for (unsigned seat = 0; seat < 4; ++seat) deduced.hands[seat] = hands[seat];
  return deduced;
}

Deal deal_of(const GameState& s) { return {s.hands[0], s.hands[1], s.hands[2], s.hands[3]}; }

// What a search reports besides its result: nothing, the time inside the solves
// (start and stop around each solve), or the budget it fixed.
struct NoSolveTimer {
  void start() {}
  void stop() {}
  void budget(uint64_t) {}
};

struct SolveTimer : NoSolveTimer {
  double* seconds;
  Clock::time_point began{};
  explicit SolveTimer(double* s) : seconds(s) {}
  void start() { began = Clock::now(); }
  void stop() { *seconds += std::chrono::duration<double>(Clock::now() - began).count(); }
};

struct BudgetProbe : NoSolveTimer {
  uint64_t* budget_ms;
  explicit BudgetProbe(uint64_t* b) : budget_ms(b) {}
  void budget(uint64_t ms) { *budget_ms = ms; }
};

template <class Timer>
IsDdStats search(IsDdSearch& searcher, const GameState& s, const IsDdConfig& config, platform::ChaCha12Rng& rng,
                 Timer timer) {
  const unsigned actor = s.current_player;
  if (actor > 3) throw EngineError(StateFault{"current_player", actor}.text());
  const bool ns = (actor & 1) == 0;
  const uint64_t legal = legal_actions(s);
  TransTable& table = searcher.tt;
  IsDdStats stats;
  stats.best_action = lowest(legal);

  // A single legal card is answered before any deadline is fixed: no clock read, nothing
  // drawn (the IS-MCTS searchers spend their whole budget on it).
  if (config.shortcuts && std::popcount(legal) == 1) {
    stats.card_scores.emplace_back(stats.best_action, UNSCORED);
    return stats;
  }

  // The solver plays on from the trick the state holds. Outside play with cards still in
  // the hands (the auction, a deal passed out) no trick is set up, so nothing can be
  // solved: the answer is that of a search in which no sample was solved, drawn at once.
  const bool cards_left = (s.hands[0] | s.hands[1] | s.hands[2] | s.hands[3]) != 0;
  if (s.phase != Phase::Playing && cards_left) {
    for (uint64_t m = legal; m; m &= m - 1) stats.card_scores.emplace_back(uint8_t(std::countr_zero(m)), UNSCORED);
    return stats;
  }

  if (config.shortcuts && searcher.beliefs) {
    if (const std::optional<GameState> deduced = deduce(s, actor, *searcher.beliefs)) {
      if (config.use_elephant && searcher.elephant) {
        const Deal deal = deal_of(*deduced);
        searcher.elephant->add_deals(std::span(&deal, 1));
      }
      timer.start();
      const SolveScores r = solve_with_scores(*deduced, table);
      timer.stop();
      int best = 0;
      for (unsigned i = 0; i < r.count; ++i) {
        const int v = r.scores[i].value;
        stats.card_scores.emplace_back(r.scores[i].card, float(v));
        if (i == 0 || (ns ? v > best : v < best)) best = v, stats.best_action = r.scores[i].card;
      }
      stats.determinizations = 1;
      return stats;
    }
  }

  // The deadline is fixed before the weights, so computing them counts against the budget.
  AttemptBudget budget(config.time_budget_ms, config.n_determinizations, unsigned(std::popcount(s.hands[actor])));
  timer.budget(budget.budget_ms());

  const std::optional<CardWeights> weights = searcher.compute_weights(s, config, actor);

  const bool remember = config.use_elephant && searcher.elephant;
  std::vector<Deal> remembered;
  Accumulators acc;
  uint32_t solved = 0;
  while (budget.next()) {
    const std::optional<GameState> sample = draw_sample(s, actor, weights ? &*weights : nullptr, rng);
    if (!sample) continue;
    if (remember) remembered.push_back(deal_of(*sample));
    timer.start();
    const SolveScores r = solve_with_scores(*sample, table);
    timer.stop();
    for (unsigned i = 0; i < r.count; ++i) {
      const Card c = r.scores[i].card & 63;
      acc.sum[c] += r.scores[i].value;
      acc.count[c] += 1;
    }
    ++solved;
  }
  if (!remembered.empty()) searcher.elephant->add_deals(remembered);

  float best = ns ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
  uint8_t best_card = stats.best_action;
  for (uint64_t m = legal; m; m &= m - 1) {
    const unsigned c = unsigned(std::countr_zero(m));
    const float mean = acc.count[c] ? float(acc.sum[c]) / float(acc.count[c]) : UNSCORED;
    stats.card_scores.emplace_back(uint8_t(c), mean);
    if (ns ? mean > best : mean < best) best = mean, best_card = uint8_t(c);
  }
  if (solved) stats.best_action = best_card;
  stats.determinizations = solved;
  return stats;
}

}  // namespace

void IsDdSearch::start_deal(const GameState& s, uint8_t seat) {
  beliefs = belief::CardBeliefs::make(s, seat);
  if (belief_net) tracking.emplace(s.dealer);
  if (elephant) elephant->clear();
}

IsDdStats IsDdSearch::search_with_stats(const GameState& s, const IsDdConfig& config, platform::ChaCha12Rng& rng) {
  return search(*this, s, config, rng, NoSolveTimer{});
}

IsDdStats search_timing_solves(IsDdSearch& searcher, const GameState& s, const IsDdConfig& config,
                               platform::ChaCha12Rng& rng, double& solve_seconds) {
  return search(searcher, s, config, rng, SolveTimer{&solve_seconds});
}

IsDdStats search_reporting_budget(IsDdSearch& searcher, const GameState& s, const IsDdConfig& config,
                                  platform::ChaCha12Rng& rng, uint64_t& budget_ms) {
  budget_ms = 0;
  return search(searcher, s, config, rng, BudgetProbe{&budget_ms});
}

std::optional<CardWeights> IsDdSearch::compute_weights(const GameState& s, const IsDdConfig& config,
                                                       unsigned observer, bool* from_network) {
  const unsigned o = observer & 3;
  const CardSet known = s.hands[o] | s.played_cards;
  std::optional<CardWeights> weights;
  // A network needs the deal's record (absent when it was loaded in the middle of a
  // deal) and a width that an observation can fill; without either the beliefs serve.
  constexpr NetworkFeed feed = NetworkFeed::CompactOrBeliefMasked;
  const bool network =
      config.use_belief_net && belief_net && tracking && network_feedable(belief_net->obs_dim, feed);
  if (network)
    weights = network_weights(*belief_net, s, *tracking, beliefs ? &*beliefs : nullptr, o, feed);
  else if (beliefs)
    weights = beliefs->normalized();
  if (from_network) *from_network = network;

  if (config.use_elephant && elephant && weights) {
    if (const std::optional<CardWeights> e = elephant->compute_evidence(s)) {
      CardWeights sharpened{};
      for (CardSet hidden = ~known; hidden; hidden &= hidden - 1) {
        const unsigned c = unsigned(std::countr_zero(hidden));
        for (unsigned seat = 0; seat < 4; ++seat)
          sharpened[seat][c] = ((*e)[seat][c] + config.evidence_prior) * (*weights)[seat][c];
        normalise_column(sharpened, c);
      }
      weights = sharpened;
    }
  }
  return weights;
}

void IsDdSearch::record_action(const GameState& s, uint8_t player, uint8_t action) {
  if (beliefs) beliefs->record_action(s, player, action);
  if (tracking) record::record_action(*tracking, s, action);
  if (s.phase == Phase::Playing && elephant) elephant->record_play(player, action, s.contract.trump);
}

void IsDdSearch::load_belief_net(const std::string& path) { belief_net = belief::BeliefNet::load_with_hidden(path); }

}  // namespace brenik::search
