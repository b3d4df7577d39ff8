// The 415-float observation of the seat to act.
//
//     0..31   own hand              160..255  cards next/partner/previous played in
//    32..159  current trick by seat           completed tricks (32 each)
//             (own, next, partner,  256..262  contract: trump flags, value/250,
//              previous; 32 each)             own team declares, coinche/2
//   263..274  voids of next, partner, previous (4 each)
//   275..278  points/252 and tricks/8, own team then other
//   279..350  bid history: 12 slots of (kind, value, 4 suit flags)
//   351..382  trick number/8 of each played card;  383..414  place in trick/4
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "env.hpp"

namespace brenik::py {

inline constexpr size_t OBS_SIZE = 415;

// Observation for the state's current player. The state must pass engine::state_fault
// and every card of play_sequence must be below 32.
void make_observation(const engine::GameState& s, const engine::CardSet played_by_seat[4],
                      std::span<const uint8_t> play_sequence, std::span<const BidHistoryEntry> bid_history,
                      unsigned dealer, float* out);

}  // namespace brenik::py
