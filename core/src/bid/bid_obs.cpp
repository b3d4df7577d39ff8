/*
 * Encodes the speaker's hand, the auction and the speaker's place as floats, clearing the buffer
 * first because the hand and place steps write only ones.
 */
#include "bid/bid_obs.hpp"

#include <algorithm>
#include <bit>

namespace brenik::bid {

void write_bid_observation(float* out, const engine::GameState& s, std::span<const belief::BidHistoryEntry> history) {
  std::fill(out, out + BID_OBS_SIZE, 0.0f);
  const unsigned e = s.current_player;
  for (engine::CardSet hand = s.hands[e]; hand; hand &= hand - 1) out[std::countr_zero(hand)] = 1.0f;
  belief::encode_bid_history(out, BID_OBS_SIZE, 32, history, e, s.dealer);
  // Seat 0 with dealer 3 gives 1, so slot 105.
  out[104 + ((e + 4 - (s.dealer & 3u)) & 3u)] = 1.0f;
}

}  // namespace brenik::bid
