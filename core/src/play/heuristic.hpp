// The rule-based heuristic card player.
//
// It sees all four hands and draws nothing. Each decision computes the
// legal set L once and then works on card-set masks only:
//   following, cannot follow:  the partner safely winning -> the highest-point card of L,
//                              else the weakest trump, else the lowest-point card
//   following a side suit:     a trump on the table -> the lowest-point card of the suit;
//                              the partner winning (n >= 2) -> highest or lowest point card
//                              as an opponent still to play could beat him; else the
//                              lowest card above the table's best, else the lowest-point one
//   following trumps:          the weakest trump of L
//   leading:                   a safe strongest trump (declaring side, trumps out), a safe
//                              highest side-suit card, the shortest side suit's lowest-point
//                              card, the lowest-point card
// A position whose player holds no legal card answers 32 (no card). The lead rules
// `is_safe_lead` and `lead_smallest_side_suit` are the maxi player's (maxi_play.hpp).
#pragma once

#include <array>
#include <bit>

#include "engine/game.hpp"

namespace brenik::play {

using engine::Card;
using engine::CardSet;
using engine::GameState;

inline constexpr Card NO_PLAY = 32;

namespace detail {
// [rank mask of a trump holding]: the rank of its weakest / strongest trump (0 for none).
inline constexpr auto TRUMP_EXTREMES = [] {
  std::array<std::array<uint8_t, 256>, 2> t{};
  for (unsigned m = 1; m < 256; ++m) {
    unsigned weak = 8, strong = 8;
    for (unsigned r = 0; r < 8; ++r) {
      if (!(m >> r & 1)) continue;
      if (weak == 8 || engine::TRUMP_ORDER[r] < engine::TRUMP_ORDER[weak]) weak = r;
      if (strong == 8 || engine::TRUMP_ORDER[r] > engine::TRUMP_ORDER[strong]) strong = r;
    }
    t[0][m] = uint8_t(weak);
    t[1][m] = uint8_t(strong);
  }
  return t;
}();
}  // namespace detail

// The weakest / strongest trump of `set` by TRUMP_ORDER; the set must hold a trump.
inline Card weakest_trump(CardSet set, unsigned trump) {
  return engine::make_card(trump, detail::TRUMP_EXTREMES[0][uint8_t(set >> (8 * trump))]);
}
inline Card strongest_trump(CardSet set, unsigned trump) {
  return engine::make_card(trump, detail::TRUMP_EXTREMES[1][uint8_t(set >> (8 * trump))]);
}

// The highest card (by rank) of a non-empty set of one suit; the lowest likewise.
inline Card highest_card(CardSet suit_cards) { return Card(31 - std::countl_zero(suit_cards)); }
inline Card lowest_card(CardSet suit_cards) { return Card(std::countr_zero(suit_cards)); }

// Whether an opponent still to play in the current trick (at least two cards on it,
// the partner's among them) could beat the partner's card; false with three cards.
bool opponents_after_can_beat(const GameState& s);

// The heuristic card for `current_player`, given its legal set; 32 for an empty set.
Card heuristic_play_from(const GameState& s, CardSet legal);
inline Card heuristic_play_action(const GameState& s) { return heuristic_play_from(s, engine::legal_plays(s)); }

}  // namespace brenik::play
