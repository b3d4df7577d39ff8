/*
 * Encodes what one seat knows of a deal as floats, in a long and a compact layout. Both writers
 * clear their whole output first, so later steps set only the slots that apply, and both mask the
 * observer to 0..3. Output blocks are ordered relative to that observer, while the state, the
 * record and the beliefs are indexed by absolute seat.
 */
#include "obs/belief_obs.hpp"

#include <algorithm>

namespace brenik::obs {

using namespace engine;

namespace {
// Seat 0 seen by observer 3 gives (0 + 4 - 3) & 3 = 1, hence 0.5; the + 1 keeps the observer's own
// cards apart from the 0 of an unplayed card.
float seat_code(unsigned seat, unsigned observer) { return float(((seat + 4 - observer) & 3) + 1) * 0.25f; }
}  // namespace

void write_belief_observation(const GameState& s, const EnvTracking& tracking, unsigned observer,
                              float out[BELIEF_OBS_SIZE]) {
  std::fill(out, out + BELIEF_OBS_SIZE, 0.0f);
  const unsigned o = observer & 3;
  const unsigned own = o & 1, other = own ^ 1;

  set_card_flags(out, s.hands[o]);
  for (unsigned rel = 0; rel < 4; ++rel) {
    const unsigned seat = (o + rel) & 3;
    // The union below makes a trick card that is already in the record harmless.
    const Card on_trick = trick_card(s, seat);
    set_card_flags(out + 32 + 32 * rel,
                   tracking.played_by_seat[seat] | (on_trick == NO_CARD ? 0 : card_bit(on_trick)));
  }
  write_play_order(s, tracking, out + 160, out + 192);
  encode_bid_history(out, BELIEF_OBS_SIZE, 224, tracking.bid_history, o, tracking.dealer);
  write_contract(s, o, out + 296);
  for (unsigned rel = 1; rel < 4; ++rel) {
    const uint8_t voids = s.voids[(o + rel) & 3];
    for (unsigned suit = 0; suit < 4; ++suit)
      if (voids >> suit & 1) out[304 + 4 * (rel - 1) + suit] = 1.0f;
  }
  out[316] = float(s.points[own]) / 252.0f;
  out[317] = float(s.points[other]) / 252.0f;
  out[318] = float(s.tricks_won[own]) * 0.125f;
  out[319] = float(s.tricks_won[other]) * 0.125f;
  out[320 + ((o + 4 - (s.dealer & 3)) & 3)] = 1.0f;
  const Card led = trick_card(s, s.trick_lead);
  if (s.cards_in_trick > 0 && led != NO_CARD) out[324 + suit_of(led)] = 1.0f;
  // Integer division counts full tricks only: 14 recorded plays give 3, hence 0.375.
  out[328] = float(tracking.play_sequence.size() / 4) * 0.125f;
  out[329] = float(s.cards_in_trick) * 0.25f;
}

void write_compact_observation(const GameState& s, const EnvTracking& tracking, const record::CardWeights* beliefs,
                               unsigned observer, float out[COMPACT_OBS_SIZE]) {
  std::fill(out, out + COMPACT_OBS_SIZE, 0.0f);
  const unsigned o = observer & 3;
  set_card_flags(out, s.hands[o]);
  for (unsigned seat = 0; seat < 4; ++seat)
    for (CardSet p = tracking.played_by_seat[seat]; p; p &= p - 1) out[32 + std::countr_zero(p)] = seat_code(seat, o);
  for (unsigned seat = 0; seat < 4; ++seat) {
    const Card c = trick_card(s, seat);
    if (c != NO_CARD) out[32 + c] = seat_code(seat, o);
  }
  write_play_order(s, tracking, out + 64, out + 96);
  encode_bid_history(out, COMPACT_OBS_SIZE, 128, tracking.bid_history, o, tracking.dealer);
  write_contract(s, o, out + 200);
  if (!beliefs) return;
  // A card in the observer's hand or already played is excluded for all three other seats,
  // whatever the beliefs say.
  const CardSet known = s.hands[o] | s.played_cards;
  for (unsigned rel = 1; rel < 4; ++rel) {
    const unsigned seat = (o + rel) & 3;
    for (unsigned c = 0; c < 32; ++c)
      if (known >> c & 1 || (*beliefs)[seat][c] == 0.0f) out[208 + 32 * (rel - 1) + c] = 1.0f;
  }
}

}  // namespace brenik::obs
