// The moelleux bidder: the points score of petit_bide with its own opening and its own
// answer to a partner who opened 80 as first or second speaker; every other situation
// goes to petit_bide's shared routines (coinche rules, intervene, respond).
//
// Opening, by the passes so far (b = best suit by points score + F, m its score):
//   3 passes   120 in b from 120 points with J or 9, else Pass
//   0..2       90..120 in b from 90 points with J or 9; when that is no legal bid:
//   2          80 in the first suit of 3+ cards with J or 9 and a side Ace
//   0, 1       with two Aces, 80 in the longest suit not headed by its Ace
#pragma once

#include "bid/bid_eval/petit_bide.hpp"

namespace brenik::bid {

uint8_t moelleux_bid(const GameState& s);

}  // namespace brenik::bid
