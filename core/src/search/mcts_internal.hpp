// What the tests and the benchmark reach inside the search: the playouts by policy,
// and a search that also hands back the state each iteration scored from.
#pragma once

#include <vector>

#include "search/mcts.hpp"

namespace brenik::search {

// The cards of one playout's play positions: per team (seat & 1) the cards its seats
// played, and those played where they were the only legal card.
struct PlayoutCards {
  engine::CardSet team[2] = {0, 0};
  engine::CardSet forced = 0;
};

// Plays `s` out to the end of the deal with `policy` and returns its rewards (unscaled).
// With `cards`, the Heuristic policy is followed whatever `policy` says, recording them.
std::array<float, 2> play_out(GameState& s, RolloutPolicy policy, platform::ChaCha12Rng& rng,
                              PlayoutCards* cards = nullptr);

// search_with_stats that, with `leaves`, appends the state at the end of each
// iteration's selection (what the iteration then plays out or scores).
SearchStats search_recording(MctsSearch& tree, const GameState& root, const MctsConfig& config,
                             platform::ChaCha12Rng& rng, std::vector<GameState>* leaves);

}  // namespace brenik::search
