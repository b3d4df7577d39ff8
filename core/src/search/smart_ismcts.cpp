#include "search/smart_ismcts.hpp"

#include "belief/belief_obs.hpp"

namespace brenik::search {

void SmartIsMctsSearch::init_deal(const GameState& state, uint8_t seat) {
  beliefs = belief::CardBeliefs::make(state, seat);
  if (belief_net) tracking.emplace(state.dealer);
}

void SmartIsMctsSearch::record_action(const GameState& state, uint8_t player, uint8_t action) {
  if (beliefs) beliefs->record_action(state, player, action);
  if (tracking) dmc::record_action(*tracking, state, action);
}

void record_action(std::array<SmartIsMctsSearch, 4>& searchers, const GameState& state, uint8_t action) {
  for (SmartIsMctsSearch& searcher : searchers) searcher.record_action(state, state.current_player, action);
}

std::optional<CardWeights> SmartIsMctsSearch::sampling_weights(const GameState& state, const IsMctsConfig& config) {
  const unsigned seat = state.current_player;  // above 3: the search loop refuses it
  if (config.use_belief_net && belief_net && tracking && belief_net->obs_dim <= belief::BELIEF_OBS_SIZE && seat < 4) {
    float obs[belief::BELIEF_OBS_SIZE];
    belief::write_belief_observation(state, *tracking, seat, obs);
    return belief::belief_to_weights(belief_net->evaluate(obs), belief_net->num_classes, state, seat);
  }
  if (beliefs) return beliefs->normalized();
  return std::nullopt;
}

SearchStats SmartIsMctsSearch::search_with_stats(const GameState& state, const IsMctsConfig& config,
                                                 platform::ChaCha12Rng& rng, IsMctsProfile* profile) {
  const std::optional<CardWeights> weights = sampling_weights(state, config);
  return search_determinized(tree, state, config, rng, weights ? &*weights : nullptr, profile);
}

}  // namespace brenik::search
