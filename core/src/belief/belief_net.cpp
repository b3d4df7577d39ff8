/*
 * Infers a network's input width and class count from the length of its weight file, then turns
 * the logits it gives into per-seat card weights. Loading comes before evaluate, and
 * belief_to_weights needs the num_classes that loading stored, because it is the stride at which
 * each card's logits are read. Cards in known_cards are skipped, so their weights keep the initial
 * 0.
 */
#include "belief/belief_net.hpp"

#include <bit>
#include <cmath>


namespace brenik::belief {

using namespace engine;

namespace {
constexpr size_t HIDDEN_LAYERS = 2;

constexpr bool preferred_width(size_t d) { return d == 108 || d == 304 || d == 330 || d == 380; }

std::optional<size_t> float_count(size_t obs_dim, size_t num_classes) {
  return nn::mlp_float_count(obs_dim, BELIEF_HIDDEN, HIDDEN_LAYERS, 32 * num_classes, false);
}
}  // namespace

std::optional<BeliefLayout> infer_belief_layout(size_t floats) {
  std::optional<BeliefLayout> first, preferred;
  for (size_t classes : {3, 4}) {
    // With no inputs, the count is the part of the file that does not depend on obs_dim; each
    // input then adds BELIEF_HIDDEN weights. For example, 483,424 - 314,464 = 168,960 = 330 * 512,
    // so three classes fit with width 330, while four leave a remainder of 480.
    const size_t fixed = *float_count(0, classes);  // 314,464 or 330,880
    // The first test also keeps the unsigned subtraction from wrapping on a short file.
    if (floats <= fixed || (floats - fixed) % BELIEF_HIDDEN != 0) continue;
    const BeliefLayout layout{(floats - fixed) / BELIEF_HIDDEN, classes};
    if (!first) first = layout;
    if (!preferred && preferred_width(layout.obs_dim)) preferred = layout;
  }
  return preferred ? preferred : first;
}

BeliefNet BeliefNet::load_with_hidden(const std::string& path) {
  BeliefNet net;
  const std::string hidden = std::to_string(BELIEF_HIDDEN);
  const auto infer = [&](size_t floats) {
    const std::optional<BeliefLayout> layout = infer_belief_layout(floats);
    if (!layout)
      throw nn::WeightFileError("cannot infer obs_dim: " + std::to_string(floats) + " floats, hidden=" + hidden +
                                " (expected layout doesn't fit)");
    net.obs_dim = layout->obs_dim;
    net.num_classes = layout->num_classes;
    return nn::MlpShape{net.obs_dim, BELIEF_HIDDEN, HIDDEN_LAYERS, net.output_width(), false};
  };
  // Quotes the dimensions that infer wrote into net, so it depends on infer having run first.
  const auto mismatch = [&](size_t floats, std::optional<size_t> expected) {
    return nn::WeightFileError("weight file has " + std::to_string(floats) + " floats, expected " +
                               std::to_string(expected.value_or(0)) + " for obs_dim=" + std::to_string(net.obs_dim) +
                               ", hidden=" + hidden + ", num_classes=" + std::to_string(net.num_classes));
  };
  net.mlp = nn::load_mlp(path, infer, mismatch);
  return net;
}

BeliefLogits BeliefNet::evaluate(const float* input) {
  BeliefLogits z{};
  nn::mlp_forward(mlp, input, z.data());
  return z;
}

CardSet known_cards(const GameState& s, unsigned observer) {
  CardSet known = s.played_cards | s.hands[observer & 3];
  for (unsigned seat = 0; seat < 4; ++seat) {
    const Card c = obs::trick_card(s, seat);
    if (c != NO_CARD) known |= card_bit(c);
  }
  return known;
}

CardWeights belief_to_weights(const BeliefLogits& logits, size_t num_classes, const GameState& s,
                                unsigned observer) {
  CardWeights w{};
  const unsigned o = observer & 3;
  const unsigned next = (o + 1) & 3, partner = o ^ 2, previous = (o + 3) & 3;
  for (CardSet hidden = ~known_cards(s, o); hidden; hidden &= hidden - 1) {
    const unsigned k = unsigned(std::countr_zero(hidden));
    if (num_classes == 3) {
      const float* z = &logits[3 * k];
      // Subtracting the largest logit makes the largest exponential 1, so large logits cannot
      // overflow and the sum is at least 1.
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
    // Four equal logits give 0.25 each; without the observer's share t is 0.75, and each other
    // seat ends at 1/3. If the observer's logit dominates so far that the others underflow to 0, t
    // is 0 and the test avoids 0/0, leaving the card without weight.
    const float t = w[0][k] + w[1][k] + w[2][k] + w[3][k];
    if (t > 0.0f)
      for (unsigned seat = 0; seat < 4; ++seat) w[seat][k] /= t;
  }
  return w;
}

}  // namespace brenik::belief
