// Scoring of a deal in game points: contract made or failed, coinche multiplier,
// the 160/250 bonuses, belote, rounding to tens.
#pragma once

#include <array>
#include <cstdint>

#include "engine/state.hpp"

namespace brenik::engine {

// To the nearest ten, a final 5 going up: 165 -> 170, 164 -> 160.
constexpr int nearest_ten(int x) { return 10 * ((x + 5) / 10); }

// [NS, EW] for the contract and the card points, tricks and belote of a deal.
// Throws EngineError for a coinche level above 2 or a declaring team above 1.
std::array<float, 2> score_deal(const Contract& contract, const uint8_t points[2], const uint8_t tricks_won[2],
                                const uint8_t belote[2]);

}  // namespace brenik::engine
