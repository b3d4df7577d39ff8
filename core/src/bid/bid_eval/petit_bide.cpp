/*
 * Rates a hand in points for each trump suit and turns the result into a bid, a coinche or a pass.
 * points_bidder chooses the routine by who holds the highest bid and passes it the hand and the
 * legal mask. The answers to a standing contract must beat its value, and moelleux reuses them, so
 * a change to them alters both bidders.
 */
#include "bid/bid_eval/petit_bide.hpp"

namespace brenik::bid {

using engine::PASS;

int sure_tricks(CardSet hand, unsigned trump) {
  int tricks = trump_sure_tricks(rank_mask(hand, trump));
  for (unsigned s = 0; s < 4; ++s)
    if (s != (trump & 3)) tricks += side_sure_tricks(rank_mask(hand, s));
  return tricks;
}

bool coinche_rules(CardSet hand, unsigned trump, unsigned highest_bid, uint64_t legal) {
  // points_bidder returns Coinche on true without another check, so legality is settled first.
  if (!in_mask(legal, engine::COINCHE)) return false;
  const uint8_t m = rank_mask(hand, trump);
  const int n = std::popcount(m);
  if ((m & JACK_BIT) && (m & NINE_BIT)) return true;
  if (highest_bid <= 10 && n >= 4 && side_aces(hand, trump) >= 1) return true;
  // With no trump in hand, all the Aces counted are side Aces.
  return n == 0 && ace_count(hand) >= 3;
}

uint8_t petit_bide_intervene(const GameState& s, CardSet hand, uint64_t legal) {
  const unsigned value = s.highest_bid;
  // points_level stops at 12, so no score can beat a value above 11.
  if (value > 11) return PASS;
  if (engine::team_of(s.highest_bidder) == engine::team_of(s.current_player)) return PASS;
  // Ten more once anyone has passed since the bid.
  const int extra = speaks_first_bonus(s) + (s.consecutive_passes == 0 ? 0 : 10);
  // J, 9 and one more trump with no side tricks score 70: both bonuses make 90, enough over an 80,
  // while without them there is no level.
  std::array<int, 4> r = points_scores(hand);
  for (int& x : r) x += extra;
  const SuitPick best = first_greatest_above_zero(r, s.highest_bid_trump & 3);
  if (!jack_or_nine(rank_mask(hand, best.suit))) return PASS;
  const int level = points_level(best.score);
  if (level == NO_LEVEL || int(value) >= level) return PASS;
  return legal_bid_or_pass(legal, level, best.suit);
}

uint8_t petit_bide_respond(const GameState& s, CardSet hand, uint64_t legal) {
  const unsigned value = s.highest_bid;
  if (value > 11) return PASS;
  const unsigned trump = s.highest_bid_trump & 3;
  const uint8_t m = rank_mask(hand, trump);
  const int n = std::popcount(m);
  int guarded_sides = 0;
  for (unsigned side = 0; side < 4; ++side) guarded_sides += side != trump && guarded_ten(rank_mask(hand, side));
  // A void costs 20 in all: 10 for no card and 10 for fewer than three.
  const int support = 20 * ((m & JACK_BIT) != 0) + 10 * int(side_aces(hand, trump)) +
                      10 * ((m & NINE_BIT) && n >= 2) + 5 * guarded_sides + 10 * int(value) - 10 * (n == 0) -
                      10 * (n < 3) + 10;
  // Over an 80, three small trumps and nothing else give 80 + 10 = 90, a raise to 9; two give 80,
  // no raise.
  const int raise = points_level(support);
  if (raise != NO_LEVEL && int(value) < raise) {
    const uint8_t a = guarded_bid(raise, trump);
    if (in_mask(legal, a)) return a;
  }

  std::array<int, 4> v = points_scores(hand);
  for (int& x : v) x += speaks_first_bonus(s);
  const SuitPick own = first_greatest_above_zero(v, trump);
  // Reached when the raise is too low or not legal; an own suit must then score at least the
  // support.
  if (!jack_or_nine(rank_mask(hand, own.suit)) || own.score < support) return PASS;
  const int level = points_level(own.score);
  if (level == NO_LEVEL || int(value) >= level) return PASS;
  return legal_bid_or_pass(legal, level, own.suit);
}

namespace {

uint8_t petit_bide_opening(const GameState& s, CardSet hand, uint64_t legal) {
  std::array<int, 4> scores = points_scores(hand);
  for (int& x : scores) x += speaks_first_bonus(s);
  const unsigned b = best_suit(scores);
  if (!jack_or_nine(rank_mask(hand, b))) return PASS;
  // After three passes the opening needs 100 points, bonus included, instead of 80.
  if (s.consecutive_passes == 3 && scores[b] < 100) return PASS;
  const int level = points_level(scores[b]);
  return level == NO_LEVEL ? PASS : legal_bid_or_pass(legal, level, b);
}

}  // namespace

uint8_t petit_bide_bid(const GameState& s) { return points_bidder(s, petit_bide_respond, petit_bide_opening); }

}  // namespace brenik::bid
