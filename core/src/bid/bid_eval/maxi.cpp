#include "bid/bid_eval/maxi.hpp"

#include <algorithm>
#include <array>

#include "bid/bid_eval/eval_helpers.hpp"

namespace brenik::bid {

using engine::PASS;

namespace {

constexpr std::array<uint8_t, 256> SIDE_LOSERS = [] {
  std::array<uint8_t, 256> t{};
  for (unsigned m = 0; m < 256; ++m) {
    const int n = std::popcount(m);
    if (n == 0 || (m & ACE_BIT)) continue;
    t[m] = uint8_t(n == 1 ? 1 : 1 + (n >= 3 && !(m & TEN_BIT)));
  }
  return t;
}();

constexpr uint8_t MAXI_TOP = 13;  // 130

constexpr bool king_and_queen(uint8_t m) { return (m & (KING_BIT | QUEEN_BIT)) == (KING_BIT | QUEEN_BIT); }
constexpr bool jack_and_nine(uint8_t m) { return (m & (JACK_BIT | NINE_BIT)) == (JACK_BIT | NINE_BIT); }

constexpr MaxiSuitInfo info_of(uint8_t m) {
  return MaxiSuitInfo{uint32_t(std::popcount(m)), 0, (m & JACK_BIT) != 0, (m & NINE_BIT) != 0, (m & ACE_BIT) != 0,
                      (m & TEN_BIT) != 0, (m & KING_BIT) != 0, (m & QUEEN_BIT) != 0, king_and_queen(m)};
}

// The rows of classify_suit, the first that applies, with losers(t) and side_aces(t).
constexpr uint8_t classify(const MaxiSuitInfo& info, int losers, unsigned sa, unsigned passes) {
  const unsigned n = info.count;
  const bool jack_nine = info.has_jack && info.has_nine;
  if (jack_nine) {
    if (losers <= 1) return 13;
    if (losers == 2) return 12;
    if (losers == 3 && (sa >= 1 || n >= 4)) return 11;
  }
  if (n >= 4 && (info.has_jack || info.has_nine) && (info.has_ace || info.has_ten)) return 10;
  if (n >= 5 && sa >= 1) return 10;
  if (jack_nine) return sa >= 1 || n >= 3 ? 9 : 0;
  if (n <= 2) return 0;
  if (info.has_jack) {
    if (info.has_ace || info.has_ten) return passes >= 2 || sa >= 1 ? 8 : 0;
    return info.has_king_and_queen ? 8 : 0;
  }
  if (info.has_nine && info.has_ace) return passes >= 2 || sa >= 1 ? 8 : 0;
  if (info.has_ace && info.has_ten && n >= 4 && (info.has_king || info.has_queen) && !info.has_nine)
    return passes >= 3 || sa >= 2 ? 8 : 0;
  return 0;
}

// classify() by table, for the playouts: the rows read losers only with the J and the 9
// (then losers <= 1, 2, 3 or more, and side Aces 0 or more, without the passes), and
// otherwise side Aces 0, 1 or 2+ and passes 0..1, 2 or 3+. So each rank mask has at
// most nine cases, one level (4 bits) each:
//   J and 9:    case = 2 min(max(losers, 1) - 1, 3) + [side Aces >= 1]
//   otherwise:  case = 3 min(side Aces, 2) + (passes <= 1 ? 0 : passes == 2 ? 1 : 2)
constexpr std::array<uint64_t, 256> CLASSIFY_TABLE = [] {
  std::array<uint64_t, 256> t{};
  for (unsigned m = 0; m < 256; ++m) {
    const MaxiSuitInfo info = info_of(uint8_t(m));
    for (unsigned c = 0; c < 9; ++c) {
      const uint8_t level = jack_and_nine(uint8_t(m)) ? (c < 8 ? classify(info, int(c / 2 + 1), c % 2, 0) : 0)
                                                      : classify(info, 8, c / 3, c % 3 + (c % 3 != 0));
      t[m] |= uint64_t(level) << (4 * c);
    }
  }
  return t;
}();

uint8_t classify_by_table(uint8_t m, int side_losers, unsigned sa, unsigned passes) {
  const unsigned c = jack_and_nine(m) ? 2 * unsigned(std::clamp(side_losers - 1, 0, 3)) + (sa >= 1)
                                      : 3 * std::min(sa, 2u) + (passes <= 1 ? 0 : passes == 2 ? 1 : 2);
  return uint8_t((CLASSIFY_TABLE[m] >> (4 * c)) & 15);
}

struct MaxiPick {
  uint8_t level;  // 0: no suit classified
  unsigned suit;
};

// The hand's four suits with what classifying them shares.
struct HandView {
  CardSet hand;
  uint8_t mask[4];
  unsigned aces;
  int side_losers;  // the side-suit losers of all four suits together
};

HandView view_of(CardSet hand) {
  HandView v{hand, {}, ace_count(hand), 0};
  for (unsigned s = 0; s < 4; ++s) {
    v.mask[s] = rank_mask(hand, s);
    v.side_losers += SIDE_LOSERS[v.mask[s]];
  }
  return v;
}

// The greatest level over the suits with two or more cards (but `excluded`), the greater
// strength on equal levels, then the earlier suit. Strengths are computed only for a tie.
MaxiPick best_classified(const HandView& v, unsigned passes, unsigned excluded) {
  MaxiPick best{0, 0};
  std::array<int, 4> strength{};
  bool strength_known = false;
  for (unsigned t = 0; t < 4; ++t) {
    const uint8_t m = v.mask[t];
    if (t == excluded || std::popcount(m) < 2) continue;
    const uint8_t level =
        classify_by_table(m, v.side_losers - SIDE_LOSERS[m], v.aces - ((m & ACE_BIT) != 0), passes);
    if (level == 0 || level < best.level) continue;
    if (level > best.level) {
      best = {level, t};
      continue;
    }
    if (!strength_known) strength = suit_strengths(v.hand), strength_known = true;
    if (strength[t] > strength[best.suit]) best = {level, t};
  }
  return best;
}

// Support points for the partner's contract of value code `value` in `trump`.
int support_points(CardSet hand, unsigned trump, unsigned value) {
  const uint8_t m = rank_mask(hand, trump);
  const int n = std::popcount(m);
  const int sa = int(side_aces(hand, trump));
  const bool jack = m & JACK_BIT, nine = m & NINE_BIT;
  if (value >= 10) {
    int k = 0;
    if (jack || nine)
      for (unsigned s = 0; s < 4; ++s)
        k += s != trump && (rank_mask(hand, s) & (ACE_BIT | TEN_BIT)) == (ACE_BIT | TEN_BIT);
    return 10 * (sa + k);
  }
  int v;
  if (n >= 2) v = 20 * jack + 10 * nine + 10 * sa + 10 * (n >= 3);
  else if (n == 1) v = 20 * jack - 10;
  else v = value == 8 ? -10 : 0;
  if (n >= 4 && !jack && !nine) {
    if (value == 8 && sa >= 1) v = std::max(v, king_and_queen(m) ? 30 : 20);
    if (value == 9 && !king_and_queen(m)) v = std::min(v, 10);
  }
  return v;
}

}  // namespace

MaxiSuitInfo maxi_suit_info(uint8_t m, unsigned score) {
  MaxiSuitInfo info = info_of(m);
  info.score = uint16_t(score);
  return info;
}

int losers(CardSet hand, unsigned trump) {
  trump &= 3;
  const uint8_t m = rank_mask(hand, trump);
  int count = !(m & JACK_BIT) + !(m & NINE_BIT);
  for (unsigned s = 0; s < 4; ++s)
    if (s != trump) count += SIDE_LOSERS[rank_mask(hand, s)];
  return count;
}

uint8_t classify_suit(CardSet hand, unsigned trump, const MaxiSuitInfo& info, unsigned passes) {
  return classify(info, losers(hand, trump), side_aces(hand, trump), passes);
}

uint8_t maxi_bid(const GameState& s) {
  if (s.bid_coinche != 0) return PASS;
  const unsigned p = s.current_player & 3;
  const CardSet hand = s.hands[p];
  const HandView view = view_of(hand);
  const unsigned passes = s.consecutive_passes;
  uint64_t legal = 0;
  bool legal_known = false;
  auto legal_mask = [&] {
    if (!legal_known) legal = engine::legal_actions(s), legal_known = true;
    return legal;
  };
  const int value = s.highest_bid;

  if (value == 0) {
    const MaxiPick best = best_classified(view, passes, 4);
    if (best.level == 0) return PASS;
    const uint8_t m = rank_mask(hand, best.suit);
    int level = best.level;
    if (king_and_queen(m) && ((m & JACK_BIT) || !(m & NINE_BIT))) level = std::min(level + 1, int(MAXI_TOP));
    return legal_bid_or_pass(legal_mask(), level, best.suit);
  }

  const unsigned trump = s.highest_bid_trump & 3;
  const unsigned holder = (p ^ s.highest_bidder) & 3;
  if (holder & 1) {
    const uint8_t m = rank_mask(hand, trump);
    const int n = std::popcount(m);
    // Unlike petit_bide's coinche rules, four trumps and a side Ace coinche at any level.
    const bool coinche = jack_and_nine(m) || (n >= 4 && side_aces(hand, trump) >= 1) ||
                         (n == 0 && ace_count(hand) >= 3);
    if (coinche && in_mask(legal_mask(), engine::COINCHE)) return engine::COINCHE;
    // The opponents' trump suit may be the best.
    const MaxiPick best = best_classified(view, passes, 4);
    if (best.level == 0) return PASS;
    if (value + 1 <= MAXI_TOP && best.level >= value) {
      const uint8_t a = guarded_bid(value + 1, best.suit);
      if (in_mask(legal_mask(), a)) return a;
    }
    if (!king_and_queen(rank_mask(hand, best.suit))) return PASS;
    const int jump = std::min(best.level + 2, int(MAXI_TOP));
    return value < jump ? legal_bid_or_pass(legal_mask(), jump, best.suit) : PASS;
  }
  if (holder == 0) return PASS;

  const int v = support_points(hand, trump, unsigned(value));
  if (v > 0) {
    const int level = std::min(value + v / 10, int(MAXI_TOP));
    return value < level ? legal_bid_or_pass(legal_mask(), level, trump) : PASS;
  }
  const MaxiPick own = best_classified(view, passes, trump);
  return own.level != 0 && value < own.level ? legal_bid_or_pass(legal_mask(), own.level, own.suit) : PASS;
}

}  // namespace brenik::bid
