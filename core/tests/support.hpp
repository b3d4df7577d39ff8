// Seeded generators and random deals for the unit tests and the benchmarks.
#pragma once

#include <array>
#include <bit>
#include <chrono>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bid/bid_eval/improved.hpp"
#include "engine/game.hpp"
#include "platform/rng.hpp"

namespace brenik::testing {

using engine::CardSet;
using engine::GameState;
using platform::ChaCha12Rng;

// Milliseconds on the monotonic clock since `t0`, for the benchmarks.
inline double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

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

// `n` deals of the generator seeded with 42, bid with the default bidder at every seat,
// taken at the first card of play; deals passed out are dealt again.
inline std::vector<GameState> first_card_states(int n) {
  ChaCha12Rng rng = seeded(42);
  std::vector<GameState> states;
  while (int(states.size()) < n) {
    GameState s = random_deal(rng);
    while (s.phase == engine::Phase::Bidding) s.step(bid::improved_v2_configurable_bid(s, bid::V2_DEF_L1));
    if (s.phase == engine::Phase::Playing) states.push_back(s);
  }
  return states;
}

// A card from its name ("7S", "10H", "JD"); throws std::invalid_argument for another text.
inline engine::Card card(std::string_view name) {
  const std::string_view rank = name.substr(0, name.empty() ? 0 : name.size() - 1);
  for (unsigned r = 0; r < 8; ++r)
    if (!name.empty() && rank == engine::RANK_NAMES[r])
      for (unsigned s = 0; s < 4; ++s)
        if (name.back() == engine::SUIT_LETTERS[s]) return engine::make_card(s, r);
  throw std::invalid_argument("bad card name " + std::string(name));
}

// "JH 9H 10S" -> card set.
inline CardSet cards(std::string_view names) {
  std::istringstream in{std::string(names)};
  CardSet set = 0;
  for (std::string n; in >> n;) set |= engine::card_bit(card(n));
  return set;
}

// Start of play with seat `leader` on lead (the dealer sits before it) and the contract
// (trump, value in tens, declaring team, no coinche).
inline GameState play_state(const std::string& n, const std::string& e, const std::string& s, const std::string& w,
                            unsigned trump, uint8_t leader = 0, uint8_t value = 8, uint8_t team = 0) {
  const CardSet hands[4] = {cards(n), cards(e), cards(s), cards(w)};
  GameState st = GameState::deal(uint8_t((leader + 3) & 3), hands);
  st.contract = engine::Contract{uint8_t(trump), value, team, 0};
  st.phase = engine::Phase::Playing;
  st.trick_lead = st.current_player;
  return st;
}

// Steps the named cards in turn.
inline void play(GameState& s, std::string_view names) {
  std::istringstream in{std::string(names)};
  for (std::string n; in >> n;) s.step(card(n));
}

}  // namespace brenik::testing
