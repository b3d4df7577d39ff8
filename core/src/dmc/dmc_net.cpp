/*
 * Loads a DMC card-play network from a plain run of floats and uses it to choose a card. Only the
 * number of floats and the hidden size are known at load, so the input width and the head kind are
 * inferred from them before the layers are read. That width later selects the observation: 411
 * inputs get the suit-canonical one, whose answers are mapped back to real cards, and other widths
 * up to 415 get the plain one. Both paths end in best_action, which runs the net once over a
 * legal-card mask in the same numbering as its input.
 */
#include "dmc/dmc_net.hpp"

#include <cmath>
#include <stdexcept>

#include "belief/belief_obs.hpp"
#include "engine/play.hpp"

namespace brenik::dmc {

using bid::WeightFileError;

namespace {

// Consulted only to break a tie when a float count fits both heads; a net of another width still
// loads.
constexpr size_t PREFERRED_WIDTHS[] = {372, 415, 444};

bool preferred(size_t width) {
  for (size_t w : PREFERRED_WIDTHS)
    if (w == width) return true;
  return false;
}

// The input width that leaves `floats` for a head of the kind, or nullopt. The floats
// that do not depend on the width are the count of a net of width 0.
std::optional<size_t> fitted_width(size_t floats, size_t hidden, bool dueling) {
  if (hidden == 0) return std::nullopt;
  const std::optional<size_t> fixed = bid::mlp_float_count(0, hidden, DMC_LAYERS, DMC_ACTIONS, dueling);
  // Each input adds `hidden` weights to the first layer, so what remains above the fixed part must
  // be a positive multiple of it: with hidden 512, a width of 411 accounts for 210432 floats.
  if (!fixed || floats <= *fixed || (floats - *fixed) % hidden != 0) return std::nullopt;
  return (floats - *fixed) / hidden;
}

}  // namespace

std::optional<DmcLayout> infer_dmc_layout(size_t floats, size_t hidden) {
  const std::optional<size_t> standard = fitted_width(floats, hidden, false);
  const std::optional<size_t> dueling = fitted_width(floats, hidden, true);
  // Both heads fit when their fixed counts differ by a multiple of `hidden`. The standard head
  // then wins unless only the dueling width is a preferred one.
  if (standard && dueling && !preferred(*standard) && preferred(*dueling)) return DmcLayout{*dueling, true};
  if (standard) return DmcLayout{*standard, false};
  if (dueling) return DmcLayout{*dueling, true};
  return std::nullopt;
}

DmcNet DmcNet::load_with_hidden(const std::string& path, size_t hidden) {
  const std::vector<float> floats = bid::read_weight_file(path);
  const std::optional<DmcLayout> layout = infer_dmc_layout(floats.size(), hidden);
  if (!layout) {
    throw WeightFileError("cannot infer obs_dim: " + std::to_string(floats.size()) + " floats, hidden=" +
                          std::to_string(hidden) + " (neither standard nor dueling layout fits)");
  }
  const std::optional<size_t> expected =
      bid::mlp_float_count(layout->obs_dim, hidden, DMC_LAYERS, DMC_ACTIONS, layout->dueling);
  // An empty count compares unequal to any size, so it also ends in this exception, worded "more".
  if (expected != floats.size()) {
    throw WeightFileError("weight file has " + std::to_string(floats.size()) + " floats, expected " +
                          (expected ? std::to_string(*expected) : std::string("more")) + " for hidden=" +
                          std::to_string(hidden) + ", dueling=" + (layout->dueling ? "true" : "false"));
  }
  DmcNet net;
  bid::WeightCursor cursor(floats);
  net.mlp = bid::read_mlp(cursor, layout->obs_dim, hidden, DMC_LAYERS, DMC_ACTIONS, layout->dueling);
  net.obs_dim = layout->obs_dim;
  net.hidden = hidden;
  net.dueling = layout->dueling;
  net.residual = layout->obs_dim == DMC_RESIDUAL_OBS_DIM;
  net.mlp.residual = net.residual;
  return net;
}

DmcChoice DmcNet::best_action(const float* input, engine::CardSet mask) {
  float q[DMC_ACTIONS + 1];  // a dueling head computes its value beside the 32 advantages
  bid::mlp_forward(mlp, input, q);
  DmcChoice choice;
  choice.q_values.reserve(size_t(std::popcount(mask)));
  choice.best_action = bid::masked_choice(q, DMC_ACTIONS, mask, choice.q_values);
  // With no q above -infinity the choice stays at card 0, which need not be legal.
  bool any_above = false;
  // NaN also fails this comparison, so an output of nothing but NaN and -infinity falls back to
  // the first listed card.
  for (const bid::ScoredAction& a : choice.q_values) any_above = any_above || a.q > -INFINITY;
  if (!any_above && !choice.q_values.empty()) choice.best_action = choice.q_values.front().action;
  return choice;
}

DmcChoice choose_card(DmcNet& net, const engine::GameState& s, const EnvTracking& tracking) {
  const engine::CardSet legal = engine::legal_plays(s);
  if (net.obs_dim != DMC_OBS_SIZE) {
    if (net.obs_dim > PLAIN_OBS_SIZE)
      throw std::runtime_error("Unsupported DMC obs_dim=" + std::to_string(net.obs_dim) +
                               " (expected 411 or at most 415)");
    float obs[PLAIN_OBS_SIZE];
    write_play_observation(s, tracking.played_by_seat, tracking.play_sequence, tracking.bid_history,
                           tracking.dealer, belief::SUITS_IN_ORDER, true, obs);
    return net.best_action(obs, legal);
  }
  float obs[DMC_OBS_SIZE];
  write_dmc_observation(s, tracking, obs);
  const SuitPerm perm = canonical_suit_order(s, tracking.played_by_seat[s.current_player]);
  // Mask and observation must share one numbering. With perm {2, 0, 3, 1}, card 17 (suit 2, rank
  // 1) becomes bit 1, and real_card(1) gives 8 * 2 + 1 = 17 again.
  DmcChoice choice = net.best_action(obs, canonical_mask(legal, perm));
  // Back to real cards, the list kept in its canonical order.
  choice.best_action = real_card(choice.best_action, perm);
  for (bid::ScoredAction& pair : choice.q_values) pair.action = real_card(pair.action, perm);
  return choice;
}

}  // namespace brenik::dmc
