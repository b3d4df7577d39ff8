// The bid-history slot encoding that every observation shares: the last 12 auction
// entries in 12 slots of 6 floats (kind, value, four suit flags), placed from the slot
// of the first speaker relative to the observer.
//
//   kind   0.2 Pass, 0.4 bid, 0.6 capot, 0.8 Coinche, 1.0 Surcoinche, 0 any other number
//   value  contract value / 250 for a bid, 1.0 for capot, else 0
//   flags  the suit of a bid or capot, at the suit's position (its number unless a map is given)
//
// Slot s is values[base + 6s .. base + 6s + 5]; the first entry of the window goes to slot
// (dealer + 1 - observer) mod 4 and an entry that would reach slot 12 ends the filling.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "dmc/dmc_obs.hpp"

namespace brenik::belief {

using dmc::BidHistoryEntry;

inline constexpr size_t BID_SLOTS_SIZE = 72;

// suit_position[suit] = the flag (0..3) that marks a bid in that suit.
using SuitPositions = std::array<uint8_t, 4>;
inline constexpr SuitPositions SUITS_IN_ORDER = {0, 1, 2, 3};

// Writes only the non-zero floats of the slots, so values[base .. base + 72) must be zero
// already. Throws std::out_of_range when the 72 floats do not fit below `length`.
void encode_bid_history(float* values, size_t length, size_t base, std::span<const BidHistoryEntry> history,
                        unsigned observer, unsigned dealer, const SuitPositions& suit_position = SUITS_IN_ORDER);

}  // namespace brenik::belief
