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
  CutoffHistory& history;
  Killers& killers;
  uint64_t nodes;
};

Search make_search(TransTable table, CutoffHistory& history, Killers& killers) {
  return {table.size ? table.entries : nullptr, table.size ? table.size - 1 : 0, history, killers, 0};
}

// What every root call starts from: an empty table, zero history, no killers.
struct RootSearch {
  CutoffHistory history{};
  Killers killers;
  Search search;
  explicit RootSearch(TransTable table) : search(make_search(table, history, killers)) {
    std::fill_n(table.entries, table.size, uint64_t{0});
    killers.fill(NO_KILLERS);
  }
};

int search(Search& S, const GameState& s, uint32_t trick, uint64_t hash, int alpha, int beta);
void order_into(MoveList& out, const GameState& s, CardSet moves, unsigned preferred,
                const std::array<int32_t, 32>& history_row, KillerPair killers);

inline void prefetch_slot(const Search& S, uint64_t hash) {
  if (S.table) __builtin_prefetch(&S.table[hash & S.slot_mask]);
}

// A card that does not end the trick: the child's trick word and hash follow from the
// parent's fields, so its slot can be fetched before the card is applied. (Reading the
// word back from the child, whose trick byte was just stored, would stall on the store.)
struct ChildKey {
  uint32_t trick;
  uint64_t hash;
};

inline ChildKey key_within_trick(const GameState& s, uint32_t trick, Card c) {
  const unsigned shift = 8 * (s.current_player & 3);
  const uint32_t child_trick = (trick & ~(0xFFu << shift)) | uint32_t{c} << shift;
  return {child_trick, position_hash(s.played_cards | card_bit(c), child_trick, s.trick_lead, s.cards_in_trick + 1u,
                                     s.tricks_won[0])};
}

inline int value_within_trick(Search& S, const GameState& s, Card c, ChildKey key, int alpha, int beta) {
  GameState child = s;
  engine::apply_play(child, c);
  return search(S, child, key.trick, key.hash, alpha, beta);
}

inline int value_ending_trick(Search& S, const GameState& s, Card c, int alpha, int beta) {
  GameState child = s;
  engine::apply_play(child, c);
  if (child.phase == Phase::Done) return child.points[0];
  const uint64_t hash = position_hash(child, 0xFFFFFFFFu);
  prefetch_slot(S, hash);
  return search(S, child, 0xFFFFFFFFu, hash, alpha, beta);
}

inline int child_value(Search& S, const GameState& s, uint32_t trick, Card c, int alpha, int beta) {
  if (s.cards_in_trick == 3) return value_ending_trick(S, s, c, alpha, beta);
  const ChildKey key = key_within_trick(s, trick, c);
  prefetch_slot(S, key.hash);
  return value_within_trick(S, s, c, key, alpha, beta);
}

// `hash` is the position hash of `s`, whose slot the caller has begun to fetch.
int search(Search& S, const GameState& s, uint32_t trick, uint64_t hash, int alpha, int beta) {
  ++S.nodes;
  const int ns_points = s.points[0];
  if (s.phase == Phase::Done) return ns_points;

  const int most = 152 - s.points[1] + (s.tricks_won[1] == 0 ? 100 : 10);
  if (alpha >= most) return most;
  if (beta <= ns_points) return ns_points;

  uint64_t* slot = S.table ? &S.table[hash & S.slot_mask] : nullptr;
  const CardSet legal = engine::legal_plays(s);
  // Hands that run out before the eighth trick leave nothing more to win.
  if (!legal) return ns_points;
  if (!(legal & (legal - 1))) return child_value(S, s, trick, Card(std::countr_zero(legal)), alpha, beta);

  if (s.cards_in_trick == 0) {
    const TrickBounds bounds = trick_start_bounds(s);
    alpha = std::max(alpha, bounds.lower);
    beta = std::min(beta, bounds.upper);
    if (alpha >= beta) return bounds.lower >= beta ? bounds.lower : bounds.upper;
  }

  unsigned preferred = engine::NO_CARD;
  if (slot && entry_matches(*slot, hash)) {
    const uint64_t e = *slot;
    const int v = entry_rel_value(e) + ns_points;
    switch (entry_bound(e)) {
      case EXACT: return v;
      case LOWER: alpha = std::max(alpha, v); break;
      case UPPER: beta = std::min(beta, v); break;
      default: break;
    }
    if (alpha >= beta) return v;
    if (legal & card_bit(entry_best_card(e))) preferred = entry_best_card(e);
  }

  const unsigned side = s.current_player & 1;
  const unsigned tricks_done = s.completed_tricks();
  const unsigned ply = 4 * tricks_done + s.cards_in_trick;
  MoveList moves;
  order_into(moves, s, reduce_equivalent(legal, s), preferred, S.history[side], ply < 32 ? S.killers[ply] : NO_KILLERS);

  // Within the trick every child's key is known now: all their slots are fetched while
  // the first child is searched.
  const bool within_trick = s.cards_in_trick < 3;
  ChildKey keys[8];
  if (within_trick) {
    for (unsigned i = 0; i < moves.count; ++i) {
      keys[i] = key_within_trick(s, trick, moves.cards[i]);
      prefetch_slot(S, keys[i].hash);
    }
  }
  auto value = [&](unsigned i, int a, int b) {
    return within_trick ? value_within_trick(S, s, moves.cards[i], keys[i], a, b)
                        : value_ending_trick(S, s, moves.cards[i], a, b);
  };

  Card best_card = moves.cards[0];
  int best = value(0, alpha, beta);
  bool cutoff;
  if (side == 0) {
    int a = std::max(alpha, best);
    cutoff = a >= beta;
    for (unsigned i = 1; i < moves.count && !cutoff; ++i) {
      int v = value(i, a, a + 1);
      if (a < v && v < beta) v = value(i, a, beta);
      if (v > best) best = v, best_card = moves.cards[i];
      a = std::max(a, v);
      cutoff = a >= beta;
    }
  } else {
    int b = std::min(beta, best);
    cutoff = alpha >= b;
    for (unsigned i = 1; i < moves.count && !cutoff; ++i) {
      int v = value(i, b - 1, b);
      if (alpha < v && v < b) v = value(i, alpha, b);
      if (v < best) best = v, best_card = moves.cards[i];
      b = std::min(b, v);
      cutoff = alpha >= b;
    }
  }

  if (cutoff) {
    if (ply < 32 && S.killers[ply][0] != best_card) {
      S.killers[ply][1] = S.killers[ply][0];
      S.killers[ply][0] = best_card;
    }
    const int tricks_left = 8 - int(tricks_done);
    S.history[side][best_card] += tricks_left * tricks_left;
  }

  if (slot) {
    const Bound bound = best <= alpha ? UPPER : best >= beta ? LOWER : EXACT;
    *slot = make_entry(best_card, bound, best - ns_points, hash);
  }
  return best;
}

}  // namespace

void TableFree::operator()(uint64_t* p) const { std::free(p); }

TableBuffer allocate_table(size_t entries) {
  constexpr size_t HUGE_PAGE = size_t{1} << 21;
  const size_t bytes = (entries * sizeof(uint64_t) + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
  void* p = std::aligned_alloc(HUGE_PAGE, bytes);
  if (!p) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  madvise(p, bytes, MADV_HUGEPAGE);  // advice only: the table works on any pages
#endif
  return TableBuffer(static_cast<uint64_t*>(p));
}

SurePoints sure_points(const GameState& s) {
  const unsigned trump = s.contract.trump;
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
  const unsigned lead = s.current_player & 3;
  const CardSet mine = s.hands[lead];
  const CardSet others = (ns | ew) & ~mine;
  const CardSet trumps = SUIT_MASK[trump];
  int plain = 0;
  for (unsigned suit = 0; suit < 4; ++suit) {
    if (suit == trump) continue;
    unsigned top = above_all(suit_ranks(mine, suit), suit_ranks(others, suit));
    if (!top) continue;
    int most = 8;
    for (unsigned i = 1; i < 4; ++i) {
      const CardSet hand = s.hands[(lead + i) & 3];
      if (hand & trumps) most = std::min(most, std::popcount(hand & SUIT_MASK[suit]));
    }
    while (std::popcount(top) > most) top &= top - 1;  // keep the highest
    plain += PLAIN_POINTS_BY_RANK[top];
  }
  (lead & 1 ? sure.ew : sure.ns) += plain;
  // The highest trump wins its trick (disjoint strength masks compare by their top bit).
  sure.ew_takes_a_trick = ew_trumps > ns_trumps || sure.ew > 0;
  return sure;
}

TrickBounds trick_start_bounds(const GameState& s) {
  const int ns_points = s.points[0];
  const int most = 152 - s.points[1];
  const bool capot_open = s.tricks_won[1] == 0;
  const int n = std::popcount(s.hands[0]);
  if (std::popcount(s.hands[1]) != n || std::popcount(s.hands[2]) != n || std::popcount(s.hands[3]) != n)
    return {ns_points, most + (capot_open ? 100 : 10)};
  const SurePoints sure = sure_points(s);
  return {ns_points + sure.ns, most - sure.ew + (capot_open && !sure.ew_takes_a_trick ? 100 : 10)};
}

CardSet reduce_equivalent(CardSet legal, const GameState& s) {
  CardSet on_trick = 0;
  for (Card c : s.current_trick)
    if (c < 32) on_trick |= card_bit(c);
  // Cards of the other three hands, and the trick's cards, which the two cards may
  // fall on either side of.
  const CardSet separators = ~(s.hands[s.current_player & 3] | s.played_cards) | on_trick;
  const CardSet plain = ~SUIT_MASK[s.contract.trump];
  // A 7 goes under a legal 8, or in a plain suit under a legal 9 with no 8 between;
  // a plain 8 goes under a legal 9.
  const CardSet seven_goes = SEVENS & ((legal >> 1) | (plain & (legal >> 2) & ~(separators >> 1)));
  const CardSet eight_goes = (SEVENS << 1) & plain & (legal >> 1);
  return legal & ~(seven_goes | eight_goes);
}

namespace {

// Fills `out` in place: the search reads the list byte by byte right after.
void order_into(MoveList& out, const GameState& s, CardSet moves, unsigned preferred,
                const std::array<int32_t, 32>& history_row, KillerPair killers) {
  out.count = 0;
  auto take_first = [&](unsigned c) {
    if (c < 32 && (moves & card_bit(Card(c))) && out.count < 8) {
      out.cards[out.count++] = Card(c);
      moves &= ~card_bit(Card(c));
    }
  };
  take_first(preferred);
  take_first(killers[0]);
  take_first(killers[1]);

  const unsigned trump = s.contract.trump;
  const bool leading = s.cards_in_trick == 0;
  const unsigned led = leading ? 4u : unsigned(suit_of(s.led_card()));
  // Insertion by descending score, then ascending card: one key per card.
  int64_t keys[32];
  unsigned n = 0;
  for (CardSet m = moves; m; m &= m - 1) {
    const unsigned c = std::countr_zero(m);
    const unsigned r = c & 7, suit = c >> 3;
    int fixed;
    if (leading) fixed = suit == trump ? TRUMP_ORDER[r] + 100 : PLAIN_POINTS[r];
    else if (suit == trump) fixed = TRUMP_POINTS[r] + 50;
    else if (suit == led) fixed = PLAIN_POINTS[r] + 50;
    else fixed = -int(PLAIN_POINTS[r]);
    const int64_t key = (int64_t{history_row[c]} + fixed) * 32 + (31 - c);
    unsigned j = n++;
    for (; j > 0 && keys[j - 1] < key; --j) keys[j] = keys[j - 1];
    keys[j] = key;
  }
  for (unsigned i = 0; i < n && out.count < 8; ++i) out.cards[out.count++] = Card(31 - (keys[i] & 31));
}

}  // namespace

MoveList order_moves(const GameState& s, CardSet moves, unsigned preferred, const std::array<int32_t, 32>& history_row,
                     KillerPair killers) {
  MoveList out;
  order_into(out, s, moves, preferred, history_row, killers);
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

int16_t alphabeta(const GameState& s, int16_t alpha, int16_t beta, TransTable table, CutoffHistory& history,
                  Killers& killers, uint64_t* nodes) {
  check_hands(s);
  Search S = make_search(table, history, killers);
  const uint32_t trick = trick_word(s);
  const int v = search(S, s, trick, position_hash(s, trick), alpha, beta);
  if (nodes) *nodes += S.nodes;
  return int16_t(v);
}

int16_t solve_value(const GameState& s, TransTable table, uint64_t* nodes) {
  RootSearch root(table);
  return alphabeta(s, 0, MAX_VALUE, table, root.history, root.killers, nodes);
}

SolveScores solve_with_scores(const GameState& s, TransTable table, uint64_t* nodes) {
  check_hands(s);
  RootSearch root(table);
  Search& S = root.search;
  const unsigned side = s.current_player & 1;
  const MoveList moves = order_moves(s, engine::legal_plays(s), engine::NO_CARD, root.history[side], NO_KILLERS);
  SolveScores out{};
  out.count = moves.count;
  out.best = moves.count ? moves.cards[0] : 0;

  const uint32_t trick = trick_word(s);
  int best = 0;
  for (unsigned i = 0; i < moves.count; ++i) {
    const Card c = moves.cards[i];
    const int v = child_value(S, s, trick, c, 0, MAX_VALUE);
    out.scores[i] = {c, int16_t(v)};
    if (i == 0 || (side == 0 ? v > best : v < best)) best = v, out.best = c;
  }
  if (nodes) *nodes += S.nodes;
  return out;
}

std::array<int16_t, 4> solve_all_suits(const CardSet hands[4], uint8_t dealer, TransTable table, uint64_t* nodes) {
  std::array<int16_t, 4> values{};
  for (uint8_t trump = 0; trump < 4; ++trump) {
    GameState s = GameState::deal(dealer, hands);
    s.trick_lead = s.current_player;
    s.contract = engine::Contract{trump, 8, 0, 0};
    s.phase = Phase::Playing;
    values[trump] = solve_value(s, table, nodes);
  }
  return values;
}

}  // namespace brenik::search
