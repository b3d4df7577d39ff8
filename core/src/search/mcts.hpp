// Perfect-information Monte Carlo tree search (UCT, optional RAVE) over a complete
// GameState: a fixed number of iterations, no clock.
//
//   nodes[0] is the root. The edges of node n are edges[first_edge .. first_edge +
//   child_count), one per legal action in ascending action order; their children are
//   created in that order, so the edges still without a child (child == NO_CHILD) form
//   a tail. value_sum holds the scaled scores [NS, EW] (rewards x 0.0005) of every
//   iteration whose path held the node; the seat to act at a node maximises the mean
//   of its own team. With RAVE, rave_counts[n][a] and rave_values[n][team][a] count
//   and sum the iterations whose playout saw the acting team play card a unforced.
//
// One search:
//   MctsSearch tree;                                   // reserves, once
//   SearchStats st = tree.search_with_stats(state, config, rng);
// The store is emptied at the start of every search and never freed between them, so
// a store kept for many searches allocates only when a search outgrows earlier ones.
// The root state is only read; `rng` is drawn only by the Random and RandomCard policies.
// Positions in phase Done (or a phase byte above 2) end the deal; a play position whose
// player holds no legal card does too, scored as it stands.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/game.hpp"
#include "platform/rng.hpp"

namespace brenik::search {

using engine::GameState;

enum class RolloutPolicy : uint8_t {
  Random = 0,      // uniformly random actions, auction and play
  RandomCard = 1,  // heuristic_bid in the auction, uniformly random cards
  Heuristic = 2,   // heuristic_bid, heuristic_play_action
  Maxi = 3,        // maxi_bid, maxi_play_action
};

struct MctsConfig {
  uint32_t iterations;  // 0 runs none
  float exploration;    // UCB1 constant c
  float rave_k;         // RAVE equivalence constant k
  RolloutPolicy rollout_policy;
  bool use_rave;        // with RAVE every playout follows the Heuristic policy
};

inline constexpr uint32_t NO_CHILD = 0xFFFFFFFFu;
inline constexpr float SCORE_SCALE = 0.0005f;

struct MctsNode {
  float value_sum[2];
  uint32_t visits;
  uint32_t first_edge;
  uint8_t child_count;
  uint8_t to_act;  // current_player of the node's position
  bool terminal;   // its position is Done (never the root)
};

struct MctsEdge {
  uint32_t child;  // NO_CHILD until created
  uint8_t edge_action;
};

struct VisitCount {
  uint8_t action;
  uint32_t visits;
};

struct SearchStats {
  std::vector<VisitCount> visit_counts;  // one per root edge, ascending action
  uint32_t root_visits;                  // the iteration count
  uint8_t best_action;  // strictly most visits, lowest action among equals; the first
                        // edge when none has a visit; 0 for a root without edges
};

struct MctsSearch {
  std::vector<MctsNode> nodes;
  std::vector<MctsEdge> edges;
  std::vector<uint32_t> selection_path;  // the current iteration's nodes, root first
  std::vector<std::array<uint32_t, 32>> rave_counts;               // [node][card]
  std::vector<std::array<std::array<float, 32>, 2>> rave_values;   // [node][team][card]

  MctsSearch();  // reserves 2,048 nodes, 16,384 edges, 64 path entries

  // Appends one edge per legal action of `s` (bids in the auction, cards in play,
  // none once Done) and records them as the edges of `node`.
  void expand(uint32_t node, const GameState& s);

  SearchStats search_with_stats(const GameState& root, const MctsConfig& config, platform::ChaCha12Rng& rng);
};

// The oracle's settings: 700 iterations per millisecond (wrapping in 32 bits), c =
// sqrt(2), k = 300, the Heuristic policy, no RAVE: it draws no random number.
MctsConfig oracle_mcts_config(uint32_t time_ms);

}  // namespace brenik::search
