// The base bid observation: 108 floats for the seat to speak (the state's current player).
//
//     0..31   own hand (flag per card)
//    32..103  auction: the bid-history slots (12 x 6)
//   104..107  own place after the dealer: 104 dealer, 105 first speaker, 106, 107
#pragma once

#include <cstddef>
#include <span>

#include "belief/belief_obs.hpp"
#include "engine/state.hpp"

namespace brenik::bid {

inline constexpr size_t BID_OBS_SIZE = 108;

// Overwrites out[0 .. 108). The current player must be 0..3; a dealer above 3 counts
// modulo 4. Allocates nothing.
void write_bid_observation(float* out, const engine::GameState& s, std::span<const belief::BidHistoryEntry> history);

}  // namespace brenik::bid
