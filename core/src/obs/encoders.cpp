/*
 * Fills blocks of a caller's float array with the auction, the order of play and the contract. A
 * float that has no value to carry is left untouched, so the caller must clear the array first.
 */
#include "obs/encoders.hpp"

#include <algorithm>
#include <stdexcept>

#include "engine/bidding.hpp"

namespace brenik::obs {

using namespace engine;

void encode_bid_history(float* values, size_t length, size_t base, std::span<const BidHistoryEntry> history,
                        unsigned observer, unsigned dealer, const SuitPositions& suit_position) {
  // Testing base first keeps the unsigned length - base from wrapping to a huge number that would
  // pass the second test.
  if (base > length || length - base < BID_SLOTS_SIZE) throw std::out_of_range("bid-history slots past the array");
  const size_t window = std::min<size_t>(history.size(), 12);
  // The added 4 keeps the unsigned difference from going below zero; dealer 3 and observer 1 give
  // 7 & 3 = 3.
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
  for (size_t k = 0; k < seq.size(); ++k) {
    const Card c = seq[k];
    if (c >= 32) continue;
    trick_number[c] = float(k / 4 + 1) * 0.125f;
    place[c] = float(k % 4 + 1) * 0.25f;
  }
  // Whole tricks in the sequence set the number: after 9 cards, 9 / 4 + 1 = 3 is stored as 0.375.
  const float current = float(seq.size() / 4 + 1) * 0.125f;
  const unsigned lead = s.trick_lead & 3;
  for (unsigned i = 0; i < 4; ++i) {
    // lead + i may pass 3, and trick_card wraps it; with leader 2, seat 1 is reached at i = 3 and
    // gets place 1.0.
    const Card c = trick_card(s, lead + i);
    if (c == NO_CARD) continue;
    trick_number[c] = current;
    place[c] = float(i + 1) * 0.25f;
  }
}

void write_contract(const GameState& s, unsigned observer, float* out) {
  if (s.phase == Phase::Bidding) return;
  const Contract& k = s.contract;
  if (k.trump < 4) out[k.trump] = 1.0f;
  out[4] = float(unsigned{k.value} * 10) / 250.0f;
  if (k.team == (observer & 1)) out[5] = 1.0f;
  else out[6] = 1.0f;
  out[7] = float(k.coinche) * 0.5f;
}

}  // namespace brenik::obs
