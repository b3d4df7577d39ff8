#include "env.hpp"

namespace brenik::py {

using engine::CardSet;
using engine::Phase;

void Env::deal_random(uint8_t dealer) {
  uint8_t deck[32];
  rng.shuffle_deck(deck);
  state = engine::GameState::deal(dealer, engine::hands_of_deck(deck).data());
}

void Env::reset() {
  const uint8_t dealer = static_cast<uint8_t>(rng.next_u32() >> 30);
  deal_random(dealer);
  for (CardSet& s : played_by_seat) s = 0;
  play_sequence.clear();
  bid_history.clear();
  smart_ismcts_ready = false;
  dede_ready = false;
}

void Env::record_and_step(uint8_t action) {
  const uint8_t actor = state.current_player;
  if (state.phase == Phase::Bidding) {
    bid_history.push_back({actor, action});
  } else if (state.phase == Phase::Playing) {
    play_sequence.push_back(action);
    played_by_seat[actor & 3] |= engine::card_bit(action);
  }
  state.step(action);
}

uint64_t Env::legal_mask() const { return engine::legal_actions(state); }

}  // namespace brenik::py
