// The history of one deal as the Env and every card-play player keep it.
//
//   play_sequence    cards in play order, each action as it was taken
//   bid_history      auction actions with their speakers, in the order spoken
//   played_by_seat   cards played by each seat, the current trick included
//   dealer           the dealer of the deal (observations read the state's own dealer)
//
// One rule extends it (record_action), so a record started with a deal and fed every
// action before the engine applies it equals the Env's own record.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/state.hpp"

namespace brenik::dmc {

struct BidHistoryEntry {
  uint8_t player;
  uint8_t action;
};

struct EnvTracking {
  std::vector<uint8_t> play_sequence;
  std::vector<BidHistoryEntry> bid_history;
  engine::CardSet played_by_seat[4] = {0, 0, 0, 0};
  uint8_t dealer = 0;

  // Empty record of a deal dealt by `dealer`, with room for the 32 cards of play.
  explicit EnvTracking(uint8_t dealer = 0);

  // Empties the record for a new deal, keeping the lists' room.
  void start_deal(uint8_t new_dealer);
};

// Records `action` taken by `before.current_player` in `before`, the state before the
// action: in play bit (action mod 32) of the seat's cards and the raw action in
// play_sequence, in the auction (player, action) in bid_history, once done nothing.
void record_action(EnvTracking& record, const engine::GameState& before, uint8_t action);

}  // namespace brenik::dmc

// ---- the suit-canonical observation of a DMC network of input width 411 ----------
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
namespace brenik::dmc {

inline constexpr size_t DMC_OBS_SIZE = 411;
inline constexpr size_t PLAIN_OBS_SIZE = DMC_OBS_SIZE + 4;  // with the trump flags

using SuitPerm = std::array<uint8_t, 4>;

// 256 * (cards of `suit` in `held`) + their rank mask: more cards first, then the
// holding from the ace down.
constexpr unsigned holding_key(engine::CardSet held, unsigned suit) {
  const unsigned ranks = (held >> (8 * suit)) & 0xFF;
  return 256 * unsigned(std::popcount(ranks)) + ranks;
}

// The canonical order of the state's player to act, who has played `played_by_player`.
// The contract trump must be 0..3 and the player to act 0..3.
SuitPerm canonical_suit_order(const engine::GameState& s, engine::CardSet played_by_player);

// slot_of[suit] = k where perm[k] = suit.
constexpr SuitPerm suit_slots(const SuitPerm& perm) {
  SuitPerm slot_of{};
  for (uint8_t k = 0; k < 4; ++k) slot_of[perm[k] & 3] = k;
  return slot_of;
}

constexpr engine::Card canonical_card(engine::Card c, const SuitPerm& slot_of) {
  return engine::Card(8 * slot_of[engine::suit_of(c) & 3] + engine::rank_of(c));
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
void write_dmc_observation(const engine::GameState& s, const EnvTracking& tracking, float* out);

// Both play observations in one pass, for the state's player to act with every card and
// suit at its position in `slot_of`: with `trump_flags` the 415-float layout (the trump
// as four flags at 256, every later float four places on), else the 411-float one. Same
// preconditions as write_dmc_observation.
void write_play_observation(const engine::GameState& s, const engine::CardSet played_by_seat[4],
                            std::span<const uint8_t> play_sequence, std::span<const BidHistoryEntry> bid_history,
                            unsigned dealer, const SuitPerm& slot_of, bool trump_flags, float* out);

}  // namespace brenik::dmc
