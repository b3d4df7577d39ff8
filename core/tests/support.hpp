// Seeded generators and random deals for the unit tests and the benchmarks.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bid/bid_eval/improved.hpp"
#include "engine/game.hpp"
#include "platform/rng.hpp"
#include "play/heuristic.hpp"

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

// The budget of a search for every size of the acting hand: max(1, n x time_ms div 8)
// milliseconds, by time_ms and n = 1..8.
struct ScaledBudget {
  uint32_t time_ms;
  uint64_t ms[8];
};
inline constexpr ScaledBudget SCALED_BUDGETS[] = {
    {0, {1, 1, 1, 1, 1, 1, 1, 1}},
    {1, {1, 1, 1, 1, 1, 1, 1, 1}},
    {9, {1, 2, 3, 4, 5, 6, 7, 9}},
    {17, {2, 4, 6, 8, 10, 12, 14, 17}},
};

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


// ---- weight files and a plain reference pass ----------------------------------------

// Equal bit for bit; any two NaNs count as equal (their payloads are not specified).
inline bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::bit_cast<uint32_t>(a[i]) != std::bit_cast<uint32_t>(b[i]) && !(std::isnan(a[i]) && std::isnan(b[i])))
      return false;
  return true;
}

// n floats uniform in [-scale, scale).
inline std::vector<float> random_floats(ChaCha12Rng& rng, size_t n, float scale = 1.0f) {
  std::vector<float> v(n);
  for (float& f : v) f = float((rng.next_f64() * 2.0 - 1.0) * scale);
  return v;
}

// Writes `values` as little-endian float32 to `path`.
inline void write_weight_file(const std::string& path, const std::vector<float>& values) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  for (float v : values) {
    const uint32_t bits = std::bit_cast<uint32_t>(v);
    const uint8_t b[4] = {uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)};
    std::fwrite(b, 1, 4, f);
  }
  std::fclose(f);
}

// The floats of a belief-network file for `obs_dim` inputs and `classes` classes,
// uniform in [-0.1, 0.1).
inline std::vector<float> random_belief_file(ChaCha12Rng& rng, size_t obs_dim, size_t classes) {
  return random_floats(rng, 512 * obs_dim + 265216 + 16416 * classes, 0.1f);
}

// The plain loop: one output unit at a time over a row-major matrix, its sum from the
// bias through the inputs in ascending order.
inline void reference_dense(const float* rows, const float* bias, size_t outputs, size_t inputs, const float* x,
                            float* out) {
  for (size_t i = 0; i < outputs; ++i) {
    float a = bias[i];
    for (size_t j = 0; j < inputs; ++j) a = a + rows[i * inputs + j] * x[j];
    out[i] = a;
  }
}

// The layered network of a weight file read straight from its floats, in file order:
// `layers` hidden layers (Linear, LayerNorm, [+ input when residual, after the first],
// ReLU), then the standard or dueling head over `actions` outputs.
inline std::vector<float> reference_network(const std::vector<float>& file, size_t obs_dim, size_t hidden,
                                            size_t layers, size_t actions, bool dueling, bool residual,
                                            const std::vector<float>& x) {
  const float* p = file.data();
  std::vector<float> in(x.begin(), x.begin() + long(obs_dim)), h(hidden);
  for (size_t k = 0; k < layers; ++k) {
    const size_t n_in = in.size();
    reference_dense(p, p + hidden * n_in, hidden, n_in, in.data(), h.data());
    const float* gamma = p + hidden * n_in + hidden;
    const float* beta = gamma + hidden;
    p = beta + hidden;
    float sum = h[0];
    for (size_t i = 1; i < hidden; ++i) sum += h[i];
    const float mean = sum / float(hidden);
    float var = (h[0] - mean) * (h[0] - mean);
    for (size_t i = 1; i < hidden; ++i) var += (h[i] - mean) * (h[i] - mean);
    var = var / float(hidden);
    const float inv = 1.0f / std::sqrt(var + 1e-5f);
    for (size_t i = 0; i < hidden; ++i) {
      float v = ((h[i] - mean) * gamma[i]) * inv + beta[i];
      if (residual && k > 0) v = v + in[i];
      h[i] = v < 0.0f ? 0.0f : v;
    }
    in = h;
  }
  std::vector<float> q(actions);
  if (!dueling) {
    reference_dense(p, p + actions * hidden, actions, hidden, in.data(), q.data());
    return q;
  }
  float value;
  reference_dense(p, p + hidden, 1, hidden, in.data(), &value);
  const float* adv_w = p + hidden + 1;
  reference_dense(adv_w, adv_w + actions * hidden, actions, hidden, in.data(), q.data());
  float sum = q[0];
  for (size_t a = 1; a < actions; ++a) sum += q[a];
  const float mean = sum / float(actions);
  for (float& v : q) v = (v + value) - mean;
  return q;
}

// `hand` at `seat`, the rest of the deck dealt to the other seats in seat order, then
// `actions` stepped from the fresh deal.
inline GameState deal_position(uint8_t dealer, uint8_t seat, std::string_view hand,
                               const std::vector<uint8_t>& actions) {
  CardSet hands[4] = {};
  hands[seat & 3] = cards(hand);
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

// `s` after up to `cards` more cards chosen by the heuristic player (fewer if the deal
// ends first).
inline GameState after_cards(GameState s, int cards) {
  for (int i = 0; i < cards && s.phase == engine::Phase::Playing; ++i)
    engine::apply_play(s, play::heuristic_play_action(s));
  return s;
}

// Steps the named cards in turn.
inline void play(GameState& s, std::string_view names) {
  std::istringstream in{std::string(names)};
  for (std::string n; in >> n;) s.step(card(n));
}

// A random deal played on at random from the first card until `tricks_left` tricks
// remain, then `more_cards` further cards (at most 3, so still within that trick).
inline GameState random_position(ChaCha12Rng& rng, unsigned tricks_left, unsigned more_cards = 0) {
  GameState s = start_of_play(rng);
  const unsigned cards = 4 * (8 - tricks_left) + more_cards;
  for (unsigned i = 0; i < cards; ++i) engine::apply_play(s, pick(rng, engine::legal_plays(s)));
  return s;
}

}  // namespace brenik::testing
