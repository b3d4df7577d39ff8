// Cards, suits, ranks, seats and their tables.
//
//   card = suit * 8 + rank            suit 0..3 = spades, hearts, diamonds, clubs
//   rank 0..7 = 7, 8, 9, J, Q, K, 10, A   (in a plain suit the rank number is the strength)
//   card set = 32-bit mask, bit n = card n; 0xFF is "no card" in the byte fields of a state
//
// Seats 0..3 = N, E, S, W; team = seat & 1 (0 = NS, 1 = EW); partner = seat ^ 2.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <string>

namespace brenik::engine {

using Card = uint8_t;
using CardSet = uint32_t;

inline constexpr Card NO_CARD = 0xFF;
inline constexpr CardSet FULL_DECK = 0xFFFFFFFFu;

inline constexpr std::array<uint8_t, 8> TRUMP_POINTS = {0, 0, 14, 20, 3, 4, 10, 11};
inline constexpr std::array<uint8_t, 8> PLAIN_POINTS = {0, 0, 0, 2, 3, 4, 10, 11};
// Strength of a trump, higher wins: J > 9 > A > 10 > K > Q > 8 > 7.
inline constexpr std::array<uint8_t, 8> TRUMP_ORDER = {0, 1, 6, 7, 2, 3, 4, 5};
// Rank mask of the trumps that beat a trump of rank r.
inline constexpr std::array<uint8_t, 8> TRUMP_BEATERS = {0xFE, 0xFC, 0x08, 0x00, 0xEC, 0xCC, 0x8C, 0x0C};
inline constexpr std::array<CardSet, 4> SUIT_MASK = {0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0xFF000000u};
// Contract value in tens for bid level l; level 9 is capot.
inline constexpr std::array<uint8_t, 10> BIDVAL = {8, 9, 10, 11, 12, 13, 14, 15, 16, 25};
inline constexpr uint8_t CAPOT_VALUE = 25;

inline constexpr std::array<const char*, 8> RANK_NAMES = {"7", "8", "9", "J", "Q", "K", "10", "A"};
inline constexpr std::array<char, 4> SUIT_LETTERS = {'S', 'H', 'D', 'C'};
inline constexpr std::array<char, 4> SEAT_LETTERS = {'N', 'E', 'S', 'W'};
inline constexpr std::array<char, 8> CFN_RANK_CHARS = {'7', '8', '9', 'J', 'Q', 'K', 'T', 'A'};
inline constexpr std::array<char, 4> CFN_SUIT_CHARS = {'s', 'h', 'd', 'c'};

// Bid actions: 0 Pass, 1..36 contract bids, 37..40 capot, 41 Coinche, 42 Surcoinche.
inline constexpr uint8_t PASS = 0;
inline constexpr uint8_t FIRST_CAPOT = 37;
inline constexpr uint8_t COINCHE = 41;
inline constexpr uint8_t SURCOINCHE = 42;
inline constexpr int NUM_BID_ACTIONS = 43;

constexpr uint8_t suit_of(Card c) { return c >> 3; }
constexpr uint8_t rank_of(Card c) { return c & 7; }
constexpr Card make_card(unsigned suit, unsigned rank) { return static_cast<Card>(suit * 8 + rank); }
constexpr CardSet card_bit(Card c) { return CardSet{1} << (c & 31); }

// The hands of a shuffled deck: seat s takes cards 8s..8s+7 of it.
constexpr std::array<CardSet, 4> hands_of_deck(const uint8_t deck[32]) {
  std::array<CardSet, 4> hands{};
  for (int i = 0; i < 32; ++i) hands[i / 8] |= card_bit(deck[i]);
  return hands;
}

namespace detail {
// [byte][k]: the position of the k-th set bit of the byte (0 where it has fewer).
inline constexpr auto SELECT_IN_BYTE = [] {
  std::array<std::array<uint8_t, 8>, 256> t{};
  for (unsigned b = 0; b < 256; ++b)
    for (unsigned i = 0, k = 0; i < 8; ++i)
      if (b >> i & 1) t[b][k++] = uint8_t(i);
  return t;
}();
}  // namespace detail

// The set bits of each byte of `mask`, one count a byte: for a card set, the cards of
// each suit.
constexpr uint32_t byte_counts(uint32_t mask) {
  uint32_t b = mask - ((mask >> 1) & 0x55555555u);
  b = (b & 0x33333333u) + ((b >> 2) & 0x33333333u);
  return (b + (b >> 4)) & 0x0F0F0F0Fu;
}
static_assert(byte_counts(0xFF0F0301u) == 0x08040201u);

// Position of the k-th set bit of `mask`, counting from 0 at the lowest; k must be
// below its popcount. Branch-free over the bytes: a random pick costs the same
// whichever member it draws.
constexpr unsigned nth_set_bit(uint32_t mask, unsigned k) {
  const uint32_t through = byte_counts(mask) * 0x01010101u;  // byte i: set bits in bytes 0..i (at most 32)
  // Bytes whose running count is at most k lie wholly below the bit sought.
  const unsigned byte = unsigned(std::popcount((((k * 0x01010101u) | 0x80808080u) - through) & 0x80808080u)) & 3;
  const unsigned before = ((through << 8) >> (8 * byte)) & 0xFF;
  return 8 * byte + detail::SELECT_IN_BYTE[(mask >> (8 * byte)) & 0xFF][(k - before) & 7];
}

constexpr unsigned nth_set_bit(uint64_t mask, unsigned k) {
  const unsigned low = unsigned(std::popcount(uint32_t(mask)));
  return k < low ? nth_set_bit(uint32_t(mask), k) : 32 + nth_set_bit(uint32_t(mask >> 32), k - low);
}

constexpr uint8_t next_seat(unsigned seat) { return (seat + 1) & 3; }
constexpr uint8_t partner_of(unsigned seat) { return seat ^ 2; }
constexpr uint8_t team_of(unsigned seat) { return seat & 1; }

// Card set of the trumps of `trump` that beat a trump of rank r.
constexpr CardSet trump_beaters(unsigned rank, unsigned trump) {
  return CardSet{TRUMP_BEATERS[rank & 7]} << (8 * trump);
}

constexpr unsigned card_points(Card c, unsigned trump) {
  return suit_of(c) == trump ? TRUMP_POINTS[rank_of(c)] : PLAIN_POINTS[rank_of(c)];
}

// Bid action for value code v (8..16) and suit s; capot is FIRST_CAPOT + s.
constexpr uint8_t bid_action(unsigned value, unsigned suit) { return static_cast<uint8_t>(4 * (value - 8) + suit + 1); }

// Card of least point value, lowest card number among equals; 32 for the empty set.
Card lowest_point_card(CardSet set, unsigned trump);
// Card of greatest point value, highest card number among equals; 32 for the empty set.
Card highest_point_card(CardSet set, unsigned trump);

// "7S", "10S", "JH", "AC". The card must be below 32.
std::string card_name(Card c);
// Card names in ascending card order, joined by single spaces.
std::string cardset_str(CardSet set);

}  // namespace brenik::engine
