// Seeded generators and random deals for the unit tests and the benchmarks.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "engine/game.hpp"
#include "platform/rng.hpp"

namespace brenik::testing {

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

// A random deal played on at random from the first card until `tricks_left` tricks
// remain, then `more_cards` further cards (at most 3, so still within that trick).
inline GameState random_position(ChaCha12Rng& rng, unsigned tricks_left, unsigned more_cards = 0) {
  GameState s = start_of_play(rng);
  const unsigned cards = 4 * (8 - tricks_left) + more_cards;
  for (unsigned i = 0; i < cards; ++i) engine::apply_play(s, pick(rng, engine::legal_plays(s)));
  return s;
}

}  // namespace brenik::testing
