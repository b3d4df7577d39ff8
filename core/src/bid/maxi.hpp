// The maxi player, in two halves that share no code.
//
// Bidding: each suit's holding is sorted into a contract level
// (`classify_suit`, the first row of its table that applies), and `maxi_bid` bids from
// the best level: an opening (one level more with K and Q), one level over an
// opponent's contract, a raise of the partner's contract by support points, or an own
// suit when the support is nil. It runs at every auction step of the maxi playouts, so
// it reads the legal mask only once it has a bid to make.
//
//   losers(t) = [no J of t] + [no 9 of t] + per side suit s:
//               0 void or Ace held, 1 one card, 1 + [3+ cards without the 10] otherwise
//   levels are value codes 8 (80) .. 13 (130); 0 = not classified
//
// Card play (all four hands in view, nothing drawn): following is the heuristic's
// (search/rollout.hpp); the leads follow the maxi conventions:
//   declarer with trumps   K and Q of trumps: the K on an even trump count, else the Q;
//                          trumps out: a safe strongest trump at 110+ (else the weakest),
//                          a lone J, the weakest trump, the weakest of 7/8/Q, a short suit
//   declarer otherwise     at 120+ a safe highest side card; else `lead_neutral`
//   defender               one or two trumps: a side singleton below the 10; three or more:
//                          the top of the longest side suit (an Ace wins a tie); a lone
//                          trump at 100 or less with no side pair; a safe highest side
//                          card; else `lead_smallest_side_suit`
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

// ---- card play ------------------------------------------------------------------------

// Whether neither opponent of `seat` could beat `card` if it were led: a higher trump,
// a higher card of its suit, or a trump when void in it. The partner is not examined.
bool is_safe_lead(const engine::GameState& s, unsigned seat, engine::Card card);

// The lowest-point card of the side suit with the fewest cards in `cards` (the first in
// suit order among equals); the lowest-point card of `cards` when it holds no side suit.
engine::Card lead_smallest_side_suit(unsigned trump, engine::CardSet cards);

// The Q of the first side suit holding A and Q without the K; else the lowest-point card
// of the longest side suit (the first among equals); else the lowest-point card of `cards`.
engine::Card lead_neutral(unsigned trump, engine::CardSet cards);

// The highest card of the first side suit (in suit order) of `cards` whose lead is safe
// for `current_player`; 32 when there is none.
engine::Card first_safe_top(const engine::GameState& s, engine::CardSet cards);

// The maxi card for `current_player`, given its legal set; 32 for an empty set.
engine::Card maxi_play_from(const engine::GameState& s, engine::CardSet legal);
inline engine::Card maxi_play_action(const engine::GameState& s) { return maxi_play_from(s, engine::legal_plays(s)); }

}  // namespace brenik::bid
