// The belief network: for every card an observer cannot see, logits over the seats
// that may hold it, and the card weights made from them.
//
//   logits   128 floats: card k, class c at C*k + c (C = 3 or 4); with C = 3 the
//            floats 96..127 are 0
//   classes  C = 3: next, partner, previous;  C = 4: observer, next, partner, previous
//   weights  [seat][card], absolute seats; 0 for the cards the observer knows
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/state.hpp"

namespace brenik::belief {

using engine::GameState;

using BeliefWeights = std::array<std::array<float, 32>, 4>;
using BeliefLogits = std::array<float, 128>;

// The observer's known cards: its hand, the cards played and those on the trick.
engine::CardSet known_cards(const GameState& s, unsigned observer);

// Softmax over each hidden card's classes in float32. With four classes the observer's
// class is dropped and the other three rescaled to sum to 1 (when their sum is above 0).
BeliefWeights belief_to_weights(const BeliefLogits& logits, size_t num_classes, const GameState& s,
                                unsigned observer);

}  // namespace brenik::belief
