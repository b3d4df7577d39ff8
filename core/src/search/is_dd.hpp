// IS-DD: a card for the seat to act from deals sampled to agree with what it knows,
// each solved double-dummy, the card with the best mean NS points for its team chosen.
//
//   IsDdSearch   one per seat, owning all it reads:
//     tt          the solver's 2 MiB table, allocated once; every solve empties it
//     belief_net  the seat's own belief network (optional)
//     tracking    the seat's own record of the deal; kept only while it has a network
//     elephant    a pool of the deals it sampled (optional; nothing creates one by default)
//     beliefs     the seat's card beliefs, observer = the seat
//
// A search: a single legal card is answered at once (81.0, nothing drawn); a deal that
// the beliefs pin down is solved once; otherwise, until the deadline (time mode) or for
// n attempts (count mode), one weighted draw (greedy when it fails or without weights)
// and one solve per attempt (the budget, attempts and draw of sampling.hpp). Search values are the NS card points at the end of the
// deal: NS maximises, EW minimises; ties go to the lowest card.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "belief/belief_net.hpp"
#include "belief/card_beliefs.hpp"
#include "obs/belief_obs.hpp"
#include "platform/rng.hpp"
#include "record/deal_record.hpp"
#include "search/deal_pool.hpp"
#include "search/sampling.hpp"
#include "search/solver.hpp"

namespace brenik::search {

using obs::COMPACT_OBS_SIZE;
inline constexpr float UNSCORED = 81.0f;  // the score of a card no solve has valued
inline constexpr uint8_t NO_ACTION = 64;  // the answer when nothing is legal

struct IsDdConfig {
  std::optional<uint32_t> time_budget_ms;  // for a full hand of 8 cards; none = count mode
  uint32_t n_determinizations = 20;        // attempts in count mode
  float evidence_prior = 0.05f;            // added to the pool's evidence
  bool use_belief_net = false;
  bool use_elephant = false;
  bool shortcuts = true;  // the single-card answer and the deduction
};

struct IsDdStats {
  std::vector<std::pair<uint8_t, float>> card_scores;
  uint32_t determinizations = 0;
  uint8_t best_action = NO_ACTION;
};

struct IsDdSearch {
  TransTable tt;  // zeroed at creation; each solve empties it by its generation
  std::optional<belief::BeliefNet> belief_net;
  std::optional<record::EnvTracking> tracking;
  std::optional<ElephantMemory> elephant;
  std::optional<belief::CardBeliefs> beliefs;

  // A zeroed table and nothing else.
  IsDdSearch() = default;

  // Fresh beliefs of `seat` for the deal in `s`, a fresh record when the searcher has a
  // network, an emptied pool.
  void start_deal(const GameState& s, uint8_t seat);

  // The search for the state's current player (0..3, else engine::EngineError), drawing
  // only through the samplers.
  IsDdStats search_with_stats(const GameState& s, const IsDdConfig& config, platform::ChaCha12Rng& rng);

  // Card weights for `observer`: the network's (masked by the beliefs' zeros and
  // rescaled: NetworkFeed::CompactOrBeliefMasked) when the config allows it and the
  // network can be evaluated, else the
  // beliefs' column-normalised table, else none; then the pool's evidence when asked.
  // `from_network`, when given, says whether the network produced them.
  std::optional<CardWeights> compute_weights(const GameState& s, const IsDdConfig& config, unsigned observer,
                                             bool* from_network = nullptr);

  // `player` (the state's current player) takes `action` in `s`, the state before it.
  void record_action(const GameState& s, uint8_t player, uint8_t action);

  // Replaces the network with the file's; throws nn::WeightFileError, leaving the
  // searcher as it was. The record is not created.
  void load_belief_net(const std::string& path);
};

// The compact observation (obs/belief_obs.hpp) for `observer` (0..3), with the
// exclusions of `beliefs` when given.
inline void write_compact_observation(const GameState& s, const record::EnvTracking& tracking,
                                      const belief::CardBeliefs* beliefs, unsigned observer,
                                      float out[COMPACT_OBS_SIZE]) {
  obs::write_compact_observation(s, tracking, beliefs ? &beliefs->probs : nullptr, observer, out);
}

}  // namespace brenik::search
