#include "belief/belief_net.hpp"

#include <bit>
#include <cmath>

#include "belief/belief_obs.hpp"

namespace brenik::belief {

using namespace engine;

CardSet known_cards(const GameState& s, unsigned observer) {
  CardSet known = s.played_cards | s.hands[observer & 3];
  for (unsigned seat = 0; seat < 4; ++seat) {
    const Card c = trick_card(s, seat);
    if (c != NO_CARD) known |= card_bit(c);
  }
  return known;
}

BeliefWeights belief_to_weights(const BeliefLogits& logits, size_t num_classes, const GameState& s,
                                unsigned observer) {
  BeliefWeights w{};
  const unsigned o = observer & 3;
  const unsigned next = (o + 1) & 3, partner = o ^ 2, previous = (o + 3) & 3;
  for (CardSet hidden = ~known_cards(s, o); hidden; hidden &= hidden - 1) {
    const unsigned k = unsigned(std::countr_zero(hidden));
    if (num_classes == 3) {
      const float* z = &logits[3 * k];
      float m = z[0];
      if (z[1] > m) m = z[1];
      if (z[2] > m) m = z[2];
      const float e0 = std::exp(z[0] - m), e1 = std::exp(z[1] - m), e2 = std::exp(z[2] - m);
      const float sum = e0 + e1 + e2;
      w[next][k] = e0 / sum;
      w[partner][k] = e1 / sum;
      w[previous][k] = e2 / sum;
      continue;
    }
    const float* z = &logits[4 * k];
    float m = z[0];
    for (int c = 1; c < 4; ++c)
      if (z[c] > m) m = z[c];
    float e[4];
    for (int c = 0; c < 4; ++c) e[c] = std::exp(z[c] - m);
    const float sum = e[0] + e[1] + e[2] + e[3];
    w[o][k] = 0.0f;
    w[next][k] = e[1] / sum;
    w[partner][k] = e[2] / sum;
    w[previous][k] = e[3] / sum;
    const float t = w[0][k] + w[1][k] + w[2][k] + w[3][k];
    if (t > 0.0f)
      for (unsigned seat = 0; seat < 4; ++seat) w[seat][k] /= t;
  }
  return w;
}

}  // namespace brenik::belief
