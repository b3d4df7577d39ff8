/*
 * Walks card sets from the lowest bit up, clearing one bit a step, to pick a card by points or to
 * spell the set out.
 */
#include "engine/card.hpp"

namespace brenik::engine {

Card lowest_point_card(CardSet set, unsigned trump) {
  Card best = 32;
  unsigned best_points = ~0u;
  for (; set; set &= set - 1) {
    Card c = static_cast<Card>(std::countr_zero(set));
    unsigned p = card_points(c, trump);
    // The strict comparison keeps the earlier, lower card on a tie.
    if (p < best_points) best = c, best_points = p;
  }
  return best;
}

Card highest_point_card(CardSet set, unsigned trump) {
  Card best = 32;
  unsigned best_points = 0;
  for (; set; set &= set - 1) {
    Card c = static_cast<Card>(std::countr_zero(set));
    unsigned p = card_points(c, trump);
    // Here an equal card replaces the earlier one; the test for 32 admits a first card.
    if (best == 32 || p >= best_points) best = c, best_points = p;
  }
  return best;
}

std::string card_name(Card c) {
  std::string name = RANK_NAMES[rank_of(c)];
  name += SUIT_LETTERS[suit_of(c) & 3];
  return name;
}

std::string cardset_str(CardSet set) {
  std::string out;
  for (; set; set &= set - 1) {
    if (!out.empty()) out += ' ';
    out += card_name(static_cast<Card>(std::countr_zero(set)));
  }
  return out;
}

}  // namespace brenik::engine
