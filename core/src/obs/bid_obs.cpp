/*
 * Builds the observation of the seat to speak: a base part written into the caller's buffer, and a
 * vector of chosen width that reuses that part and then fills its tail.
 */
#include "obs/bid_obs.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace brenik::obs {

void write_bid_observation(float* out, const GameState& s, std::span<const BidHistoryEntry> history) {
  std::fill(out, out + BID_OBS_SIZE, 0.0f);
  const unsigned e = s.current_player;
  set_card_flags(out, s.hands[e]);
  encode_bid_history(out, BID_OBS_SIZE, 32, history, e, s.dealer);
  out[104 + ((e + 4 - (s.dealer & 3u)) & 3u)] = 1.0f;
}

std::vector<float> build_bid_obs(size_t width, const GameState& s, std::span<const BidHistoryEntry> history) {
  // Checked before anything is written, because the base writer fills 108 floats whatever the
  // width and would overrun a shorter vector.
  if (!bid_obs_width(width))
    throw std::runtime_error("Unsupported bid NN obs_dim=" + std::to_string(width) + " (expected 108/110/113/117)");
  std::vector<float> obs(width, 0.0f);
  write_bid_observation(obs.data(), s, history);
  if (width >= 113) {
    obs[110] = 0.5f;
    obs[111] = 1.0f;
  }
  if (width == 117) {
    const engine::CardSet hand = s.hands[s.current_player];
    for (unsigned suit = 0; suit < 4; ++suit) {
      const engine::CardSet king_queen = engine::card_bit(engine::make_card(suit, 4)) |
                                         engine::card_bit(engine::make_card(suit, 5));
      // Comparing with the full mask demands both cards; a lone king leaves the flag 0.
      if ((hand & king_queen) == king_queen) obs[113 + suit] = 1.0f;
    }
  }
  return obs;
}

}  // namespace brenik::obs
