// The belief network: for every card an observer cannot see, logits over the seats
// that may hold it, and the card weights made from them.
//
//   file     two hidden layers of 512 (the first over D inputs), then W_out (32C x 512)
//            and b_out (32C): N = 512D + 265,216 + 16,416C floats; D and C are inferred
//            from N (at most one layout fits, since the C = 3 and C = 4 remainders
//            modulo 512 differ)
//   logits   128 floats: card k, class c at C*k + c (C = 3 or 4); with C = 3 the
//            floats 96..127 are 0
//   classes  C = 3: next, partner, previous;  C = 4: observer, next, partner, previous
//   weights  [seat][card], absolute seats; 0 for the cards the observer knows
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/state.hpp"
#include "nn/nn_core.hpp"
#include "obs/belief_obs.hpp"
#include "record/card_weights.hpp"

namespace brenik::belief {

using engine::GameState;
using obs::BELIEF_OBS_SIZE;  // the widest input an observation gives the network
using record::CardWeights;

using BeliefLogits = std::array<float, 128>;

inline constexpr size_t BELIEF_HIDDEN = 512;

struct BeliefLayout {
  size_t obs_dim;
  size_t num_classes;
};

// The layout of a file of `floats` floats: the first fit of three then four classes,
// preferring the widths 108, 304, 330 and 380; none when nothing fits.
std::optional<BeliefLayout> infer_belief_layout(size_t floats);

struct BeliefNet {
  size_t obs_dim = 0;
  size_t hidden = BELIEF_HIDDEN;
  size_t num_classes = 0;
  nn::Mlp mlp;  // two hidden layers and a standard head of 32C outputs, with the work vectors

  size_t output_width() const { return 32 * num_classes; }

  // Throws nn::WeightFileError with the reader's text, "cannot infer obs_dim: N floats,
  // hidden=512 (expected layout doesn't fit)" or the size check's text.
  static BeliefNet load_with_hidden(const std::string& path);

  // The logits of the first obs_dim floats of `input`; floats 32C..127 are 0. Allocates
  // nothing and overwrites the work vectors.
  BeliefLogits evaluate(const float* input);
};

// The observer's known cards: its hand, the cards played and those on the trick.
engine::CardSet known_cards(const GameState& s, unsigned observer);

// Softmax over each hidden card's classes in float32. With four classes the observer's
// class is dropped and the other three rescaled to sum to 1 (when their sum is above 0).
CardWeights belief_to_weights(const BeliefLogits& logits, size_t num_classes, const GameState& s,
                                unsigned observer);

}  // namespace brenik::belief
