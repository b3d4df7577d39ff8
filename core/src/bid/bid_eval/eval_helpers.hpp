// Suit strength: the small integer score S(H, t) that rates a hand H for trump t, the
// tests and level maps built on it, and the playout bidder.
//
//   rank mask of suit s = (H >> 8s) & 0xFF, bit r = rank r (7 8 9 J Q K 10 A)
//   S(H, t) = TRUMP_HOLDING_VALUE[mask of t] + sum over the three side suits s of
//             SIDE_HOLDING_VALUE[mask of s]
//     trump holding: 9:6 J:8 Q:1 K:1 10:3 A:4, plus 2n - 4 for n >= 3 cards
//     side holding:  3 for its Ace, then 1 for a singleton or 3 for a void
//   0 <= S <= 44 (eight trumps score 23 + 12, the three voids beside them 9).
//
// Level maps give a contract value code (8 = 80 ... 13 = 130) for a score, or
// NO_LEVEL. The bidders read only the acting seat's hand and the public auction fields.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "engine/game.hpp"

namespace brenik::bid {

using engine::CardSet;
using engine::GameState;

inline constexpr uint8_t NINE_BIT = 1u << 2;
inline constexpr uint8_t JACK_BIT = 1u << 3;
inline constexpr uint8_t QUEEN_BIT = 1u << 4;
inline constexpr uint8_t KING_BIT = 1u << 5;
inline constexpr uint8_t TEN_BIT = 1u << 6;
inline constexpr uint8_t ACE_BIT = 1u << 7;
inline constexpr CardSet ALL_ACES = 0x80808080u;

// Strength points of a trump by rank (7, 8, 9, J, Q, K, 10, A).
inline constexpr std::array<uint8_t, 8> TRUMP_STRENGTH_POINTS = {0, 0, 6, 8, 1, 1, 3, 4};

namespace detail {
constexpr std::array<uint8_t, 256> trump_holding_table() {
  std::array<uint8_t, 256> t{};
  for (unsigned m = 0; m < 256; ++m) {
    unsigned v = 0;
    for (unsigned r = 0; r < 8; ++r)
      if (m & (1u << r)) v += TRUMP_STRENGTH_POINTS[r];
    const unsigned n = unsigned(std::popcount(m));
    if (n >= 3) v += 2 * n - 4;
    t[m] = uint8_t(v);
  }
  return t;
}
constexpr std::array<uint8_t, 256> side_holding_table() {
  std::array<uint8_t, 256> t{};
  for (unsigned m = 0; m < 256; ++m) {
    const unsigned n = unsigned(std::popcount(m));
    t[m] = uint8_t((m & ACE_BIT ? 3 : 0) + (n == 1 ? 1 : 0) + (n == 0 ? 3 : 0));
  }
  return t;
}
}  // namespace detail

// Score of a rank mask held in the trump suit, and in a side suit.
inline constexpr std::array<uint8_t, 256> TRUMP_HOLDING_VALUE = detail::trump_holding_table();
inline constexpr std::array<uint8_t, 256> SIDE_HOLDING_VALUE = detail::side_holding_table();

constexpr uint8_t rank_mask(CardSet hand, unsigned suit) { return uint8_t(hand >> (8 * (suit & 3))); }

struct SuitEval {
  uint32_t count;  // cards of the suit in the hand
  uint16_t score;  // S(H, t)
  bool has_jack;
  bool has_nine;
};

SuitEval evaluate_suit(CardSet hand, unsigned trump);

// For each trump t = 0..3: trump[rank mask of t] + the side[rank mask of s] of the other
// three suits s. The scores that rate a hand holding by holding are such sums.
template <class T, class U>
std::array<int, 4> per_trump_sums(CardSet hand, const std::array<T, 256>& trump, const std::array<U, 256>& side) {
  uint8_t m[4];
  int side_total = 0;
  for (unsigned s = 0; s < 4; ++s) {
    m[s] = rank_mask(hand, s);
    side_total += side[m[s]];
  }
  std::array<int, 4> out;
  for (unsigned s = 0; s < 4; ++s) out[s] = trump[m[s]] + side_total - side[m[s]];
  return out;
}

// S(H, t) for t = 0..3.
inline std::array<int, 4> suit_strengths(CardSet hand) {
  return per_trump_sums(hand, TRUMP_HOLDING_VALUE, SIDE_HOLDING_VALUE);
}

inline int suit_strength(CardSet hand, unsigned trump) { return suit_strengths(hand)[trump & 3]; }

// First suit with the greatest score: ties go to the lower suit.
inline unsigned best_suit(const std::array<int, 4>& scores) {
  unsigned best = 0;
  for (unsigned s = 1; s < 4; ++s)
    if (scores[s] > scores[best]) best = s;
  return best;
}

// First side suit of `trump` with the greatest score.
inline unsigned best_side_suit(const std::array<int, 4>& scores, unsigned trump) {
  unsigned best = (trump & 3) == 0 ? 1 : 0;
  for (unsigned s = best + 1; s < 4; ++s)
    if (s != (trump & 3) && scores[s] > scores[best]) best = s;
  return best;
}

// A suit worth naming trump: one of its J, 9, 10 or A, or at least three cards.
inline bool trump_quality(CardSet hand, unsigned suit) {
  const uint8_t m = rank_mask(hand, suit);
  return (m & (JACK_BIT | NINE_BIT | TEN_BIT | ACE_BIT)) || std::popcount(m) >= 3;
}

inline unsigned ace_count(CardSet hand) { return unsigned(std::popcount(hand & ALL_ACES)); }
inline unsigned side_aces(CardSet hand, unsigned trump) {
  return unsigned(std::popcount(hand & ALL_ACES & ~engine::SUIT_MASK[trump & 3]));
}

// ---- level maps: score -> value code -----------------------------------------------

inline constexpr uint8_t NO_LEVEL = 0;
inline constexpr int LEVEL_MAP_TOP = 26;  // every score from here on maps like 26

// Indexed by score 0..26.
using LevelMap = std::array<uint8_t, LEVEL_MAP_TOP + 1>;
//                                     0  1  2  3  4  5  6  7  8  9 10 11 12 13 14 15 16 17  18  19  20  21  22  23  24  25  26
inline constexpr LevelMap OPENING_MAP  = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 8, 9, 9, 9, 9, 10, 10, 10, 11, 11, 11, 11, 11, 12, 12};
inline constexpr LevelMap OWN_SUIT_MAP = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 10, 10, 10, 11, 11, 11, 11, 11, 12, 12};
inline constexpr LevelMap OVERCALL_MAP = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 9, 9, 9, 10, 10, 10, 11, 11, 11, 11, 11, 12, 12};
inline constexpr LevelMap PLAYOUT_MAP  = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 8, 8, 9, 9, 9, 10, 10, 10, 11, 11, 11, 12, 12, 12, 13};

// A score may be negative (a raise score with its void penalty): no level then.
constexpr uint8_t level_for(const LevelMap& map, int score) {
  if (score < 0) return NO_LEVEL;
  return map[score < LEVEL_MAP_TOP ? score : LEVEL_MAP_TOP];
}

// ---- the legal mask of a bidder ------------------------------------------------------

// A bidder names an action only when its bit is set in `engine::legal_actions`, the
// mask of the phase: in the auction the legal bids, in play the legal card set.

// `action` (below 64) when it is in `legal`, else Pass.
constexpr uint8_t if_legal(uint64_t legal, uint8_t action) {
  return (legal >> action) & 1 ? action : engine::PASS;
}

// bid (c, s) for the rule bidders that compute a value code: codes outside 8..16 (a
// hand-made highest bid can push c + 1 or c + 2 below 80, a support sum above 160)
// name no bid, and NO_BID is in no mask.
inline constexpr uint8_t NO_BID = 0xFF;
constexpr uint8_t guarded_bid(int value, unsigned suit) {
  return value >= 8 && value <= 16 ? engine::bid_action(unsigned(value), suit & 3) : NO_BID;
}
constexpr bool in_mask(uint64_t legal, uint8_t action) { return action < 64 && ((legal >> action) & 1); }
// The guarded bid when it is in `legal`, else Pass.
constexpr uint8_t legal_bid_or_pass(uint64_t legal, int value, unsigned suit) {
  const uint8_t a = guarded_bid(value, suit);
  return in_mask(legal, a) ? a : engine::PASS;
}

// The four-suit bidder of the MCTS playouts: the best suit (the partner's trump counts
// 3 more) at its playout level, when that level beats the highest bid. No coinche, no
// trump-quality test; never above 130.
uint8_t heuristic_bid(const GameState& s);

}  // namespace brenik::bid
