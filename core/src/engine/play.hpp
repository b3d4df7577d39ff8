// Card play: the legal cards of the seat to act and the application of a card.
#pragma once

#include "engine/state.hpp"

namespace brenik::engine {

// Legal cards of `current_player` (meant for phase Playing; the phase is not read).
CardSet legal_plays(const GameState& s);

// Plays `card` for `current_player`: trick, voids, belote, trick completion and the
// end of the deal. Checks neither the phase, nor ownership, nor legality.
void apply_play(GameState& s, Card card);

}  // namespace brenik::engine
