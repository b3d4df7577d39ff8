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

#include <cstdint>
#include <vector>

#include "engine/cfn.hpp"
#include "engine/state.hpp"

namespace brenik::record {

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

// The record of a position read from CFN text: the tricks in the order written and the
// cards of each seat, for the position's dealer. CFN holds no auction, so bid_history
// stays empty.
EnvTracking record_of_position(const engine::CfnPosition& pos);

}  // namespace brenik::record
