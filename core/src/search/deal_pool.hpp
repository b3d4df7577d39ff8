// The deal pool (ElephantMemory): whole deals that one seat's searcher has sampled or
// deduced, each with a likelihood weight that the later play of the deal lowers:
//
//   deals[i]         the four hands of deal i, as they were at the search that added it
//   deal_weights[i]  its weight; 0 marks a deal that the play has ruled out
//   decay_action     factor per higher card of the suit that a deal gives a seat that
//                    played low (only with soft_decay)
//   decay_search     factor on every weight before a search adds its deals (below 1.0)
//   observer         the seat whose searcher keeps the pool
//
// The pool's evidence, the weighted share of the deals in which each seat holds each
// hidden card, can sharpen the searcher's card weights.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/state.hpp"
#include "record/card_weights.hpp"

namespace brenik::search {

using record::CardWeights;
using engine::Card;
using engine::CardSet;
using engine::GameState;

using Deal = std::array<CardSet, 4>;

struct ElephantMemory {
  std::vector<Deal> deals;
  std::vector<float> deal_weights;
  float decay_action = 1.0f;
  float decay_search = 1.0f;
  bool soft_decay = false;
  uint8_t observer = 0;

  static constexpr size_t PRUNE_ABOVE = 200;  // ruled-out deals go once the pool is larger

  // None when the weights sum below 1e-6.
  std::optional<CardWeights> compute_evidence(const GameState& s) const;

  // A search's new deals: every weight so far times decay_search (when below 1.0), then
  // each deal appended with weight 1.0.
  void add_deals(std::span<const Deal> added);

  // Seat `player` played `card` (of `trump`'s contract): deals that do not give it the
  // card are ruled out, the others decay for each higher card of the suit it kept.
  // Nothing for the pool's own observer, an empty pool, or a seat or card out of range.
  void record_play(unsigned player, Card card, unsigned trump);

  void clear() {
    deals.clear();
    deal_weights.clear();
  }
};

}  // namespace brenik::search
