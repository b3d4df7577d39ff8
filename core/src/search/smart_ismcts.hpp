// Smart information-set MCTS: one searcher per seat keeps that seat's card beliefs
// through the deal and samples the hidden hands in proportion to them.
//
//   tree      the seat's own tree store, scratch for every run (emptied, not freed)
//   tracking  the deal's record for a belief network; made by init_deal only when the
//             searcher holds a network, so it stays absent in every Env searcher
//   beliefs   the seat's CardBeliefs (observer = the searcher's seat), soft inferences on
//
// Sampling weights are fixed once per search: the column-normalised beliefs, or none
// (greedy sampling, as the naive search). The search loop is search_determinized.
#pragma once

#include <array>
#include <optional>

#include "belief/card_beliefs.hpp"
#include "dmc/dmc_obs.hpp"
#include "search/naive_ismcts.hpp"

namespace brenik::search {

struct SmartIsMctsSearch {
  MctsSearch tree;
  std::optional<dmc::EnvTracking> tracking;
  std::optional<belief::CardBeliefs> beliefs;

  // Fresh beliefs of `seat` for the deal of `state`; the tree is not touched.
  void init_deal(const GameState& state, uint8_t seat);

  // Offers `action`, taken by `player` in `state` (the state before it), to the beliefs
  // and the tracking record, where present.
  void record_action(const GameState& state, uint8_t player, uint8_t action);

  // The weights the attempts sample with, decided once per search.
  std::optional<CardWeights> sampling_weights(const GameState& state, const IsMctsConfig& config) const;

  // The beliefs and tracking are only read. The state must pass engine::search_fault.
  SearchStats search_with_stats(const GameState& state, const IsMctsConfig& config, platform::ChaCha12Rng& rng,
                                IsMctsProfile* profile = nullptr);
};

// Offers `action`, taken by the state's current_player, to the searchers of seats 0..3
// in turn, the acting seat's own included; `state` is the state before the action.
void record_action(std::array<SmartIsMctsSearch, 4>& searchers, const GameState& state, uint8_t action);

}  // namespace brenik::search
