// Playouts to the end of the deal: the uniformly random playout behind `rollout` and the
// MCTS searches' random policy, and what a state needs to be played out to its score.
#pragma once

#include <array>
#include <optional>

#include "engine/game.hpp"
#include "platform/rng.hpp"

namespace brenik::search {

using engine::Card;
using engine::CardSet;
using engine::GameState;

inline bool is_done(const GameState& s) {
  return s.phase != engine::Phase::Bidding && s.phase != engine::Phase::Playing;
}

// Plays uniformly random legal actions (bids in the auction, cards in play) until the
// deal is done, drawing one uniform index per action as `action_random` does. Returns
// false, leaving the state where it stuck, at a play position without a legal card.
bool play_out_random(GameState& s, platform::ChaCha12Rng& rng);

// [NS, EW] rewards of the random playout of `s` (played in place: pass a copy).
// Throws EngineError("cannot sample empty range") at a play position without a card.
std::array<float, 2> rollout_random(GameState& s, platform::ChaCha12Rng& rng);

// What playing a state out to its score needs: in the auction and in play the fields
// of `engine::search_fault`; a contract that scores (team 0..1, coinche 0..2); from the
// auction, an auction that ends in such a contract (bidder 0..3, coinche 0..2) with
// room left for the tricks (at most 7 completed), since play starts from those bytes.
std::optional<engine::StateFault> playout_fault(const GameState& s);


}  // namespace brenik::search
