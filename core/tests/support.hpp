// Seeded generators and random deals for the unit tests and the benchmarks.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/game.hpp"
#include "platform/rng.hpp"

namespace brenik::testing {

using engine::Card;
using engine::CardSet;
using engine::GameState;
using platform::ChaCha12Rng;

// A generator keyed with `seed` in its first key byte, the rest zero.
inline ChaCha12Rng seeded(uint8_t seed) {
  std::array<uint8_t, 32> key{};
  key[0] = seed;
  return ChaCha12Rng(key);
}

// One member of a non-empty card or action set, uniformly.
template <class Mask>
uint8_t pick(ChaCha12Rng& rng, Mask mask) {
  return uint8_t(engine::nth_set_bit(mask, rng.below(uint32_t(std::popcount(mask)))));
}

// `k` cards of `from` (at least `k` of them), uniformly.
inline CardSet draw(ChaCha12Rng& rng, CardSet from, unsigned k) {
  CardSet out = 0;
  for (; k; --k) out |= engine::card_bit(pick(rng, from & ~out));
  return out;
}

inline std::array<CardSet, 4> shuffled_hands(ChaCha12Rng& rng) {
  uint8_t deck[32];
  rng.shuffle_deck(deck);
  return engine::hands_of_deck(deck);
}

inline GameState random_deal(ChaCha12Rng& rng, uint8_t dealer) {
  return GameState::deal(dealer, shuffled_hands(rng).data());
}

// The dealer drawn after the shuffle.
inline GameState random_deal(ChaCha12Rng& rng) {
  const std::array<CardSet, 4> hands = shuffled_hands(rng);
  return GameState::deal(uint8_t(rng.below(4)), hands.data());
}

// Play about to begin: a random contract bid by the first seat, then three passes.
inline GameState start_of_play(ChaCha12Rng& rng, GameState s) {
  s.step(engine::bid_action(8 + rng.below(9), rng.below(4)));
  for (int i = 0; i < 3; ++i) s.step(engine::PASS);
  return s;
}

inline GameState start_of_play(ChaCha12Rng& rng) { return start_of_play(rng, random_deal(rng)); }

// "JH 9H 10S" -> card set, with the engine's card names; an unknown name throws.
inline CardSet card_set(const std::string& names) {
  CardSet set = 0;
  std::istringstream in(names);
  std::string name;
  while (in >> name) {
    Card found = 32;
    for (Card c = 0; c < 32; ++c)
      if (engine::card_name(c) == name) found = c;
    if (found == 32) throw std::invalid_argument("no card " + name);
    set |= engine::card_bit(found);
  }
  return set;
}

// `hand` at `seat`, the rest of the deck dealt to the other seats in seat order, then
// `actions` stepped from the fresh deal.
inline GameState deal_position(uint8_t dealer, uint8_t seat, const std::string& hand,
                               const std::vector<uint8_t>& actions) {
  CardSet hands[4] = {};
  hands[seat & 3] = card_set(hand);
  CardSet rest = engine::FULL_DECK & ~hands[seat & 3];
  for (uint8_t other = 0; other < 4; ++other) {
    if (other == (seat & 3)) continue;
    for (int i = 0; i < 8 && rest; ++i) {
      hands[other] |= rest & -rest;
      rest &= rest - 1;
    }
  }
  GameState s = GameState::deal(dealer, hands);
  for (uint8_t a : actions) s.step(a);
  return s;
}

}  // namespace brenik::testing
