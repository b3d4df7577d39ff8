// Double-dummy solver: the value of the rest of a deal with all four hands in view,
// NS choosing cards to raise and EW to lower the NS card points at the end of the deal
// (0..252: card points of the tricks NS takes, +10 for the last trick or +100 for all
// eight; belote never counts).
//
// Transposition table: 64-bit entries, length a power of two, probed and stored at the
// start of a trick only (where positions recur; mid-trick positions rarely do), and
// not at all by a root call within the last three tricks.
//
//   63          40 39      30 29      20 19      15 14            1   0
//   +-------------+----------+----------+----------+--------------+---+
//   |     tag     |  upper   |  lower   | best_card|  generation  | 1 |
//   +-------------+----------+----------+----------+--------------+---+
//   tag         bits 40..63 of the position hash
//   lower/upper bounds of the node value - points[NS] at the node, 10-bit two's
//               complement (0..252 in any deal; points of a state image are not
//               checked): the rest of the deal is worth the same whatever NS scored
//               on the way there; equal when the value is exact
//   best_card   the card that gave the value, tried first when the position recurs
//   generation  the root call that stored it (1..16383): an entry of another
//               generation, or 0, is empty
//
// The hash holds no hands (the cards played fix them within one deal), so a table is
// valid for one deal only: every root call empties it by moving to the next
// generation, and fills it with 0 when the count wraps.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/game.hpp"

namespace brenik::search {

using engine::Card;
using engine::CardSet;
using engine::GameState;

inline constexpr size_t TABLE_ENTRIES = 262144;  // 2 MiB: the size every caller uses
inline constexpr int16_t MAX_VALUE = 252;         // root window 0..252

// Table memory: fresh zeroed pages from the OS, so that a table costs only the pages
// its search touches. Aligned to 2 MiB, and on huge pages when asked (the first touch
// then zeroes 2 MiB at once): on 4 KiB pages the random probes of a long search spend
// much of their time on address translation.
struct TableFree {
  size_t bytes;
  void operator()(uint64_t* p) const;
};
using TableBuffer = std::unique_ptr<uint64_t[], TableFree>;
TableBuffer allocate_table(size_t entries, bool huge_pages);  // throws std::bad_alloc

inline constexpr unsigned MAX_GENERATION = 0x3FFF;

// A table and the generation of the root call that uses it.
class TransTable {
 public:
  // `entries`: a power of two, at least 1.
  explicit TransTable(size_t entries = TABLE_ENTRIES, bool huge_pages = true)
      : buffer_(allocate_table(entries, huge_pages)), size_(entries) {}

  // Empties the table for a new root call: the next generation, and a fill with 0 when
  // the count wraps (an entry of the generation about to be reused could match again).
  void clear() {
    if (++generation_ > MAX_GENERATION) {
      std::fill_n(buffer_.get(), size_, uint64_t{0});
      generation_ = 1;
    }
  }

  uint64_t* entries() const { return buffer_.get(); }
  size_t size() const { return size_; }
  unsigned generation() const { return generation_; }
  // For tests: the generation the next clear() moves from.
  void set_generation(unsigned g) { generation_ = g & MAX_GENERATION; }

 private:
  TableBuffer buffer_;
  size_t size_;
  unsigned generation_ = 0;  // entries stored before the first clear() are of 0
};

// [side to move][card]: cutoffs weighted by (tricks left)^2, all zero at a root call.
using CutoffHistory = std::array<std::array<int32_t, 32>, 2>;
// [ply][slot]: slot 0 the newest cutoff card of the ply, slot 1 the previous one.
using KillerPair = std::array<uint8_t, 2>;
using Killers = std::array<KillerPair, 32>;
inline constexpr uint8_t NO_KILLER = 0xFF;
inline constexpr KillerPair NO_KILLERS = {NO_KILLER, NO_KILLER};

struct MoveList {
  Card cards[8];  // in search order
  uint8_t count;
};

struct SolveScores {
  struct Entry {
    Card card;
    int16_t value;  // NS points at the end of the deal after this card
  };
  Entry scores[8];  // the first `count`, in root search order
  uint8_t count;
  Card best;  // NS: first greatest value; EW: first smallest; 0 with no legal card
};

// ---- position hash and table entries ---------------------------------------------

// FNV-1a over the cards played, the trick (cards by seat as one little-endian word,
// leader, count) and whether EW has yet to take a trick, then the 64-bit finaliser's
// last steps so that the low bits pick the slot. Taken field by field, so that a
// child's hash is known before its card is applied.
// The count of NS tricks stays out: what the rest of the deal adds to NS's points
// depends on the cards left, the trick and its leader, and on whether NS can still
// take every trick (the 100 in place of the 10) -- not on how the tricks so far were
// shared. Positions that differ only there share one entry.
inline constexpr uint64_t FNV_OFFSET = 0xcbf29ce484222325ull;
inline constexpr uint64_t FNV_PRIME = 0x100000001b3ull;

// The hash's first step, over the cards played alone.
constexpr uint64_t hash_of_played(CardSet played) { return (FNV_OFFSET ^ played) * FNV_PRIME; }

// The rest of the hash after its first step.
inline uint64_t position_hash_from(uint64_t h, uint32_t trick_word, unsigned lead, unsigned cards_in_trick,
                                   bool ew_trickless) {
  h = (h ^ (uint64_t{trick_word} | uint64_t{lead} << 32 | uint64_t{cards_in_trick} << 40)) * FNV_PRIME;
  h = (h ^ uint64_t{ew_trickless}) * FNV_PRIME;
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  return h;
}

inline uint64_t position_hash(CardSet played, uint32_t trick_word, unsigned lead, unsigned cards_in_trick,
                              bool ew_trickless) {
  return position_hash_from(hash_of_played(played), trick_word, lead, cards_in_trick, ew_trickless);
}

// `trick_word` is `current_trick` read as one word.
inline uint64_t position_hash(const GameState& s, uint32_t trick_word) {
  return position_hash(s.played_cards, trick_word, s.trick_lead, s.cards_in_trick, s.tricks_won[1] == 0);
}

inline uint32_t trick_word(const GameState& s) {
  uint32_t w;
  std::memcpy(&w, s.current_trick, 4);
  return w;
}

inline uint64_t position_hash(const GameState& s) { return position_hash(s, trick_word(s)); }

// The bits of an entry that must equal those of its key to match.
inline constexpr uint64_t ENTRY_KEY_BITS = 0xFFFFFF0000007FFFull;

constexpr uint64_t entry_key(uint64_t hash, unsigned generation) {
  return (hash >> 40) << 40 | uint64_t{generation & MAX_GENERATION} << 1 | 1u;
}
// `lower` <= `upper`, both node value - points[NS], in -512..511.
constexpr uint64_t make_entry(Card best_card, int lower, int upper, uint64_t key) {
  return (key & ENTRY_KEY_BITS) | uint64_t{best_card & 31u} << 15 | uint64_t(lower & 0x3FF) << 20 |
         uint64_t(upper & 0x3FF) << 30;
}
constexpr bool entry_matches(uint64_t e, uint64_t key) { return ((e ^ key) & ENTRY_KEY_BITS) == 0; }
constexpr Card entry_best_card(uint64_t e) { return Card((e >> 15) & 31); }
constexpr int entry_lower(uint64_t e) { return int((e >> 20) & 0x3FF) - int((e >> 20) & 0x200) * 2; }
constexpr int entry_upper(uint64_t e) { return int((e >> 30) & 0x3FF) - int((e >> 30) & 0x200) * 2; }
static_assert(entry_lower(make_entry(5, -300, 252, entry_key(~0ull, 7))) == -300 &&
              entry_upper(make_entry(5, -300, 252, entry_key(~0ull, 7))) == 252 &&
              entry_best_card(make_entry(31, -1, -1, 0)) == 31 && entry_lower(make_entry(0, 511, 0, 0)) == 511);

// ---- the search -----------------------------------------------------------------

// Card points each team is sure to take from the cards in the hands, at the start of a
// trick (the seat to act leads), when every card in the hands will be played:
// - trumps: a team's trumps above every opposing trump;
// - for the leader's team only, when the leader leads its k trumps above every other
//   trump first: what each opponent must give to them, its k lowest trumps or all it
//   holds and then its lowest other cards;
// - plain cards, for the leader's team only: in each plain suit, the leader's cards
//   above every card of the suit in the other three hands, at most as many as the
//   fewest cards of the suit held by another seat that still holds a trump after those
//   k tricks.
// `ew_takes_a_trick`: EW holds the highest trump in the hands or is sure of points, so
// NS cannot take every trick.
struct SurePoints {
  int ns;
  int ew;
  bool ew_takes_a_trick;
};
SurePoints sure_points(const GameState& s);

// The window that the sure points give at the start of a trick: the true value lies in
// lower..upper. With hands that do not run out together (not every card gets played)
// only the card points left and the bonus bound it.
struct TrickBounds {
  int lower;
  int upper;
};
TrickBounds trick_start_bounds(const GameState& s);

// `legal` without interchangeable cards: of two legal cards of one suit, adjacent in
// strength with equal points and no card of the other hands or of the current trick
// between them, the weaker goes, so a run keeps its strongest card.
CardSet reduce_equivalent(CardSet legal, const GameState& s);

// Search order of `moves` (at most eight cards): the table's card, the ply's killers,
// then by cutoff history plus a static score (cards that take points first).
// `preferred` and killers of 32 or more mean none.
MoveList order_moves(const GameState& s, CardSet moves, unsigned preferred, const std::array<int32_t, 32>& history_row,
                     KillerPair killers);

// The root calls below throw engine::EngineError ("invalid state: a card in two hands",
// "invalid state: a hand of 9 cards") for hands that no deal can hold; hands of
// unequal sizes up to 8 cards are searched until the seat to act runs out.
//
// Fail-soft alpha-beta value of a state in play or Done within the window (alpha, beta).
// The state is read only; the table is read and written in its present generation;
// history and killers are shared by the root call. `nodes`, when given, is increased
// by the number of positions searched.
int16_t alphabeta(const GameState& s, int16_t alpha, int16_t beta, TransTable& table, CutoffHistory& history,
                  Killers& killers, uint64_t* nodes = nullptr);

// One root call with no root loop: empties the table, then the state's NS value.
int16_t solve_value(const GameState& s, TransTable& table, uint64_t* nodes = nullptr);

// Empties the table, then the NS value of every legal card of the player to act.
SolveScores solve_with_scores(const GameState& s, TransTable& table, uint64_t* nodes = nullptr);

// The card of the player to act that solve_with_scores chooses, on a table of its own
// (TABLE_ENTRIES, on huge pages for long searches only); a single legal card is
// answered without a table, once the hands have been checked; 32 with no legal card.
Card oracle_card(const GameState& s, uint64_t* nodes = nullptr);
// The same card on the caller's table (emptied first), searched even for a single
// legal card unless every legal card is interchangeable: the first card's value, then
// a null window for each later card at the best value so far; only a better card with
// cards still to test after it gets its exact value.
Card oracle_card(const GameState& s, TransTable& table, uint64_t* nodes = nullptr);

// Both teams' points of a four-suit solve: the NS value, and EW's card points and bonus
// of the same play (252 - ns when one team takes every trick, else 162 - ns).
struct TeamPoints {
  int16_t ns;
  int16_t ew;
};
constexpr TeamPoints team_points(int16_t ns) {
  return {ns, int16_t(ns == 0 || ns == MAX_VALUE ? MAX_VALUE - ns : 162 - ns)};
}

// The points of the hands as they stand with each suit 0..3 as trump: a fresh play
// state, NS declaring 80, the seat after the dealer on lead; one root call per suit.
std::array<TeamPoints, 4> solve_all_suits(const CardSet hands[4], uint8_t dealer, TransTable& table,
                                          uint64_t* nodes = nullptr);
// The same on a table of its own.
std::array<TeamPoints, 4> solve_all_suits(const CardSet hands[4], uint8_t dealer, uint64_t* nodes = nullptr);

}  // namespace brenik::search
