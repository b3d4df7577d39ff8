/*
 * Encodes one observer's view of a deal as a flat float array, with seats mostly counted from the
 * observer. write_belief_observation clears the array first, because the helpers it then calls
 * write only the entries that apply and rely on zeros elsewhere. Cards come from both the tracked
 * history and the trick on the table.
 */
#include "belief/belief_obs.hpp"

#include <algorithm>
#include <bit>
#include <stdexcept>

#include "engine/bidding.hpp"

namespace brenik::belief {

using namespace engine;

namespace {
void set_flags(float* out, CardSet set) {
  for (; set; set &= set - 1) out[std::countr_zero(set)] = 1.0f;
}
}  // namespace

void encode_bid_history(float* values, size_t length, size_t base, std::span<const BidHistoryEntry> history,
                        unsigned observer, unsigned dealer, const SuitPositions& suit_position) {
  // base is compared first because length - base is unsigned and would wrap if base were larger.
  if (base > length || length - base < BID_SLOTS_SIZE) throw std::out_of_range("bid-history slots past the array");
  const size_t window = std::min<size_t>(history.size(), 12);
  // Adding 4 keeps the unsigned difference from going below zero: dealer 3 and observer 1 give 7 &
  // 3 = 3. Starting at slot 3, a full window of 12 entries fills slots 3 to 11 and its last three
  // are dropped.
  size_t slot = (dealer + 1 + 4 - (observer & 3)) & 3;
  for (size_t i = history.size() - window; i < history.size() && slot < 12; ++i, ++slot) {
    float* v = values + base + 6 * slot;
    const uint8_t a = history[i].action;
    if (a == PASS) {
      v[0] = 0.2f;
    } else if (const auto bid = decode_bid(a)) {
      const bool capot = bid->value == CAPOT_VALUE;
      v[0] = capot ? 0.6f : 0.4f;
      v[1] = capot ? 1.0f : float(10 * unsigned{bid->value}) / 250.0f;
      v[2 + suit_position[bid->trump]] = 1.0f;
    } else if (a == COINCHE) {
      v[0] = 0.8f;
    } else if (a == SURCOINCHE) {
      v[0] = 1.0f;
    }
  }
}

void write_play_order(const GameState& s, const EnvTracking& tracking, float* trick_number, float* place) {
  const std::vector<uint8_t>& seq = tracking.play_sequence;
  // The index k fixes both values: k = 5 is the second card of the second trick, giving 0.25 and
  // 0.5. A skipped entry still takes up its index, so later cards keep their places.
  for (size_t k = 0; k < seq.size(); ++k) {
    const Card c = seq[k];
    if (c >= 32) continue;
    trick_number[c] = float(k / 4 + 1) * 0.125f;
    place[c] = float(k % 4 + 1) * 0.25f;
  }
  const float current = float(seq.size() / 4 + 1) * 0.125f;
  const unsigned lead = s.trick_lead & 3;
  // Walks from the leader so that i is the order of play; a card also present in the sequence gets
  // its values overwritten here.
  for (unsigned i = 0; i < 4; ++i) {
    const Card c = trick_card(s, lead + i);
    if (c == NO_CARD) continue;
    trick_number[c] = current;
    place[c] = float(i + 1) * 0.25f;
  }
}

void write_contract(const GameState& s, unsigned observer, float* out) {
  // During the auction all eight contract floats stay 0; later, exactly one of the two team flags
  // is set.
  if (s.phase == Phase::Bidding) return;
  const Contract& k = s.contract;
  if (k.trump < 4) out[k.trump] = 1.0f;
  out[4] = float(unsigned{k.value} * 10) / 250.0f;
  if (k.team == (observer & 1)) out[5] = 1.0f;
  else out[6] = 1.0f;
  out[7] = float(k.coinche) * 0.5f;
}

void write_belief_observation(const GameState& s, const EnvTracking& tracking, unsigned observer,
                              float out[BELIEF_OBS_SIZE]) {
  std::fill(out, out + BELIEF_OBS_SIZE, 0.0f);
  const unsigned o = observer & 3;
  const unsigned own = o & 1, other = own ^ 1;

  set_flags(out, s.hands[o]);
  for (unsigned rel = 0; rel < 4; ++rel) {
    const unsigned seat = (o + rel) & 3;
    const Card on_trick = trick_card(s, seat);
    // The union covers a card on the table whether or not the tracking already lists it, as
    // setting a flag twice changes nothing.
    set_flags(out + 32 + 32 * rel, tracking.played_by_seat[seat] | (on_trick == NO_CARD ? 0 : card_bit(on_trick)));
  }
  write_play_order(s, tracking, out + 160, out + 192);
  encode_bid_history(out, BELIEF_OBS_SIZE, 224, tracking.bid_history, o, tracking.dealer);
  write_contract(s, o, out + 296);
  // Starts at 1 because the observer's own hand is already encoded; the partner (rel 2) void in
  // suit 2 sets float 310.
  for (unsigned rel = 1; rel < 4; ++rel) {
    const uint8_t voids = s.voids[(o + rel) & 3];
    for (unsigned suit = 0; suit < 4; ++suit)
      if (voids >> suit & 1) out[304 + 4 * (rel - 1) + suit] = 1.0f;
  }
  out[316] = float(s.points[own]) / 252.0f;
  out[317] = float(s.points[other]) / 252.0f;
  out[318] = float(s.tricks_won[own]) * 0.125f;
  out[319] = float(s.tricks_won[other]) * 0.125f;
  // Counts seats from the dealer forward to the observer, the opposite direction to the bid slots:
  // dealer 0 and observer 3 set float 323.
  out[320 + ((o + 4 - (s.dealer & 3)) & 3)] = 1.0f;
  const Card led = trick_card(s, s.trick_lead);
  if (s.cards_in_trick > 0 && led != NO_CARD) out[324 + suit_of(led)] = 1.0f;
  // Integer division counts whole tricks only: six cards played give 1, stored as 0.125.
  out[328] = float(tracking.play_sequence.size() / 4) * 0.125f;
  out[329] = float(s.cards_in_trick) * 0.25f;
}

}  // namespace brenik::belief
