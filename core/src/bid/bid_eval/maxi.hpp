// The maxi bidder (the maxi card play is play/maxi_play.hpp). Each suit's holding is
// sorted into a contract level (`classify_suit`, the first row of its table that
// applies), and `maxi_bid` bids from the best level: an opening (one level more with K
// and Q), one level over an opponent's contract, a raise of the partner's contract by
// support points, or an own suit when the support is nil. It runs at every auction step
// of the maxi playouts, so it reads the legal mask only once it has a bid to make.
//
//   losers(t) = [no J of t] + [no 9 of t] + per side suit s:
//               0 void or Ace held, 1 one card, 1 + [3+ cards without the 10] otherwise
//   levels are value codes 8 (80) .. 13 (130); 0 = not classified
#pragma once

#include <cstdint>

#include "engine/game.hpp"

namespace brenik::bid {

// One suit of the actor's hand, as `classify_suit` and the tie-breaks read it.
struct MaxiSuitInfo {
  uint32_t count;  // n(t)
  uint16_t score;  // S(H, t), the suit strength
  bool has_jack, has_nine, has_ace, has_ten, has_king, has_queen;
  bool has_king_and_queen;
};

// The record of a suit from its rank mask and its suit strength.
MaxiSuitInfo maxi_suit_info(uint8_t rank_mask, unsigned score);

int losers(engine::CardSet hand, unsigned trump);

// Level 0 or 8..13 of suit `trump` (with at least two cards) after `passes` passes.
uint8_t classify_suit(engine::CardSet hand, unsigned trump, const MaxiSuitInfo& info, unsigned passes);

// Pass, a bid of 80..130 or Coinche, only from the legal mask of the phase.
uint8_t maxi_bid(const engine::GameState& s);

}  // namespace brenik::bid
