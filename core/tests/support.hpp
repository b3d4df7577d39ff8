// Seeded generators and random deals for the unit tests and the benchmarks.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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

// "10H", "JS", "AC" -> card number; throws for a name that is no card.
inline engine::Card named_card(std::string_view name) {
  unsigned r = 0, s = 0;
  if (name.size() >= 2) {
    const std::string_view rank = name.substr(0, name.size() - 1);
    while (r < 8 && rank != engine::RANK_NAMES[r]) ++r;
    while (s < 4 && name.back() != engine::SUIT_LETTERS[s]) ++s;
  }
  if (name.size() < 2 || r == 8 || s == 4) throw std::invalid_argument("no card: " + std::string(name));
  return engine::make_card(s, r);
}

// Space-separated card names -> their set.
inline CardSet named_cards(std::string_view names) {
  CardSet set = 0;
  while (!names.empty()) {
    const size_t space = names.find(' ');
    set |= engine::card_bit(named_card(names.substr(0, space)));
    names = space == std::string_view::npos ? std::string_view{} : names.substr(space + 1);
  }
  return set;
}

// 32-bit words fixed in advance, for code whose draws a test scripts. Past the end it
// gives 0xFFFFFFFF, which no uniform draw rejects. `used` counts every word asked for.
struct ScriptedWords {
  std::vector<uint32_t> words;
  size_t used = 0;

  uint32_t next_u32() {
    const uint32_t w = used < words.size() ? words[used] : 0xFFFFFFFFu;
    ++used;
    return w;
  }
  uint32_t below(uint32_t n) { return platform::uniform_below(*this, n); }
};

}  // namespace brenik::testing
