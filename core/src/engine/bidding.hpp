// The auction: legal bid actions and their effect on the state.
//
// Bid-action masks use bits 0..42 of a 64-bit word: 0 Pass, 1..36 contract bids
// (value code 8 + (a-1)/4, trump (a-1)%4), 37..40 capot, 41 Coinche, 42 Surcoinche.
#pragma once

#include <optional>

#include "engine/state.hpp"

namespace brenik::engine {

using BidMask = uint64_t;

inline constexpr BidMask ALL_OPENING_BIDS = 0x1FFFFFFFFFFull;  // Pass, 36 bids, 4 capots

// The contract that a bid action names: value code 8..16 for the contract bids 1..36,
// 25 for the capots 37..40, and the trump suit.
struct BidCall {
  uint8_t value;
  uint8_t trump;
};

// The contract of a bid action; none for Pass, Coinche, Surcoinche and numbers above 42.
constexpr std::optional<BidCall> decode_bid(uint8_t action) {
  if (action == PASS || action >= COINCHE) return std::nullopt;
  if (action < FIRST_CAPOT) return BidCall{BIDVAL[(action - 1) / 4], uint8_t((action - 1) % 4)};
  return BidCall{CAPOT_VALUE, uint8_t(action - FIRST_CAPOT)};
}

// Legal bid actions of `current_player` (meant for phase Bidding; the phase is not read).
BidMask legal_bids(const GameState& s);

// Applies one auction action (0..42) without checking legality; ends the auction with
// a contract (start of play) or with four passes (Done).
void apply_bid(GameState& s, uint8_t action);

}  // namespace brenik::engine
