// The encoders that every observation shares.
//
// Bid-history slots: the last 12 auction entries in 12 slots of 6 floats (kind, value,
// four suit flags), placed from the slot of the first speaker relative to the observer.
//
//   kind   0.2 Pass, 0.4 bid, 0.6 capot, 0.8 Coinche, 1.0 Surcoinche, 0 any other number
//   value  contract value / 250 for a bid, 1.0 for capot, else 0
//   flags  the suit of a bid or capot, at the suit's position (its number unless a map is given)
//
// Slot s is values[base + 6s .. base + 6s + 5]; the first entry of the window goes to slot
// (dealer + 1 - observer) mod 4 and an entry that would reach slot 12 ends the filling.
//
// Play order: trick number/8 and place in its trick/4 of each played card. Contract: the
// five contract floats seen by an observer. Bytes the rules never produce (a card of the
// trick above 31 but not 0xFF, a trump above 3) set nothing, so a crafted state never
// writes outside its block.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/state.hpp"
#include "record/deal_record.hpp"

namespace brenik::obs {

using engine::GameState;
using record::BidHistoryEntry;
using record::EnvTracking;

inline constexpr size_t BID_SLOTS_SIZE = 72;

// suit_position[suit] = the flag (0..3) that marks a bid in that suit.
using SuitPositions = std::array<uint8_t, 4>;
inline constexpr SuitPositions SUITS_IN_ORDER = {0, 1, 2, 3};

// Writes only the non-zero floats of the slots, so values[base .. base + 72) must be zero
// already. Throws std::out_of_range when the 72 floats do not fit below `length`.
void encode_bid_history(float* values, size_t length, size_t base, std::span<const BidHistoryEntry> history,
                        unsigned observer, unsigned dealer, const SuitPositions& suit_position = SUITS_IN_ORDER);

// The card on the current trick of `seat`, or 0xFF when the seat has not played (or the
// byte is no card).
inline engine::Card trick_card(const GameState& s, unsigned seat) {
  const engine::Card c = s.current_trick[seat & 3];
  return c < 32 ? c : engine::NO_CARD;
}

// The two play-order blocks shared by the belief observations: trick_number[c] =
// (k div 4 + 1) / 8 and place[c] = (k mod 4 + 1) / 4 for the card at position k of the
// tracking's play sequence; then the cards on the current trick take the current trick's
// number and their place counted from the leader, so the trick's own values win.
void write_play_order(const GameState& s, const EnvTracking& tracking, float* trick_number, float* place);

// The five contract floats (trump flags, value/250, observer's team declares, the other
// team declares, coinche/2), all zero during the auction.
void write_contract(const GameState& s, unsigned observer, float* out);

// 1.0 at each card of `set`.
inline void set_card_flags(float* out, engine::CardSet set) {
  for (; set; set &= set - 1) out[std::countr_zero(set)] = 1.0f;
}

}  // namespace brenik::obs
