// The DMC Q-network: three hidden layers of one width H and a head of one q-value per
// card, read from a weight file whose size gives the input width D and the head kind.
//
//   weight file   layer 1 (W: H x D, b, gamma, beta), layers 2 and 3 (W: H x H, b,
//                 gamma, beta), then the standard head (W_out: 32 x H, b_out: 32) or the
//                 dueling head (value_w: H, value_b, adv_w: 32 x H, adv_b: 32)
//   floats        standard H(D + 2H + 41) + 32, dueling H(D + 2H + 42) + 33
//   residual      exactly when D = 411 (the suit-canonical observation): layers 2 and 3
//                 add their input after the LayerNorm, before the ReLU
//   q-values      one per card, in the numbering of the observation the net was given
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/state.hpp"
#include "nn/nn_core.hpp"
#include "record/deal_record.hpp"

namespace brenik::play {

using record::EnvTracking;

inline constexpr size_t DMC_ACTIONS = 32;
inline constexpr size_t DMC_LAYERS = 3;
inline constexpr size_t DMC_DEFAULT_HIDDEN = 1024;
inline constexpr size_t DMC_RESIDUAL_OBS_DIM = 411;

struct DmcLayout {
  size_t obs_dim;
  bool dueling;
};

// The layout of a file of `floats` floats at hidden width `hidden`: the standard or the
// dueling head whose remaining floats are a whole number of rows of `hidden`, and when
// both fit (only at hidden 1) the one whose width is preferred (372, 415, 444), the
// standard one first. nullopt when none fits, also for hidden 0 or a size that overflows.
std::optional<DmcLayout> infer_dmc_layout(size_t floats, size_t hidden);

struct DmcChoice {
  uint8_t best_action;
  std::vector<nn::ScoredAction> q_values;  // one per card of the mask, ascending
};

struct DmcNet {
  nn::Mlp mlp;
  size_t obs_dim = 0;
  size_t hidden = 0;
  bool dueling = false;
  bool residual = false;

  // Throws nn::WeightFileError with the text that follows the Python loader's prefix.
  static DmcNet load_with_hidden(const std::string& path, size_t hidden);

  // The best card of `mask` for input[0 .. obs_dim) and the q-value of every card of the
  // mask. The first card whose q beats every earlier one strictly, from -infinity; when
  // no card of the mask has a q above -infinity (NaN), its first card. Overwrites the
  // work vectors: one call at a time.
  DmcChoice best_action(const float* input, engine::CardSet mask);
};

// The net's card for the state's player to act and the q-value of each legal card, in
// real card numbers: at width 411 from the suit-canonical observation and mask (the list
// in ascending canonical order), at any width up to 415 from the first floats of the
// 415-float observation. The state must pass engine::state_fault. Throws
// std::runtime_error "Unsupported DMC obs_dim=D (expected 411 or at most 415)" for a
// width that no observation feeds.
DmcChoice choose_card(DmcNet& net, const engine::GameState& s, const EnvTracking& tracking);

}  // namespace brenik::play
