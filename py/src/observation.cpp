#include "observation.hpp"

#include "belief/belief_obs.hpp"

#include <algorithm>
#include <cstring>

#include "belief/belief_obs.hpp"

namespace brenik::py {

using namespace engine;

namespace {
void set_flags(float* out, CardSet set) {
  for (; set; set &= set - 1) out[std::countr_zero(set)] = 1.0f;
}
}  // namespace

void make_observation(const GameState& s, const CardSet played_by_seat[4], std::span<const uint8_t> play_sequence,
                      std::span<const BidHistoryEntry> bid_history, unsigned dealer, float* out) {
  std::fill(out, out + OBS_SIZE, 0.0f);
  const unsigned e = s.current_player;
  const unsigned own_team = e & 1, other_team = own_team ^ 1;

  set_flags(out, s.hands[e]);
  CardSet on_trick = 0;
  for (unsigned rel = 0; rel < 4; ++rel) {
    const Card c = s.current_trick[(e + rel) & 3];
    if (c == NO_CARD) continue;
    out[32 + 32 * rel + c] = 1.0f;
    on_trick |= card_bit(c);
  }
  for (unsigned rel = 1; rel < 4; ++rel) set_flags(out + 128 + 32 * rel, played_by_seat[(e + rel) & 3] & ~on_trick);

  out[256 + s.contract.trump] = 1.0f;
  out[260] = float(unsigned{s.contract.value} * 10) / 250.0f;
  out[261] = s.contract.team == own_team ? 1.0f : 0.0f;
  out[262] = float(s.contract.coinche) * 0.5f;
  for (unsigned rel = 1; rel < 4; ++rel) {
    const uint8_t voids = s.voids[(e + rel) & 3];
    for (unsigned suit = 0; suit < 4; ++suit)
      if (voids & (1u << suit)) out[263 + 4 * (rel - 1) + suit] = 1.0f;
  }
  out[275] = float(s.points[own_team]) / 252.0f;
  out[276] = float(s.points[other_team]) / 252.0f;
  out[277] = float(s.tricks_won[own_team]) * 0.125f;
  out[278] = float(s.tricks_won[other_team]) * 0.125f;

  belief::encode_bid_history(out, OBS_SIZE, 279, bid_history, e, dealer);

  for (size_t k = 0; k < play_sequence.size(); ++k) {
    const Card c = play_sequence[k];
    if (c >= 32) continue;
    out[351 + c] = float(k / 4 + 1) * 0.125f;
    out[383 + c] = float(k % 4 + 1) * 0.25f;
  }
}

}  // namespace brenik::py
