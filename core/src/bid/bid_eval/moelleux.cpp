#include "bid/bid_eval/moelleux.hpp"

namespace brenik::bid {

using engine::PASS;

namespace {

// The suit for the two-Ace 80: the longest of those not headed by their Ace, ties to the
// greater suit strength, then the lower suit; a void never. When every such suit is
// void, the longest of all four by the same order.
unsigned two_ace_suit(CardSet hand) {
  const auto strength = suit_strengths(hand);
  auto better = [&](unsigned a, unsigned b) {
    const int na = std::popcount(rank_mask(hand, a)), nb = std::popcount(rank_mask(hand, b));
    return na != nb ? na > nb : strength[a] > strength[b];
  };
  int best = -1;
  for (unsigned s = 0; s < 4; ++s) {
    const uint8_t m = rank_mask(hand, s);
    if (m && !(m & ACE_BIT) && (best < 0 || better(s, unsigned(best)))) best = int(s);
  }
  if (best >= 0) return unsigned(best);
  unsigned longest = 0;
  for (unsigned s = 1; s < 4; ++s)
    if (better(s, longest)) longest = s;
  return longest;
}

uint8_t moelleux_opening(const GameState& s, CardSet hand, uint64_t legal) {
  std::array<int, 4> scores = points_scores(hand);
  for (int& x : scores) x += speaks_first_bonus(s);
  const unsigned b = best_suit(scores);
  const int m = scores[b];
  const bool trump_honour = jack_or_nine(rank_mask(hand, b));
  const unsigned passes = s.consecutive_passes;
  if (passes == 3) return m >= 120 && trump_honour ? legal_bid_or_pass(legal, 12, b) : PASS;
  if (passes > 3) return PASS;
  if (m >= 90 && trump_honour) {
    const uint8_t a = guarded_bid(points_level(m), b);
    if (in_mask(legal, a)) return a;
  }
  if (passes == 2) {
    for (unsigned t = 0; t < 4; ++t) {
      const uint8_t mask = rank_mask(hand, t);
      if (std::popcount(mask) >= 3 && in_mask(legal, guarded_bid(8, t)) && jack_or_nine(mask) &&
          side_aces(hand, t) >= 1)
        return guarded_bid(8, t);
    }
    return PASS;
  }
  if (ace_count(hand) < 2) return PASS;
  return legal_bid_or_pass(legal, 8, two_ace_suit(hand));
}

// A partner's 80 from the first or second speaker: an own suit at 90..120 from 90
// points (less 20 per side Ace, at most two), else support at 90..120.
uint8_t moelleux_partner(const GameState& s, CardSet hand, uint64_t legal) {
  const unsigned position = highest_bidder_position(s);
  if (s.highest_bid != 8 || (position != 1 && position != 2)) return petit_bide_respond(s, hand, legal);
  const int base = speaks_first_bonus(s) ? 50 : 40;
  const unsigned trump = s.highest_bid_trump & 3;
  std::array<int, 4> w = points_scores(hand);
  for (unsigned j = 0; j < 4; ++j) w[j] += base - 20 * int(std::min(side_aces(hand, j), 2u));
  const SuitPick own = first_greatest_above_zero(w, trump);
  if (own.score >= 90 && jack_or_nine(rank_mask(hand, own.suit))) {
    const uint8_t a = guarded_bid(points_level(own.score), own.suit);
    if (in_mask(legal, a)) return a;
  }
  const int support = points_score(hand, trump) + base;
  return support < 90 ? PASS : legal_bid_or_pass(legal, points_level(support), trump);
}

}  // namespace

uint8_t moelleux_bid(const GameState& s) { return points_bidder(s, moelleux_partner, moelleux_opening); }

}  // namespace brenik::bid
