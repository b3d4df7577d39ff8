/*
 * Compares the cards of a trick in play order, starting from the leader, to find the winning seat
 * or the strongest trump. Cards are stored by seat, so both loops wrap around from the lead.
 */
#include "engine/trick.hpp"

namespace brenik::engine {

namespace {
// Trumps rank above the led suit, which ranks above discards (which never win).
inline unsigned strength(Card c, unsigned led_suit, unsigned trump) {
  // Trumps score from 16 up and led-suit cards from 8 to 15, so the bands cannot overlap.
  if (suit_of(c) == trump) return 16 + TRUMP_ORDER[rank_of(c)];
  if (suit_of(c) == led_suit) return 8 + rank_of(c);
  return 0;
}
}  // namespace

uint8_t winner_so_far(const Card trick[4], unsigned lead, unsigned n, unsigned trump) {
  unsigned led_suit = suit_of(trick[lead & 3]);
  uint8_t best_seat = lead & 3;
  unsigned best = strength(trick[best_seat], led_suit, trump);
  for (unsigned i = 1; i < n && i < 4; ++i) {
    uint8_t seat = (lead + i) & 3;
    unsigned st = strength(trick[seat], led_suit, trump);
    // Strictly greater, so a discard at 0 cannot displace the leader.
    if (st > best) best = st, best_seat = seat;
  }
  return best_seat;
}

int best_trump_rank_on_trick(const GameState& s, unsigned suit) {
  int best_rank = -1;
  unsigned best_order = 0;
  for (unsigned i = 0; i < s.cards_in_trick && i < 4; ++i) {
    Card c = s.current_trick[(s.trick_lead + i) & 3];
    // The empty marker is skipped before its rank could index TRUMP_ORDER.
    if (c == NO_CARD || suit_of(c) != suit) continue;
    unsigned order = TRUMP_ORDER[rank_of(c)];
    if (best_rank < 0 || order > best_order) best_rank = rank_of(c), best_order = order;
  }
  return best_rank;
}

}  // namespace brenik::engine
