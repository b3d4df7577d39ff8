// The kelu bidder: a rule table in a fixed order, over the `losers` count of maxi, the
// trump honours and lengths, and the passes so far.
//
//   none yet   openings 130, 120, 110 (first speaker only), 100, 90 in the first suit,
//              in suit order, that qualifies with a legal bid; then the 80s by passes
//   r odd      petit_bide's coinche rules; else over 80..120 a jump with J+9, or one
//              level up (to 110 at most) in the first qualifying side suit
//   r = 2      support ladder by the partner's level (for 80, by the partner's seat),
//              or an own suit over a first- or second-seat 80 without J or length
//   r = 0      Pass
// (r = actor xor highest bidder.) After a coinche Pass; never capot, never above 130.
#pragma once

#include "bid/bid_eval/petit_bide.hpp"

namespace brenik::bid {

uint8_t kelu_bid(const GameState& s);

}  // namespace brenik::bid
