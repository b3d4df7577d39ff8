// The points bidders' shared terms and the petit_bide bidder.
//
// Each suit t is rated as trump in points for the tricks the hand is sure to take:
//   sure_tricks(t)  = [J of t] + [9 of t, 2+ cards] + max(n(t) - 2, 0)
//                     + per side suit s: [Ace of s] + [guarded ten of s]
//   points_score(t) = 20 sure_tricks(t) + 10 [J of t] - 5 (side suits with a guarded ten)
// so a trump holding and a side holding each add a fixed amount by their rank mask:
// 0 <= points_score <= 170. A guarded ten is the 10 with at least one more card.
// `points_level` maps a score to a value code in tens, 80..120.
//
// By who holds the highest bid (r = actor xor highest bidder), after a coinche Pass:
//   r odd   `coinche_rules` while Coinche is legal, else `petit_bide_intervene`
//   r = 2   the partner answer (petit_bide: `petit_bide_respond`)
//   r = 0   `petit_bide_intervene`, which passes over its own team
//   none    the opening
// Answers are Pass unless their action is in the legal mask of the phase.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include "bid/bid_eval/eval_helpers.hpp"

namespace brenik::bid {

constexpr bool guarded_ten(uint8_t m) { return (m & TEN_BIT) && std::popcount(m) >= 2; }
constexpr bool jack_or_nine(uint8_t m) { return (m & (JACK_BIT | NINE_BIT)) != 0; }

// Sure tricks of a trump holding, and of a side holding.
constexpr int trump_sure_tricks(uint8_t m) {
  const int n = std::popcount(m);
  return ((m & JACK_BIT) != 0) + ((m & NINE_BIT) && n >= 2) + std::max(n - 2, 0);
}
constexpr int side_sure_tricks(uint8_t m) { return ((m & ACE_BIT) != 0) + guarded_ten(m); }

namespace detail {
constexpr std::array<int16_t, 256> holding_points_table(bool trump) {
  std::array<int16_t, 256> t{};
  for (unsigned m = 0; m < 256; ++m) {
    const uint8_t r = uint8_t(m);
    t[m] = trump ? int16_t(20 * trump_sure_tricks(r) + (r & JACK_BIT ? 10 : 0))
                 : int16_t(20 * side_sure_tricks(r) - (guarded_ten(r) ? 5 : 0));
  }
  return t;
}
}  // namespace detail

// What a rank mask adds to points_score held as trump, and held in a side suit.
inline constexpr std::array<int16_t, 256> TRUMP_HOLDING_POINTS = detail::holding_points_table(true);
inline constexpr std::array<int16_t, 256> SIDE_HOLDING_POINTS = detail::holding_points_table(false);

int sure_tricks(CardSet hand, unsigned trump);

// points_score(t) for t = 0..3.
inline std::array<int, 4> points_scores(CardSet hand) {
  return per_trump_sums(hand, TRUMP_HOLDING_POINTS, SIDE_HOLDING_POINTS);
}

inline int points_score(CardSet hand, unsigned trump) { return points_scores(hand)[trump & 3]; }

// F: 10 when the actor's team holds the first speaker (the seat after the dealer).
inline int speaks_first_bonus(const GameState& s) {
  return engine::team_of(s.current_player) == engine::team_of(engine::next_seat(s.dealer)) ? 10 : 0;
}

// Where the highest bidder spoke: 1 for the first speaker, 2, 3, and 0 for the dealer.
inline unsigned highest_bidder_position(const GameState& s) {
  return ((s.highest_bidder & 3u) + 4 - (s.dealer & 3u)) & 3;
}

// Value code 8..12 for a points score of 80..120 and above; NO_LEVEL below 80.
constexpr int points_level(int x) { return x >= 120 ? 12 : x >= 80 ? x / 10 : NO_LEVEL; }

// The three coinche tests against the opponents' `trump` at value code `highest_bid`;
// each needs Coinche legal.
bool coinche_rules(CardSet hand, unsigned trump, unsigned highest_bid, uint64_t legal);

// The first suit other than `excluded` whose score is strictly greatest and above 0;
// suit 0 with score 0 when no score is above 0.
struct SuitPick {
  unsigned suit;
  int score;
};
inline SuitPick first_greatest_above_zero(const std::array<int, 4>& x, unsigned excluded) {
  SuitPick best{0, 0};
  for (unsigned s = 0; s < 4; ++s)
    if (s != excluded && x[s] > best.score) best = {s, x[s]};
  return best;
}

// The answers to an opponent's contract and to the partner's contract.
uint8_t petit_bide_intervene(const GameState& s, CardSet hand, uint64_t legal);
uint8_t petit_bide_respond(const GameState& s, CardSet hand, uint64_t legal);

// The front that petit_bide and moelleux share; the partner answer and the opening are
// the bidder's own, each called with (state, hand, legal mask).
template <class PartnerAnswer, class Opening>
uint8_t points_bidder(const GameState& s, PartnerAnswer partner_answer, Opening opening) {
  if (s.bid_coinche != 0) return engine::PASS;
  const CardSet hand = s.hands[s.current_player & 3];
  const uint64_t legal = engine::legal_actions(s);
  if (s.highest_bid == 0) return opening(s, hand, legal);
  const unsigned holder = (s.current_player ^ s.highest_bidder) & 3;
  if (holder & 1) {
    if (coinche_rules(hand, s.highest_bid_trump & 3, s.highest_bid, legal)) return engine::COINCHE;
    return petit_bide_intervene(s, hand, legal);
  }
  if (holder == 2) return partner_answer(s, hand, legal);
  return petit_bide_intervene(s, hand, legal);
}

uint8_t petit_bide_bid(const GameState& s);

}  // namespace brenik::bid
