/*
 * Bids by fixed rules on the holding in each suit. The entry point opens when there is no bid,
 * tries a coinche and then an overcall against an opponent, supports the partner, and passes over
 * the actor's own bid. The rules read facts worked out once per candidate trump. Openings and
 * overcalls are tried from the highest value down and the first match wins, so reordering them
 * would change the bids. Between helpers NO_BID means that no suit matched and the next rule may
 * try; it becomes Pass before it leaves the bidder.
 */
#include "bid/bid_eval/kelu.hpp"

#include <algorithm>
#include <initializer_list>
#include <tuple>
#include <utility>

#include "bid/bid_eval/maxi.hpp"

namespace brenik::bid {

using engine::PASS;

namespace {

// What the rules read of one suit t of the hand.
struct SuitFacts {
  uint8_t mask;
  int n;
  bool jack, nine, ace, king_queen;
  unsigned side_aces;
  int voids;         // void side suits of t
  int longest_side;  // cards of its longest side suit
};

struct HandFacts {
  CardSet hand;
  SuitFacts suit[4];
};

HandFacts facts_of(CardSet hand) {
  HandFacts h{hand, {}};
  int n[4];
  // All four lengths are needed before any suit's facts, since voids and longest_side look at the
  // other three. With lengths 4, 3, 1, 0, the first suit gets one void and a longest side of 3,
  // the last no void and a longest side of 4.
  for (unsigned s = 0; s < 4; ++s) n[s] = std::popcount(rank_mask(hand, s));
  for (unsigned t = 0; t < 4; ++t) {
    const uint8_t m = rank_mask(hand, t);
    SuitFacts& f = h.suit[t];
    f = {m, n[t], (m & JACK_BIT) != 0, (m & NINE_BIT) != 0, (m & ACE_BIT) != 0,
         (m & (KING_BIT | QUEEN_BIT)) == (KING_BIT | QUEEN_BIT), side_aces(hand, t), 0, 0};
    for (unsigned s = 0; s < 4; ++s) {
      if (s == t) continue;
      f.voids += n[s] == 0;
      f.longest_side = std::max(f.longest_side, n[s]);
    }
  }
  return h;
}

// The first suit in suit order (but `excluded`) that `qualifies` and whose bid of
// `value` is legal; NO_BID when none.
template <class Rule>
uint8_t first_suit(const HandFacts& h, uint64_t legal, int value, unsigned excluded, Rule qualifies) {
  for (unsigned t = 0; t < 4; ++t) {
    // An excluded value of 4 matches no suit, which is how the openings consider all four.
    if (t == excluded || !qualifies(t, h.suit[t])) continue;
    const uint8_t a = guarded_bid(value, t);
    if (in_mask(legal, a)) return a;
  }
  return NO_BID;
}

// The 80 openings, by the passes so far.
uint8_t opening_80(const HandFacts& h, uint64_t legal, unsigned passes) {
  const auto strength = suit_strengths(h.hand);
  auto best_by = [&](auto key) {
    unsigned best = 0;
    // The strict comparison leaves ties with the lower suit.
    for (unsigned t = 1; t < 4; ++t)
      if (key(t) > key(best)) best = t;
    return best;
  };
  if (passes <= 1) {
    if (ace_count(h.hand) < 2) return PASS;
    const unsigned b = best_by([&](unsigned t) {
      const SuitFacts& f = h.suit[t];
      // Tuples compare left to right: length decides first, then K-Q, then the J, and strength
      // only breaks what is still tied. A bare four-card suit thus beats three cards with the J.
      return std::tuple(f.n, f.king_queen, f.jack, strength[t]);
    });
    return legal_bid_or_pass(legal, 8, b);
  }
  if (passes == 2) {
    const unsigned b = best_by([&](unsigned t) { return std::pair(h.suit[t].n, strength[t]); });
    // The test applies only to the chosen suit. As length ranks first, a full hand of eight cards
    // needs the strength of 8 only when it is split 2-2-2-2.
    return h.suit[b].n >= 3 || strength[b] >= 8 ? legal_bid_or_pass(legal, 8, b) : PASS;
  }
  if (passes == 3) {
    const uint8_t a = first_suit(h, legal, 8, 4, [&](unsigned t, const SuitFacts& f) {
      return jack_or_nine(f.mask) && f.n >= 3 && strength[t] >= 13;
    });
    return a == NO_BID ? PASS : a;
  }
  return PASS;
}

uint8_t opening(const GameState& s, CardSet hand, uint64_t legal) {
  const HandFacts h = facts_of(hand);
  const unsigned passes = s.consecutive_passes;
  uint8_t a = first_suit(h, legal, 13, 4, [&](unsigned t, const SuitFacts& f) {
    return f.jack && f.nine && f.longest_side >= 5 && losers(hand, t) <= 2;
  });
  if (a != NO_BID) return a;
  a = first_suit(h, legal, 12, 4, [&](unsigned t, const SuitFacts& f) {
    // king_queen counts as 0 or 1 here, so holding both allows a third loser.
    return f.jack && f.nine && f.voids >= 1 && losers(hand, t) <= 2 + f.king_queen;
  });
  if (a != NO_BID) return a;
  // 110 is opened only by the first to speak; after a pass such hands fall through to the rules
  // for 100 and below.
  if (passes == 0) {
    a = first_suit(h, legal, 11, 4, [&](unsigned t, const SuitFacts& f) {
      if (f.jack && f.nine && f.ace && f.n >= 4 && f.voids == 0 && losers(hand, t) <= 3 + f.king_queen) return true;
      if (f.jack && f.n >= 5 && f.king_queen) return true;
      return f.nine && !f.jack && f.n >= 6 && f.king_queen;
    });
    if (a != NO_BID) return a;
  }
  a = first_suit(h, legal, 10, 4, [](unsigned, const SuitFacts& f) {
    return f.jack && f.nine && (f.n >= 4 || (f.n == 3 && f.side_aces >= 1));
  });
  if (a != NO_BID) return a;
  a = first_suit(h, legal, 9, 4, [&](unsigned, const SuitFacts& f) {
    if (f.jack && (f.n >= 4 || (f.n == 3 && f.side_aces >= 1))) return true;
    // A J-9 doubleton with a side Ace, at 0 or 2 passes only.
    if (f.jack && f.nine && f.n == 2 && f.side_aces >= 1) return passes == 0 || passes == 2;
    // Reached without a J-led match; a 9 needs more length than a J, or the same four cards with a
    // side Ace or K-Q.
    return f.nine && !f.jack && ((f.n >= 4 && f.side_aces >= 1) || f.n >= 5 || (f.n >= 4 && f.king_queen));
  });
  if (a != NO_BID) return a;
  return opening_80(h, legal, passes);
}

// Over an opponent's contract of value code `value` (at most 120) in `trump`.
uint8_t overcall(const HandFacts& h, uint64_t legal, int value, unsigned trump) {
  // The jump skips one level but stops at 120: 80 asks for 100, 90 for 110, 100 and 110 for 120.
  // Over 120 nothing is left to jump to.
  const int jump = value < 10 ? value + 2 : 12;
  if (value < jump) {
    const uint8_t a =
        first_suit(h, legal, jump, trump, [](unsigned, const SuitFacts& f) { return f.jack && f.nine && f.n >= 3; });
    if (a != NO_BID) return a;
  }
  // The single step is tried only up to 100, so without both J and 9 an overcall never goes past
  // 110.
  if (value <= 10) {
    const uint8_t a = first_suit(h, legal, value + 1, trump, [](unsigned, const SuitFacts& f) {
      if (f.jack && (f.n >= 3 || (f.n == 2 && f.side_aces >= 1))) return true;
      return f.nine && (f.n >= 4 || (f.n == 3 && f.king_queen));
    });
    if (a != NO_BID) return a;
  }
  return PASS;
}

// Own suit over a first- or second-seat partner's 80: the strongest suit other than
// `trump` with its J, or its 9 and three cards; 100 with J, 9 and three cards, else 90.
uint8_t own_suit(const HandFacts& h, uint64_t legal, unsigned trump) {
  const auto strength = suit_strengths(h.hand);
  int best = -1;
  for (unsigned t = 0; t < 4; ++t) {
    const SuitFacts& f = h.suit[t];
    if (t == trump || !(f.jack || (f.nine && f.n >= 3))) continue;
    if (best < 0 || strength[t] > strength[unsigned(best)]) best = int(t);
  }
  if (best < 0) return PASS;
  const SuitFacts& f = h.suit[best];
  // The suit is already fixed here: if its bid is not legal the answer is Pass, and no other suit
  // is tried.
  return legal_bid_or_pass(legal, f.jack && f.nine && f.n >= 3 ? 10 : 9, unsigned(best));
}

// The first of `values` (value codes, best first) whose bid in `trump` is legal.
uint8_t first_legal(uint64_t legal, unsigned trump, std::initializer_list<int> values) {
  for (int v : values)
    if (const uint8_t a = guarded_bid(v, trump); in_mask(legal, a)) return a;
  return PASS;
}

uint8_t support(const GameState& s, const HandFacts& h, uint64_t legal) {
  const unsigned trump = s.highest_bid_trump & 3;
  const SuitFacts& f = h.suit[trump];
  const int sa = int(f.side_aces);
  const bool supports = f.jack || (f.nine && f.n >= 2) || f.n >= 3;
  switch (s.highest_bid) {
    case 8: {
      const unsigned position = highest_bidder_position(s);
      // One level more for each side Ace: none gives 90, two give 110.
      if (position == 3 || position == 0) return supports ? legal_bid_or_pass(legal, std::min(9 + sa, 12), trump) : PASS;
      // From here the levels are tried downwards, 110, 100, then 90. A level that is not legal
      // falls through to the next test, which may still accept the hand.
      if (f.jack && f.nine && f.n >= 3 && sa >= 1 && in_mask(legal, guarded_bid(11, trump)))
        return guarded_bid(11, trump);
      if (((f.jack && f.n >= 3) || (f.nine && (f.n >= 4 || f.jack))) && in_mask(legal, guarded_bid(10, trump)))
        return guarded_bid(10, trump);
      if ((f.jack && f.n >= 2) || (f.nine && f.n >= 3)) return legal_bid_or_pass(legal, 9, trump);
      // With two or more trumps that met none of the tests above, the answer is Pass, not an own
      // suit.
      if (!f.jack && f.n <= 1) return own_suit(h, legal, trump);
      return PASS;
    }
    // The cap matters here: three side Aces would make 130, and 120 is bid.
    case 9: return supports ? legal_bid_or_pass(legal, std::min(10 + sa, 12), trump) : PASS;
    case 10: {
      // The Aces of all four suits, the trump's among them.
      const unsigned aces = ace_count(h.hand);
      // A void in trump raises each threshold by one Ace. With a trump, no Ace passes, one bids
      // 110, and two or more try 120 and then 110; without one, those steps are at one, two and
      // three Aces.
      if (aces <= (f.n >= 1 ? 0u : 1u)) return PASS;
      if (aces == (f.n >= 1 ? 1u : 2u)) return legal_bid_or_pass(legal, 11, trump);
      return first_legal(legal, trump, {12, 11});
    }
    case 11: {
      int k = f.jack || f.nine;
      for (unsigned side = 0; side < 4; ++side)
        if (side != trump && h.suit[side].ace) k += 1 + ((h.suit[side].mask & TEN_BIT) != 0);
      // One point is enough, so the J or 9 of trump, or a single side Ace, lifts 110 to 120.
      return k >= 1 ? legal_bid_or_pass(legal, 12, trump) : PASS;
    }
    default: return PASS;  // 120 and more; codes outside 80..110 give no support
  }
}

}  // namespace

uint8_t kelu_bid(const GameState& s) {
  if (s.bid_coinche != 0) return PASS;
  const CardSet hand = s.hands[s.current_player & 3];
  const uint64_t legal = engine::legal_actions(s);
  if (s.highest_bid == 0) return opening(s, hand, legal);
  const unsigned holder = (s.current_player ^ s.highest_bidder) & 3;
  if (holder & 1) {
    const unsigned trump = s.highest_bid_trump & 3;
    // The coinche is tested before the overcall, so a hand that fits both doubles instead of
    // bidding on.
    if (coinche_rules(hand, trump, s.highest_bid, legal)) return engine::COINCHE;
    return s.highest_bid <= 12 ? overcall(facts_of(hand), legal, s.highest_bid, trump) : PASS;
  }
  return holder == 2 ? support(s, facts_of(hand), legal) : PASS;
}

}  // namespace brenik::bid
