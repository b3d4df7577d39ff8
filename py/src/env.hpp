// The record behind one Python `Env`: the deal, its random stream, the histories of
// the current deal. Plain C++; the Python object embeds it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/game.hpp"
#include "platform/rng.hpp"

namespace brenik::py {

struct BidHistoryEntry {
  uint8_t player;
  uint8_t action;
};

struct Env {
  engine::GameState state;
  platform::ChaCha12Rng rng;
  std::vector<BidHistoryEntry> bid_history;
  std::vector<uint8_t> play_sequence;  // cards in play order, every one below 32
  engine::CardSet played_by_seat[4] = {0, 0, 0, 0};
  bool smart_ismcts_ready = false;
  bool dede_ready = false;

  Env(const engine::GameState& s, const platform::ChaCha12Rng& r) : state(s), rng(r) {
    play_sequence.reserve(32);
  }

  // Shuffles a new deal for `dealer` with the generator (the deck shuffle, then seats
  // N, E, S, W take eight cards each).
  void deal_random(uint8_t dealer);
  // New deal with a drawn dealer; clears the histories and the initialisation flags.
  void reset();
  // Appends the actor's action to the histories, then applies it to the state.
  void record_and_step(uint8_t action);
  // Legal actions of the state as a mask: bid actions, cards, or 0 in phase Done.
  uint64_t legal_mask() const;
};

}  // namespace brenik::py
