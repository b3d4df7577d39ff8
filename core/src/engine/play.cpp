/*
 * Computes the legal cards for the seat to act and applies a card to the state in place. A card
 * leaves the hand first, then marks voids and belote, and the fourth one closes the trick: it is
 * archived, its points go to the winner's team, and the winner leads next, until the eighth trick
 * ends the deal.
 */
#include "engine/play.hpp"

#include "engine/trick.hpp"

namespace brenik::engine {

CardSet legal_plays(const GameState& s) {
  const unsigned p = s.current_player;
  const CardSet hand = s.hands[p];
  if (s.cards_in_trick == 0) return hand;
  const unsigned trump = s.contract.trump;
  return legal_on_trick(
      hand, suit_of(s.led_card()), s.cards_in_trick, trump,
      [&] {
        const int best = best_trump_rank_on_trick(s, trump);
        return best < 0 ? SUIT_MASK[trump & 3] : trump_beaters(unsigned(best), trump & 3);
      },
      [&] { return winner_so_far(s.current_trick, s.trick_lead, s.cards_in_trick, trump) == partner_of(p); });
}

void start_play_keeping_trick(GameState& s) {
  s.phase = Phase::Playing;
  s.trick_lead = s.current_player = next_seat(s.dealer);
}

void start_play(GameState& s) {
  start_play_keeping_trick(s);
  s.cards_in_trick = 0;
  std::memset(s.current_trick, NO_CARD, sizeof s.current_trick);
}

void apply_play(GameState& s, Card card) {
  const uint8_t p = s.current_player;
  const unsigned trump = s.contract.trump;
  const CardSet bit = card_bit(card);
  s.hands[p] &= ~bit;
  s.played_cards |= bit;
  s.current_trick[p] = card;
  s.cards_in_trick += 1;

  // The leader is exempt through the count, already raised for this card.
  if (s.cards_in_trick >= 2 && suit_of(card) != suit_of(s.led_card())) s.voids[p] |= uint8_t(1u << (suit_of(s.led_card()) & 7));

  // Ranks 4 and 5 are the queen and king. The first one scores only while its partner card is
  // still in the same hand; the second must come from the recorded holder.
  if (suit_of(card) == trump && (rank_of(card) == 4 || rank_of(card) == 5)) {
    const uint8_t team = team_of(p);
    const Card other = make_card(trump, rank_of(card) == 4 ? 5 : 4);
    if (s.belote[team] == 0 && (s.hands[p] & card_bit(other))) {
      s.belote[team] = 1;
      s.belote_holder[team] = p;
    } else if (s.belote[team] == 1 && s.belote_holder[team] == p) {
      s.belote[team] = 2;
    }
  }

  if (s.cards_in_trick < 4) {
    s.current_player = next_seat(p);
    return;
  }

  // Read before tricks_won rises, so the first trick gets index 0 and the eighth index 7.
  const unsigned k = s.completed_tricks();
  uint32_t word;
  std::memcpy(&word, s.current_trick, 4);
  s.trick_history[k] = word;
  const uint8_t w = trick_winner(s.current_trick, s.trick_lead, trump);
  unsigned pts = 0;
  for (Card c : s.current_trick) pts += card_points(c, trump);
  s.points[team_of(w)] += pts;
  s.tricks_won[team_of(w)] += 1;

  if (s.completed_tricks() == 8) {
    // The winner's count already includes this trick, so a team that took all eight gets 100 here.
    s.points[team_of(w)] += last_trick_bonus(s.tricks_won[team_of(w)]);
    s.phase = Phase::Done;
    return;
  }
  s.trick_lead = s.current_player = w;
  s.cards_in_trick = 0;
  std::memset(s.current_trick, NO_CARD, 4);
}

}  // namespace brenik::engine
