// The steps that the information-set searchers (naive and smart IS-MCTS, IS-DD) share.
//
//   budget    max(1, n x time_budget_ms div 8) ms for an acting hand of n cards, computed
//             in 64 bits; the deadline is fixed once per search
//   attempts  until the deadline, read before each attempt only (a run or solve once
//             started always finishes), or n_determinizations in count mode; a failed
//             draw is an attempt too
//   draw      determinize_weighted when there are weights and, when it fails,
//             determinize_greedy in the same attempt; greedy alone without weights
//   network   a belief network's card weights, fed and taken as each searcher's rule
//             says (NetworkFeed)
//
// Each searcher keeps what it does differently: IS-DD answers a single legal card before
// it fixes a deadline (no clock read, nothing drawn), while IS-MCTS spends its whole
// budget on it. Both fix their deadline before they compute their weights.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "belief/belief_net.hpp"
#include "belief/card_beliefs.hpp"
#include "engine/state.hpp"
#include "record/deal_record.hpp"
#include "search/determinize.hpp"

namespace brenik::search {

using engine::GameState;
using SearchClock = std::chrono::steady_clock;

// The budget in ms for an acting hand of `cards` cards: at least 1, no overflow.
uint64_t scaled_budget_ms(uint32_t time_budget_ms, unsigned cards);

// The attempts of one search: in time mode until a deadline fixed at construction, else
// `n_attempts` of them.
class AttemptBudget {
 public:
  AttemptBudget(std::optional<uint32_t> time_budget_ms, uint32_t n_attempts, unsigned cards);

  // Whether another attempt is due (the clock read in time mode); counts it.
  bool next() {
    const bool due = deadline_ ? SearchClock::now() < *deadline_ : attempts_ < n_attempts_;
    attempts_ += due;
    return due;
  }

  // The scaled budget of time mode, 0 in count mode.
  uint64_t budget_ms() const { return budget_ms_; }

 private:
  std::optional<SearchClock::time_point> deadline_;
  uint64_t budget_ms_ = 0;
  uint64_t attempts_ = 0;
  uint32_t n_attempts_;
};

// One attempt's draw of the hidden hands for `seat`.
template <class Rng>
std::optional<GameState> draw_sample(const GameState& s, unsigned seat, const CardWeights* weights, Rng& rng) {
  std::optional<GameState> sample;
  if (weights) sample = determinize_weighted(s, seat, *weights, rng);
  if (!sample) sample = determinize_greedy(s, seat, rng);
  return sample;
}

// How a searcher feeds its belief network and takes its weights; the two searchers differ.
enum class NetworkFeed {
  // Smart IS-MCTS: the 330-float belief observation for any width up to 330, the weights
  // as the network gives them.
  BeliefObservationUnmasked,
  // IS-DD: the compact observation for a width of 304, else the 330 floats; each hidden
  // card's weights zeroed for the seats whose card beliefs are exactly 0 and the column
  // rescaled to sum to 1.
  CompactOrBeliefMasked,
};

// Whether a network of this input width can be fed under the rule.
constexpr bool network_feedable(size_t obs_dim, NetworkFeed feed) {
  return obs_dim <= obs::BELIEF_OBS_SIZE ||
         (feed == NetworkFeed::CompactOrBeliefMasked && obs_dim == obs::COMPACT_OBS_SIZE);
}

// The network's card weights for `observer` (0..3) under the rule; the width must be
// feedable. `beliefs` (the observer's, or null) fills the compact observation and masks.
CardWeights network_weights(belief::BeliefNet& net, const GameState& s, const record::EnvTracking& tracking,
                            const belief::CardBeliefs* beliefs, unsigned observer, NetworkFeed feed);

// Multiplies a column of four weights by 1 / its sum (seat order), when the sum is above 0.
void normalise_column(CardWeights& w, unsigned card);

}  // namespace brenik::search
