// One observer's picture of where the cards it cannot see lie.
//
//   probs[seat][card]  weight that the seat holds the card; 0.0 = impossible. Never
//                      normalised in place, may grow above 1.
//   follow_factor      strength of the follow rule; 1.0 (the rule never acts)
//   observer           the seat whose knowledge the table is
//   soft               enables the multiplicative inferences; true
//
// Invariants: a weight that is 0 stays 0 (updates multiply by positive factors or set
// 0); the observer's row is 1.0 exactly on its unplayed cards and 0.0 elsewhere; every
// played card is 0 in all four rows.
#pragma once

#include <cassert>
#include <cstdint>

#include "engine/state.hpp"
#include "record/card_weights.hpp"

namespace brenik::belief {

using record::CardWeights;

struct CardBeliefs {
  CardWeights probs;
  float follow_factor;
  uint8_t observer;
  bool soft;

  // The picture at the observer's first sight of the state: its own hand, the cards
  // played (the current trick included) and the known voids. An observer above 3 holds
  // no hand, so every unplayed card starts possible for each seat not void in its suit.
  static CardBeliefs make(const engine::GameState& state, uint8_t observer);

  // Updates the picture for `action` taken by `player` in `state`, the state before
  // the action. Does nothing for input outside the rules' ranges: a card of 32 or
  // more in play, a bid above 42, a seat above 3, a trump above 3, or (a card already
  // on the trick) a leader above 3 whose card is no card.
  void record_action(const engine::GameState& state, uint8_t player, uint8_t action);

  // Zeroes the player's cards of `suit` that beat a trump of rank `rank`.
  void apply_trump_ceiling(uint8_t player, uint8_t suit, uint8_t rank);
  // Multiplies the player's eight weights of `suit` by 1.4.
  void apply_suit_factor(uint8_t player, uint8_t suit);

  // Sampling weights: each card's column times 1 / (its sum in seat order), a column
  // summing to 0 left all zero.
  CardWeights normalized() const;

  // Whether `seat` (0..3) can still hold `card` (0..31): its weight is not exactly 0.
  bool can_hold(unsigned seat, unsigned card) const {
    assert(seat < 4 && card < 32);
    return probs[seat][card] != 0.0f;
  }
};

}  // namespace brenik::belief
