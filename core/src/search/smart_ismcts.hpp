// Smart information-set MCTS: one searcher per seat keeps that seat's card beliefs
// through the deal and samples the hidden hands in proportion to them.
//
//   tree        the seat's own tree store, scratch for every run (emptied, not freed)
//   belief_net  the seat's belief network; the Env never gives one
//   tracking    the deal's record for the network; made by init_deal only when the
//               searcher holds a network, so it stays absent in every Env searcher
//   beliefs     the seat's CardBeliefs (observer = the searcher's seat), soft inferences on
//
// Sampling weights are fixed once per search: with use_belief_net, a network and its
// record, the network's weights over the 330-float belief observation (unmasked, as the
// network gives them: NetworkFeed::BeliefObservationUnmasked; a network wider than 330
// inputs does not fit and is passed over); else the column-normalised beliefs; else none
// (greedy sampling, as the naive search). The search loop is search_determinized.
#pragma once

#include <array>
#include <optional>

#include "belief/belief_net.hpp"
#include "belief/card_beliefs.hpp"
#include "record/deal_record.hpp"
#include "search/naive_ismcts.hpp"

namespace brenik::search {

struct SmartIsMctsSearch {
  MctsSearch tree;
  std::optional<belief::BeliefNet> belief_net;
  std::optional<record::EnvTracking> tracking;
  std::optional<belief::CardBeliefs> beliefs;

  // Fresh beliefs of `seat` for the deal of `state`, and with a network a fresh record
  // for the state's dealer; the tree is not touched.
  void init_deal(const GameState& state, uint8_t seat);

  // Offers `action`, taken by `player` in `state` (the state before it), to the beliefs
  // and the tracking record, where present.
  void record_action(const GameState& state, uint8_t player, uint8_t action);

  // The weights the attempts sample with, decided once per search. The network's work
  // vectors are its only scratch.
  std::optional<CardWeights> sampling_weights(const GameState& state, const IsMctsConfig& config);

  // The beliefs and tracking are only read. A current_player above 3 throws EngineError.
  SearchStats search_with_stats(const GameState& state, const IsMctsConfig& config, platform::ChaCha12Rng& rng,
                                IsMctsProfile* profile = nullptr);
};

// Offers `action`, taken by the state's current_player, to the searchers of seats 0..3
// in turn, the acting seat's own included; `state` is the state before the action.
void record_action(std::array<SmartIsMctsSearch, 4>& searchers, const GameState& state, uint8_t action);

}  // namespace brenik::search
