/*
 * Hands its inputs unchanged to the dmc observation writer, adding only a fixed suit order and a
 * true flag.
 */
#include "observation.hpp"

#include "belief/belief_obs.hpp"

namespace brenik::py {

// The writer gets a bare pointer, so the two lengths are matched at compile time.
static_assert(OBS_SIZE == dmc::PLAIN_OBS_SIZE);

void make_observation(const engine::GameState& s, const engine::CardSet played_by_seat[4],
                      std::span<const uint8_t> play_sequence, std::span<const BidHistoryEntry> bid_history,
                      unsigned dealer, float* out) {
  dmc::write_play_observation(s, played_by_seat, play_sequence, bid_history, dealer, belief::SUITS_IN_ORDER, true, out);
}

}  // namespace brenik::py
