/*
 * Sets how long a search may keep sampling and turns a belief network's output into card weights
 * per seat. The deadline is fixed when the budget is constructed, so work done after that point
 * uses up its time.
 */
#include "search/sampling.hpp"

#include <algorithm>
#include <bit>

#include "obs/belief_obs.hpp"

namespace brenik::search {

using engine::CardSet;

uint64_t scaled_budget_ms(uint32_t time_budget_ms, unsigned cards) {
  // Five cards at 100 ms give 500 / 8 = 62 ms.
  return std::max<uint64_t>(1, uint64_t{cards} * time_budget_ms / 8);
}

AttemptBudget::AttemptBudget(std::optional<uint32_t> time_budget_ms, uint32_t n_attempts, unsigned cards)
    : n_attempts_(n_attempts) {
  // Without a deadline, next() counts attempts against n_attempts_ instead.
  if (!time_budget_ms) return;
  budget_ms_ = scaled_budget_ms(*time_budget_ms, cards);
  deadline_ = SearchClock::now() + std::chrono::milliseconds(budget_ms_);
}

void normalise_column(CardWeights& w, unsigned card) {
  const float sum = w[0][card] + w[1][card] + w[2][card] + w[3][card];
  // Written as a negation so that a NaN sum also leaves the column alone.
  if (!(sum > 0.0f)) return;
  const float inv = 1.0f / sum;
  for (unsigned seat = 0; seat < 4; ++seat) w[seat][card] *= inv;
}

CardWeights network_weights(belief::BeliefNet& net, const GameState& s, const record::EnvTracking& tracking,
                            const belief::CardBeliefs* beliefs, unsigned observer, NetworkFeed feed) {
  const bool masked = feed == NetworkFeed::CompactOrBeliefMasked;
  float input[obs::BELIEF_OBS_SIZE];
  if (masked && net.obs_dim == obs::COMPACT_OBS_SIZE)
    obs::write_compact_observation(s, tracking, beliefs ? &beliefs->probs : nullptr, observer, input);
  else
    obs::write_belief_observation(s, tracking, observer, input);
  CardWeights weights = belief::belief_to_weights(net.evaluate(input), net.num_classes, s, observer);
  if (!masked || !beliefs) return weights;
  // Cards the observer holds or that are already played keep the network's weights unchanged.
  const CardSet known = s.hands[observer & 3] | s.played_cards;
  for (CardSet hidden = ~known; hidden; hidden &= hidden - 1) {
    const unsigned c = unsigned(std::countr_zero(hidden));
    for (unsigned seat = 0; seat < 4; ++seat)
      if (beliefs->probs[seat][c] == 0.0f) weights[seat][c] = 0.0f;
    // Weights 1, 1, 2, 0 become 0.25, 0.25, 0.5, 0; a column masked to all zeros stays zero.
    normalise_column(weights, c);
  }
  return weights;
}

}  // namespace brenik::search
