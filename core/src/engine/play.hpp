// Card play: the legal cards of the seat to act and the application of a card.
#pragma once

#include "engine/state.hpp"

namespace brenik::engine {

// Legal cards of `current_player` (meant for phase Playing; the phase is not read).
CardSet legal_plays(const GameState& s);

// Start of card play: phase Playing, the seat after the dealer leads and is to play,
// no card on the trick. The end of an auction, the CFN reader and the four-suit solve
// start the play this way.
void start_play(GameState& s);
// The same, leaving the trick and its card count as they are (the analysis setter
// `set_phase_playing`, which may be called in the middle of a trick).
void start_play_keeping_trick(GameState& s);

// Plays `card` for `current_player`: trick, voids, belote, trick completion and the
// end of the deal. Checks neither the phase, nor ownership, nor legality.
void apply_play(GameState& s, Card card);

}  // namespace brenik::engine
