/*
 * Keeps one seat's beliefs current through a deal and searches with hands sampled from them.
 * init_deal comes first, then each action is recorded with the state before it; a search turns
 * what was gathered into weights once and passes them to the shared attempt loop.
 */
#include "search/smart_ismcts.hpp"

namespace brenik::search {

void SmartIsMctsSearch::init_deal(const GameState& state, uint8_t seat) {
  beliefs = belief::CardBeliefs::make(state, seat);
  if (belief_net) tracking.emplace(state.dealer);
}

void SmartIsMctsSearch::record_action(const GameState& state, uint8_t player, uint8_t action) {
  if (beliefs) beliefs->record_action(state, player, action);
  if (tracking) record::record_action(*tracking, state, action);
}

void record_action(std::array<SmartIsMctsSearch, 4>& searchers, const GameState& state, uint8_t action) {
  for (SmartIsMctsSearch& searcher : searchers) searcher.record_action(state, state.current_player, action);
}

std::optional<CardWeights> SmartIsMctsSearch::sampling_weights(const GameState& state, const IsMctsConfig& config) {
  const unsigned seat = state.current_player;  // above 3: the search loop refuses it
  constexpr NetworkFeed feed = NetworkFeed::BeliefObservationUnmasked;
  // Failing any of these tests falls through to the beliefs. Null stands in for them in the call
  // because this feed neither masks nor writes the compact observation.
  if (config.use_belief_net && belief_net && tracking && network_feedable(belief_net->obs_dim, feed) && seat < 4)
    return network_weights(*belief_net, state, *tracking, nullptr, seat, feed);
  if (beliefs) return beliefs->normalized();
  return std::nullopt;
}

SearchStats SmartIsMctsSearch::search_with_stats(const GameState& state, const IsMctsConfig& config,
                                                 platform::ChaCha12Rng& rng, IsMctsProfile* profile) {
  AttemptBudget budget = start_budget(state, config, profile);  // the deadline comes before the weights
  const std::optional<CardWeights> weights = sampling_weights(state, config);
  // The loop gets a pointer into the local weights, or null for greedy draws.
  return run_attempts(tree, state, config, rng, budget, weights ? &*weights : nullptr, profile);
}

}  // namespace brenik::search
