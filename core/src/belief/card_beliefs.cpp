/*
 * Keeps one observer's table of card weights in step with the bids and cards of a deal. The table
 * starts from the observer's hand, the played cards and the known voids; each recorded action then
 * multiplies or zeroes weights. In play, the zeros that follow from the rules come first and the
 * factors from conventions after them, and because a zero survives multiplication, no factor can
 * bring back an excluded card. The state passed in must still lack the action, since the trick's
 * length, led suit and best trump are read from it. Normalizing works on a copy, so recording can
 * continue afterwards.
 */
#include "belief/card_beliefs.hpp"

#include <algorithm>

#include "engine/trick.hpp"

namespace brenik::belief {

using namespace engine;

namespace {

// Ranks by name: card 8s + rank of suit s.
constexpr unsigned SEVEN = 0, EIGHT = 1, NINE = 2, JACK = 3, QUEEN = 4, KING = 5, TEN = 6, ACE = 7;

// The acting player's row and the rows of the two seats that are neither the player
// nor the observer; the observer's row is never multiplied.
struct Rows {
  CardWeights& probs;
  unsigned player, observer;

  // No test for the observer is needed here: record_action returns before any factor when the
  // player is the observer.
  void player_times(unsigned suit, unsigned rank, float f) { probs[player][make_card(suit, rank)] *= f; }
  void others_times(unsigned suit, unsigned rank, float f) {
    for (unsigned seat = 0; seat < 4; ++seat)
      if (seat != player && seat != observer) probs[seat][make_card(suit, rank)] *= f;
  }
  void zero_suit(unsigned suit) { std::fill_n(probs[player].begin() + 8 * suit, 8, 0.0f); }
  // Two cards of one suit: factors p1, p2 on the player's row, o1, o2 on the others'.
  void two_cards(unsigned suit, unsigned r1, unsigned r2, float p1, float p2, float o1, float o2) {
    player_times(suit, r1, p1);
    player_times(suit, r2, p2);
    others_times(suit, r1, o1);
    others_times(suit, r2, o2);
  }
};

void record_bid(Rows rows, const GameState& s, uint8_t action) {
  if (action == PASS) {
    for (unsigned suit = 0; suit < 4; ++suit) {
      rows.player_times(suit, NINE, 0.7f);
      rows.player_times(suit, JACK, 0.6f);
    }
  } else if (action < FIRST_CAPOT) {
    const unsigned suit = (action - 1) % 4;
    // An entry of 8 or less gives f = 0 and factors 3, 5 and 2 for the 9, J and Ace; an entry of
    // 10 gives f = 2 and factors 4.25, 6.75 and 2.75.
    const float f = float(std::max(int(BIDVAL[(action - 1) / 4]) - 8, 0));
    rows.player_times(suit, NINE, f * 0.625f + 3.0f);
    rows.player_times(suit, JACK, f * 0.875f + 5.0f);
    rows.player_times(suit, ACE, f * 0.375f + 2.0f);
  } else if (action < COINCHE) {
    const unsigned suit = action - FIRST_CAPOT;
    rows.player_times(suit, JACK, 15.0f);
    rows.player_times(suit, NINE, 10.0f);
    rows.player_times(suit, ACE, 8.0f);
    for (unsigned other = 0; other < 4; ++other)
      if (other != suit) rows.player_times(other, ACE, 4.0f);
  } else {
    const unsigned h = s.highest_bid_trump;
    if (h > 3) return;
    if (action == COINCHE) {
      rows.player_times(h, NINE, 2.5f);
      rows.player_times(h, JACK, 3.0f);
      for (unsigned other = 0; other < 4; ++other)
        if (other != h) rows.player_times(other, ACE, 2.0f);
    } else {
      for (unsigned rank : {NINE, JACK}) rows.player_times(h, rank, 3.0f);
      for (unsigned rank : {SEVEN, EIGHT, QUEEN, KING, TEN, ACE}) rows.player_times(h, rank, 2.0f);
    }
  }
}

// The soft factors of a lead of card (t, r), trump T.
void soft_lead(Rows rows, unsigned t, unsigned r, unsigned T) {
  if (t == T) {
    for (unsigned rank = 0; rank < 8; ++rank) rows.player_times(t, rank, 1.8f);
    return;
  }
  switch (r) {
    case ACE: rows.two_cards(t, KING, TEN, 1.8f, 2.5f, 0.8f, 0.7f); break;
    case TEN: rows.player_times(t, ACE, 2.0f); break;
    case KING: rows.player_times(t, ACE, 1.8f); break;
    case SEVEN:
    case EIGHT: rows.two_cards(t, ACE, TEN, 0.65f, 0.7f, 1.3f, 1.2f); break;
    default: break;  // a plain 9, J or Q teaches nothing
  }
}

}  // namespace

CardBeliefs CardBeliefs::make(const GameState& state, uint8_t observer) {
  CardBeliefs b{};
  b.follow_factor = 1.0f;
  b.observer = observer;
  b.soft = true;
  const CardSet own = observer < 4 ? state.hands[observer] : 0;
  for (unsigned c = 0; c < 32; ++c) {
    const CardSet bit = card_bit(Card(c));
    if (state.played_cards & bit) continue;
    // A card in the observer's hand is certain, so the other three seats keep their initial 0 for
    // it.
    if (own & bit) {
      b.probs[observer][c] = 1.0f;
      continue;
    }
    for (unsigned seat = 0; seat < 4; ++seat)
      if (seat != observer && !(state.voids[seat] >> (c / 8) & 1)) b.probs[seat][c] = 1.0f;
  }
  return b;
}

void CardBeliefs::record_action(const GameState& s, uint8_t player, uint8_t action) {
  if (player > 3 || observer > 3) return;
  Rows rows{probs, player, observer};
  if (s.phase == Phase::Bidding) {
    // A bid proves nothing about a hand here, it only moves factors, so the whole auction is
    // skipped when soft is off.
    if (action > SURCOINCHE || player == observer || !soft) return;
    record_bid(rows, s, action);
    return;
  }
  if (s.phase != Phase::Playing || action >= 32 || s.contract.trump > 3) return;
  const unsigned t = suit_of(action), r = rank_of(action), n = s.cards_in_trick, T = s.contract.trump;
  // 4 equals no suit, so a lead can never count as following.
  unsigned L = 4;  // no card on the trick yet
  if (n >= 1) {
    if (s.trick_lead > 3 || s.led_card() >= 32) return;
    L = suit_of(s.led_card());
  }

  // Cleared before the observer's return below, so that the observer's own plays leave its row
  // too.
  for (auto& row : probs) row[action] = 0.0f;
  if (player == observer) return;

  const bool partner_winning = n >= 2 && winner_so_far(s.current_trick, s.trick_lead, n, T) == partner_of(player);
  const int best = best_trump_rank_on_trick(s, T);  // -1 with no trump on the trick
  const bool under_best = best >= 0 && TRUMP_ORDER[r] < TRUMP_ORDER[best];

  // Hard inferences, from the rules of play.
  if (n >= 1 && t == L) {
    // Following a trump lead with a trump below the best one shows that no higher trump was held,
    // even when the partner is winning.
    if (t == T && under_best) apply_trump_ceiling(player, uint8_t(T), uint8_t(best));
  } else if (n >= 1) {
    // Leaving the led suit shows a void in it. Unless the partner is winning, the player also had
    // to trump, and to go over the best trump if able. So a lower trump, or a discard onto a
    // trumped trick, rules out the higher trumps only, while a discard with no trump on the trick
    // rules out the whole trump suit.
    rows.zero_suit(L);
    if (!partner_winning) {
      if (t == T) {
        if (under_best) apply_trump_ceiling(player, uint8_t(T), uint8_t(best));
      } else if (best >= 0) {
        apply_trump_ceiling(player, uint8_t(T), uint8_t(best));
      } else {
        rows.zero_suit(T);
      }
    }
  }
  if (!soft) return;

  // Soft inferences, from card-play conventions.
  if (n == 0) {
    soft_lead(rows, t, r, T);
  } else if (t != L && t == T) {
    if (r == SEVEN || r == EIGHT || r == QUEEN) {
      rows.others_times(T, NINE, 1.3f);
      rows.others_times(T, JACK, 1.4f);
    } else if (r == NINE || r == JACK) {
      apply_suit_factor(player, uint8_t(T));
    }
  } else if (t != L) {
    rows.two_cards(t, ACE, TEN, 0.75f, 0.8f, 1.2f, 1.15f);  // a discard, in the discarded card's suit
  } else if (t != T && follow_factor < 1.0f && !partner_winning) {
    // Following low while higher cards of the suit were possible makes them less likely.
    const float others_factor = 1.0f + 0.3f * (1.0f - follow_factor);
    // Rank numbers rise with strength in a side suit, so counting up from r + 1 visits exactly the
    // higher cards. With follow_factor 0.5 the player's weights halve and the others' grow by
    // 1.15.
    for (unsigned higher = r + 1; higher < 8; ++higher) {
      // A card the player cannot hold says nothing by its absence, so the others' weights for it
      // stay put.
      if (!(probs[player][make_card(t, higher)] > 0.0f)) continue;
      rows.player_times(t, higher, follow_factor);
      rows.others_times(t, higher, others_factor);
    }
  }
}

void CardBeliefs::apply_trump_ceiling(uint8_t player, uint8_t suit, uint8_t rank) {
  if (player > 3 || suit > 3) return;
  for (CardSet m = trump_beaters(rank, suit); m; m &= m - 1) probs[player][std::countr_zero(m)] = 0.0f;
}

void CardBeliefs::apply_suit_factor(uint8_t player, uint8_t suit) {
  if (player > 3 || suit > 3) return;
  for (unsigned rank = 0; rank < 8; ++rank) probs[player][make_card(suit, rank)] *= 1.4f;
}

CardWeights CardBeliefs::normalized() const {
  CardWeights out = probs;
  for (unsigned c = 0; c < 32; ++c) {
    const float sum = probs[0][c] + probs[1][c] + probs[2][c] + probs[3][c];
    // A played card has an all-zero column; skipping it avoids dividing by zero. Otherwise weights
    // 1, 1, 2, 0 become 0.25, 0.25, 0.5, 0.
    if (!(sum > 0.0f)) continue;
    const float inv = 1.0f / sum;
    for (unsigned seat = 0; seat < 4; ++seat) out[seat][c] = probs[seat][c] * inv;
  }
  return out;
}

}  // namespace brenik::belief
