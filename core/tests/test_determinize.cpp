// The two samplers of hidden hands: properties over random positions of random deals,
// the greedy walk's shares, scripted words for the weighted draw, and the positions
// where nothing is hidden or some card cannot be placed.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "engine/game.hpp"
#include "search/determinize.hpp"
#include "support.hpp"

using namespace brenik::engine;
using namespace brenik::testing;
using brenik::search::CardWeights;
using brenik::search::determinize_greedy;
using brenik::search::determinize_weighted;

namespace {

constexpr uint8_t N = 0, E = 1, S = 2, W = 3;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// A random deal some cards into the play, with extra voids in suits the seats do not hold.
GameState random_position(ChaCha12Rng& rng) {
  GameState s = start_of_play(rng);
  for (unsigned plays = rng.below(32); plays; --plays) s.step(pick(rng, legal_plays(s)));
  for (unsigned seat = 0; seat < 4; ++seat)
    for (unsigned suit = 0; suit < 4; ++suit)
      if (!(s.hands[seat] & SUIT_MASK[suit]) && rng.below(2)) s.voids[seat] |= uint8_t(1u << suit);
  return s;
}

// The real holder of each card gets a positive weight; the other seats a mix of
// positive, zero, negative and NaN weights.
CardWeights random_weights(ChaCha12Rng& rng, const GameState& s) {
  CardWeights w{};
  for (unsigned seat = 0; seat < 4; ++seat)
    for (unsigned c = 0; c < 32; ++c) {
      const float positive = 0.05f + float(rng.next_f64());
      if (s.hands[seat] & card_bit(Card(c))) w[seat][c] = positive;
      else w[seat][c] = std::array<float, 4>{positive, 0.0f, -1.0f, NaN}[rng.below(4)];
    }
  return w;
}

// Everything a sample must keep: the observer's hand and every byte but the three
// other hands; each other seat its real size, none of its void suits; with the
// observer's hand and the played cards the 32 cards once.
void expect_agrees(const GameState& in, unsigned observer, const GameState& out) {
  uint8_t a[GameState::IMAGE_SIZE], b[GameState::IMAGE_SIZE];
  in.to_image(a);
  out.to_image(b);
  EXPECT_EQ(std::memcmp(a + 16, b + 16, GameState::IMAGE_SIZE - 16), 0);
  EXPECT_EQ(out.hands[observer], in.hands[observer]);
  CardSet covered = in.played_cards;
  for (unsigned seat = 0; seat < 4; ++seat) {
    EXPECT_EQ(covered & out.hands[seat], 0u) << "seat " << seat;
    covered |= out.hands[seat];
    EXPECT_EQ(std::popcount(out.hands[seat]), std::popcount(in.hands[seat])) << "seat " << seat;
    for (unsigned suit = 0; suit < 4; ++suit)
      if (in.voids[seat] >> suit & 1) {
        EXPECT_EQ(out.hands[seat] & SUIT_MASK[suit], 0u) << "seat " << seat;
      }
  }
  EXPECT_EQ(covered, FULL_DECK);
}

TEST(Determinize, SamplesAgreeWithAllTheObserverKnows) {
  ChaCha12Rng rng = seeded(4);
  int greedy_ok = 0, weighted_ok = 0;
  const int positions = 3000;
  for (int i = 0; i < positions; ++i) {
    const GameState s = random_position(rng);
    const unsigned observer = rng.below(4);
    if (auto g = determinize_greedy(s, observer, rng)) {
      ++greedy_ok;
      expect_agrees(s, observer, *g);
    }
    const CardWeights w = random_weights(rng, s);
    if (auto d = determinize_weighted(s, observer, w, rng)) {
      ++weighted_ok;
      expect_agrees(s, observer, *d);
      for (unsigned seat = 0; seat < 4; ++seat)
        for (CardSet m = d->hands[seat] & ~s.hands[observer]; m; m &= m - 1)
          EXPECT_GT(w[seat][std::countr_zero(m)], 0.0f) << "seat " << seat << " card " << std::countr_zero(m);
    }
    if (HasFailure()) return;
  }
  // The real deal is always possible, so most positions give a sample.
  EXPECT_GT(greedy_ok, positions / 2);
  EXPECT_GT(weighted_ok, positions / 2);
}

// N holds seven spades and sees the other seats hold 4, 3 and 1 of the 8 hidden cards:
// spades are dealt first, so the hidden A of spades goes to each seat by need / 8.
TEST(Determinize, GreedyDealsEachCardByNeed) {
  GameState s = GameState::deal(W, std::array<CardSet, 4>{}.data());
  s.hands[N] = SUIT_MASK[0] & ~cards("AS");
  s.hands[E] = cards("AS 7H 8H 9H");
  s.hands[S] = cards("JH QH KH");
  s.hands[W] = cards("10H");
  s.played_cards = ~(s.hands[N] | s.hands[E] | s.hands[S] | s.hands[W]);
  ChaCha12Rng rng = seeded(7);
  const int samples = 100000;
  int got[4] = {0, 0, 0, 0};
  for (int i = 0; i < samples; ++i) {
    const auto d = determinize_greedy(s, N, rng);
    ASSERT_TRUE(d);
    for (unsigned seat = 0; seat < 4; ++seat) got[seat] += (d->hands[seat] & cards("AS")) != 0;
  }
  EXPECT_EQ(got[N], 0);
  EXPECT_NEAR(double(got[E]) / samples, 4.0 / 8, 0.01);
  EXPECT_NEAR(double(got[S]) / samples, 3.0 / 8, 0.01);
  EXPECT_NEAR(double(got[W]) / samples, 1.0 / 8, 0.01);
}

CardWeights uniform_weights() {
  CardWeights w;
  for (auto& row : w) row.fill(1.0f);
  return w;
}

TEST(Determinize, NothingHiddenGivesTheStateBackAndDrawsNothing) {
  ChaCha12Rng rng = seeded(9);
  GameState only_n = start_of_play(rng);
  only_n.played_cards = ~only_n.hands[N];
  for (unsigned seat : {E, S, W}) only_n.hands[seat] = 0;
  GameState done = start_of_play(rng);
  while (done.phase == Phase::Playing) done.step(pick(rng, legal_plays(done)));
  for (const GameState& s : {only_n, done}) {
    ChaCha12Rng copy = rng;
    const auto g = determinize_greedy(s, N, rng);
    const auto d = determinize_weighted(s, N, uniform_weights(), rng);
    ASSERT_TRUE(g && d);
    EXPECT_EQ(std::memcmp(&*g, &s, sizeof s), 0);
    EXPECT_EQ(std::memcmp(&*d, &s, sizeof s), 0);
    EXPECT_EQ(rng.next_u32(), copy.next_u32());
  }
}

// Eight hidden cards; N sees E holds none, S and W four each, W void in hearts.
GameState two_seats_left(CardSet hidden) {
  GameState s = GameState::deal(W, std::array<CardSet, 4>{}.data());
  s.hands[N] = cards("JS QS KS 10S AS JD QD KD");
  s.hands[S] = cards("10C AC JC QC");  // only the sizes are read
  s.hands[W] = cards("KC 7C 8C 9C");
  s.played_cards = ~(s.hands[N] | hidden);
  s.voids[W] = 1u << 1;
  return s;
}

TEST(Determinize, AVoidLeavesTheSuitToTheOnlyOtherSeat) {
  const CardSet hidden = cards("7H 8H 9H 7S 8S 9S 7D 8D");
  const GameState s = two_seats_left(hidden);
  ChaCha12Rng rng = seeded(11);
  int greedy_ok = 0, weighted_ok = 0;
  for (int i = 0; i < 500; ++i) {
    for (const auto& d : {determinize_greedy(s, N, rng), determinize_weighted(s, N, uniform_weights(), rng)}) {
      if (!d) continue;
      expect_agrees(s, N, *d);
      EXPECT_EQ(d->hands[S] & SUIT_MASK[1], hidden & SUIT_MASK[1]);
    }
    greedy_ok += determinize_greedy(s, N, rng).has_value();
    weighted_ok += determinize_weighted(s, N, uniform_weights(), rng).has_value();
  }
  EXPECT_GT(greedy_ok, 0);
  EXPECT_GT(weighted_ok, 450);
}

TEST(Determinize, UnplaceableCardsAndBadObserversFail) {
  // The 7 of hearts is hidden but the only two seats that lack cards are void in hearts.
  GameState s = two_seats_left(cards("7H 8S 9S 7S JH 9H 7D 8D"));
  s.voids[S] |= 1u << 1;
  ChaCha12Rng rng = seeded(12);
  EXPECT_FALSE(determinize_greedy(s, N, rng));
  ScriptedWords words;
  EXPECT_FALSE(determinize_weighted(s, N, uniform_weights(), words));
  EXPECT_EQ(words.used, 0u);  // the unplaceable cards come first and fail every attempt at once

  // A weight of 0 or NaN for every seat that could take a card fails the same way.
  const GameState open = two_seats_left(cards("7H 8H 9H 7S 8S 9S 7D 8D"));
  CardWeights w = uniform_weights();
  w[S][card("7S")] = 0.0f;
  w[W][card("7S")] = NaN;
  EXPECT_FALSE(determinize_weighted(open, N, w, words));

  // Hands that do not add up: more cards held than hidden, or fewer.
  GameState more = open, fewer = open;
  more.hands[E] = cards("AH");
  fewer.hands[S] = cards("10C AC JC");
  for (const GameState& bad : {more, fewer})
    for (int i = 0; i < 20; ++i) {
      EXPECT_FALSE(determinize_greedy(bad, N, rng));
      EXPECT_FALSE(determinize_weighted(bad, N, uniform_weights(), rng));
    }

  words.used = 0;
  for (unsigned observer : {4u, 200u}) {
    EXPECT_FALSE(determinize_greedy(open, observer, words));
    EXPECT_FALSE(determinize_weighted(open, observer, uniform_weights(), words));
  }
  EXPECT_EQ(words.used, 0u);
}

TEST(Determinize, ACraftedStateMayHideAllThirtyTwoCards) {
  // N holds nothing and nothing is played: the others claim 11, 11 and 10 cards.
  GameState s = GameState::deal(W, std::array<CardSet, 4>{}.data());
  s.hands[E] = 0x7FFu;
  s.hands[S] = 0x7FFu << 11;
  s.hands[W] = 0x3FFu << 22;
  ChaCha12Rng rng = seeded(14);
  for (int i = 0; i < 50; ++i) {
    if (auto g = determinize_greedy(s, N, rng)) expect_agrees(s, N, *g);
    const auto d = determinize_weighted(s, N, uniform_weights(), rng);
    ASSERT_TRUE(d);
    expect_agrees(s, N, *d);
  }
}

// A position whose hidden cards are `hidden` (ascending), the other seats lacking one each.
GameState one_each(unsigned observer, std::initializer_list<Card> hidden) {
  GameState s = GameState::deal(W, std::array<CardSet, 4>{}.data());
  CardSet cards = 0;
  for (Card c : hidden) cards |= card_bit(c);
  s.played_cards = ~cards;
  for (unsigned seat = 0, k = 0; seat < 4; ++seat)
    if (seat != observer) s.hands[seat] = card_bit(*(hidden.begin() + k++));
  return s;
}

TEST(DeterminizeWeighted, ScriptedWordsPickTheSeat) {
  // Two cards for E and S, weights 1: x = 2 × word/2^32; x = 1 exactly is E's.
  GameState s = one_each(N, {0, 1, 2});
  s.hands[W] = 0;
  s.played_cards |= card_bit(2);
  struct Case {
    uint32_t word;
    uint8_t seat_of_first;
  };
  for (const Case c : {Case{0x00000000u, E}, Case{0x80000000u, E}, Case{0x80000100u, S}, Case{0xFFFFFFFFu, S}}) {
    ScriptedWords words{{c.word, 0}};
    const auto d = determinize_weighted(s, N, uniform_weights(), words);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->hands[c.seat_of_first], card_bit(0)) << std::hex << c.word;
    EXPECT_EQ(words.used, 2u);
  }
}

TEST(DeterminizeWeighted, RoundingFallsBackToTheLastSeatWithWeight) {
  // W observes; N, E and S weigh the first card with weights whose float total exceeds
  // what the three subtractions take from x, so x stays above 0 after S.
  const GameState s = one_each(W, {0, 1, 2});
  CardWeights w = uniform_weights();
  w[N][0] = std::bit_cast<float>(0x3ea35657u);
  w[E][0] = std::bit_cast<float>(0x3f047800u);
  w[S][0] = std::bit_cast<float>(0x3defac4du);
  w[W][0] = 5.0f;  // the observer's weights are never read
  float x = ((w[N][0] + w[E][0]) + w[S][0]) * (float(0xFFFFFFu) * 0x1p-24f);
  x -= w[N][0];
  x -= w[E][0];
  x -= w[S][0];
  ASSERT_GT(x, 0.0f);
  ScriptedWords words{{0xFFFFFFFFu, 0, 0}};
  const auto d = determinize_weighted(s, W, w, words);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->hands[S], card_bit(0));
}

TEST(DeterminizeWeighted, OneWordPerCardDealtOverAllAttempts) {
  // Cards 0, 1, 2 for E, S, W: card 0 may go to E or W, cards 1 and 2 only to E or S.
  // Card 0 to E leaves card 2 no seat after two words; card 0 to W succeeds in three.
  const GameState s = one_each(N, {0, 1, 2});
  CardWeights w = uniform_weights();
  w[S][0] = 0.0f;
  w[W][1] = w[W][2] = 0.0f;
  ScriptedWords words{{0, 0, 0xFFFFFFFFu, 0, 0}};
  const auto d = determinize_weighted(s, N, w, words);
  ASSERT_TRUE(d);
  EXPECT_EQ(words.used, 5u);
  EXPECT_EQ(d->hands[W], card_bit(0));
  EXPECT_EQ(d->hands[E], card_bit(1));
  EXPECT_EQ(d->hands[S], card_bit(2));

  ScriptedWords zeros{std::vector<uint32_t>(200, 0)};
  EXPECT_FALSE(determinize_weighted(s, N, w, zeros));
  EXPECT_EQ(zeros.used, 2u * brenik::search::WEIGHTED_ATTEMPTS);
}

TEST(DeterminizeWeighted, MostConstrainedCardsFirstTiesInCardOrder) {
  // Card 2 can go to W only, cards 0 and 1 anywhere: the order is 2, 0, 1. Every word
  // sends a card to the last open seat, so card 2 fills W and card 0 then goes to S.
  const GameState s = one_each(N, {0, 1, 2});
  CardWeights w = uniform_weights();
  w[E][2] = w[S][2] = 0.0f;
  ScriptedWords words{{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}};
  const auto d = determinize_weighted(s, N, w, words);
  ASSERT_TRUE(d);
  EXPECT_EQ(words.used, 3u);
  EXPECT_EQ(d->hands[W], card_bit(2));
  EXPECT_EQ(d->hands[S], card_bit(0));
  EXPECT_EQ(d->hands[E], card_bit(1));
}

}  // namespace
