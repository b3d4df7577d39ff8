// Who wins a trick, and the strongest card of a suit lying on the current trick.
#pragma once

#include "engine/state.hpp"

namespace brenik::engine {

// Seat winning among the first n cards (n >= 1) played from `lead`, cards by seat.
// A trump beats everything, else the highest card of the led suit; ties keep the earlier card.
uint8_t winner_so_far(const Card trick[4], unsigned lead, unsigned n, unsigned trump);

inline uint8_t trick_winner(const Card trick[4], unsigned lead, unsigned trump) {
  return winner_so_far(trick, lead, 4, trump);
}

// Rank of the card of `suit` on the current trick with the greatest TRUMP_ORDER,
// or -1 when the trick holds no card of that suit.
int best_trump_rank_on_trick(const GameState& s, unsigned suit);

}  // namespace brenik::engine
