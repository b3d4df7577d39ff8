/*
 * Rates a hand for one trump and picks the playout bid from the best of the four ratings.
 */
#include "bid/bid_eval/eval_helpers.hpp"

namespace brenik::bid {


SuitEval evaluate_suit(CardSet hand, unsigned trump) {
  const uint8_t m = rank_mask(hand, trump);
  return SuitEval{uint32_t(std::popcount(m)), uint16_t(suit_strength(hand, trump)), (m & JACK_BIT) != 0,
                  (m & NINE_BIT) != 0};
}

uint8_t heuristic_bid(const GameState& s) {
  const unsigned p = s.current_player & 3;
  std::array<int, 4> x = suit_strengths(s.hands[p]);
  // An xor of 2 marks the partner. His 80 in a suit scoring 7 lifts it to 10, still level 8, so
  // Pass.
  if (s.highest_bid != 0 && (p ^ (s.highest_bidder & 3)) == 2) x[s.highest_bid_trump & 3] += 3;
  const unsigned b = best_suit(x);
  const uint8_t k = level_for(PLAYOUT_MAP, x[b]);
  if (k == NO_LEVEL || s.highest_bid >= k) return engine::PASS;
  return if_legal(engine::legal_actions(s), engine::bid_action(k, b));
}

}  // namespace brenik::bid
