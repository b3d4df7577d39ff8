// The bid network: a bid observation of `obs_dim` floats to one q-value per bid action.
//
//   file   L = 2..4 hidden layers of width H (the first over D inputs), then the head:
//          standard W_out (43 x H), b_out (43), or dueling value_w (H), value_b,
//          adv_w (43 x H), adv_b (43); N = H(D + 3) + (L - 1)H(H + 3) + 43H + 43
//          (+ H + 1 for dueling)
//   layout nothing in the file names it: from N and H, the candidates (L, dueling, D) are
//          those with N > fixed, H | N - fixed and D <= 500 (fixed = N - HD); a preferred
//          width (a width the bid observation is built in: 108, 110, 113, 117) wins,
//          then the most layers, then dueling.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "nn/nn_core.hpp"

namespace brenik::bid {

using nn::ScoredAction;
using nn::WeightFileError;

inline constexpr size_t BID_ACTIONS = 43;

struct BidLayout {
  size_t layers;
  bool dueling;
  size_t obs_dim;
};

// The layout chosen for a file of `floats` floats and hidden width `hidden`; none for
// hidden 0 or when no layout fits (a layout whose size overflows never fits).
std::optional<BidLayout> infer_bid_layout(size_t floats, size_t hidden);

struct BidChoice {
  uint8_t best_action;
  std::vector<ScoredAction> q_values;  // the legal actions in ascending order
};

struct BidNet {
  size_t layers = 0;
  size_t hidden = 0;
  size_t obs_dim = 0;
  bool dueling = false;
  nn::Mlp mlp;  // the weights, and the work vectors of its forward pass

  // Throws WeightFileError with the reader's text or
  // "cannot infer architecture: N floats, hidden=H (tried 2-4 layers, standard+dueling)".
  static BidNet load_with_hidden(const std::string& path, size_t hidden);

  // With a width, load_with_hidden. Without, 256, 512 and 1024 in turn (reading the file
  // anew each time); when all fail, the error of one more attempt with 256.
  static BidNet load(const std::string& path, std::optional<size_t> hidden);

  // The masked choice over the q-values of `observation` (obs_dim floats) and the legal
  // bid actions `mask`. Overwrites the work vectors.
  BidChoice best_action(const float* observation, uint64_t mask);
};

}  // namespace brenik::bid
