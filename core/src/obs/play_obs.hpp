// The play observations of the seat to act: the Env's 415 floats, and the 411 floats of
// the DMC network in the suit-canonical numbering (dmc_obs.hpp), written by one function.
//
// The 415 floats:
//     0..31   own hand              160..255  cards next/partner/previous played in
//    32..159  current trick by seat           completed tricks (32 each)
//             (own, next, partner,  256..262  contract: trump flags, value/250,
//              previous; 32 each)             own team declares, coinche/2
//   263..274  voids of next, partner, previous (4 each)
//   275..278  points/252 and tricks/8, own team then other
//   279..350  bid history: 12 slots of (kind, value, 4 suit flags)
//   351..382  trick number/8 of each played card;  383..414  place in trick/4
//
// The 411 floats are the same without the four trump flags: from 256 on every float
// sits four places lower.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "obs/encoders.hpp"

namespace brenik::obs {

inline constexpr size_t DMC_OBS_SIZE = 411;
inline constexpr size_t OBS_SIZE = DMC_OBS_SIZE + 4;  // with the trump flags
inline constexpr size_t PLAIN_OBS_SIZE = OBS_SIZE;

// suit_perm[k] = the suit at slot k; its inverse, slot_of[suit] = k, has the same shape.
using SuitPerm = SuitPositions;

// The number of card `c` with its suit at slot slot_of[suit]: 8 * slot + rank.
constexpr engine::Card canonical_card(engine::Card c, const SuitPerm& slot_of) {
  return engine::Card(8 * slot_of[engine::suit_of(c) & 3] + engine::rank_of(c));
}

// Both play observations in one pass, for the state's player to act with every card and
// suit at its position in `slot_of`: with `trump_flags` the 415-float layout, else the
// 411-float one. The state must pass engine::state_fault; cards of play_sequence of 32
// or more are passed over.
void write_play_observation(const GameState& s, const engine::CardSet played_by_seat[4],
                            std::span<const uint8_t> play_sequence, std::span<const BidHistoryEntry> bid_history,
                            unsigned dealer, const SuitPerm& slot_of, bool trump_flags, float* out);

// The 415 floats for the state's current player, cards and suits in their own numbers.
// The state must pass engine::state_fault and every card of play_sequence must be below 32.
void make_observation(const GameState& s, const engine::CardSet played_by_seat[4],
                      std::span<const uint8_t> play_sequence, std::span<const BidHistoryEntry> bid_history,
                      unsigned dealer, float* out);

}  // namespace brenik::obs
