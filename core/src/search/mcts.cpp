#include "search/mcts.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

#include "bid/bid_eval/eval_helpers.hpp"
#include "bid/bid_eval/maxi.hpp"
#include "play/heuristic.hpp"
#include "play/maxi_play.hpp"
#include "search/mcts_internal.hpp"
#include "search/rollout.hpp"

namespace brenik::search {

using engine::Card;
using engine::CardSet;
using engine::Phase;

namespace {

// One action by the engine's rules; the state is in the auction or in play.
void apply_action(GameState& s, uint8_t action) {
  if (s.phase == Phase::Bidding) engine::apply_bid(s, action);
  else engine::apply_play(s, action);
}

// Plays to the end with `bid` in the auction and `card` (state, legal set) in play;
// a card of 32 or more (no legal card) ends the playout where it stands.
template <class Bid, class CardChoice>
void play_out_with(GameState& s, Bid bid, CardChoice card, PlayoutCards* cards) {
  for (;;) {
    if (s.phase == Phase::Bidding) {
      engine::apply_bid(s, bid(s));
    } else if (s.phase == Phase::Playing) {
      const CardSet legal = engine::legal_plays(s);
      const Card c = card(s, legal);
      if (c >= 32) return;
      if (cards) {
        cards->team[s.current_player & 1] |= engine::card_bit(c);
        if (!(legal & (legal - 1))) cards->forced |= engine::card_bit(c);
      }
      engine::apply_play(s, c);
    } else {
      return;
    }
  }
}

}  // namespace

std::array<float, 2> play_out(GameState& s, RolloutPolicy policy, platform::ChaCha12Rng& rng, PlayoutCards* cards) {
  if (cards) policy = RolloutPolicy::Heuristic;
  switch (policy) {
    case RolloutPolicy::Random:
      play_out_random(s, rng);
      break;
    case RolloutPolicy::RandomCard:
      play_out_with(
          s, bid::heuristic_bid,
          [&rng](const GameState&, CardSet legal) {
            return legal ? Card(engine::nth_set_bit(legal, rng.below(uint32_t(std::popcount(legal))))) : play::NO_PLAY;
          },
          nullptr);
      break;
    case RolloutPolicy::Heuristic:
      play_out_with(s, bid::heuristic_bid, play::heuristic_play_from, cards);
      break;
    case RolloutPolicy::Maxi:
      play_out_with(s, bid::maxi_bid, play::maxi_play_from, nullptr);
      break;
  }
  return s.rewards();
}

MctsSearch::MctsSearch() {
  nodes.reserve(2048);
  edges.reserve(16384);
  selection_path.reserve(64);
}

// Node and edge indices are 32-bit, and NO_CHILD must stay free: a search that would
// outgrow them fails instead of wrapping an index.
constexpr size_t MAX_TREE_ENTRIES = NO_CHILD - engine::NUM_BID_ACTIONS;

void MctsSearch::expand(uint32_t node, const GameState& s) {
  if (edges.size() >= MAX_TREE_ENTRIES) throw engine::EngineError("MCTS tree exceeds 2^32 edges");
  const uint32_t first = uint32_t(edges.size());
  for (uint64_t m = is_done(s) ? 0 : engine::legal_actions(s); m; m &= m - 1)
    edges.push_back(MctsEdge{NO_CHILD, uint8_t(std::countr_zero(m))});
  nodes[node].first_edge = first;
  nodes[node].child_count = uint8_t(edges.size() - first);
}

namespace {

class Searcher {
 public:
  Searcher(MctsSearch& tree, const MctsConfig& config) : t_(tree), config_(config) {}

  uint32_t add_node(const GameState& s, bool terminal) {
    if (t_.nodes.size() >= MAX_TREE_ENTRIES) throw engine::EngineError("MCTS tree exceeds 2^32 nodes");
    t_.nodes.push_back(MctsNode{{0.0f, 0.0f}, 0, uint32_t(t_.edges.size()), 0, s.current_player, terminal});
    if (config_.use_rave) {
      t_.rave_counts.push_back({});
      t_.rave_values.push_back({});
    }
    return uint32_t(t_.nodes.size() - 1);
  }

  // The next level of the selection reads the edges of one of the children compared
  // here: start loading them all (a run of up to eight edges spans two cache lines).
  void prefetch_edges(const MctsNode& child) const {
    const auto run = reinterpret_cast<uintptr_t>(t_.edges.data()) + uintptr_t{child.first_edge} * sizeof(MctsEdge);
    __builtin_prefetch(reinterpret_cast<const void*>(run));
    __builtin_prefetch(reinterpret_cast<const void*>(run + 7 * sizeof(MctsEdge)));
  }

  // The edge that selection takes at node n (which has edges): the first untried one,
  // else the greatest U = Q + c * sqrt(ln N / v), the earlier edge among equals.
  uint32_t select(uint32_t n) const {
    const MctsNode& node = t_.nodes[n];
    const uint32_t first = node.first_edge, end = first + node.child_count;
    if (t_.edges[end - 1].child == NO_CHILD) {
      for (uint32_t e = first;; ++e)
        if (t_.edges[e].child == NO_CHILD || t_.nodes[t_.edges[e].child].visits == 0) return e;
    }
    const unsigned team = node.to_act & 1;
    const float log_n = std::log(float(node.visits));
    const float c = config_.exploration;
    uint32_t best = first;
    float best_u = -std::numeric_limits<float>::infinity();
    for (uint32_t e = first; e < end; ++e) {
      const MctsNode& child = t_.nodes[t_.edges[e].child];
      if (child.visits == 0) return e;
      prefetch_edges(child);
      const float v = float(child.visits);
      float q = child.value_sum[team] / v;
      if (config_.use_rave) q = blend(n, team, t_.edges[e].edge_action, v, q);
      const float u = q + c * std::sqrt(log_n / v);
      if (u > best_u) best = e, best_u = u;
    }
    return best;
  }

  // Q mixed with the node's RAVE mean of action a, as (1 - beta) Q + beta x sum / count
  // in that order; a bid action of 32 or more has no RAVE entry and keeps Q.
  float blend(uint32_t n, unsigned team, uint8_t a, float v, float q) const {
    if (a >= 32) return q;
    const uint32_t m = t_.rave_counts[n][a];
    if (m == 0) return q;
    const float k = config_.rave_k;
    const float beta = std::sqrt(k / (3.0f * v + k));
    return (1.0f - beta) * q + beta * t_.rave_values[n][team][a] / float(m);
  }

  void rave_update(const PlayoutCards& cards, const std::array<float, 2>& score) {
    for (const uint32_t g : t_.selection_path) {
      const MctsNode& node = t_.nodes[g];
      const unsigned team = node.to_act & 1;
      const CardSet unforced = cards.team[team] & ~cards.forced;
      for (uint32_t e = node.first_edge; e < node.first_edge + node.child_count; ++e) {
        const uint8_t a = t_.edges[e].edge_action;
        if (a >= 32 || !(unforced >> a & 1)) continue;
        t_.rave_counts[g][a] += 1;
        t_.rave_values[g][team][a] += score[team];
      }
    }
  }

  void iterate(const GameState& root, platform::ChaCha12Rng& rng, std::vector<GameState>* leaves) {
    GameState s = root;
    t_.selection_path.clear();
    t_.selection_path.push_back(0);
    for (uint32_t n = 0;;) {
      if (t_.nodes[n].terminal || t_.nodes[n].child_count == 0) break;
      const uint32_t e = select(n);
      apply_action(s, t_.edges[e].edge_action);
      uint32_t child = t_.edges[e].child;
      if (child == NO_CHILD) {
        const bool terminal = is_done(s);
        child = add_node(s, terminal);
        t_.edges[e].child = child;
        if (!terminal) t_.expand(child, s);
        t_.selection_path.push_back(child);
        break;
      }
      t_.selection_path.push_back(child);
      n = child;
    }
    if (leaves) leaves->push_back(s);

    PlayoutCards cards;
    const std::array<float, 2> r =
        is_done(s) ? s.rewards() : play_out(s, config_.rollout_policy, rng, config_.use_rave ? &cards : nullptr);
    const std::array<float, 2> score = {r[0] * SCORE_SCALE, r[1] * SCORE_SCALE};
    for (const uint32_t n : t_.selection_path) {
      MctsNode& node = t_.nodes[n];
      node.visits += 1;
      node.value_sum[0] += score[0];
      node.value_sum[1] += score[1];
    }
    if (config_.use_rave) rave_update(cards, score);
  }

 private:
  MctsSearch& t_;
  const MctsConfig& config_;
};

}  // namespace

SearchStats search_recording(MctsSearch& tree, const GameState& root, const MctsConfig& config,
                             platform::ChaCha12Rng& rng, std::vector<GameState>* leaves) {
  tree.nodes.clear();
  tree.edges.clear();
  tree.selection_path.clear();
  tree.rave_counts.clear();
  tree.rave_values.clear();
  Searcher searcher(tree, config);
  searcher.add_node(root, false);
  tree.expand(0, root);
  for (uint32_t i = 0; i < config.iterations; ++i) searcher.iterate(root, rng, leaves);

  SearchStats stats{{}, tree.nodes[0].visits, 0};
  const MctsNode& r = tree.nodes[0];
  stats.visit_counts.reserve(r.child_count);
  uint32_t best_visits = 0;
  for (uint32_t e = r.first_edge; e < r.first_edge + r.child_count; ++e) {
    const MctsEdge& edge = tree.edges[e];
    const uint32_t visits = edge.child == NO_CHILD ? 0 : tree.nodes[edge.child].visits;
    stats.visit_counts.push_back(VisitCount{edge.edge_action, visits});
    if (e == r.first_edge || visits > best_visits) stats.best_action = edge.edge_action, best_visits = visits;
  }
  return stats;
}

SearchStats MctsSearch::search_with_stats(const GameState& root, const MctsConfig& config,
                                          platform::ChaCha12Rng& rng) {
  return search_recording(*this, root, config, rng, nullptr);
}

MctsConfig oracle_mcts_config(uint32_t time_ms) {
  return MctsConfig{700u * time_ms, float(std::sqrt(2.0)), 300.0f, RolloutPolicy::Heuristic, false};
}

}  // namespace brenik::search
