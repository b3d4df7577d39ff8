// The belief network's inputs: what an observer seat knows of the deal.
//
// The belief observation, 330 floats:
//     0..31   own hand                    224..295  bid history, 12 slots of 6 floats
//    32..159  cards played by own, next,  296..303  contract (outside the auction):
//             partner, previous seat                trump flags, value/250, own team
//             (current trick included)              declares, other team, coinche/2
//   160..191  trick number/8 of each      304..315  voids of next, partner, previous
//             played card                 316..319  points/252, tricks/8: own, other
//   192..223  place in its trick/4        320..323  observer's seat after the dealer
//                                         324..327  led suit   328 tricks/8   329 cards on trick/4
//
// The compact observation, 304 floats, for a network of that input width:
//     0..31   own hand                       128..199  bid history, 12 slots of 6
//    32..63   seat code of each played card  200..207  contract (outside the auction)
//             (0.25 own, 0.5 next, 0.75      208..303  cards excluded for next, partner,
//              partner, 1.0 previous)                  previous: known to the observer or
//    64..95   trick number/8 of each card              ruled out by the card beliefs (all 0
//    96..127  place in its trick/4                     without beliefs)
//
// Seats are relative to the observer o: next (o+1), partner (o^2), previous (o+3).
#pragma once

#include <cstddef>

#include "obs/encoders.hpp"
#include "record/card_weights.hpp"

namespace brenik::obs {

inline constexpr size_t BELIEF_OBS_SIZE = 330;
inline constexpr size_t COMPACT_OBS_SIZE = 304;

// The 330 floats for `observer` (0..3), from the state and the deal's record. Slots take
// the record's dealer, the seat-after-dealer flag the state's.
void write_belief_observation(const GameState& s, const EnvTracking& tracking, unsigned observer,
                              float out[BELIEF_OBS_SIZE]);

// The 304 floats for `observer` (0..3). `beliefs` is the table of the observer's card
// beliefs, of which only the entries that are exactly 0 are read; null leaves 208..303 0.
void write_compact_observation(const GameState& s, const EnvTracking& tracking, const record::CardWeights* beliefs,
                               unsigned observer, float out[COMPACT_OBS_SIZE]);

}  // namespace brenik::obs
