#include "dmc/dmc_obs.hpp"

namespace brenik::dmc {

using engine::Phase;

EnvTracking::EnvTracking(uint8_t dealer) : dealer(dealer) { play_sequence.reserve(32); }

void EnvTracking::start_deal(uint8_t new_dealer) {
  play_sequence.clear();
  bid_history.clear();
  for (engine::CardSet& set : played_by_seat) set = 0;
  dealer = new_dealer;
}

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

}  // namespace brenik::dmc
