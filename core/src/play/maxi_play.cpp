/*
 * Picks a card by fixed rules from a legal set, reading the hands straight from the state. Control
 * enters at `maxi_play_from`, which settles empty and forced choices itself, passes following to
 * the heuristic player and splits leads by side into `declarer_lead` and `defender_lead`. Both try
 * their conventions in order, the first match returning, and end in a shared fallback lead.
 * Nothing is kept between calls.
 */
#include "play/maxi_play.hpp"

#include <bit>

#include "bid/bid_eval/eval_helpers.hpp"
#include "play/heuristic.hpp"

namespace brenik::play {

using bid::ACE_BIT;
using bid::KING_BIT;
using bid::QUEEN_BIT;
using bid::TEN_BIT;
using bid::rank_mask;
using engine::SUIT_MASK;

bool is_safe_lead(const GameState& s, unsigned seat, Card card) {
  const unsigned trump = s.contract.trump;
  const CardSet h1 = s.hands[(seat + 1) & 3], h3 = s.hands[(seat + 3) & 3];
  const unsigned suit = engine::suit_of(card);
  if (suit == trump) return !((h1 | h3) & engine::trump_beaters(engine::rank_of(card), trump));
  for (const CardSet h : {h1, h3}) {
    const CardSet same = h & SUIT_MASK[suit & 3];
    // An opponent holding the suit must follow it, so only his highest card there counts, even if
    // he also has trumps. Cards of one suit are numbered in rank order, so comparing card numbers
    // is enough.
    if (same ? highest_card(same) > card : (h & SUIT_MASK[trump]) != 0) return false;
  }
  return true;
}

Card lead_smallest_side_suit(unsigned trump, CardSet cards) {
  // Both starts are sentinels: 4 names no suit, and 9 exceeds the eight cards a suit can hold, so
  // the first side suit found is taken.
  unsigned best = 4, best_count = 9;
  for (unsigned suit = 0; suit < 4; ++suit) {
    const unsigned count = unsigned(std::popcount(cards & SUIT_MASK[suit]));
    if (suit != trump && count && count < best_count) best = suit, best_count = count;
  }
  return engine::lowest_point_card(best < 4 ? cards & SUIT_MASK[best] : cards, trump);
}

Card lead_neutral(unsigned trump, CardSet cards) {
  unsigned longest = 4, longest_count = 0;
  for (unsigned suit = 0; suit < 4; ++suit) {
    if (suit == trump) continue;
    const uint8_t m = rank_mask(cards, suit);
    if ((m & (ACE_BIT | QUEEN_BIT | KING_BIT)) == (ACE_BIT | QUEEN_BIT)) return engine::make_card(suit, 4);
    const unsigned count = unsigned(std::popcount(m));
    if (count > longest_count) longest = suit, longest_count = count;
  }
  return engine::lowest_point_card(longest < 4 ? cards & SUIT_MASK[longest] : cards, trump);
}

Card first_safe_top(const engine::GameState& s, CardSet cards) {
  for (unsigned suit = 0; suit < 4; ++suit) {
    const CardSet in_suit = cards & SUIT_MASK[suit];
    if (suit == s.contract.trump || !in_suit) continue;
    const Card c = highest_card(in_suit);
    if (is_safe_lead(s, s.current_player, c)) return c;
  }
  return NO_PLAY;
}

namespace {

Card declarer_lead(const engine::GameState& s, CardSet legal) {
  const unsigned p = s.current_player, trump = s.contract.trump, value = s.contract.value;
  const CardSet trumps = legal & SUIT_MASK[trump];
  if (trumps) {
    // The parity below comes from the whole hand: K, Q and 7 make three trumps, so the Q (rank 4)
    // is led; a fourth trump switches it to the K.
    const CardSet kq = engine::card_bit(engine::make_card(trump, 4)) | engine::card_bit(engine::make_card(trump, 5));
    if ((trumps & kq) == kq)
      return engine::make_card(trump, std::popcount(s.hands[p] & SUIT_MASK[trump]) % 2 ? 4 : 5);
    const CardSet opponents = s.hands[(p + 1) & 3] | s.hands[(p + 3) & 3];
    // Every path inside this block returns, so the side-suit rules below are reached only with no
    // trump to lead or once neither opponent holds one.
    if (opponents & SUIT_MASK[trump]) {
      if (value >= 11) {
        const Card top = strongest_trump(trumps, trump);
        return is_safe_lead(s, p, top) ? top : weakest_trump(trumps, trump);
      }
      const Card jack = engine::make_card(trump, 3);
      if (trumps & engine::card_bit(jack)) return trumps == engine::card_bit(jack) ? jack : weakest_trump(trumps, trump);
      // The J is absent here. A holding such as 9 and A leaves `low` empty, so those trumps are
      // kept while a side suit remains.
      const CardSet low = trumps & (CardSet{0x13} << (8 * trump));  // the 7, 8 and Q
      if (low) return weakest_trump(low, trump);
      return lead_smallest_side_suit(trump, legal);
    }
  }
  if (value >= 12) {
    const Card c = first_safe_top(s, legal);
    if (c != NO_PLAY) return c;
  }
  return lead_neutral(trump, legal);
}

Card defender_lead(const engine::GameState& s, CardSet legal) {
  const unsigned trump = s.contract.trump;
  const CardSet trumps = legal & SUIT_MASK[trump];
  const unsigned t = unsigned(std::popcount(trumps));
  if (t == 1 || t == 2) {
    for (unsigned suit = 0; suit < 4; ++suit) {
      const uint8_t m = rank_mask(legal, suit);
      if (suit != trump && std::popcount(m) == 1 && !(m & (TEN_BIT | ACE_BIT)))
        return Card(std::countr_zero(legal & SUIT_MASK[suit]));
    }
  }
  if (t >= 3) {
    // The longest side suit; of equal lengths one holding its Ace replaces one without.
    unsigned best = 4, best_count = 0;
    for (unsigned suit = 0; suit < 4; ++suit) {
      const uint8_t m = rank_mask(legal, suit);
      const unsigned count = unsigned(std::popcount(m));
      if (suit == trump || !count) continue;
      // While `best` is still 4, `best_count` is 0 and `count` is not, so the equality fails first
      // and `rank_mask` is not called for suit 4.
      const bool ace_over = count == best_count && (m & ACE_BIT) && !(rank_mask(legal, best) & ACE_BIT);
      if (count > best_count || ace_over) best = suit, best_count = count;
    }
    // Without a side-suit card the rules below apply, ending in the lowest-point card.
    if (best < 4) return highest_card(legal & SUIT_MASK[best]);
  }
  // A side singleton below the 10 has already been led, so without a pair each side suit is empty
  // or a bare 10 or Ace, and the trump is led instead.
  if (s.contract.value <= 10 && t == 1) {
    bool side_pair = false;
    for (unsigned suit = 0; suit < 4; ++suit) side_pair |= suit != trump && std::popcount(rank_mask(legal, suit)) >= 2;
    if (!side_pair) return Card(std::countr_zero(trumps));
  }
  const Card c = first_safe_top(s, legal);
  return c != NO_PLAY ? c : lead_smallest_side_suit(trump, legal);
}

}  // namespace

Card maxi_play_from(const engine::GameState& s, CardSet legal) {
  if (!(legal & (legal - 1))) return legal ? Card(std::countr_zero(legal)) : NO_PLAY;
  if (s.cards_in_trick > 0) return heuristic_play_from(s, legal);
  return (s.current_player & 1) == s.contract.team ? declarer_lead(s, legal) : defender_lead(s, legal);
}

}  // namespace brenik::play
