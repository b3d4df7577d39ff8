#include "search/solver.hpp"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <new>
#include <string>

#include <sys/mman.h>

namespace brenik::search {

using engine::Phase;
using engine::PLAIN_POINTS;
using engine::SUIT_MASK;
using engine::TRUMP_ORDER;
using engine::TRUMP_POINTS;
using engine::card_bit;
using engine::rank_of;
using engine::suit_of;

namespace {

// The trump ranks from strongest to weakest: J, 9, A, 10, K, Q, 8, 7.
constexpr std::array<uint8_t, 8> TRUMP_DESC = {3, 2, 7, 6, 5, 4, 1, 0};

// A rank mask re-ordered by trump strength: bit TRUMP_ORDER[r] for each rank r.
constexpr std::array<uint8_t, 256> TRUMP_STRENGTHS = [] {
  std::array<uint8_t, 256> t{};
  for (unsigned m = 0; m < 256; ++m)
    for (unsigned r = 0; r < 8; ++r)
      if (m >> r & 1) t[m] |= uint8_t(1u << TRUMP_ORDER[r]);
  return t;
}();

// Card points of a strength mask of trumps, and of a rank mask of plain cards.
constexpr std::array<uint8_t, 256> TRUMP_POINTS_BY_STRENGTH = [] {
  std::array<uint8_t, 256> t{};
  for (unsigned m = 0; m < 256; ++m)
    for (unsigned i = 0; i < 8; ++i)
      if (m >> (7 - i) & 1) t[m] += TRUMP_POINTS[TRUMP_DESC[i]];
  return t;
}();
constexpr std::array<uint8_t, 256> PLAIN_POINTS_BY_RANK = [] {
  std::array<uint8_t, 256> t{};
  for (unsigned m = 0; m < 256; ++m)
    for (unsigned r = 0; r < 8; ++r)
      if (m >> r & 1) t[m] += PLAIN_POINTS[r];
  return t;
}();

static_assert(TRUMP_STRENGTHS[0xFF] == 0xFF && TRUMP_POINTS_BY_STRENGTH[0xFF] == 62 && PLAIN_POINTS_BY_RANK[0xFF] == 30);

constexpr unsigned suit_ranks(CardSet set, unsigned suit) { return (set >> (8 * suit)) & 0xFF; }

// The cards of `mine` stronger than every card of `theirs` (both 8-bit, bit = strength).
constexpr unsigned above_all(unsigned mine, unsigned theirs) {
  if (!theirs) return mine;
  return mine & ~((2u << (std::bit_width(theirs) - 1)) - 1);
}

// The 7 of every suit; shifted left by 1 and 2, the 8s and the 9s.
constexpr CardSet SEVENS = 0x01010101u;

// Points rise with strength, equal only among the plain 7, 8, 9 and the trump 7, 8:
// no other two cards of a suit can ever be interchangeable.
static_assert([] {
  for (unsigned r = 0; r + 1 < 8; ++r)
    if ((PLAIN_POINTS[r] == PLAIN_POINTS[r + 1]) != (r < 2) || PLAIN_POINTS[r] > PLAIN_POINTS[r + 1]) return false;
  for (unsigned i = 7; i > 0; --i)  // TRUMP_DESC[7] is the weakest trump
    if ((TRUMP_POINTS[TRUMP_DESC[i]] == TRUMP_POINTS[TRUMP_DESC[i - 1]]) != (i == 7) ||
        TRUMP_POINTS[TRUMP_DESC[i]] > TRUMP_POINTS[TRUMP_DESC[i - 1]])
      return false;
  return TRUMP_DESC[7] == 0 && TRUMP_DESC[6] == 1;
}());

struct Search {
  uint64_t* table;
  uint64_t slot_mask;
  uint64_t generation_bits;  // entry_key's bits below the tag
  CutoffHistory& history;
  Killers& killers;
  uint64_t nodes;
};

// A search from `root`. One that starts within the last three tricks leaves the table
// alone: its few trick starts cost less to search again than to fetch from memory, and
// a fresh table then has none of its pages touched.
Search make_search(TransTable& table, CutoffHistory& history, Killers& killers, const GameState& root) {
  const bool probes = table.size() && root.completed_tricks() < 5;
  return {probes ? table.entries() : nullptr, probes ? table.size() - 1 : 0, entry_key(0, table.generation()),
          history, killers, 0};
}

// What every root call starts from: an empty table, zero history, no killers.
struct RootSearch {
  CutoffHistory history{};
  Killers killers;
  Search search;
  RootSearch(TransTable& table, const GameState& root)
      : search((table.clear(), make_search(table, history, killers, root))) {
    killers.fill(NO_KILLERS);
  }
};

// `hash` 0: no slot to fetch (a mid-trick child, or one left to compute its own).
inline uint64_t* slot_of(const Search& S, uint64_t hash) { return &S.table[hash & S.slot_mask]; }
inline void prefetch_slot(const Search& S, uint64_t hash) {
  if (S.table && hash) __builtin_prefetch(slot_of(S, hash));
}

// Card points by trump and card; a byte of 32 or more on the trick reads as card & 31.
constexpr auto CARD_POINTS = [] {
  std::array<std::array<uint8_t, 32>, 4> t{};
  for (unsigned trump = 0; trump < 4; ++trump)
    for (unsigned c = 0; c < 32; ++c) t[trump][c] = uint8_t(engine::card_points(Card(c), trump));
  return t;
}();

// Card points of the four cards of a trick word.
inline unsigned trick_points(uint32_t cards, unsigned trump) {
  const auto& points = CARD_POINTS[trump & 3];
  return points[cards & 31] + points[(cards >> 8) & 31] + points[(cards >> 16) & 31] + points[(cards >> 24) & 31];
}

// Rank mask of the trumps whose TRUMP_ORDER is above o.
constexpr std::array<uint8_t, 8> TRUMPS_ABOVE_ORDER = [] {
  std::array<uint8_t, 8> t{};
  for (unsigned o = 0; o < 8; ++o)
    for (unsigned r = 0; r < 8; ++r)
      if (TRUMP_ORDER[r] > o) t[o] |= uint8_t(1u << r);
  return t;
}();
static_assert([] {
  for (unsigned r = 0; r < 8; ++r)
    if (TRUMPS_ABOVE_ORDER[TRUMP_ORDER[r]] != engine::TRUMP_BEATERS[r]) return false;
  return true;
}());

// The trick as the search carries it from card to card: the cards by seat as one
// little-endian word (0xFF for none), the suit led (4 when the lead is no card), and the
// strength and seat of the card winning so far, kept up to date as each card comes
// (engine::winner_so_far walks the same cards in the same order: a later card wins
// only when strictly stronger). One register wide.
struct Trick {
  uint32_t cards;
  uint8_t led;
  uint8_t best;  // 16 + TRUMP_ORDER for a trump, 8 + rank for the suit led, 0 else
  uint8_t winner;
};
static_assert(sizeof(Trick) == 8);

inline constexpr Trick EMPTY_TRICK = {0xFFFFFFFFu, 4, 0, 0};

// The trick word with `c` as the card of `seat`.
inline uint32_t with_card(uint32_t cards, unsigned seat, Card c) {
  const unsigned shift = 8 * (seat & 3);
  return (cards & ~(0xFFu << shift)) | uint32_t{c} << shift;
}

// `t` with `c` (a card of a hand) played by `seat` as card n + 1 of the trick. Written
// without branches: which card wins is as good as random to the processor.
inline Trick add_card(Trick t, unsigned n, unsigned seat, Card c, unsigned trump) {
  c &= 31;
  t.cards = with_card(t.cards, seat, c);
  const bool leads = n == 0;
  t.led = leads ? uint8_t(suit_of(c)) : t.led;
  const uint8_t st = engine::detail::STRENGTH[trump & 3][t.led][c];
  const bool wins = leads | (st > t.best);
  t.best = wins ? st : t.best;
  t.winner = wins ? uint8_t(seat & 3) : t.winner;
  return t;
}

// The trick of a state, as the root of a search starts from it.
inline Trick trick_of(const GameState& s) {
  Trick t = EMPTY_TRICK;
  std::memcpy(&t.cards, s.current_trick, 4);
  if (s.cards_in_trick == 0) return t;
  Card cards[4];
  std::memcpy(cards, &t.cards, 4);
  const unsigned lead = s.trick_lead & 3;
  const unsigned led = suit_of(cards[lead]);
  t.led = uint8_t(led < 4 ? led : 4);
  t.winner = engine::winner_so_far(cards, lead, s.cards_in_trick, s.contract.trump);
  t.best = uint8_t(engine::detail::strength(engine::detail::STRENGTH[s.contract.trump & 3][t.led], cards[t.winner]));
  return t;
}

// engine::legal_plays for seat p holding `hand`, with n cards on the trick `t`: the
// engine's rule, fed from the trick the search carries.
inline CardSet legal_cards(CardSet hand, unsigned p, Trick t, unsigned n, unsigned trump) {
  if (n == 0) return hand;
  return engine::legal_on_trick(
      hand, t.led, n, trump,
      [&] {  // the winning card is the highest trump whenever a trump lies on the trick
        const CardSet trumps = SUIT_MASK[trump & 3];
        return t.best >= 16 ? CardSet{TRUMPS_ABOVE_ORDER[(t.best - 16) & 7]} << (8 * (trump & 3)) : trumps;
      },
      [&] { return t.winner == ((p & 3) ^ 2); });
}

inline CardSet legal_in_search(const GameState& s, Trick t) {
  const unsigned p = s.current_player & 3;
  return legal_cards(s.hands[p], p, t, s.cards_in_trick, s.contract.trump);
}

int search(Search& S, GameState& s, Trick trick, uint64_t hash, int alpha, int beta);

// A child before it is built: its trick word, the trick's winner when the card ends
// the trick, and its hash all follow from the parent's fields, so the child's slot can
// be fetched first. (Reading the word back from a child whose trick byte was just
// stored would stall on the store.)
struct ChildKey {
  Trick trick;    // the trick with the card on it; its winner when the card ends it
  uint64_t hash;  // of a child that starts a trick; 0 mid-trick, or left to the child
};

// hash_of_played(played | bit c) from hash_of_played(played), bit c not in played:
// OFFSET ^ (played | bit) is OFFSET ^ played plus the bit, or minus it where OFFSET has
// it set, and the product by the prime distributes over the sum modulo 2^64.
constexpr auto PLAYED_HASH_STEP = [] {
  std::array<uint64_t, 32> t{};
  for (unsigned c = 0; c < 32; ++c) {
    const uint64_t bit = uint64_t{1} << c;
    t[c] = (FNV_OFFSET & bit) ? 0 - bit * FNV_PRIME : bit * FNV_PRIME;
  }
  return t;
}();
static_assert(hash_of_played(0x00F0000Fu) + PLAYED_HASH_STEP[5] == hash_of_played(0x00F0002Fu) &&
              hash_of_played(0x00F0000Fu) + PLAYED_HASH_STEP[8] == hash_of_played(0x00F0010Fu));

// `played_hash` is hash_of_played(s.played_cards). Forced inline, as are value_of_child,
// the move loop's lambdas and sure_points_of: at -O2, as the module is built, GCC keeps
// them as calls, which cost about a quarter of the search's time.
[[gnu::always_inline]] inline ChildKey child_key(const GameState& s, Trick trick, Card c, uint64_t played_hash) {
  const Trick t = add_card(trick, s.cards_in_trick, s.current_player, c, s.contract.trump);
  // Only trick starts use the table. A child that starts the last trick almost always
  // plays it out without it.
  if (s.cards_in_trick < 3 || s.completed_tricks() == 6) return {t, 0};
  const uint64_t h = played_hash + PLAYED_HASH_STEP[c & 31];
  return {t, position_hash_from(h, 0xFFFFFFFFu, t.winner, 0, s.tricks_won[1] == 0 && !(t.winner & 1))};
}

// points[0], points[1], tricks_won[0], tricks_won[1] as one little-endian word.
static_assert(offsetof(GameState, tricks_won) == offsetof(GameState, points) + 2);
inline uint32_t score_word(const GameState& s) {
  uint32_t w;
  std::memcpy(&w, reinterpret_cast<const unsigned char*>(&s) + offsetof(GameState, points), 4);
  return w;
}
inline void set_score_word(GameState& s, uint32_t w) {
  std::memcpy(reinterpret_cast<unsigned char*>(&s) + offsetof(GameState, points), &w, 4);
}

// One of the first 31 cards of the deal, played in place on the one state the search
// walks: what apply_play does to the fields that the search reads (hands, trick,
// leader, turn, points, tricks, cards played). The records that only the game reads
// (voids, belote, trick history) are left as they were; the deal's last card goes
// through apply_play on a copy.
inline void play_keyed(GameState& s, Card c, const ChildKey& key) {
  const unsigned p = s.current_player & 3;
  s.hands[p] &= ~card_bit(c);
  s.played_cards |= card_bit(c);
  if (s.cards_in_trick < 3) {
    std::memcpy(s.current_trick, &key.trick.cards, 4);
    s.cards_in_trick += 1;
    s.current_player = engine::next_seat(p);
    return;
  }
  // Points and tricks won as one word, read and written whole (see Undo); each byte
  // adds without carry, as the bytes themselves would.
  const unsigned shift = 8 * (key.trick.winner & 1);
  uint32_t score = score_word(s);
  const uint32_t points = uint8_t((score >> shift) + trick_points(key.trick.cards, s.contract.trump));
  const uint32_t tricks = uint8_t((score >> (16 + shift)) + 1);
  score = (score & ~(0x00FF00FFu << shift)) | (points | tricks << 16) << shift;
  set_score_word(s, score);
  s.trick_lead = s.current_player = key.trick.winner;
  s.cards_in_trick = 0;
  std::memset(s.current_trick, engine::NO_CARD, 4);
}

// What play_keyed changes, taken before a card and put back after its child: the
// mover's hand, the cards played, the trick (the word the search carries), leader,
// count, points, tricks won and the turn. Each field is read as it was last written
// (a wide load over several pending narrow stores waits for them all): the one-byte
// fields byte by byte, points and tricks won as the one word play_keyed writes.
struct Undo {
  CardSet hand;
  CardSet played;
  uint32_t trick;
  uint32_t score;  // points[2], tricks_won[2]
  uint8_t lead, count, player;

  Undo(const GameState& s, uint32_t trick_cards)
      : hand(s.hands[s.current_player & 3]),
        played(s.played_cards),
        trick(trick_cards),
        score(score_word(s)),
        lead(s.trick_lead),
        count(s.cards_in_trick),
        player(s.current_player) {}
  void restore(GameState& s) const {
    s.hands[player & 3] = hand;
    s.played_cards = played;
    std::memcpy(s.current_trick, &trick, 4);
    s.trick_lead = lead;
    s.cards_in_trick = count;
    s.current_player = player;
    set_score_word(s, score);
  }
};

inline bool ends_deal(const GameState& s) { return (s.cards_in_trick == 3) & (s.completed_tricks() == 7); }

// NS points once `full` (the last trick with all four cards) ends the deal, as
// apply_play counts them (uint8 points): the trick's card points and the last trick's
// 10, or 100 for all eight, to its winner.
inline int value_of_last_trick(const GameState& s, Trick full) {
  if (full.winner & 1) return s.points[0];
  const unsigned bonus = engine::last_trick_bonus(uint8_t(s.tricks_won[0] + 1));
  return uint8_t(s.points[0] + trick_points(full.cards, s.contract.trump) + bonus);
}

// NS points once `c` ends the deal.
inline int value_ending_deal(const GameState& s, Trick trick, Card c) {
  return value_of_last_trick(s, add_card(trick, 3, s.current_player, c, s.contract.trump));
}

// In the last trick, when every seat still to play holds a single card, the search
// only plays them in turn: each position has one legal card, so none reads or writes
// the table, and the window and points stay as they were. Returns the positions left
// after this one (0..3), or -1 when a seat holds more or fewer cards; `trick` is then
// the full trick.
inline int forced_last_trick(const GameState& s, Trick& trick) {
  const unsigned n = s.cards_in_trick;
  if (s.completed_tricks() != 7 || n > 3) return -1;
  unsigned seat = s.current_player & 3;
  Trick full = trick;
  for (unsigned i = n; i < 4; ++i, seat = engine::next_seat(seat)) {
    const CardSet hand = s.hands[seat];
    if (!std::has_single_bit(hand)) return -1;
    full = add_card(full, i, seat, Card(std::countr_zero(hand)), s.contract.trump);
  }
  trick = full;
  return int(3 - n);
}

inline bool two_cards_each(const GameState& s) {
  return (std::popcount(s.hands[0]) == 2) & (std::popcount(s.hands[1]) == 2) & (std::popcount(s.hands[2]) == 2) &
         (std::popcount(s.hands[3]) == 2);
}

// The last two tricks from the start of the second-to-last, every hand holding two
// cards: its cards searched with the window (fail-soft), the last trick played out. A
// subtree of at most 16 lines: walked without ordering, killers or undo records.
// `hands` are those still to play from; `n` cards are on `t`, `seat` plays next;
// `nodes` counts the positions after each card, as the search would; `first`, a card to
// try first. Returns the best value and sets `best_card` to the card that gave it.
int two_tricks(const GameState& s, CardSet hands[4], Trick t, unsigned n, unsigned seat, int alpha, int beta,
               uint64_t& nodes, Card& best_card, unsigned first = engine::NO_CARD) {
  const unsigned trump = s.contract.trump & 3;
  if (n == 4) {
    Trick last = EMPTY_TRICK;
    for (unsigned i = 0, p = t.winner; i < 4; ++i, p = engine::next_seat(p))
      last = add_card(last, i, p, Card(std::countr_zero(hands[p & 3])), trump);
    nodes += 3;
    // As play_keyed and value_of_last_trick count them (uint8 points).
    unsigned ns_points = s.points[0], ns_tricks = s.tricks_won[0];
    if (!(t.winner & 1)) ns_points = uint8_t(ns_points + trick_points(t.cards, trump)), ++ns_tricks;
    if (!(last.winner & 1))
      ns_points = uint8_t(ns_points + trick_points(last.cards, trump) + engine::last_trick_bonus(uint8_t(ns_tricks + 1)));
    return int(ns_points);
  }
  const CardSet hand = hands[seat];
  const bool ns = (seat & 1) == 0;
  int best = ns ? -1000 : 1000;
  Card unused;
  // `first` (the table's card) when legal, then the rest in card order.
  CardSet rest = legal_cards(hand, seat, t, n, trump);
  const CardSet first_bit = first < 32 ? rest & card_bit(Card(first)) : 0;
  while (rest) {
    const Card c = Card(std::countr_zero(rest & first_bit ? first_bit : rest));
    rest &= ~card_bit(c);
    hands[seat] = hand & ~card_bit(c);
    ++nodes;
    const int v =
        two_tricks(s, hands, add_card(t, n, seat, c, trump), n + 1, engine::next_seat(seat), alpha, beta, nodes, unused);
    if (ns ? v > best : v < best) best = v, best_card = c;
    if (ns) alpha = std::max(alpha, v);
    else beta = std::min(beta, v);
    if (alpha >= beta) break;
  }
  hands[seat] = hand;
  return best;
}

// Plays `c` on `s`, searches the child and puts `s` back as `undo` recorded it.
[[gnu::always_inline]] inline int value_of_child(Search& S, GameState& s, const Undo& undo, Card c,
                                                 const ChildKey& key, int alpha, int beta) {
  play_keyed(s, c, key);
  const int v = search(S, s, s.cards_in_trick ? key.trick : EMPTY_TRICK, key.hash, alpha, beta);
  undo.restore(s);
  return v;
}

inline int child_value(Search& S, GameState& s, Trick trick, Card c, int alpha, int beta) {
  if (ends_deal(s)) return value_ending_deal(s, trick, c);
  const ChildKey key = child_key(s, trick, c, hash_of_played(s.played_cards));
  prefetch_slot(S, key.hash);
  return value_of_child(S, s, Undo(s, trick.cards), c, key, alpha, beta);
}

// Static ordering score by trump, suit led (4 when leading) and card. Following: a
// trump its points + 50, a card of the suit led its points + 50, a discard minus its
// points. Leading: a trump its strength + 100, a plain card its points.
constexpr auto STATIC_SCORE = [] {
  std::array<std::array<std::array<int16_t, 32>, 5>, 4> t{};
  for (unsigned trump = 0; trump < 4; ++trump)
    for (unsigned led = 0; led < 5; ++led)
      for (unsigned c = 0; c < 32; ++c) {
        const unsigned r = c & 7, suit = c >> 3;
        int score;
        if (led == 4) score = suit == trump ? TRUMP_ORDER[r] + 100 : PLAIN_POINTS[r];
        else if (suit == trump) score = TRUMP_POINTS[r] + 50;
        else if (suit == led) score = PLAIN_POINTS[r] + 50;
        else score = -int(PLAIN_POINTS[r]);
        t[trump][led][c] = int16_t(score);
      }
  return t;
}();

// The cards of a trick word (bytes of 32 or more are no card).
inline CardSet cards_of(uint32_t word) {
  CardSet set = 0;
#pragma GCC unroll 4  // -O2 would keep the loop
  for (unsigned i = 0; i < 4; ++i) {
    const unsigned b = (word >> (8 * i)) & 0xFF;
    set |= CardSet{b < 32} << (b & 31);
  }
  return set;
}

// reduce_equivalent with the trick's cards given as their word.
inline CardSet reduce_among(CardSet legal, const GameState& s, uint32_t trick) {
  // Cards of the other three hands, and the trick's cards, which the two cards may
  // fall on either side of.
  const CardSet separators = ~(s.hands[s.current_player & 3] | s.played_cards) | cards_of(trick);
  const CardSet plain = ~SUIT_MASK[s.contract.trump & 3];
  // A 7 goes under a legal 8, or in a plain suit under a legal 9 with no 8 between;
  // a plain 8 goes under a legal 9.
  const CardSet seven_goes = SEVENS & ((legal >> 1) | (plain & (legal >> 2) & ~(separators >> 1)));
  const CardSet eight_goes = (SEVENS << 1) & plain & (legal >> 1);
  return legal & ~(seven_goes | eight_goes);
}

// The search order of order_moves, made one card at a time: the table's card and the
// killers as they come, then the rest by descending key (history + static score, then
// ascending card; no two keys are equal), each taken by a scan of what is left. A node
// that cuts off after its first child or two never sorts the rest. `Capacity`: the
// most cards `moves` can hold (8 in the search, whose hands are checked at the root).
template <unsigned Capacity>
class MovePicker {
 public:
  // `led`: the suit led, 4 when leading.
  MovePicker(unsigned trump, unsigned led, CardSet moves, unsigned preferred,
             const std::array<int32_t, 32>& history_row, KillerPair killers) {
#pragma GCC unroll 3  // -O2 would keep the loop
    for (const unsigned c : {preferred, unsigned{killers[0]}, unsigned{killers[1]}}) {
      const CardSet bit = c < 32 ? card_bit(Card(c)) & moves : 0;  // no branch on a coin flip
      first_[first_count_] = Card(c);
      first_count_ += bit != 0;
      moves &= ~bit;
    }
    const auto& fixed = STATIC_SCORE[trump & 3][std::min(led, 4u)];
    for (CardSet m = moves; m; m &= m - 1) {
      const unsigned c = std::countr_zero(m);
      keys_[key_count_++] = (int64_t{history_row[c]} + fixed[c]) * 32 + (31 - c);
    }
    count_ = uint8_t(std::min(first_count_ + key_count_, 8u));
  }

  unsigned count() const { return count_; }

  // The next card in order; at most count() calls. (Inlined into the search, GCC cannot
  // see that limit and takes keys_[0] for possibly unset; filling the keys per node to
  // quiet it would cost more than the warning is worth.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
  Card next() {
    if (first_taken_ < first_count_) return first_[first_taken_++];
    unsigned top = 0;
    for (unsigned i = 1; i < key_count_; ++i) top = keys_[i] > keys_[top] ? i : top;
    const int64_t key = keys_[top];
    keys_[top] = keys_[--key_count_];
    return Card(31 - (key & 31));
  }
#pragma GCC diagnostic pop

 private:
  int64_t keys_[Capacity];
  Card first_[3];
  unsigned first_count_ = 0, first_taken_ = 0, key_count_ = 0;
  uint8_t count_;
};

struct MoveResult {
  int best;
  Card best_card;
  bool cutoff;
};

// Principal-variation search over the ordered moves, in the mover's own view: values
// and window negated for EW, so that one loop serves both sides (NS raises a from
// alpha, EW lowers b from beta). `keyed`: the children's keys by card when the node
// has made them already (their slots fetched), else null.
template <unsigned Side>
MoveResult search_moves(Search& S, GameState& s, Trick trick, MovePicker<8>& moves, const ChildKey* keyed, int alpha,
                        int beta) {
  constexpr int sign = Side == 0 ? 1 : -1;
  const int own_alpha = Side == 0 ? alpha : -beta;
  const int own_beta = Side == 0 ? beta : -alpha;
  const unsigned count = moves.count();
  Card best_card = moves.next();
  int own_best;
  bool cutoff;
  if (ends_deal(s)) {  // the deal's last card: exact leaf values, no window to narrow
    own_best = sign * value_ending_deal(s, trick, best_card);
    cutoff = own_best >= own_beta;
    for (unsigned i = 1; i < count && !cutoff; ++i) {
      const Card c = moves.next();
      const int v = sign * value_ending_deal(s, trick, c);
      if (v > own_best) own_best = v, best_card = c;
      cutoff = own_best >= own_beta;
    }
    return {sign * own_best, best_card, cutoff};
  }
  // Keys are made one move ahead: the next child's slot is fetched while this one is
  // searched, and a cutoff wastes at most one key.
  const uint64_t played_hash = keyed ? 0 : hash_of_played(s.played_cards);
  auto key_of = [&](Card c) __attribute__((always_inline)) {
    if (keyed) return keyed[c & 31];
    const ChildKey k = child_key(s, trick, c, played_hash);
    prefetch_slot(S, k.hash);
    return k;
  };
  ChildKey key = key_of(best_card), next{};
  Card next_card = 0;
  auto key_next = [&](unsigned i) __attribute__((always_inline)) {
    if (i + 1 < count) {
      next_card = moves.next();
      next = key_of(next_card);
    }
  };
  const Undo undo(s, trick.cards);
  auto own_value = [&](Card c, int lo, int hi) __attribute__((always_inline)) {
    return Side == 0 ? value_of_child(S, s, undo, c, key, lo, hi) : -value_of_child(S, s, undo, c, key, -hi, -lo);
  };
  key_next(0);
  own_best = own_value(best_card, own_alpha, own_beta);
  int a = std::max(own_alpha, own_best);
  cutoff = a >= own_beta;
  for (unsigned i = 1; i < count && !cutoff; ++i) {
    key = next;
    const Card c = next_card;
    key_next(i);
    int v = own_value(c, a, a + 1);
    if (a < v && v < own_beta) v = own_value(c, a, own_beta);
    if (v > own_best) own_best = v, best_card = c;
    a = std::max(a, v);
    cutoff = a >= own_beta;
  }
  return {sign * own_best, best_card, cutoff};
}

// The entry of a node searched over alpha..beta with the result `best`: a value at
// most alpha bounds the true value from above, at least beta from below; `known_lower`
// and `known_upper` are bounds it had before.
inline void store(uint64_t* slot, uint64_t key, int best, Card best_card, int alpha, int beta, int known_lower,
                  int known_upper, int ns_points) {
  const int lower = best > alpha ? best : std::min(known_lower, best);
  const int upper = best < beta ? best : std::max(known_upper, best);
  *slot = make_entry(best_card, lower - ns_points, upper - ns_points, key);
}

// At a trick start, `hash` is the position hash of `s`, whose slot the caller has begun
// to fetch, or 0 when the caller left it to be computed here (a true hash of 0 is
// computed again); mid-trick it is not used. The children are played on `s` itself and
// taken back: `s` is as it was on return.
int search(Search& S, GameState& s, Trick trick, uint64_t hash, int alpha, int beta) {
  ++S.nodes;
  const int ns_points = s.points[0];
  if (s.phase == Phase::Done) return ns_points;

  const int most = 152 - s.points[1] + (s.tricks_won[1] == 0 ? 100 : 10);
  if (alpha >= most) return most;
  if (beta <= ns_points) return ns_points;

  Trick full = trick;
  if (const int left = forced_last_trick(s, full); left >= 0) {
    S.nodes += unsigned(left);
    return value_of_last_trick(s, full);
  }

  const CardSet legal = legal_in_search(s, trick);
  // Hands that run out before the eighth trick leave nothing more to win.
  if (!legal) return ns_points;
  if (!(legal & (legal - 1))) return child_value(S, s, trick, Card(std::countr_zero(legal)), alpha, beta);

  // At a trick start: the table's bounds, then the sure points' window. `known_lower`
  // and `known_upper` bound the true value, for the entry stored on return.
  uint64_t* slot = nullptr;
  uint64_t key = 0;
  int known_lower = ns_points, known_upper = most;
  unsigned preferred = engine::NO_CARD;
  if (s.cards_in_trick == 0) {
    if (S.table) {
      if (!hash) hash = position_hash(s, trick.cards);
      slot = slot_of(S, hash);
      key = (hash >> 40) << 40 | S.generation_bits;
      const uint64_t e = *slot;
      if (entry_matches(e, key)) {
        const int lower = entry_lower(e) + ns_points, upper = entry_upper(e) + ns_points;
        if (lower >= beta) return lower;
        if (upper <= alpha || lower == upper) return upper;
        alpha = std::max(alpha, lower);
        beta = std::min(beta, upper);
        known_lower = lower, known_upper = upper;
        if (legal & card_bit(entry_best_card(e))) preferred = entry_best_card(e);
      }
    }
    const TrickBounds bounds = trick_start_bounds(s);
    alpha = std::max(alpha, bounds.lower);
    beta = std::min(beta, bounds.upper);
    if (alpha >= beta) return bounds.lower >= beta ? bounds.lower : bounds.upper;
    known_lower = std::max(known_lower, bounds.lower), known_upper = std::min(known_upper, bounds.upper);
  }

  const unsigned side = s.current_player & 1;
  const unsigned tricks_done = s.completed_tricks();
  if (tricks_done == 6 && s.cards_in_trick == 0 && two_cards_each(s)) {
    CardSet hands[4] = {s.hands[0], s.hands[1], s.hands[2], s.hands[3]};
    Card best_card = 0;
    const int best =
        two_tricks(s, hands, EMPTY_TRICK, 0, s.current_player & 3, alpha, beta, S.nodes, best_card, preferred);
    if (slot) store(slot, key, best, best_card, alpha, beta, known_lower, known_upper, ns_points);
    return best;
  }
  // The cards searched: interchangeable ones once.
  const CardSet searched = reduce_among(legal, s, trick.cards);
  // The trick's last card: every child starts a trick, and a child whose entry already
  // decides this node spares the search of the others. Their keys serve the move loop.
  ChildKey child_keys[32];
  const bool children_keyed = s.cards_in_trick == 3 && S.table && tricks_done < 6;
  if (children_keyed) {
    const uint64_t played_hash = hash_of_played(s.played_cards);
    const unsigned trump = s.contract.trump & 3;
    for (CardSet m = searched; m; m &= m - 1) {
      const unsigned c = std::countr_zero(m);
      child_keys[c] = child_key(s, trick, Card(c), played_hash);
      prefetch_slot(S, child_keys[c].hash);
    }
    int bound = side == 0 ? -1000 : 1000;
    bool all = true;
    for (CardSet m = searched; m; m &= m - 1) {
      const ChildKey& k = child_keys[std::countr_zero(m)];
      const uint64_t e = *slot_of(S, k.hash);
      if (!entry_matches(e, (k.hash >> 40) << 40 | S.generation_bits)) {
        all = false;
        continue;
      }
      const int child_ns = k.trick.winner & 1 ? ns_points : uint8_t(ns_points + trick_points(k.trick.cards, trump));
      const int lower = entry_lower(e) + child_ns, upper = entry_upper(e) + child_ns;
      if (side == 0) {
        if (lower >= beta) return lower;
        bound = std::max(bound, upper);
      } else {
        if (upper <= alpha) return upper;
        bound = std::min(bound, lower);
      }
    }
    if (all && (side == 0 ? bound <= alpha : bound >= beta)) return bound;
  }
  const unsigned ply = 4 * tricks_done + s.cards_in_trick;
  MovePicker<8> moves(s.contract.trump, trick.led, searched, preferred, S.history[side],
                      ply < 32 ? S.killers[ply] : NO_KILLERS);

  const ChildKey* keyed = children_keyed ? child_keys : nullptr;
  const auto [best, best_card, cutoff] = side == 0 ? search_moves<0>(S, s, trick, moves, keyed, alpha, beta)
                                                   : search_moves<1>(S, s, trick, moves, keyed, alpha, beta);
  if (cutoff) {
    if (ply < 32 && S.killers[ply][0] != best_card) {
      S.killers[ply][1] = S.killers[ply][0];
      S.killers[ply][0] = best_card;
    }
    const int tricks_left = 8 - int(tricks_done);
    S.history[side][best_card] += tricks_left * tricks_left;
  }

  if (slot) store(slot, key, best, best_card, alpha, beta, known_lower, known_upper, ns_points);
  return best;
}

}  // namespace

void TableFree::operator()(uint64_t* p) const { munmap(p, bytes); }

TableBuffer allocate_table(size_t entries, bool huge_pages) {
  constexpr size_t HUGE_PAGE = size_t{1} << 21;
  const size_t bytes = (std::max<size_t>(entries, 1) * sizeof(uint64_t) + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
  // Mapped one huge page larger, then trimmed to an aligned run.
  void* p = mmap(nullptr, bytes + HUGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  auto* start = static_cast<unsigned char*>(p);
  auto* aligned = reinterpret_cast<unsigned char*>((reinterpret_cast<uintptr_t>(start) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1));
  if (aligned > start) munmap(start, size_t(aligned - start));
  if (const size_t tail = size_t(start + bytes + HUGE_PAGE - (aligned + bytes))) munmap(aligned + bytes, tail);
#ifdef MADV_HUGEPAGE
  if (huge_pages) madvise(aligned, bytes, MADV_HUGEPAGE);  // advice only: the table works on any pages
#endif
  return TableBuffer(reinterpret_cast<uint64_t*>(aligned), TableFree{bytes});
}

namespace {

constexpr uint32_t BYTE_HIGH_BITS = 0x80808080u;

// Bytewise minimum of two words of suit counts (each byte at most 8): a byte of
// (a | 0x80) - b keeps its high bit when a >= b, and no borrow crosses bytes.
constexpr uint32_t byte_min(uint32_t a, uint32_t b) {
  const uint32_t a_ge_b = (((a | BYTE_HIGH_BITS) - b) & BYTE_HIGH_BITS) >> 7;
  const uint32_t take_b = a_ge_b * 0xFF;
  return (b & take_b) | (a & ~take_b);
}

// Each suit's cards of `set` together with every weaker card of the suit.
constexpr CardSet with_weaker(CardSet set) {
  set |= (set >> 1) & 0x7F7F7F7Fu;
  set |= (set >> 2) & 0x3F3F3F3Fu;
  return set | ((set >> 4) & 0x0F0F0F0Fu);
}

static_assert(byte_min(0x08000305u, 0x01080404u) == 0x01000304u &&
              with_weaker(0x80200100u) == 0xFF3F0100u);

// Card points of the `count` cards of least points among `cards` (plain cards, at
// least `count` of them): points rise with rank in a plain suit.
inline int lowest_plain_points(CardSet cards, unsigned count) {
  int points = 0;
  for (unsigned r = 0; r < 8 && count; ++r) {
    const unsigned here = std::min(count, unsigned(std::popcount(cards & (SEVENS << r))));
    points += int(here * PLAIN_POINTS[r]);
    count -= here;
  }
  return points;
}

// sure_points, inlined where the bounds are taken: returned from a call, its three
// fields went through the stack and came back as wider loads that wait on the stores.
[[gnu::always_inline]] inline SurePoints sure_points_of(const GameState& s) {
  const unsigned trump = s.contract.trump & 3;
  const CardSet ns = s.hands[0] | s.hands[2];
  const CardSet ew = s.hands[1] | s.hands[3];

  // A trick that holds one of a team's top trumps is won by a trump at least as
  // strong, and the team holds every such trump.
  const unsigned ns_trumps = TRUMP_STRENGTHS[suit_ranks(ns, trump)];
  const unsigned ew_trumps = TRUMP_STRENGTHS[suit_ranks(ew, trump)];
  SurePoints sure{TRUMP_POINTS_BY_STRENGTH[above_all(ns_trumps, ew_trumps)],
                  TRUMP_POINTS_BY_STRENGTH[above_all(ew_trumps, ns_trumps)], false};

  // Plain cards, for the leader L only: L can lead its top cards of a suit one after
  // another. A seat with a trump still holds a card of the suit each time (at most the
  // fewest such cards are counted) and must follow; a seat without trumps can never
  // ruff; nobody holds a higher card of the suit; a partner is never forced to ruff a
  // partner's winning plain card, so L keeps the lead. The seats with trumps play only
  // that suit meanwhile, so what holds for the other suits still holds after it.
  // (Crediting every top plain card of a team fails: a later ruff or a forced discard
  // can still take it.)
  // All four suits at once, a byte each: plain rank masks, counts and limits.
  const unsigned lead = s.current_player & 3;
  const CardSet mine = s.hands[lead];
  const CardSet trumps = SUIT_MASK[trump];

  // Trumps first: L can lead its trumps above every other trump one after another.
  // Each wins, and every seat with trumps must play a trump to each, none of which can
  // beat it: an opponent gives its lowest trumps (trump points rise with strength)
  // and, once out of trumps, its lowest other cards. Afterwards only the seats with
  // trumps left can ruff the plain cards below.
  const unsigned drawn = unsigned(std::popcount(
      above_all(TRUMP_STRENGTHS[suit_ranks(mine, trump)], TRUMP_STRENGTHS[suit_ranks((ns | ew) & ~mine, trump)])));
  int taken = 0;
  if (drawn) {
    for (unsigned i = 1; i < 4; i += 2) {
      const CardSet hand = s.hands[(lead + i) & 3];
      unsigned theirs = TRUMP_STRENGTHS[suit_ranks(hand, trump)];
      const unsigned held = unsigned(std::popcount(theirs));
      unsigned given = 0;
      for (unsigned j = std::min(drawn, held); j > 0; --j) given |= theirs & (~theirs + 1), theirs &= theirs - 1;
      taken += TRUMP_POINTS_BY_STRENGTH[given];
      if (held < drawn) taken += lowest_plain_points(hand & ~trumps, drawn - held);
    }
  }
  (lead & 1 ? sure.ew : sure.ns) += taken;

  CardSet top = mine & ~with_weaker((ns | ew) & ~mine) & ~trumps;
  if (top) {
    uint32_t most = 0x08080808u;  // no limit from a seat without trumps
    for (unsigned i = 1; i < 4; ++i) {
      const CardSet hand = s.hands[(lead + i) & 3];
      if (std::popcount(hand & trumps) > int(drawn)) most = byte_min(most, engine::byte_counts(hand));
    }
    // A suit that a seat with trumps is void in gives nothing: its bytes go first
    // (a byte of most is 0 when adding 0x7F leaves its high bit clear).
    const uint32_t void_high = ~(((most & 0x7F7F7F7Fu) + 0x7F7F7F7Fu) | most) & BYTE_HIGH_BITS;
    top &= ~((void_high >> 7) * 0xFF);
    // Bytes where L has more top cards than the limit: (most | 0x80) - count loses
    // its high bit. Those suits keep their highest cards only.
    if (const uint32_t over = ~((most | BYTE_HIGH_BITS) - engine::byte_counts(top)) & BYTE_HIGH_BITS) {
      for (unsigned suit = 0; suit < 4; ++suit) {
        if (!(over >> (8 * suit + 7) & 1)) continue;
        unsigned ranks = suit_ranks(top, suit);
        while (std::popcount(ranks) > int(most >> (8 * suit) & 0xFF)) ranks &= ranks - 1;
        top = (top & ~SUIT_MASK[suit]) | CardSet{ranks} << (8 * suit);
      }
    }
    (lead & 1 ? sure.ew : sure.ns) += PLAIN_POINTS_BY_RANK[top & 0xFF] + PLAIN_POINTS_BY_RANK[(top >> 8) & 0xFF] +
                                      PLAIN_POINTS_BY_RANK[(top >> 16) & 0xFF] + PLAIN_POINTS_BY_RANK[top >> 24];
  }
  // The highest trump wins its trick (disjoint strength masks compare by their top bit).
  sure.ew_takes_a_trick = ew_trumps > ns_trumps || sure.ew > 0;
  return sure;
}

}  // namespace

SurePoints sure_points(const GameState& s) { return sure_points_of(s); }

TrickBounds trick_start_bounds(const GameState& s) {
  const int ns_points = s.points[0];
  const int most = 152 - s.points[1];
  const bool capot_open = s.tricks_won[1] == 0;
  const int n = std::popcount(s.hands[0]);
  if (std::popcount(s.hands[1]) != n || std::popcount(s.hands[2]) != n || std::popcount(s.hands[3]) != n)
    return {ns_points, most + (capot_open ? 100 : 10)};
  const SurePoints sure = sure_points_of(s);
  return {ns_points + sure.ns, most - sure.ew + (capot_open && !sure.ew_takes_a_trick ? 100 : 10)};
}

CardSet reduce_equivalent(CardSet legal, const GameState& s) {
  return reduce_among(legal, s, trick_word(s));
}

MoveList order_moves(const GameState& s, CardSet moves, unsigned preferred, const std::array<int32_t, 32>& history_row,
                     KillerPair killers) {
  MovePicker<32> picker(s.contract.trump, trick_of(s).led, moves, preferred, history_row, killers);
  MoveList out;
  out.count = uint8_t(picker.count());
  for (unsigned i = 0; i < out.count; ++i) out.cards[i] = picker.next();
  return out;
}

namespace {

// Hands that no deal can hold would make the search run for ages on nonsense (four
// full hands of 32 cards each): refused once per root call, not at every node.
void check_hands(const GameState& s) {
  CardSet seen = 0;
  for (CardSet hand : s.hands) {
    if (seen & hand) throw engine::EngineError("invalid state: a card in two hands");
    seen |= hand;
  }
  for (CardSet hand : s.hands)
    if (std::popcount(hand) > 8)
      throw engine::EngineError("invalid state: a hand of " + std::to_string(std::popcount(hand)) + " cards");
}

}  // namespace

int16_t alphabeta(const GameState& s, int16_t alpha, int16_t beta, TransTable& table, CutoffHistory& history,
                  Killers& killers, uint64_t* nodes) {
  check_hands(s);
  Search S = make_search(table, history, killers, s);
  GameState walked = s;  // the search plays its cards on this one state
  const int v = search(S, walked, trick_of(s), 0, alpha, beta);
  if (nodes) *nodes += S.nodes;
  return int16_t(v);
}

int16_t solve_value(const GameState& s, TransTable& table, uint64_t* nodes) {
  RootSearch root(table, s);
  return alphabeta(s, 0, MAX_VALUE, table, root.history, root.killers, nodes);
}

namespace {

// What both root loops try: every legal card in the order of order_moves (the history of
// a new root call is empty), and the interchangeable classes of reduce_equivalent.
struct RootCards {
  MoveList moves;
  CardSet kept;
};

inline RootCards root_cards(const GameState& s, const RootSearch& root) {
  const CardSet legal = engine::legal_plays(s);
  return {order_moves(s, legal, engine::NO_CARD, root.history[s.current_player & 1], NO_KILLERS),
          reduce_equivalent(legal, s)};
}

// The card that reduce_equivalent keeps for `c`: `c` itself, or the weakest kept card of
// its suit above it (only the 7, 8 and plain 9 merge, into the next kept card up).
inline Card kept_card_of(Card c, CardSet kept) {
  if (kept & card_bit(c)) return c;
  const CardSet above = kept & SUIT_MASK[suit_of(c)] & ~((card_bit(c) << 1) - 1);
  return above ? Card(std::countr_zero(above)) : c;
}

// The exact value of the child after `c` in the root window, from a `guess` of it: a
// search over guess - 1..guess + 1 proves the guess right or gives a bound, and a
// search over the range left ends it. When the guess is right (often: cards of one
// position are often worth the same), one narrow search does; when it is not, its
// bound and the table's entries narrow the second.
int value_from_guess(Search& S, GameState& s, Trick trick, Card c, int guess) {
  const int v = child_value(S, s, trick, c, guess - 1, guess + 1);
  if (v == guess) return v;
  const int lo = v > guess ? v : 0, hi = v < guess ? v : MAX_VALUE;
  return lo < hi ? child_value(S, s, trick, c, lo - 1, hi + 1) : v;
}

}  // namespace

SolveScores solve_with_scores(const GameState& s, TransTable& table, uint64_t* nodes) {
  check_hands(s);
  RootSearch root(table, s);
  Search& S = root.search;
  const unsigned side = s.current_player & 1;
  // Interchangeable cards are worth the same: each class is searched once, by the card
  // of it that comes first in root order, and its value given to the others.
  const auto [moves, kept] = root_cards(s, root);
  int class_value[32];
  CardSet valued = 0;
  SolveScores out{};
  out.count = moves.count;
  out.best = moves.count ? moves.cards[0] : 0;

  const Trick trick = trick_of(s);
  GameState walked = s;  // the search plays its cards on this one state
  int best = 0;
  for (unsigned i = 0; i < moves.count; ++i) {
    const Card c = moves.cards[i];
    const Card k = kept_card_of(c, kept);
    if (!(valued & card_bit(k))) {
      // The first card over the root window, each later one from the value of the card
      // before it.
      class_value[k] = i == 0 ? child_value(S, walked, trick, c, 0, MAX_VALUE)
                              : value_from_guess(S, walked, trick, c, out.scores[i - 1].value);
      valued |= card_bit(k);
    }
    const int v = class_value[k];
    out.scores[i] = {c, int16_t(v)};
    if (i == 0 || (side == 0 ? v > best : v < best)) best = v, out.best = c;
  }
  if (nodes) *nodes += S.nodes;
  return out;
}

Card oracle_card(const GameState& s, TransTable& table, uint64_t* nodes) {
  check_hands(s);
  RootSearch root(table, s);
  Search& S = root.search;
  const unsigned side = s.current_player & 1;
  const auto [moves, kept] = root_cards(s, root);
  if (!moves.count) return Card(32);
  const Trick trick = trick_of(s);
  GameState walked = s;  // the search plays its cards on this one state

  // The root order and the choice of solve_with_scores: `best` is the exact value of
  // `best_card`, the first card of the greatest value so far (NS; the smallest for EW).
  // A later card replaces it only when strictly better, which a null window at `best`
  // tells: a fail-soft result on the far side of it bounds the card's value there. Only
  // a card that is better needs its exact value, searched from that bound, and only
  // when a card after it is still to be tested.
  // A card interchangeable with one searched before is worth that card's value, which
  // is no better than the best: only the first card of each class is tested.
  Card tested[8] = {};
  unsigned count = 0;
  for (unsigned i = 0, classes = 0; i < moves.count; ++i) {
    const CardSet k = card_bit(kept_card_of(moves.cards[i], kept));
    if (!(classes & k)) classes |= k, tested[count++] = moves.cards[i];
  }
  Card best_card = tested[0];
  if (count == 1) return best_card;  // every legal card is worth the same
  int best = child_value(S, walked, trick, best_card, 0, MAX_VALUE);
  for (unsigned i = 1; i < count; ++i) {
    const Card c = tested[i];
    const bool last = i + 1 == count;
    if (side == 0) {
      if (best == MAX_VALUE) break;  // nothing is worth more
      const int v = child_value(S, walked, trick, c, best, best + 1);
      if (v <= best) continue;  // worth at most v
      best_card = c;
      if (!last) best = child_value(S, walked, trick, c, v - 1, MAX_VALUE + 1);
    } else {
      if (best == 0) break;  // nothing is worth less
      const int v = child_value(S, walked, trick, c, best - 1, best);
      if (v >= best) continue;
      best_card = c;
      if (!last) best = child_value(S, walked, trick, c, -1, v + 1);
    }
  }
  if (nodes) *nodes += S.nodes;
  return best_card;
}

Card oracle_card(const GameState& s, uint64_t* nodes) {
  check_hands(s);
  const CardSet legal = engine::legal_plays(s);
  if (!legal) return Card(32);
  if (std::has_single_bit(legal)) return Card(std::countr_zero(legal));
  // Legal cards that are all interchangeable are worth the same: the first in root order.
  if (std::has_single_bit(reduce_equivalent(legal, s)))
    return order_moves(s, legal, engine::NO_CARD, {}, NO_KILLERS).cards[0];
  // Huge pages pay off once a search runs long enough that address translation counts;
  // short ones touch a few 4 KiB pages and leave the rest untouched.
  TransTable table(TABLE_ENTRIES, std::popcount(s.hands[s.current_player & 3]) >= 5);
  return oracle_card(s, table, nodes);
}

std::array<TeamPoints, 4> solve_all_suits(const CardSet hands[4], uint8_t dealer, TransTable& table, uint64_t* nodes) {
  std::array<TeamPoints, 4> points{};
  for (uint8_t trump = 0; trump < 4; ++trump) {
    GameState s = GameState::deal(dealer, hands);
    s.contract = engine::Contract{trump, 8, 0, 0};
    engine::start_play(s);
    points[trump] = team_points(solve_value(s, table, nodes));
  }
  return points;
}

std::array<TeamPoints, 4> solve_all_suits(const CardSet hands[4], uint8_t dealer, uint64_t* nodes) {
  TransTable table;
  return solve_all_suits(hands, dealer, table, nodes);
}

}  // namespace brenik::search
