/*
 * Recovers a network's shape from its float count, loads its weights and picks a legal bid from
 * its q-values. load settles the hidden width, load_with_hidden has the layout inferred while the
 * file is read, and best_action then runs the loaded weights. Loading must come first, since the
 * forward pass needs the weights and work vectors.
 */
#include "bid/bid_net.hpp"

#include <array>

#include "obs/bid_obs.hpp"

namespace brenik::bid {

namespace {
// Cuts off false fits. At hidden 256 one layer fewer adds 259 to the width, so 3 layers over 108
// inputs also read as 2 over 367, while 4 layers over 108 would read as 2 over 626, which is
// refused.
constexpr size_t MAX_OBS_DIM = 500;

// The widths the bid observation can be built in.
constexpr bool preferred_width(size_t d) { return obs::bid_obs_width(d); }
}  // namespace

std::optional<BidLayout> infer_bid_layout(size_t floats, size_t hidden) {
  if (hidden == 0) return std::nullopt;
  std::optional<BidLayout> preferred, any;
  for (size_t layers = 2; layers <= 4; ++layers) {
    for (bool dueling : {true, false}) {
      const std::optional<size_t> fixed = nn::mlp_float_count(0, hidden, layers, BID_ACTIONS, dueling);
      if (!fixed || floats <= *fixed || (floats - *fixed) % hidden != 0) continue;
      const size_t obs_dim = (floats - *fixed) / hidden;
      if (obs_dim > MAX_OBS_DIM) continue;
      // Candidates come by ascending layers, dueling first: a later one wins only with more layers.
      const BidLayout layout{layers, dueling, obs_dim};
      if (!any || layers > any->layers) any = layout;
      if (preferred_width(obs_dim) && (!preferred || layers > preferred->layers)) preferred = layout;
    }
  }
  // A preferred width wins even over a deeper layout without one.
  return preferred ? preferred : any;
}

BidNet BidNet::load_with_hidden(const std::string& path, size_t hidden) {
  BidNet net;
  net.hidden = hidden;
  // Records the layout in net as well as returning it, so the fields agree with the shape given to
  // the loader.
  const auto infer = [&](size_t floats) {
    const std::optional<BidLayout> layout = infer_bid_layout(floats, hidden);
    if (!layout)
      throw WeightFileError("cannot infer architecture: " + std::to_string(floats) + " floats, hidden=" +
                            std::to_string(hidden) + " (tried 2-4 layers, standard+dueling)");
    net.layers = layout->layers;
    net.obs_dim = layout->obs_dim;
    net.dueling = layout->dueling;
    return nn::MlpShape{layout->obs_dim, hidden, layout->layers, BID_ACTIONS, layout->dueling};
  };
  // An inferred layout always has the file's count: this text is never reached.
  const auto mismatch = [](size_t floats, std::optional<size_t>) {
    return WeightFileError("weight file has " + std::to_string(floats) + " floats, not its layout's");
  };
  net.mlp = nn::load_mlp(path, infer, mismatch);
  return net;
}

BidNet BidNet::load(const std::string& path, std::optional<size_t> hidden) {
  if (hidden) return load_with_hidden(path, *hidden);
  // The first width that loads wins, even if a later one would fit too; only WeightFileError moves
  // on to the next.
  for (size_t width : {256, 512, 1024}) {
    try {
      return load_with_hidden(path, width);
    } catch (const WeightFileError&) {
    }
  }
  return load_with_hidden(path, 256);
}

BidChoice BidNet::best_action(const float* observation, uint64_t mask) {
  std::array<float, BID_ACTIONS + 1> q;
  nn::mlp_forward(mlp, observation, q.data());
  BidChoice choice;
  choice.best_action = nn::masked_choice(q.data(), BID_ACTIONS, mask, choice.q_values);
  return choice;
}

}  // namespace brenik::bid
