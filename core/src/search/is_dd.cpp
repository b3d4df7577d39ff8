#include "search/is_dd.hpp"

#include <bit>
#include <chrono>
#include <limits>

#include "belief/belief_obs.hpp"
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

// Multiplies a column of four weights by 1 / its sum (seat order), when the sum is above 0.
void normalise_column(CardWeights& w, unsigned c) {
  const float sum = w[0][c] + w[1][c] + w[2][c] + w[3][c];
  if (!(sum > 0.0f)) return;
  const float inv = 1.0f / sum;
  for (unsigned seat = 0; seat < 4; ++seat) w[seat][c] *= inv;
}

float seat_code(unsigned seat, unsigned observer) { return float(((seat + 4 - observer) & 3) + 1) * 0.25f; }

Deal deal_of(const GameState& s) { return {s.hands[0], s.hands[1], s.hands[2], s.hands[3]}; }

struct NoSolveTimer {
  void start() {}
  void stop() {}
};

struct SolveTimer {
  double* seconds;
  Clock::time_point began{};
  void start() { began = Clock::now(); }
  void stop() { *seconds += std::chrono::duration<double>(Clock::now() - began).count(); }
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

  std::optional<Clock::time_point> deadline;
  if (config.time_budget_ms) {
    const uint64_t cards = uint64_t(std::popcount(s.hands[actor]));
    uint64_t budget_ms = cards * *config.time_budget_ms / 8;
    if (budget_ms == 0) budget_ms = 1;
    deadline = Clock::now() + std::chrono::milliseconds(budget_ms);
  }

  const std::optional<CardWeights> weights = searcher.compute_weights(s, config, actor);

  const bool remember = config.use_elephant && searcher.elephant;
  std::vector<Deal> remembered;
  Accumulators acc;
  uint32_t attempts = 0, solved = 0;
  for (;; ++attempts) {
    if (deadline ? Clock::now() >= *deadline : attempts >= config.n_determinizations) break;
    std::optional<GameState> sample;
    if (weights) sample = determinize_weighted(s, actor, *weights, rng);
    if (!sample) sample = determinize_greedy(s, actor, rng);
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

std::optional<CardWeights> IsDdSearch::compute_weights(const GameState& s, const IsDdConfig& config,
                                                       unsigned observer, bool* from_network) {
  const unsigned o = observer & 3;
  const CardSet known = s.hands[o] | s.played_cards;
  std::optional<CardWeights> weights;
  // A network needs the deal's record (absent when it was loaded in the middle of a
  // deal) and a width that an observation can fill; without either the beliefs serve.
  const bool network = config.use_belief_net && belief_net && tracking && network_width_usable(belief_net->obs_dim);
  if (network) {
    float obs[belief::BELIEF_OBS_SIZE];
    if (belief_net->obs_dim == COMPACT_OBS_SIZE)
      write_compact_observation(s, *tracking, beliefs ? &*beliefs : nullptr, o, obs);
    else
      belief::write_belief_observation(s, *tracking, o, obs);
    weights = belief::belief_to_weights(belief_net->evaluate(obs), belief_net->num_classes, s, o);
    if (beliefs) {
      for (CardSet hidden = ~known; hidden; hidden &= hidden - 1) {
        const unsigned c = unsigned(std::countr_zero(hidden));
        for (unsigned seat = 0; seat < 4; ++seat)
          if (beliefs->probs[seat][c] == 0.0f) (*weights)[seat][c] = 0.0f;
        normalise_column(*weights, c);
      }
    }
  } else if (beliefs) {
    weights = beliefs->normalized();
  }
  if (from_network) *from_network = network;

  if (config.use_elephant && elephant && weights) {
    if (const std::optional<BeliefWeights> e = elephant->compute_evidence(s)) {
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
  if (tracking) dmc::record_action(*tracking, s, action);
  if (s.phase == Phase::Playing && elephant) elephant->record_play(player, action, s.contract.trump);
}

void IsDdSearch::load_belief_net(const std::string& path) { belief_net = belief::BeliefNet::load_with_hidden(path); }

void write_compact_observation(const GameState& s, const dmc::EnvTracking& tracking,
                               const belief::CardBeliefs* beliefs, unsigned observer, float out[COMPACT_OBS_SIZE]) {
  std::fill(out, out + COMPACT_OBS_SIZE, 0.0f);
  const unsigned o = observer & 3;
  for (CardSet h = s.hands[o]; h; h &= h - 1) out[std::countr_zero(h)] = 1.0f;
  for (unsigned seat = 0; seat < 4; ++seat)
    for (CardSet p = tracking.played_by_seat[seat]; p; p &= p - 1) out[32 + std::countr_zero(p)] = seat_code(seat, o);
  for (unsigned seat = 0; seat < 4; ++seat) {
    const Card c = belief::trick_card(s, seat);
    if (c != NO_CARD) out[32 + c] = seat_code(seat, o);
  }
  belief::write_play_order(s, tracking, out + 64, out + 96);
  belief::encode_bid_history(out, COMPACT_OBS_SIZE, 128, tracking.bid_history, o, tracking.dealer);
  belief::write_contract(s, o, out + 200);
  if (!beliefs) return;
  const CardSet known = s.hands[o] | s.played_cards;
  for (unsigned rel = 1; rel < 4; ++rel) {
    const unsigned seat = (o + rel) & 3;
    for (unsigned c = 0; c < 32; ++c)
      if (known >> c & 1 || beliefs->probs[seat][c] == 0.0f) out[208 + 32 * (rel - 1) + c] = 1.0f;
  }
}

}  // namespace brenik::search
