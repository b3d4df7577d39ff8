// The record behind one Python `Env`: the deal, its random stream, the histories of
// the current deal. Plain C++; the Python object embeds it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bid/bid_net.hpp"
#include "engine/game.hpp"
#include "platform/rng.hpp"
#include "play/dmc_net.hpp"
#include "record/deal_record.hpp"
#include "search/is_dd.hpp"
#include "search/smart_ismcts.hpp"

namespace brenik::py {

using record::BidHistoryEntry;

struct Env {
  engine::GameState state;
  platform::ChaCha12Rng rng;
  record::EnvTracking history;  // the auction and the cards played in this deal
  std::optional<bid::BidNet> bid_model;
  std::optional<std::string> belief_net_path;  // file-system bytes of the last good load_belief_net
  std::unique_ptr<std::array<search::IsDdSearch, 4>> dede_searchers;  // by seat, made by the first dede_init
  std::optional<play::DmcNet> dmc_model;
  std::optional<search::MctsSearch> naive_mcts;  // the naive IS-MCTS tree store
  std::optional<std::array<search::SmartIsMctsSearch, 4>> smart_ismcts_searchers;  // by seat
  bool smart_ismcts_ready = false;
  bool dede_ready = false;

  Env(const engine::GameState& s, const platform::ChaCha12Rng& r) : state(s), rng(r), history(s.dealer) {}

  // Shuffles a new deal for `dealer` with the generator (the deck shuffle, then seats
  // N, E, S, W take eight cards each).
  void deal_random(uint8_t dealer);
  // New deal with a drawn dealer; clears the histories and the initialisation flags.
  void reset();
  // Appends the actor's action to the histories, then applies it to the state.
  void record_and_step(uint8_t action);
  // A copy of the histories for a card-play player, with the dealer of the state: the
  // stored dealer goes stale once set_state_bytes loads another deal.
  record::EnvTracking tracking() const {
    record::EnvTracking copy = history;
    copy.dealer = state.dealer;
    return copy;
  }
  // Legal actions of the state as a mask: bid actions, cards, or 0 in phase Done.
  uint64_t legal_mask() const;
};

}  // namespace brenik::py
