// Determinization: one complete deal that agrees with all an observer seat may know
// (its hand, the cards played, the other hands' sizes, the suits each seat showed out
// of), drawn from the caller's generator.
//
//   known      = hands[observer] | played_cards (the current trick included)
//   hidden     = the other cards, dealt to the three other seats
//   need[s]    = cards seat s still lacks while a sample is dealt (0 for the observer)
//
// A sample is the input state with the three other hands replaced; every other byte is
// copied. Failing to place a card is an ordinary result (nullopt), never an error. An
// observer above 3 or hands that do not add up fail the same way.
//
// The generator is a template parameter: anything with next_u32() and below(n).
#pragma once

#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <optional>

#include "engine/state.hpp"
#include "platform/rng.hpp"
#include "record/card_weights.hpp"

namespace brenik::search {

// Per-seat card weights, [seat][card]; a weight that is not > 0 (zero, negative, NaN)
// means the seat cannot hold the card.
using record::CardWeights;

inline constexpr int WEIGHTED_ATTEMPTS = 50;

namespace detail {

constexpr bool is_void(const engine::GameState& s, unsigned seat, unsigned suit) { return (s.voids[seat] >> suit) & 1; }

// A sample being dealt: the hidden cards, the new hands (the observer's own, the others
// empty at the start) and need[].
struct Deal {
  engine::CardSet hidden;
  engine::CardSet hands[4];
  unsigned need[4];
};

// The common start, for an observer 0..3. No hidden card means the sample is the input.
inline Deal start_sample(const engine::GameState& state, unsigned observer) {
  Deal d;
  d.hidden = ~(state.hands[observer] | state.played_cards);
  for (unsigned seat = 0; seat < 4; ++seat) {
    const bool own = seat == observer;
    d.hands[seat] = own ? state.hands[seat] : 0;
    d.need[seat] = own ? 0 : unsigned(std::popcount(state.hands[seat]));
  }
  return d;
}

inline engine::GameState with_hands(const engine::GameState& state, const engine::CardSet hands[4]) {
  engine::GameState out = state;
  for (unsigned seat = 0; seat < 4; ++seat) out.hands[seat] = hands[seat];
  return out;
}

}  // namespace detail

// Suit by suit: the four suits' hidden cards are shuffled first (suits 0..3), then each
// card goes to a seat among those not void in the suit that still lack cards, with
// probability need / (their total need). No look-ahead: a card that no seat can take,
// or a seat left short, fails the sample.
template <class Rng>
std::optional<engine::GameState> determinize_greedy(const engine::GameState& state, unsigned observer, Rng& rng) {
  using namespace engine;
  if (observer > 3) return std::nullopt;
  detail::Deal deal = detail::start_sample(state, observer);
  if (!deal.hidden) return state;
  unsigned* need = deal.need;

  Card suit_cards[4][8];
  unsigned suit_len[4];
  for (unsigned suit = 0; suit < 4; ++suit) {
    suit_len[suit] = 0;
    for (CardSet m = deal.hidden & SUIT_MASK[suit]; m; m &= m - 1)
      suit_cards[suit][suit_len[suit]++] = Card(std::countr_zero(m));
  }
  for (unsigned suit = 0; suit < 4; ++suit) platform::shuffle(rng, suit_cards[suit], suit_len[suit]);

  bool left_over = false;
  for (unsigned suit = 0; suit < 4; ++suit) {
    uint8_t eligible[4];  // seats in order; a seat leaves when its need reaches 0
    unsigned count = 0;
    for (unsigned seat = 0; seat < 4; ++seat)
      if (need[seat] > 0 && !detail::is_void(state, seat, suit)) eligible[count++] = uint8_t(seat);
    for (unsigned i = 0; i < suit_len[suit]; ++i) {
      if (count == 0) {
        left_over = true;
        continue;
      }
      uint32_t total = 0;
      for (unsigned k = 0; k < count; ++k) total += need[eligible[k]];
      uint32_t r = rng.below(total);
      unsigned k = 0;
      while (r >= need[eligible[k]]) r -= need[eligible[k++]];
      const uint8_t seat = eligible[k];
      deal.hands[seat] |= card_bit(suit_cards[suit][i]);
      if (--need[seat] == 0) {
        for (unsigned j = k + 1; j < count; ++j) eligible[j - 1] = eligible[j];
        --count;
      }
    }
  }
  if (left_over) return std::nullopt;
  for (unsigned seat = 0; seat < 4; ++seat)
    if (need[seat] != 0) return std::nullopt;
  return detail::with_hands(state, deal.hands);
}

// Card by card, the most constrained first (fewest seats not void with weight > 0;
// ties in ascending card order), each to a seat with probability need × weight over
// the total; up to WEIGHTED_ATTEMPTS attempts, each from the start, and exactly one
// 32-bit word drawn per card dealt.
template <class Rng>
std::optional<engine::GameState> determinize_weighted(const engine::GameState& state, unsigned observer,
                                                      const CardWeights& weights, Rng& rng) {
  using namespace engine;
  if (observer > 3) return std::nullopt;
  const detail::Deal start = detail::start_sample(state, observer);
  if (!start.hidden) return state;

  // Candidate counts are 0..3: a pass over buckets is a stable sort by count.
  Card by_count[4][32];
  unsigned bucket_len[4] = {0, 0, 0, 0};
  for (CardSet m = start.hidden; m; m &= m - 1) {
    const Card c = Card(std::countr_zero(m));
    unsigned count = 0;
    for (unsigned seat = 0; seat < 4; ++seat)
      count += seat != observer && !detail::is_void(state, seat, suit_of(c)) && weights[seat][c] > 0.0f;
    by_count[count][bucket_len[count]++] = c;
  }
  Card order[32];
  unsigned n = 0;
  for (unsigned count = 0; count < 4; ++count)
    for (unsigned i = 0; i < bucket_len[count]; ++i) order[n++] = by_count[count][i];

  for (int attempt = 0; attempt < WEIGHTED_ATTEMPTS; ++attempt) {
    detail::Deal deal = start;
    unsigned* need = deal.need;
    bool dealt_all = true;
    for (unsigned i = 0; i < n && dealt_all; ++i) {
      const Card c = order[i];
      float w[4];
      for (unsigned seat = 0; seat < 4; ++seat) {
        const bool open = need[seat] > 0 && !detail::is_void(state, seat, suit_of(c)) && weights[seat][c] > 0.0f;
        w[seat] = open ? float(need[seat]) * weights[seat][c] : 0.0f;
      }
      const float total = w[0] + w[1] + w[2] + w[3];
      if (!(total > 0.0f)) {
        dealt_all = false;
        break;
      }
      float x = total * (float(rng.next_u32() >> 8) * 0x1p-24f);
      int to = -1, last = -1;
      for (unsigned seat = 0; seat < 4 && to < 0; ++seat) {
        if (w[seat] == 0.0f) continue;
        last = int(seat);
        x -= w[seat];
        if (x <= 0.0f) to = int(seat);
      }
      if (to < 0) to = last;  // rounding left x above 0 after the last seat
      assert(to >= 0);        // a positive total has a seat with w > 0
      deal.hands[to] |= card_bit(c);
      --need[to];
    }
    if (dealt_all && need[0] == 0 && need[1] == 0 && need[2] == 0 && need[3] == 0)
      return detail::with_hands(state, deal.hands);
  }
  return std::nullopt;
}

}  // namespace brenik::search
