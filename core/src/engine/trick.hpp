// Who wins a trick, and the strongest card of a suit lying on the current trick.
#pragma once

#include <array>
#include <bit>

#include "engine/state.hpp"

namespace brenik::engine {

namespace detail {
// [trump][led suit][card]: a trump 16 + its TRUMP_ORDER, a card of the led suit 8 + its
// rank, anything else 0. Led suit 4 stands for a lead that is no card: only trumps count.
inline constexpr auto STRENGTH = [] {
  std::array<std::array<std::array<uint8_t, 32>, 5>, 4> t{};
  for (unsigned trump = 0; trump < 4; ++trump)
    for (unsigned led = 0; led < 5; ++led)
      for (unsigned c = 0; c < 32; ++c)
        t[trump][led][c] = uint8_t(c / 8 == trump ? 16 + TRUMP_ORDER[c % 8] : c / 8 == led ? 8 + c % 8 : 0);
  return t;
}();

// A card's strength; a byte of 32 or more is no card and has none.
inline unsigned strength(const std::array<uint8_t, 32>& table, Card c) { return c < 32 ? table[c] : 0; }
}  // namespace detail

// Seat winning among the first n cards (n >= 1) played from `lead`, cards by seat.
// A trump beats everything, else the highest card of the led suit; ties keep the earlier card.
inline uint8_t winner_so_far(const Card trick[4], unsigned lead, unsigned n, unsigned trump) {
  lead &= 3;
  const unsigned led = suit_of(trick[lead]);
  const auto& table = detail::STRENGTH[trump & 3][led < 4 ? led : 4];
  uint8_t best_seat = uint8_t(lead);
  unsigned best = detail::strength(table, trick[lead]);
  for (unsigned i = 1; i < n && i < 4; ++i) {
    const uint8_t seat = (lead + i) & 3;
    const unsigned st = detail::strength(table, trick[seat]);
    best_seat = st > best ? seat : best_seat;
    best = st > best ? st : best;
  }
  return best_seat;
}

inline uint8_t trick_winner(const Card trick[4], unsigned lead, unsigned trump) {
  return winner_so_far(trick, lead, 4, trump);
}

namespace detail {
// The rank of each TRUMP_ORDER strength.
inline constexpr std::array<uint8_t, 8> RANK_OF_TRUMP_ORDER = [] {
  std::array<uint8_t, 8> t{};
  for (unsigned r = 0; r < 8; ++r) t[TRUMP_ORDER[r]] = uint8_t(r);
  return t;
}();
}  // namespace detail

// Rank of the card of `suit` on the current trick with the greatest TRUMP_ORDER,
// or -1 when the trick holds no card of that suit.
inline int best_trump_rank_on_trick(const GameState& s, unsigned suit) {
  unsigned strengths = 0;  // bit TRUMP_ORDER[rank] for each card of the suit
  for (unsigned i = 0; i < s.cards_in_trick && i < 4; ++i) {
    const Card c = s.current_trick[(s.trick_lead + i) & 3];
    strengths |= unsigned(suit_of(c) == suit) << TRUMP_ORDER[rank_of(c)];
  }
  return strengths ? detail::RANK_OF_TRUMP_ORDER[std::bit_width(strengths) - 1] : -1;
}

}  // namespace brenik::engine
