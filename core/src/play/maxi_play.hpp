// The maxi card player (all four hands in view, nothing drawn): following is the
// heuristic's (heuristic.hpp); the leads follow the maxi conventions:
//   declarer with trumps   K and Q of trumps: the K on an even trump count, else the Q;
//                          trumps out: a safe strongest trump at 110+ (else the weakest),
//                          a lone J, the weakest trump, the weakest of 7/8/Q, a short suit
//   declarer otherwise     at 120+ a safe highest side card; else `lead_neutral`
//   defender               one or two trumps: a side singleton below the 10; three or more:
//                          the top of the longest side suit (an Ace wins a tie); a lone
//                          trump at 100 or less with no side pair; a safe highest side
//                          card; else `lead_smallest_side_suit`
#pragma once

#include "engine/game.hpp"

namespace brenik::play {

using engine::Card;
using engine::CardSet;
using engine::GameState;

// Whether neither opponent of `seat` could beat `card` if it were led: a higher trump,
// a higher card of its suit, or a trump when void in it. The partner is not examined.
bool is_safe_lead(const GameState& s, unsigned seat, Card card);

// The lowest-point card of the side suit with the fewest cards in `cards` (the first in
// suit order among equals); the lowest-point card of `cards` when it holds no side suit.
Card lead_smallest_side_suit(unsigned trump, CardSet cards);

// The Q of the first side suit holding A and Q without the K; else the lowest-point card
// of the longest side suit (the first among equals); else the lowest-point card of `cards`.
Card lead_neutral(unsigned trump, CardSet cards);

// The highest card of the first side suit (in suit order) of `cards` whose lead is safe
// for `current_player`; 32 when there is none.
Card first_safe_top(const GameState& s, CardSet cards);

// The maxi card for `current_player`, given its legal set; 32 for an empty set.
Card maxi_play_from(const GameState& s, CardSet legal);
inline Card maxi_play_action(const GameState& s) { return maxi_play_from(s, engine::legal_plays(s)); }

}  // namespace brenik::play
