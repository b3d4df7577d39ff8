/*
 * Picks a card by fixed rules, looking into the hands of other seats as well as the player's own.
 * heuristic_play_from settles the cases of no choice, then sends the rest to follow when cards are
 * on the table and to lead when the trick is empty. While following, the main question is whether
 * the partner is winning and whether an opponent still to play could change that.
 */
#include "play/heuristic.hpp"

#include "play/maxi_play.hpp"

namespace brenik::play {

using engine::SUIT_MASK;

namespace {

// The cards on the table: the first `cards_in_trick` cards from the leader.
CardSet table_cards(const GameState& s) {
  CardSet table = 0;
  for (unsigned i = 0; i < s.cards_in_trick && i < 4; ++i) {
    const Card c = s.current_trick[(s.trick_lead + i) & 3];
    if (c < 32) table |= engine::card_bit(c);
  }
  return table;
}

// The partner sits two seats back, so it has played only once two cards are down; the count is
// tested before the winner is computed.
bool partner_winning(const GameState& s) {
  return s.cards_in_trick >= 2 && engine::winner_so_far(s.current_trick, s.trick_lead, s.cards_in_trick,
                                                        s.contract.trump) == engine::partner_of(s.current_player);
}

// The highest- or lowest-point card of `set` as an opponent still to play could beat
// the winning partner.
Card partner_winning_card(const GameState& s, CardSet set) {
  const unsigned trump = s.contract.trump;
  // Points go to a trick the partner is set to keep; if it can still be lost, as few as possible
  // are added.
  return opponents_after_can_beat(s) ? engine::lowest_point_card(set, trump) : engine::highest_point_card(set, trump);
}

Card follow(const GameState& s, CardSet legal) {
  const unsigned trump = s.contract.trump;
  const unsigned led = engine::suit_of(s.led_card());
  const CardSet follow_cards = legal & SUIT_MASK[led];
  if (!follow_cards) {
    // With no card of the led suit, a trick the partner holds is not trumped on purpose; otherwise
    // the weakest legal trump is tried before a discard.
    if (partner_winning(s)) return partner_winning_card(s, legal);
    return legal & SUIT_MASK[trump] ? weakest_trump(legal, trump) : engine::lowest_point_card(legal, trump);
  }
  if (led == trump) return weakest_trump(legal, trump);

  const CardSet table = table_cards(s);
  // A side-suit card cannot win once the trick is trumped, so points are saved. This comes before
  // the partner test and so also applies when the partner played the trump.
  if (table & SUIT_MASK[trump]) return engine::lowest_point_card(follow_cards, trump);
  if (partner_winning(s)) return partner_winning_card(s, follow_cards);
  // The leader's card is of the led suit, so the table holds one.
  const CardSet best_on_table = engine::card_bit(highest_card(table & SUIT_MASK[led]));
  // If the best card is 13, the subtraction gives bits 0 to 13, and the complement keeps
  // follow_cards from 14 up: ranks 6 and 7 of that suit.
  const CardSet above = follow_cards & ~((best_on_table << 1) - 1);
  return above ? lowest_card(above) : engine::lowest_point_card(follow_cards, trump);
}

Card lead(const GameState& s, CardSet legal) {
  const unsigned p = s.current_player;
  const unsigned trump = s.contract.trump;
  const CardSet trumps = SUIT_MASK[trump];
  const CardSet opponents = s.hands[(p + 1) & 3] | s.hands[(p + 3) & 3];
  // The contract team leads trumps only while an opponent still has one to lose; if the strongest
  // is not a safe lead, the side-suit choices below apply.
  if ((p & 1) == s.contract.team && (legal & trumps) && (opponents & trumps)) {
    const Card c = strongest_trump(legal, trump);
    if (is_safe_lead(s, p, c)) return c;
  }
  const Card safe = first_safe_top(s, legal);
  return safe != NO_PLAY ? safe : lead_smallest_side_suit(trump, legal);
}

}  // namespace

// The partner's card must be on the table. The call here meets this because partner_winning was
// true beforehand.
bool opponents_after_can_beat(const GameState& s) {
  const unsigned p = s.current_player;
  const unsigned trump = s.contract.trump;
  const Card partner_card = s.current_trick[engine::partner_of(p)];
  const bool partner_trump = engine::suit_of(partner_card) == trump;
  const CardSet led_suit = SUIT_MASK[engine::suit_of(s.led_card())];
  const bool trump_on_table = (table_cards(s) & SUIT_MASK[trump]) != 0;
  // With two cards down, i = 1 alone is checked, the one opponent left; with three down the loop
  // is empty and the result is false.
  for (unsigned i = 1; i + s.cards_in_trick <= 3; ++i) {
    const CardSet h = s.hands[(p + i) & 3];
    if (partner_trump) {
      if (h & engine::trump_beaters(engine::rank_of(partner_card), trump)) return true;
    } else if (h & led_suit) {
      // An opponent able to follow suit wins only by rank, and not at all over a trump already
      // played.
      if (!trump_on_table && engine::rank_of(highest_card(h & led_suit)) > engine::rank_of(partner_card)) return true;
    } else if (h & SUIT_MASK[trump]) {
      return true;
    }
  }
  return false;
}

Card heuristic_play_from(const GameState& s, CardSet legal) {
  // Clearing the lowest bit leaves zero for a set of at most one card, so a forced card is
  // returned without applying the rules, and an empty set gives NO_PLAY.
  if (!(legal & (legal - 1))) return legal ? lowest_card(legal) : NO_PLAY;
  return s.cards_in_trick > 0 ? follow(s, legal) : lead(s, legal);
}

}  // namespace brenik::play
