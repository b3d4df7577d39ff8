// The bid observations of the seat to speak (the state's current player): the base 108
// floats, and the widths 110, 113 and 117 that add a match-context tail at neutral values.
//
//     0..31   own hand (flag per card)
//    32..103  auction: the bid-history slots (12 x 6)
//   104..107  own place after the dealer: 104 dealer, 105 first speaker, 106, 107
//   108..109  (110+) own and other team's match score: 0
//   110..112  (113+) win probability 0.5, leader distance 1, score difference 0
//   113..116  (117)  one flag per suit in which the seat holds both K and Q
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "obs/encoders.hpp"

namespace brenik::obs {

inline constexpr size_t BID_OBS_SIZE = 108;

// The widths a bid observation can be built in.
inline constexpr std::array<size_t, 4> BID_OBS_WIDTHS = {108, 110, 113, 117};

constexpr bool bid_obs_width(size_t width) {
  for (size_t w : BID_OBS_WIDTHS)
    if (w == width) return true;
  return false;
}

// Overwrites out[0 .. 108). The current player must be 0..3; a dealer above 3 counts
// modulo 4. Allocates nothing.
void write_bid_observation(float* out, const GameState& s, std::span<const BidHistoryEntry> history);

// The bid observation of `width` floats. Throws std::runtime_error "Unsupported bid NN
// obs_dim=W (expected 108/110/113/117)" for a width not in BID_OBS_WIDTHS.
std::vector<float> build_bid_obs(size_t width, const GameState& s, std::span<const BidHistoryEntry> history);

}  // namespace brenik::obs
