/*
 * Turns a game state and its histories into one flat float array seen from the player to act.
 * Seats are taken relative to that player and suits go through slot_of, so one routine serves both
 * the plain and the suit-canonical numbering. The auction block is delegated to
 * encode_bid_history, and make_observation is the same routine with suits in their own order and
 * trump flags on.
 */
#include "obs/play_obs.hpp"

#include <algorithm>

namespace brenik::obs {

using engine::Card;
using engine::CardSet;
using engine::NO_CARD;

namespace {

void set_slotted_flags(float* out, CardSet set, const SuitPerm& slot_of) {
  for (; set; set &= set - 1) out[canonical_card(Card(std::countr_zero(set)), slot_of)] = 1.0f;
}

}  // namespace

void write_play_observation(const GameState& s, const CardSet played_by_seat[4], std::span<const uint8_t> play_sequence,
                            std::span<const BidHistoryEntry> bid_history, unsigned dealer, const SuitPerm& slot_of,
                            bool trump_flags, float* out) {
  const size_t t = trump_flags ? 4 : 0;  // the floats from 256 on sit t further
  // Everything below, encode_bid_history included, relies on this clear, because flags and slots
  // without a value are skipped, not written as zero.
  std::fill(out, out + DMC_OBS_SIZE + t, 0.0f);
  const unsigned p = s.current_player;
  const unsigned own_team = p & 1, other_team = own_team ^ 1;

  set_slotted_flags(out, s.hands[p], slot_of);
  // Cards still on the table are collected here and taken out of the played sets below, so a card
  // is not flagged both in the current trick and in the completed ones.
  CardSet on_trick = 0;
  for (unsigned rel = 0; rel < 4; ++rel) {
    const Card c = s.current_trick[(p + rel) & 3];
    if (c == NO_CARD) continue;
    out[32 + 32 * rel + canonical_card(c, slot_of)] = 1.0f;
    on_trick |= engine::card_bit(c);
  }
  for (unsigned rel = 1; rel < 4; ++rel)
    set_slotted_flags(out + 128 + 32 * rel, played_by_seat[(p + rel) & 3] & ~on_trick, slot_of);

  if (trump_flags) out[256 + slot_of[s.contract.trump]] = 1.0f;
  out[256 + t] = float(unsigned{s.contract.value} * 10) / 250.0f;
  out[257 + t] = s.contract.team == own_team ? 1.0f : 0.0f;
  out[258 + t] = float(s.contract.coinche) * 0.5f;
  for (unsigned rel = 1; rel < 4; ++rel) {
    const uint8_t voids = s.voids[(p + rel) & 3];
    // Partner is rel 2, so its void in the suit at slot 3 sets float 259 + 4 + 3 = 266 when t is
    // 0.
    for (unsigned suit = 0; suit < 4; ++suit)
      if (voids & (1u << suit)) out[259 + t + 4 * (rel - 1) + slot_of[suit]] = 1.0f;
  }
  out[271 + t] = float(s.points[own_team]) / 252.0f;
  out[272 + t] = float(s.points[other_team]) / 252.0f;
  out[273 + t] = float(s.tricks_won[own_team]) * 0.125f;
  out[274 + t] = float(s.tricks_won[other_team]) * 0.125f;

  encode_bid_history(out, DMC_OBS_SIZE + t, 275 + t, bid_history, p, dealer, slot_of);

  for (size_t k = 0; k < play_sequence.size(); ++k) {
    const Card c = play_sequence[k];
    if (c >= 32) continue;
    const Card x = canonical_card(c, slot_of);
    // Position k = 5 is the second card of the second trick: 0.25 here and 0.5 in the place block.
    out[347 + t + x] = float(k / 4 + 1) * 0.125f;
    out[379 + t + x] = float(k % 4 + 1) * 0.25f;
  }
}

void make_observation(const GameState& s, const CardSet played_by_seat[4], std::span<const uint8_t> play_sequence,
                      std::span<const BidHistoryEntry> bid_history, unsigned dealer, float* out) {
  write_play_observation(s, played_by_seat, play_sequence, bid_history, dealer, SUITS_IN_ORDER, true, out);
}

}  // namespace brenik::obs
