/*
 * Computes the open auction actions as a bit mask and applies a chosen one to the state. The state
 * carries the standing bid, its coinche level and the run of passes; a new bid resets the last
 * two. The auction leaves through end_auction, which fixes the contract and starts play, or
 * through Done when nobody bid.
 */
#include "engine/bidding.hpp"

#include "engine/play.hpp"

namespace brenik::engine {

BidMask legal_bids(const GameState& s) {
  if (s.highest_bid == 0) return ALL_OPENING_BIDS;
  BidMask mask = 1;
  const bool opponent = team_of(s.current_player) != team_of(s.highest_bidder);
  if (s.bid_coinche == 0 && opponent) mask |= BidMask{1} << COINCHE;
  if (s.bid_coinche == 1 && !opponent) mask |= BidMask{1} << SURCOINCHE;
  // Once coinched, the standing bid can no longer be raised.
  if (s.bid_coinche != 0) return mask;

  constexpr BidMask CAPOTS = BidMask{0xF} << FIRST_CAPOT;
  const unsigned v = s.highest_bid;
  if (v <= 7) return mask | (ALL_OPENING_BIDS & ~BidMask{1});
  if (v <= 15) {
    // Contract bids of value codes v+1..16 are bits 4(v-7)+1 .. 36.
    const unsigned first = 4 * (v - 7) + 1;
    const BidMask bids = ((BidMask{1} << 37) - 1) & ~((BidMask{1} << first) - 1);
    return mask | bids | CAPOTS;
  }
  if (v <= 24) return mask | CAPOTS;
  return mask;
}

namespace {
void end_auction(GameState& s, uint8_t coinche) {
  s.contract = Contract{s.highest_bid_trump, s.highest_bid, team_of(s.highest_bidder), coinche};
  start_play(s);
}

void take_bid(GameState& s, uint8_t value, uint8_t trump) {
  s.highest_bid = value;
  s.highest_bid_trump = trump;
  s.highest_bidder = s.current_player;
  s.bid_coinche = 0;
  s.consecutive_passes = 0;
  s.current_player = next_seat(s.current_player);
}
}  // namespace

void apply_bid(GameState& s, uint8_t action) {
  if (action == PASS) {
    s.consecutive_passes += 1;
    // After a bid the other three seats must pass; without one, all four must.
    const unsigned needed = s.highest_bid == 0 ? 4 : 3;
    if (s.consecutive_passes < needed) {
      s.current_player = next_seat(s.current_player);
    } else if (s.highest_bid == 0) {
      s.phase = Phase::Done;
    } else {
      end_auction(s, s.bid_coinche);
    }
  } else if (const auto bid = decode_bid(action)) {
    take_bid(s, bid->value, bid->trump);
  } else if (action == COINCHE) {
    s.bid_coinche = 1;
    s.consecutive_passes = 0;
    s.current_player = next_seat(s.current_player);
  } else if (action == SURCOINCHE) {
    s.bid_coinche = 2;
    end_auction(s, 2);
  }
  // Actions above 42 are not auction actions: the Python boundary refuses them, and
  // the engine leaves the state as it is.
}

}  // namespace brenik::engine
