/*
 * Routes an action to the auction or card-play rules by the current phase, and scores the deal
 * from the state's own tallies.
 */
#include "engine/game.hpp"

namespace brenik::engine {

void GameState::step(uint8_t action) {
  switch (phase) {
    case Phase::Bidding: apply_bid(*this, action); return;
    case Phase::Playing: apply_play(*this, action); return;
    default: throw EngineError("Cannot step a terminal state");
  }
}

std::array<float, 2> GameState::rewards() const { return score_deal(contract, points, tricks_won, belote); }

}  // namespace brenik::engine
