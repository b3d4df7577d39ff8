// The dense networks read from weight files (the bid, belief and DMC networks): the
// whole-file reader, packed matrices, the hidden layer, the two heads, the masked choice.
//
//   weight file   flat little-endian float32, no header; each matrix one row of inputs
//                 per output unit (row-major), then that layer's other vectors
//   hidden layer  a_i = b_i + W_i0 x_0 + W_i1 x_1 + ...  (from the bias, ascending j, each
//                 product and sum rounded to float), LayerNorm, optionally + the layer's
//                 input, then ReLU (x < 0 ? 0 : x, so NaN passes)
//   packed matrix output units in blocks of PACK_UNITS; block k stores, for j = 0..inputs-1,
//                 the weights W[PACK_UNITS k + u][j] of its units u side by side (rows past
//                 the last unit are zero). The pass adds the products of one input j to a
//                 whole block at once, so every unit keeps its own sum order exactly.
//   dueling head one matrix of A + 1 units: unit 0 the value V, units 1..A the advantages;
//                 q_a = (adv_a + V) - mean, mean = (adv_0 + ... + adv_{A-1}) / A
//
// Every pass path (portable, SSE2, AVX chosen at run time) gives the bits of the plain
// loop. A network's weights (MlpWeights) never change after loading and the pass reads
// them only; its two work vectors (MlpScratch) are the scratch space of each forward
// pass, so one pass at a time per scratch.
//
// Loading: every network reads its file whole once, infers its shape from the float
// count, checks the count against the shape and packs the tensors (load_mlp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace brenik::nn {

// A weight file that cannot be read or does not fit its loader; the text is the one the
// Python loaders report after their prefix.
struct WeightFileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The whole file as little-endian float32 values. Throws WeightFileError with
// "<OS text> (os error N)" when the file cannot be read (a path with a NUL byte, or one
// that names a FIFO, a device or a socket, is refused as EINVAL without being read, a
// directory as EISDIR, a file too large to hold as ENOMEM), or with
// "weight file size not a multiple of 4".
std::vector<float> read_weight_file(const std::string& path);

// Size arithmetic that remembers an overflow instead of wrapping, for the loaders'
// layout formulas: any overflow makes the whole result invalid.
struct CheckedSize {
  size_t value = 0;
  bool overflow = false;

  constexpr CheckedSize(size_t v) : value(v) {}  // NOLINT: converts like a size_t
  constexpr CheckedSize(size_t v, bool o) : value(v), overflow(o) {}
  constexpr std::optional<size_t> get() const { return overflow ? std::nullopt : std::optional<size_t>(value); }
};

constexpr CheckedSize operator+(CheckedSize a, CheckedSize b) {
  size_t r;
  const bool o = __builtin_add_overflow(a.value, b.value, &r);
  return {r, a.overflow || b.overflow || o};
}
constexpr CheckedSize operator*(CheckedSize a, CheckedSize b) {
  size_t r;
  const bool o = __builtin_mul_overflow(a.value, b.value, &r);
  return {r, a.overflow || b.overflow || o};
}

// Hands out the tensors of a weight file in file order.
class WeightCursor {
 public:
  explicit WeightCursor(std::span<const float> all) : all_(all) {}
  // The next n floats; throws WeightFileError when fewer remain (a loader checks the
  // total first, so this only guards against a wrong layout formula).
  std::span<const float> take(size_t n);
  size_t remaining() const { return all_.size() - pos_; }

 private:
  std::span<const float> all_;
  size_t pos_ = 0;
};

inline constexpr size_t PACK_UNITS = 32;

struct DenseLayer {
  size_t inputs = 0;
  size_t outputs = 0;
  std::vector<float> packed;  // ceil(outputs / PACK_UNITS) blocks of PACK_UNITS * inputs
  std::vector<float> bias;    // outputs, zero-padded to whole blocks
};

// Packs `rows` (outputs x inputs, row-major) and `bias` (outputs).
DenseLayer pack_dense(std::span<const float> rows, std::span<const float> bias, size_t outputs, size_t inputs);

// out[i] = bias[i] + sum over ascending j of W[i][j] * x[j], for i < outputs.
void dense_forward(const DenseLayer& layer, const float* x, float* out);

// In place over n values: mean and biased variance as index-order sums divided by n,
// then ((x - mean) * gamma) * (1 / sqrt(var + 1e-5)) + beta.
void layer_norm(float* values, const float* gamma, const float* beta, size_t n);

inline float relu(float v) { return v < 0.0f ? 0.0f : v; }

struct HiddenLayer {
  DenseLayer linear;
  std::vector<float> gamma;
  std::vector<float> beta;
};

// W (width x inputs), b, gamma, beta in file order.
HiddenLayer read_hidden_layer(WeightCursor& cursor, size_t width, size_t inputs);

// out = ReLU(layer_norm(W x + b) [+ x when add_input; x then has `width` values]).
// x and out must not overlap.
void hidden_forward(const HiddenLayer& layer, const float* x, float* out, bool add_input);

struct Head {
  DenseLayer linear;  // A units (standard) or A + 1 (dueling, the value first)
  size_t actions = 0;
  bool dueling = false;
};

// Standard head: W_out (actions x hidden), b_out (actions).
Head read_standard_head(WeightCursor& cursor, size_t actions, size_t hidden);
// Dueling head: value_w (hidden), value_b (1), adv_w (actions x hidden), adv_b (actions).
Head read_dueling_head(WeightCursor& cursor, size_t actions, size_t hidden);

// The q-values of the head into out[0 .. actions); out must hold head.linear.outputs
// floats (one more than actions for a dueling head).
void head_forward(const Head& head, const float* h, float* out);

// The weights of one network: its hidden layers and head, read-only once loaded.
struct MlpWeights {
  std::vector<HiddenLayer> layers;
  Head head;
  bool residual = false;  // every layer after the first adds its input after the LayerNorm

  size_t obs_dim() const { return layers.front().linear.inputs; }
  size_t hidden() const { return layers.front().linear.outputs; }
};

// The scratch space of a forward pass: two work vectors of the hidden width.
struct MlpScratch {
  std::vector<float> work[2];

  MlpScratch() = default;
  explicit MlpScratch(size_t hidden) : work{std::vector<float>(hidden, 0.0f), std::vector<float>(hidden, 0.0f)} {}
};

// q-values of x (obs_dim floats) into out[0 .. actions); out holds head.linear.outputs
// floats. Layer 1 writes work[0], layer 2 work[1], layer 3 work[0] again, and so on.
void mlp_forward(const MlpWeights& weights, MlpScratch& scratch, const float* x, float* out);

// A network as its owner holds it: the weights, and beside them its own scratch.
struct Mlp : MlpWeights {
  MlpScratch scratch;
};

inline void mlp_forward(Mlp& net, const float* x, float* out) { mlp_forward(net, net.scratch, x, out); }

// `layers` hidden layers of width `hidden` (the first over `obs_dim` inputs), then the
// head over `actions` outputs, in file order; work vectors of `hidden` zeros.
Mlp read_mlp(WeightCursor& cursor, size_t obs_dim, size_t hidden, size_t layers, size_t actions, bool dueling);

// Floats of a weight file for that layout (layers >= 1), or nullopt when it overflows.
std::optional<size_t> mlp_float_count(size_t obs_dim, size_t hidden, size_t layers, size_t actions, bool dueling);

// The shape of a network, as its loader infers it from a file's float count.
struct MlpShape {
  size_t obs_dim;
  size_t hidden;
  size_t layers;
  size_t actions;
  bool dueling;
};

// The load path of every network: the file read whole once (read_weight_file), the shape
// of its float count from `infer` (which throws its own WeightFileError when none fits),
// the count checked against the shape's (a difference, or a count that overflows, throws
// what `mismatch(floats, expected)` returns), then the tensors packed.
template <class Infer, class Mismatch>
Mlp load_mlp(const std::string& path, Infer&& infer, Mismatch&& mismatch) {
  const std::vector<float> file = read_weight_file(path);
  const MlpShape shape = infer(file.size());
  const std::optional<size_t> expected =
      mlp_float_count(shape.obs_dim, shape.hidden, shape.layers, shape.actions, shape.dueling);
  if (expected != file.size()) throw mismatch(file.size(), expected);
  WeightCursor cursor(file);
  return read_mlp(cursor, shape.obs_dim, shape.hidden, shape.layers, shape.actions, shape.dueling);
}

struct ScoredAction {
  uint8_t action;
  float q;
};

// Walks the mask's actions below `actions` in ascending order, appending (a, q[a]) to
// `scored` (cleared first), and returns the first action whose q beats every earlier one
// strictly, from -infinity: a NaN never wins, ties go to the lower action, and with no
// action in range the answer is 0.
uint8_t masked_choice(const float* q, size_t actions, uint64_t mask, std::vector<ScoredAction>& scored);

}  // namespace brenik::nn
