/*
 * Keeps one deal's history, either grown action by action through `record_action` or filled at
 * once from a parsed position.
 */
#include "record/deal_record.hpp"

namespace brenik::record {

using engine::Phase;

EnvTracking::EnvTracking(uint8_t dealer) : dealer(dealer) { play_sequence.reserve(32); }

void EnvTracking::start_deal(uint8_t new_dealer) {
  play_sequence.clear();
  bid_history.clear();
  for (engine::CardSet& set : played_by_seat) set = 0;
  dealer = new_dealer;
}

// Actor and phase both come from `before`. Passing the state after the action could credit a card
// to the next seat, or miss the deal's last card because the phase has moved on.
void record_action(EnvTracking& record, const engine::GameState& before, uint8_t action) {
  const uint8_t actor = before.current_player;
  if (before.phase == Phase::Bidding) {
    record.bid_history.push_back({actor, action});
  } else if (before.phase == Phase::Playing) {
    record.play_sequence.push_back(action);
    // A crafted state may name a seat above 3: its cards go to the seat of its low bits.
    record.played_by_seat[actor & 3] |= engine::card_bit(action);
  }
}

EnvTracking record_of_position(const engine::CfnPosition& pos) {
  EnvTracking record(pos.state.dealer);
  record.play_sequence.assign(pos.played, pos.played + pos.played_count);
  for (int seat = 0; seat < 4; ++seat) record.played_by_seat[seat] = pos.played_by_seat[seat];
  return record;
}

}  // namespace brenik::record
