/*
 * Draws a deal, steps it and keeps its history level with the state.
 */
#include "env.hpp"

namespace brenik::py {

void Env::deal_random(uint8_t dealer) {
  uint8_t deck[32];
  rng.shuffle_deck(deck);
  state = engine::GameState::deal(dealer, engine::hands_of_deck(deck).data());
}

void Env::reset() {
  // The top two bits of the draw, so 0 to 3.
  const uint8_t dealer = static_cast<uint8_t>(rng.next_u32() >> 30);
  deal_random(dealer);
  history.start_deal(dealer);
  smart_ismcts_ready = false;
  dede_ready = false;
}

void Env::record_and_step(uint8_t action) {
  // Recorded first, because record_action reads the acting seat and the phase, which step then
  // changes.
  record::record_action(history, state, action);
  state.step(action);
}

uint64_t Env::legal_mask() const { return engine::legal_actions(state); }

}  // namespace brenik::py
