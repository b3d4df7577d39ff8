// The deal's transitions (GameState::step) and its score (GameState::rewards) are
// declared on GameState; this header gathers the rule modules for their callers.
#pragma once

#include "engine/bidding.hpp"
#include "engine/card.hpp"
#include "engine/play.hpp"
#include "engine/scoring.hpp"
#include "engine/state.hpp"
#include "engine/trick.hpp"

namespace brenik::engine {

// The legal actions of the phase as one mask: bids in the auction, cards in play,
// nothing once the deal is done.
inline uint64_t legal_actions(const GameState& s) {
  switch (s.phase) {
    case Phase::Bidding: return legal_bids(s);
    case Phase::Playing: return legal_plays(s);
    default: return 0;
  }
}

}  // namespace brenik::engine
