/*
 * Chooses a bid by scoring the hand, mapping the score to a level and checking the result against
 * the legal mask. The entry point splits on who holds the highest bid, then hands over to an
 * opening, a coinche test followed by an overcall, or an answer to the partner. Over a standing
 * bid the level must be strictly higher, otherwise the answer is Pass. No state is kept between
 * calls.
 */
#include "bid/bid_eval/improved.hpp"

namespace brenik::bid {

using engine::bid_action;
using engine::COINCHE;
using engine::PASS;

namespace {

constexpr unsigned TOP_OPENING_VALUE = 12;  // 120: nobody opens, raises or overcalls above it

// A bid in the actor's own best side suit of `trump`, over the partner's `value`.
uint8_t own_suit_answer(unsigned value, unsigned trump, CardSet hand, uint64_t legal) {
  const auto scores = suit_strengths(hand);
  const unsigned o = best_side_suit(scores, trump);
  // 16 is the first score with a level in OWN_SUIT_MAP. It gives 90, enough over a partner's 80
  // but not over his 90.
  if (scores[o] <= 15 || !trump_quality(hand, o)) return PASS;
  const uint8_t k = level_for(OWN_SUIT_MAP, scores[o]);
  return k > value ? if_legal(legal, bid_action(k, o)) : PASS;
}

// Raise the partner's trump when the raise score reaches 10 and its level beats the
// partner's bid; otherwise try an own suit.
uint8_t raise_or_own_suit(unsigned value, unsigned trump, CardSet hand, uint64_t legal, int raise_score) {
  if (raise_score >= 10) {
    const uint8_t k = level_for(OPENING_MAP, raise_score);
    // Over an 80 a score of 12 maps to 8 and goes on to the own suit, while 13 maps to 9 and
    // raises. An illegal raise also goes on to the own suit.
    if (k > value) {
      const uint8_t bid = bid_action(k, trump);
      if ((legal >> bid) & 1) return bid;
    }
  }
  return own_suit_answer(value, trump, hand, legal);
}

// The raise score carries the bonuses of the settings; it is signed (the void penalty).
int raise_score(CardSet hand, unsigned trump, const ImprovedV2Config& cfg) {
  const SuitEval e = evaluate_suit(hand, trump);
  int r = e.score;
  if (e.has_jack) r += cfg.raise_jack_bonus;
  if (e.has_nine && e.count >= 2) r += cfg.raise_nine_bonus;
  r += cfg.raise_side_ace_bonus * int(side_aces(hand, trump));
  if (e.count >= 3) r += cfg.raise_long_trump_bonus;
  // The penalty is added, so it must be negative to lower the score: with -3, a void hand scoring
  // 12 drops to 9 and cannot raise.
  if (e.count == 0) r += cfg.raise_void_penalty;
  return r;
}

uint8_t opening(const GameState& s, CardSet hand, const ImprovedV2Config& cfg) {
  const auto scores = suit_strengths(hand);
  const unsigned b = best_suit(scores);
  const int best = scores[b];
  if (cfg.fourth_seat_min != 0 && s.consecutive_passes == 3) {
    // The minimum is compared with the bare score; the opening bonus is added only further down.
    if (best < cfg.fourth_seat_min) return PASS;
    if (!(rank_mask(hand, b) & (JACK_BIT | NINE_BIT))) return PASS;
  }
  if (!trump_quality(hand, b)) return PASS;
  // The first speaker and his partner sit at the parity of the seat after the dealer.
  const bool first_speakers = engine::team_of(s.current_player) == engine::team_of(engine::next_seat(s.dealer));
  // With a bonus of 1, a score of 12 opens at 90 instead of 80.
  const uint8_t k = level_for(OPENING_MAP, best + (first_speakers ? cfg.opening_bonus : 0));
  if (k == NO_LEVEL) return PASS;
  return if_legal(engine::legal_actions(s), bid_action(k, b));
}

bool coinches(CardSet hand, unsigned trump, const ImprovedV2Config& cfg) {
  const SuitEval e = evaluate_suit(hand, trump);
  if (e.has_jack && e.has_nine) return true;
  if (e.count >= 4 && side_aces(hand, trump) >= 1) return true;
  // The setting is tested for 0 first, because any Ace count would satisfy a minimum of 0.
  return cfg.coinche_min_aces != 0 && e.count == 0 && ace_count(hand) >= cfg.coinche_min_aces;
}

}  // namespace

uint8_t improved_respond(unsigned value, unsigned trump, CardSet hand, uint64_t legal) {
  // A partner's 120 ends in Pass too, since neither map used below goes past 12.
  if (value > TOP_OPENING_VALUE) return PASS;
  return raise_or_own_suit(value, trump & 3, hand, legal, suit_strength(hand, trump));
}

uint8_t improved_overcall(unsigned value, unsigned trump, CardSet hand, uint64_t legal) {
  if (value >= TOP_OPENING_VALUE) return PASS;
  const auto scores = suit_strengths(hand);
  const unsigned o = best_side_suit(scores, trump);
  if (scores[o] <= 12 || !trump_quality(hand, o)) return PASS;
  const uint8_t k = level_for(OVERCALL_MAP, scores[o]);
  return k > value ? if_legal(legal, bid_action(k, o)) : PASS;
}

uint8_t improved_v2_configurable_bid(const GameState& s, const ImprovedV2Config& cfg) {
  if (s.bid_coinche != 0) return PASS;
  const unsigned p = s.current_player & 3;
  const CardSet hand = s.hands[p];
  if (s.highest_bid == 0) return opening(s, hand, cfg);

  const unsigned value = s.highest_bid;
  const unsigned trump = s.highest_bid_trump & 3;
  const unsigned holder = p ^ (s.highest_bidder & 3);
  const uint64_t legal = engine::legal_actions(s);
  if (holder & 1) {
    if (((legal >> COINCHE) & 1) && coinches(hand, trump, cfg)) return COINCHE;
    return improved_overcall(value, trump, hand, legal);
  }
  if (holder == 0) return improved_overcall(value, trump, hand, legal);

  if (!cfg.use_v2_raise) return improved_respond(value, trump, hand, legal);
  if (value > TOP_OPENING_VALUE) return PASS;
  return raise_or_own_suit(value, trump, hand, legal, raise_score(hand, trump, cfg));
}

}  // namespace brenik::bid
