// The suit-canonical observation of a DMC network of input width 411.
//
//   suit_perm[k]   the suit at slot k: the trump at slot 0, then the other three suits
//                  by holding_key, largest first, ties in ascending suit order
//   canonical card 8 * (slot of its suit) + rank; every card and suit position of the
//                  observation, the mask and the network's q-values is numbered so
//
// The key is taken over the seat's hand together with its played cards, which is the
// hand it was dealt: a seat's order stays the same for the whole play of a deal.
//
// Layout (411 floats; the 415-float observation without its trump flags):
//     0..255  hand, current trick by seat, completed tricks of next/partner/previous
//   256..258  contract value/250, own team declares, coinche/2
//   259..270  voids of next, partner, previous by slot;  271..274  points, tricks
//   275..346  bid history slots, a bid's suit flag at the slot of its suit
//   347..378  trick number/8 of each played card;  379..410  place in trick/4
#pragma once

#include <bit>
#include <cstdint>

#include "obs/play_obs.hpp"

namespace brenik::obs {

// 256 * (cards of `suit` in `held`) + their rank mask: more cards first, then the
// holding from the ace down.
constexpr unsigned holding_key(engine::CardSet held, unsigned suit) {
  const unsigned ranks = (held >> (8 * suit)) & 0xFF;
  return 256 * unsigned(std::popcount(ranks)) + ranks;
}

// The canonical order of the state's player to act, who has played `played_by_player`.
// The contract trump must be 0..3 and the player to act 0..3.
SuitPerm canonical_suit_order(const GameState& s, engine::CardSet played_by_player);

// slot_of[suit] = k where perm[k] = suit.
constexpr SuitPerm suit_slots(const SuitPerm& perm) {
  SuitPerm slot_of{};
  for (uint8_t k = 0; k < 4; ++k) slot_of[perm[k] & 3] = k;
  return slot_of;
}

constexpr engine::Card real_card(unsigned canonical, const SuitPerm& perm) {
  return engine::Card(8 * perm[(canonical >> 3) & 3] + (canonical & 7));
}

// The card set renumbered canonically: bits 8k..8k+7 are the bits of suit perm[k].
constexpr engine::CardSet canonical_mask(engine::CardSet cards, const SuitPerm& perm) {
  engine::CardSet out = 0;
  for (unsigned k = 0; k < 4; ++k) out |= ((cards >> (8 * (perm[k] & 3))) & 0xFFu) << (8 * k);
  return out;
}

// The 411 floats for the state's player to act, into out[0..411), from the histories
// and dealer of `tracking`. The state must pass engine::state_fault; cards of
// play_sequence of 32 or more are passed over.
void write_dmc_observation(const GameState& s, const EnvTracking& tracking, float* out);

}  // namespace brenik::obs
