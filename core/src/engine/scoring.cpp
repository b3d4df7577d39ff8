/*
 * Turns a finished deal's tallies into a score per team, rounding to tens as the last step. An
 * undoubled contract that is made pays both sides; in the other cases one side takes everything,
 * including both teams' belotes.
 */
#include "engine/scoring.hpp"

#include <string>

namespace brenik::engine {

std::array<float, 2> score_deal(const Contract& contract, const uint8_t points[2], const uint8_t tricks_won[2],
                                const uint8_t belote[2]) {
  if (contract.value == 0) return {0.0f, 0.0f};
  if (contract.team > 1) throw EngineError("invalid contract team: " + std::to_string(contract.team));
  if (contract.coinche > 2) throw EngineError("invalid coinche level: " + std::to_string(contract.coinche));

  const int T = contract.team, D = 1 - T;
  const int P = 10 * contract.value;
  const int M = contract.coinche + 1;
  // Only a completed pair (state 2) is worth 20; a lone first card counts nothing.
  const int bel[2] = {belote[0] == 2 ? 20 : 0, belote[1] == 2 ? 20 : 0};
  const int B = bel[0] + bel[1];
  const bool all_tricks = tricks_won[T] == 8;

  int16_t score[2] = {0, 0};
  if (contract.value != CAPOT_VALUE) {
    const bool made = points[T] + bel[T] >= P;
    if (made && contract.coinche == 0) {
      // A 90 contract made with 100 points against 62, without belote, gives 190 and 60.
      score[T] = int16_t(nearest_ten(P + points[T] + bel[T]));
      score[D] = int16_t(nearest_ten(points[D] + bel[D]));
    } else if (made) {
      // At coinche level 1, M is 2, so a 90 contract gives 180 + 160 = 340.
      score[T] = int16_t(nearest_ten(M * P + (all_tricks ? 250 : 160) + B));
    } else {
      score[D] = int16_t(nearest_ten(M * P + 160 + B));
    }
  } else {
    if (all_tricks && contract.coinche == 0) {
      score[T] = int16_t(nearest_ten(points[T] + bel[T] + 250));
      score[D] = int16_t(nearest_ten(bel[D]));
    } else if (all_tricks) {
      score[T] = int16_t(nearest_ten(M * 250 + 250 + B));
    } else {
      score[D] = int16_t(nearest_ten(M * 250 + 160 + B));
    }
  }
  return {float(score[0]), float(score[1])};
}

}  // namespace brenik::engine
