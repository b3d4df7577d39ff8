// The improved bidders on the suit-strength score: v2, the default bidder of the
// system, driven by `ImprovedV2Config`, and the legacy v1 (v2 without its settings).
//
// By who holds the highest bid (r = actor xor highest bidder):
//   none yet   opening in the best suit (opening map, bonus for the first speaker's team,
//              the fourth-seat demand after three passes)
//   r odd      coinche tests while Coinche is legal, else an overcall in a side suit
//   r = 2      the partner answer: raise the partner's trump, else bid an own suit
//   r = 0      the actor's own bid (the declarer during play): an overcall
// Every answer is Pass unless its action is in the legal mask of the phase; after a
// coinche the bidders pass, so they never surcoinche, and they never bid capot.
#pragma once

#include <cstdint>
#include <string_view>

#include "bid/bid_eval/eval_helpers.hpp"

namespace brenik::bid {

struct ImprovedV2Config {
  std::string_view name;      // label of the preset; not read by the bidder
  uint32_t coinche_min_aces;  // void in their trump with this many Aces coinches; 0 = off
  int16_t opening_bonus;      // added to the opening score of the first speaker's team
  uint16_t fourth_seat_min;   // lowest opening score after three passes (J or 9 needed); 0 = off
  int16_t raise_jack_bonus;   // the J of the partner's trump
  int16_t raise_nine_bonus;   // its 9 with at least two cards of it
  int16_t raise_side_ace_bonus;    // per Ace outside it
  int16_t raise_long_trump_bonus;  // three or more cards of it
  int16_t raise_void_penalty;      // no card of it
  bool use_v2_raise;          // false: answer the partner with `improved_respond`
};

// The one preset every caller uses.
inline constexpr ImprovedV2Config V2_DEF_L1 = {"v2_def_l1", 3, 1, 15, 0, 0, 0, 0, -3, true};

// v2 with its settings switched off: the legacy bidder.
inline constexpr ImprovedV2Config IMPROVED_V1 = {"v1", 0, 0, 0, 0, 0, 0, 0, 0, false};

uint8_t improved_v2_configurable_bid(const GameState& s, const ImprovedV2Config& config);

// Answer to the partner's bid of value code `value` in `trump`, without settings.
uint8_t improved_respond(unsigned value, unsigned trump, CardSet hand, uint64_t legal);

// Bid in the best side suit of `trump` over a highest bid of value code `value`.
uint8_t improved_overcall(unsigned value, unsigned trump, CardSet hand, uint64_t legal);

inline uint8_t improved_bid(const GameState& s) { return improved_v2_configurable_bid(s, IMPROVED_V1); }

}  // namespace brenik::bid
