/*
 * Keeps whole deals and their weights in two parallel lists, where an index must mean the same
 * deal in both. `add_deals` ages the old weights and appends, `record_play` lowers or zeroes
 * weights as cards fall, and `compute_evidence` turns what remains into shares per seat and card.
 */
#include "search/deal_pool.hpp"

#include <bit>

namespace brenik::search {

using namespace engine;

std::optional<CardWeights> ElephantMemory::compute_evidence(const GameState& s) const {
  float total = 0.0f;
  for (float w : deal_weights) total += w;
  if (total < 1e-6f) return std::nullopt;
  const unsigned o = observer & 3;
  // Stored deals are not updated as play goes on, so this mask drops cards played since they were
  // added.
  const CardSet hidden = ~(s.hands[o] | s.played_cards);
  const float inv = 1.0f / total;
  CardWeights e{};
  for (size_t i = 0; i < deals.size(); ++i) {
    const float w = deal_weights[i];
    if (w == 0.0f) continue;
    for (unsigned seat = 0; seat < 4; ++seat) {
      if (seat == o) continue;
      // With weights 1 and 0.5, a card held by seat 1 in the first deal and seat 2 in the second
      // scores about 0.67 and 0.33.
      for (CardSet c = deals[i][seat] & hidden; c; c &= c - 1) e[seat][std::countr_zero(c)] += w * inv;
    }
  }
  return e;
}

void ElephantMemory::add_deals(std::span<const Deal> added) {
  if (decay_search < 1.0f)
    for (float& w : deal_weights) w *= decay_search;
  for (const Deal& d : added) {
    deals.push_back(d);
    deal_weights.push_back(1.0f);
  }
}

void ElephantMemory::record_play(unsigned player, Card card, unsigned trump) {
  if (player > 3 || card >= 32 || player == observer || deals.empty()) return;
  const unsigned suit = suit_of(card);
  const bool is_trump = suit == trump;
  const auto strength = [&](unsigned rank) { return is_trump ? TRUMP_ORDER[rank] : rank; };
  CardSet higher = 0;  // the cards of the suit above the one played
  for (unsigned r = 0; r < 8; ++r)
    if (strength(r) > strength(rank_of(card))) higher |= card_bit(make_card(suit, r));
  for (size_t i = 0; i < deals.size(); ++i) {
    float& w = deal_weights[i];
    if (w == 0.0f) continue;
    const CardSet hand = deals[i][player];
    if (!(hand & card_bit(card))) {
      w = 0.0f;
    } else if (soft_decay) {
      for (int k = std::popcount(hand & higher); k > 0; --k) w *= decay_action;
    }
  }
  if (deals.size() <= PRUNE_ABOVE) return;
  // The last deal fills the gap and `i` stays put, so the moved deal is tested too.
  for (size_t i = 0; i < deals.size();) {
    if (deal_weights[i] != 0.0f) {
      ++i;
      continue;
    }
    deals[i] = deals.back();
    deal_weights[i] = deal_weights.back();
    deals.pop_back();
    deal_weights.pop_back();
  }
}

}  // namespace brenik::search
