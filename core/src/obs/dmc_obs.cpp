/*
 * Ranks the suits of the player to act, trump first, then passes the inverse of that order to the
 * writer that also serves the 415-float layout.
 */
#include "obs/dmc_obs.hpp"

namespace brenik::obs {

using engine::CardSet;

SuitPerm canonical_suit_order(const GameState& s, CardSet played_by_player) {
  const unsigned trump = s.contract.trump;
  const CardSet held = s.hands[s.current_player] | played_by_player;
  SuitPerm perm{uint8_t(trump), 0, 0, 0};
  unsigned keys[4] = {};
  unsigned n = 1;
  for (uint8_t suit = 0; suit < 4; ++suit) {
    if (suit == trump) continue;
    // The count outweighs the ranks: ranks 0 and 7 give 512 + 129 = 641, ahead of a lone rank 7 at
    // 256 + 128 = 384.
    const unsigned key = holding_key(held, suit);
    // Insertion from the right, passing only smaller keys: equal keys keep suit order.
    unsigned k = n++;
    for (; k > 1 && keys[k - 1] < key; --k) {
      keys[k] = keys[k - 1];
      perm[k] = perm[k - 1];
    }
    keys[k] = key;
    perm[k] = suit;
  }
  return perm;
}

void write_dmc_observation(const GameState& s, const EnvTracking& tracking, float* out) {
  const SuitPerm perm = canonical_suit_order(s, tracking.played_by_seat[s.current_player]);
  write_play_observation(s, tracking.played_by_seat, tracking.play_sequence, tracking.bid_history, tracking.dealer,
                         suit_slots(perm), false, out);
}

}  // namespace brenik::obs
