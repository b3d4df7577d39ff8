/*
 * Loads a Q-network whose input width and head kind are worked out from the number of floats in
 * its file, then uses it to choose a card. The width found at load time decides later which
 * observation choose_card builds: 411 takes the suit-canonical path, where the legal mask goes in
 * and the answers come back through the same suit order, and other widths take the plain path.
 * best_action runs the network and picks among the masked cards only.
 */
#include "play/dmc_net.hpp"

#include <cmath>
#include <stdexcept>

#include "engine/play.hpp"
#include "obs/dmc_obs.hpp"

namespace brenik::play {

using nn::WeightFileError;
using obs::DMC_OBS_SIZE;
using obs::PLAIN_OBS_SIZE;
using obs::SuitPerm;

namespace {

constexpr size_t PREFERRED_WIDTHS[] = {372, 415, 444};

bool preferred(size_t width) {
  for (size_t w : PREFERRED_WIDTHS)
    if (w == width) return true;
  return false;
}

// The input width that leaves `floats` for a head of the kind, or nullopt. The floats
// that do not depend on the width are the count of a net of width 0.
std::optional<size_t> fitted_width(size_t floats, size_t hidden, bool dueling) {
  // Besides being no usable width, zero would be the divisor of the remainder below.
  if (hidden == 0) return std::nullopt;
  const std::optional<size_t> fixed = nn::mlp_float_count(0, hidden, DMC_LAYERS, DMC_ACTIONS, dueling);
  // The input width adds one row of hidden floats per input. For hidden 1024 and a standard head
  // the fixed part is 2139168, so 2560032 floats leave 420864, which is 411 rows. Testing floats
  // <= *fixed first rules out width 0 and an unsigned wrap.
  if (!fixed || floats <= *fixed || (floats - *fixed) % hidden != 0) return std::nullopt;
  return (floats - *fixed) / hidden;
}

}  // namespace

std::optional<DmcLayout> infer_dmc_layout(size_t floats, size_t hidden) {
  const std::optional<size_t> standard = fitted_width(floats, hidden, false);
  const std::optional<size_t> dueling = fitted_width(floats, hidden, true);
  // At hidden 1 the fixed parts are 75 and 77, so 449 floats fit as standard width 374 or dueling
  // width 372; only the latter is preferred, so dueling is taken.
  if (standard && dueling && !preferred(*standard) && preferred(*dueling)) return DmcLayout{*dueling, true};
  if (standard) return DmcLayout{*standard, false};
  if (dueling) return DmcLayout{*dueling, true};
  return std::nullopt;
}

DmcNet DmcNet::load_with_hidden(const std::string& path, size_t hidden) {
  DmcNet net;
  // This callback also stores the layout in net, which the mismatch text and the residual test
  // after loading read.
  const auto infer = [&](size_t floats) {
    const std::optional<DmcLayout> layout = infer_dmc_layout(floats, hidden);
    if (!layout) {
      throw WeightFileError("cannot infer obs_dim: " + std::to_string(floats) + " floats, hidden=" +
                            std::to_string(hidden) + " (neither standard nor dueling layout fits)");
    }
    net.obs_dim = layout->obs_dim;
    net.dueling = layout->dueling;
    return nn::MlpShape{layout->obs_dim, hidden, DMC_LAYERS, DMC_ACTIONS, layout->dueling};
  };
  const auto mismatch = [&](size_t floats, std::optional<size_t> expected) {
    return WeightFileError("weight file has " + std::to_string(floats) + " floats, expected " +
                           (expected ? std::to_string(*expected) : std::string("more")) + " for hidden=" +
                           std::to_string(hidden) + ", dueling=" + (net.dueling ? "true" : "false"));
  };
  net.mlp = nn::load_mlp(path, infer, mismatch);
  net.hidden = hidden;
  net.residual = net.obs_dim == DMC_RESIDUAL_OBS_DIM;
  // Set after the load, since assigning the loaded network to net.mlp would overwrite an earlier
  // value.
  net.mlp.residual = net.residual;
  return net;
}

DmcChoice DmcNet::best_action(const float* input, engine::CardSet mask) {
  float q[DMC_ACTIONS + 1];  // a dueling head computes its value beside the 32 advantages
  nn::mlp_forward(mlp, input, q);
  DmcChoice choice;
  choice.q_values.reserve(size_t(std::popcount(mask)));
  choice.best_action = nn::masked_choice(q, DMC_ACTIONS, mask, choice.q_values);
  // With no q above -infinity the choice stays at card 0, which need not be legal.
  bool any_above = false;
  // A comparison with NaN is false, so NaN and -infinity both count as not above.
  for (const nn::ScoredAction& a : choice.q_values) any_above = any_above || a.q > -INFINITY;
  if (!any_above && !choice.q_values.empty()) choice.best_action = choice.q_values.front().action;
  return choice;
}

DmcChoice choose_card(DmcNet& net, const engine::GameState& s, const EnvTracking& tracking) {
  const engine::CardSet legal = engine::legal_plays(s);
  if (net.obs_dim != DMC_OBS_SIZE) {
    // A wider network would read past the 415 floats of the buffer; a narrower one reads just its
    // first obs_dim floats.
    if (net.obs_dim > PLAIN_OBS_SIZE)
      throw std::runtime_error("Unsupported DMC obs_dim=" + std::to_string(net.obs_dim) +
                               " (expected 411 or at most 415)");
    float input[PLAIN_OBS_SIZE];
    obs::make_observation(s, tracking.played_by_seat, tracking.play_sequence, tracking.bid_history, tracking.dealer,
                          input);
    return net.best_action(input, legal);
  }
  float input[DMC_OBS_SIZE];
  obs::write_dmc_observation(s, tracking, input);
  // This must take the same arguments as the call inside write_dmc_observation. A different order
  // would make the mask and the answers name other cards than the input does.
  const SuitPerm perm = obs::canonical_suit_order(s, tracking.played_by_seat[s.current_player]);
  DmcChoice choice = net.best_action(input, obs::canonical_mask(legal, perm));
  // Back to real cards, the list kept in its canonical order.
  choice.best_action = obs::real_card(choice.best_action, perm);
  // Canonical card 13 is slot 1, rank 5; if perm[1] is 3, it becomes real card 8 * 3 + 5 = 29.
  for (nn::ScoredAction& pair : choice.q_values) pair.action = obs::real_card(pair.action, perm);
  return choice;
}

}  // namespace brenik::play
