/*
 * Loads little-endian float weights from a file and runs a small feed-forward network on them. A
 * cursor hands out the tensors in file order, and the readers repack the matrices into blocks of
 * PACK_UNITS outputs so that one input updates a whole block at once. A forward pass goes through
 * dense product, normalization, optional residual and relu for each hidden layer, then through a
 * plain or dueling head. The resulting scores are finally filtered by an action mask. The dense
 * kernel is picked once per process from what the CPU supports.
 */
#include "nn/nn_core.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "nn/nn_core_internal.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Left undefined on other processors, where #if reads it as 0 and only the portable kernel is
// built.
#define BRENIK_X86 1
#endif

namespace brenik::nn {

// ---- reading the file ---------------------------------------------------------------

namespace {

// The caller passes errno in by value, so the string work here cannot change the code being
// reported.
WeightFileError os_error(int err) {
  return WeightFileError(std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")");
}

// Closes the descriptor on every way out of its scope, including the throws from the checks and
// from reading.
struct FileDescriptor {
  int fd;
  ~FileDescriptor() { ::close(fd); }
};

// Every byte of the open file; a regular file is read into a buffer of its size.
std::vector<uint8_t> read_all(int fd) {
  // The size is only a hint for the first allocation; the loop below reads until end of file
  // whatever it says.
  struct stat st;
  if (::fstat(fd, &st) != 0) throw os_error(errno);
  std::vector<uint8_t> bytes;
  try {
    if (S_ISREG(st.st_mode) && st.st_size > 0) {
      // Matters where size_t is narrower than the file size: the cast below would otherwise cut
      // the length short.
      if (uint64_t(st.st_size) > std::numeric_limits<size_t>::max()) throw std::bad_alloc();
      bytes.resize(size_t(st.st_size));
    }
    size_t filled = 0;
    for (;;) {
      // Once the buffer is full, reads go here. For a file of the expected size this is the read
      // that returns 0 and ends the loop, without enlarging the buffer.
      uint8_t spill[4096];
      const bool full = filled == bytes.size();  // a file that grew, or one stat sizes 0 (/proc)
      uint8_t* to = full ? spill : bytes.data() + filled;
      const size_t room = full ? sizeof spill : bytes.size() - filled;
      const ssize_t got = ::read(fd, to, room);
      if (got < 0) {
        // A signal interrupted the read before any data arrived, so it is simply repeated.
        if (errno == EINTR) continue;
        throw os_error(errno);
      }
      if (got == 0) break;
      // Appending keeps the buffer exactly as long as the data, so the next read goes through the
      // spill array again.
      if (full) bytes.insert(bytes.end(), spill, spill + got);
      filled += size_t(got);
    }
    // Drops the unread tail if the file turned out shorter than its reported size.
    bytes.resize(filled);
  } catch (const std::bad_alloc&) {
    // Allocation failures are reported as the same error type as read failures, so callers handle
    // one kind.
    throw os_error(ENOMEM);
  } catch (const std::length_error&) {
    throw os_error(ENOMEM);
  }
  return bytes;
}

}  // namespace

std::vector<float> read_weight_file(const std::string& path) {
  // A C string would end at the NUL and name another file.
  if (path.find('\0') != std::string::npos) throw os_error(EINVAL);
  // Only a regular file is read. A FIFO would block in open or read, a device such as
  // /dev/zero would never end, and opening some devices acts on them, so anything else is
  // refused before it is opened, by stat; a failed stat is left to open to report. The
  // open does not block either (O_NONBLOCK), and fstat checks the file actually opened,
  // in case the path changed in between.
  const auto refuse_kind = [](mode_t mode) {
    // A directory gets its own error code; the other refused kinds share EINVAL.
    if (S_ISDIR(mode)) throw os_error(EISDIR);
    if (!S_ISREG(mode)) throw os_error(EINVAL);
  };
  struct stat named;
  if (::stat(path.c_str(), &named) == 0) refuse_kind(named.st_mode);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) throw os_error(errno);
  std::vector<uint8_t> bytes;
  {
    // The inner scope closes the file before the bytes are decoded.
    FileDescriptor closer{fd};
    struct stat opened;
    if (::fstat(fd, &opened) != 0) throw os_error(errno);
    refuse_kind(opened.st_mode);
    bytes = read_all(fd);
  }
  if (bytes.size() % 4 != 0) throw WeightFileError("weight file size not a multiple of 4");
  std::vector<float> values;
  try {
    values.resize(bytes.size() / 4);
  } catch (const std::bad_alloc&) {
    throw os_error(ENOMEM);
  }
  // Assembling each value from bytes makes the result independent of the host's byte order and of
  // alignment: 00 00 80 3F becomes 0x3F800000, which is 1.0.
  for (size_t i = 0; i < values.size(); ++i) {
    const uint8_t* b = bytes.data() + 4 * i;
    values[i] = std::bit_cast<float>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
  }
  return values;
}

// Returns a view, not a copy, and advances only on success. Comparing with what remains, rather
// than adding n to the position, cannot overflow. Readers pass SIZE_MAX when a size product
// overflows, and that request is refused here too.
std::span<const float> WeightCursor::take(size_t n) {
  if (n > remaining()) throw WeightFileError("weight file ends inside a tensor");
  const std::span<const float> out = all_.subspan(pos_, n);
  pos_ += n;
  return out;
}

// ---- dense layers -------------------------------------------------------------------

namespace {
// Rounds up: with 32 units per block, 33 outputs need 2 blocks.
size_t block_count(size_t outputs) { return (outputs + PACK_UNITS - 1) / PACK_UNITS; }
}  // namespace

// Rearranges row-major weights so that, within a block, the weights of all its outputs for one
// input lie side by side. With 32 units, output 33 and input 2 land in block 1, at offset 2 * 32 +
// 1 inside it. Needs outputs * inputs weights and one bias per output.
DenseLayer pack_dense(std::span<const float> rows, std::span<const float> bias, size_t outputs, size_t inputs) {
  DenseLayer layer;
  layer.inputs = inputs;
  layer.outputs = outputs;
  const size_t blocks = block_count(outputs);
  // Unused lanes of the last block stay zero, so kernels can load full blocks without a special
  // case.
  layer.packed.assign(blocks * PACK_UNITS * inputs, 0.0f);
  layer.bias.assign(blocks * PACK_UNITS, 0.0f);
  for (size_t i = 0; i < outputs; ++i) {
    float* block = layer.packed.data() + (i / PACK_UNITS) * PACK_UNITS * inputs;
    for (size_t j = 0; j < inputs; ++j) block[j * PACK_UNITS + i % PACK_UNITS] = rows[i * inputs + j];
    layer.bias[i] = bias[i];
  }
  return layer;
}

namespace {

// Copies only the real outputs of a block: with 40 outputs and 32 units, block 1 writes 8 values.
// Callers therefore need no padding in the output.
void store_block(const DenseLayer& layer, size_t block, const float* acc, float* out) {
  const size_t first = block * PACK_UNITS;
  std::copy_n(acc, std::min(PACK_UNITS, layer.outputs - first), out + first);
}

// Starts each accumulator at its bias and adds the inputs in order. The output must not overlap
// the input, because a stored block would change values that later blocks still read.
void dense_portable(const DenseLayer& layer, const float* x, float* out) {
  const size_t n = layer.inputs;
  for (size_t k = 0; k < block_count(layer.outputs); ++k) {
    float acc[PACK_UNITS];
    std::copy_n(layer.bias.data() + k * PACK_UNITS, PACK_UNITS, acc);
    const float* w = layer.packed.data() + k * PACK_UNITS * n;
    for (size_t j = 0; j < n; ++j, w += PACK_UNITS) {
      const float xj = x[j];
      for (size_t u = 0; u < PACK_UNITS; ++u) acc[u] = acc[u] + w[u] * xj;
    }
    store_block(layer, k, acc, out);
  }
}

#if BRENIK_X86
// The register counts and fixed offsets below are written out by hand, so another block size must
// fail to build.
static_assert(PACK_UNITS == 32, "the x86 kernels hold one block in 8 SSE or 4 AVX registers");

// SSE2 is part of x86-64: eight 4-lane accumulators per block, multiply then add.
void dense_sse2(const DenseLayer& layer, const float* x, float* out) {
  const size_t n = layer.inputs;
  for (size_t k = 0; k < block_count(layer.outputs); ++k) {
    // The bias is padded to whole blocks too, so eight full loads stay in bounds even for a partly
    // used last block.
    const float* bias = layer.bias.data() + k * PACK_UNITS;
    __m128 a0 = _mm_loadu_ps(bias), a1 = _mm_loadu_ps(bias + 4), a2 = _mm_loadu_ps(bias + 8),
           a3 = _mm_loadu_ps(bias + 12), a4 = _mm_loadu_ps(bias + 16), a5 = _mm_loadu_ps(bias + 20),
           a6 = _mm_loadu_ps(bias + 24), a7 = _mm_loadu_ps(bias + 28);
    const float* w = layer.packed.data() + k * PACK_UNITS * n;
    for (size_t j = 0; j < n; ++j, w += PACK_UNITS) {
      const __m128 xj = _mm_set1_ps(x[j]);
      a0 = _mm_add_ps(a0, _mm_mul_ps(_mm_loadu_ps(w), xj));
      a1 = _mm_add_ps(a1, _mm_mul_ps(_mm_loadu_ps(w + 4), xj));
      a2 = _mm_add_ps(a2, _mm_mul_ps(_mm_loadu_ps(w + 8), xj));
      a3 = _mm_add_ps(a3, _mm_mul_ps(_mm_loadu_ps(w + 12), xj));
      a4 = _mm_add_ps(a4, _mm_mul_ps(_mm_loadu_ps(w + 16), xj));
      a5 = _mm_add_ps(a5, _mm_mul_ps(_mm_loadu_ps(w + 20), xj));
      a6 = _mm_add_ps(a6, _mm_mul_ps(_mm_loadu_ps(w + 24), xj));
      a7 = _mm_add_ps(a7, _mm_mul_ps(_mm_loadu_ps(w + 28), xj));
    }
    float acc[PACK_UNITS];
    _mm_storeu_ps(acc, a0), _mm_storeu_ps(acc + 4, a1), _mm_storeu_ps(acc + 8, a2), _mm_storeu_ps(acc + 12, a3);
    _mm_storeu_ps(acc + 16, a4), _mm_storeu_ps(acc + 20, a5), _mm_storeu_ps(acc + 24, a6), _mm_storeu_ps(acc + 28, a7);
    store_block(layer, k, acc, out);
  }
}

// AVX without FMA: two blocks at once in eight 8-lane accumulators, enough independent
// additions to hide their latency.
__attribute__((target("avx"))) void dense_avx(const DenseLayer& layer, const float* x, float* out) {
  const size_t n = layer.inputs, blocks = block_count(layer.outputs);
  size_t k = 0;
  // Stops when fewer than two blocks are left: 65 outputs make 3 blocks, a pair here and one for
  // the code below.
  for (; k + 2 <= blocks; k += 2) {
    const float* bias = layer.bias.data() + k * PACK_UNITS;
    __m256 a0 = _mm256_loadu_ps(bias), a1 = _mm256_loadu_ps(bias + 8), a2 = _mm256_loadu_ps(bias + 16),
           a3 = _mm256_loadu_ps(bias + 24), b0 = _mm256_loadu_ps(bias + 32), b1 = _mm256_loadu_ps(bias + 40),
           b2 = _mm256_loadu_ps(bias + 48), b3 = _mm256_loadu_ps(bias + 56);
    const float* w = layer.packed.data() + k * PACK_UNITS * n;
    // The second block's weights start a full block later, and both pointers then advance together
    // for each input.
    const float* v = w + PACK_UNITS * n;
    for (size_t j = 0; j < n; ++j, w += PACK_UNITS, v += PACK_UNITS) {
      const __m256 xj = _mm256_broadcast_ss(x + j);
      a0 = _mm256_add_ps(a0, _mm256_mul_ps(_mm256_loadu_ps(w), xj));
      a1 = _mm256_add_ps(a1, _mm256_mul_ps(_mm256_loadu_ps(w + 8), xj));
      a2 = _mm256_add_ps(a2, _mm256_mul_ps(_mm256_loadu_ps(w + 16), xj));
      a3 = _mm256_add_ps(a3, _mm256_mul_ps(_mm256_loadu_ps(w + 24), xj));
      b0 = _mm256_add_ps(b0, _mm256_mul_ps(_mm256_loadu_ps(v), xj));
      b1 = _mm256_add_ps(b1, _mm256_mul_ps(_mm256_loadu_ps(v + 8), xj));
      b2 = _mm256_add_ps(b2, _mm256_mul_ps(_mm256_loadu_ps(v + 16), xj));
      b3 = _mm256_add_ps(b3, _mm256_mul_ps(_mm256_loadu_ps(v + 24), xj));
    }
    float acc[2 * PACK_UNITS];
    _mm256_storeu_ps(acc, a0), _mm256_storeu_ps(acc + 8, a1), _mm256_storeu_ps(acc + 16, a2);
    _mm256_storeu_ps(acc + 24, a3), _mm256_storeu_ps(acc + 32, b0), _mm256_storeu_ps(acc + 40, b1);
    _mm256_storeu_ps(acc + 48, b2), _mm256_storeu_ps(acc + 56, b3);
    store_block(layer, k, acc, out);
    // The second block of the pair may be the last one, so its copy can be partial.
    store_block(layer, k + 1, acc + PACK_UNITS, out);
  }
  // The pair loop leaves at most one block, which needs four accumulators.
  if (k < blocks) {
    const float* bias = layer.bias.data() + k * PACK_UNITS;
    __m256 a0 = _mm256_loadu_ps(bias), a1 = _mm256_loadu_ps(bias + 8), a2 = _mm256_loadu_ps(bias + 16),
           a3 = _mm256_loadu_ps(bias + 24);
    const float* w = layer.packed.data() + k * PACK_UNITS * n;
    for (size_t j = 0; j < n; ++j, w += PACK_UNITS) {
      const __m256 xj = _mm256_broadcast_ss(x + j);
      a0 = _mm256_add_ps(a0, _mm256_mul_ps(_mm256_loadu_ps(w), xj));
      a1 = _mm256_add_ps(a1, _mm256_mul_ps(_mm256_loadu_ps(w + 8), xj));
      a2 = _mm256_add_ps(a2, _mm256_mul_ps(_mm256_loadu_ps(w + 16), xj));
      a3 = _mm256_add_ps(a3, _mm256_mul_ps(_mm256_loadu_ps(w + 24), xj));
    }
    float acc[PACK_UNITS];
    _mm256_storeu_ps(acc, a0), _mm256_storeu_ps(acc + 8, a1), _mm256_storeu_ps(acc + 16, a2);
    _mm256_storeu_ps(acc + 24, a3);
    store_block(layer, k, acc, out);
  }
}
#endif

using Kernel = void (*)(const DenseLayer&, const float*, float*);

// Maps a name to its function without checking the CPU; any name not built for this processor
// gives the portable kernel.
Kernel kernel_of(detail::DenseKernel kernel) {
  switch (kernel) {
#if BRENIK_X86
    case detail::DenseKernel::Sse2: return &dense_sse2;
    case detail::DenseKernel::Avx: return &dense_avx;
#endif
    default: return &dense_portable;
  }
}

// Tries the widest kernel first and takes the first one the machine can run.
Kernel fastest_kernel() {
  for (auto k : {detail::DenseKernel::Avx, detail::DenseKernel::Sse2})
    if (detail::dense_kernel_available(k)) return kernel_of(k);
  return &dense_portable;
}

}  // namespace

namespace detail {

bool dense_kernel_available(DenseKernel kernel) {
  switch (kernel) {
    case DenseKernel::Portable: return true;
#if BRENIK_X86
    case DenseKernel::Sse2: return true;
    // Asked at run time, because the AVX function is compiled through its target attribute even
    // when the rest of the build does not assume AVX.
    case DenseKernel::Avx: return __builtin_cpu_supports("avx");
#endif
    default: return false;
  }
}

// The caller must first ask dense_kernel_available: choosing AVX on a CPU without it would execute
// an illegal instruction.
void dense_forward_with(DenseKernel kernel, const DenseLayer& layer, const float* x, float* out) {
  kernel_of(kernel)(layer, x, out);
}

}  // namespace detail

void dense_forward(const DenseLayer& layer, const float* x, float* out) {
  // Chosen on the first call and kept; C++ makes this initialization happen once even when threads
  // arrive together.
  static const Kernel kernel = fastest_kernel();
  kernel(layer, x, out);
}

// ---- layers, heads, networks --------------------------------------------------------

void layer_norm(float* values, const float* gamma, const float* beta, size_t n) {
  // Normalizes in place with the variance divided by n, not n - 1, and needs n >= 1 because the
  // first value seeds both sums. Values 1 and 3 have mean 2 and variance 1, so they become about
  // -1 and 1 before gamma and beta are applied.
  const float count = float(n);
  float sum = values[0];
  for (size_t i = 1; i < n; ++i) sum = sum + values[i];
  const float mean = sum / count;
  float squares = (values[0] - mean) * (values[0] - mean);
  for (size_t i = 1; i < n; ++i) {
    const float d = values[i] - mean;
    squares = squares + d * d;
  }
  const float var = squares / count;
  // The small term keeps the inverse finite when all the values are equal and the variance is 0.
  const float inv = 1.0f / std::sqrt(var + 1e-5f);
  for (size_t i = 0; i < n; ++i) values[i] = ((values[i] - mean) * gamma[i]) * inv + beta[i];
}

// The order of the takes is the file format: weights, bias, gamma, beta. Swapping two of them
// would misread the file without an error, since the last three have the same length.
HiddenLayer read_hidden_layer(WeightCursor& cursor, size_t width, size_t inputs) {
  HiddenLayer layer;
  // If width * inputs overflows, SIZE_MAX makes the cursor throw instead of accepting a wrapped,
  // smaller size.
  const auto w = cursor.take((CheckedSize(width) * inputs).get().value_or(SIZE_MAX));
  const auto b = cursor.take(width);
  // Packing copies the weights, so the layer does not depend on the cursor's data afterwards.
  layer.linear = pack_dense(w, b, width, inputs);
  const auto gamma = cursor.take(width);
  layer.gamma.assign(gamma.begin(), gamma.end());
  const auto beta = cursor.take(width);
  layer.beta.assign(beta.begin(), beta.end());
  return layer;
}

// The residual is added after normalization and before relu. It needs an input as wide as the
// output, and separate buffers, since x is read again once out has been filled.
void hidden_forward(const HiddenLayer& layer, const float* x, float* out, bool add_input) {
  const size_t n = layer.linear.outputs;
  dense_forward(layer.linear, x, out);
  layer_norm(out, layer.gamma.data(), layer.beta.data(), n);
  if (add_input)
    for (size_t i = 0; i < n; ++i) out[i] = out[i] + x[i];
  for (size_t i = 0; i < n; ++i) out[i] = relu(out[i]);
}

Head read_standard_head(WeightCursor& cursor, size_t actions, size_t hidden) {
  const auto w = cursor.take((CheckedSize(actions) * hidden).get().value_or(SIZE_MAX));
  const auto b = cursor.take(actions);
  return Head{pack_dense(w, b, actions, hidden), actions, false};
}

// The file holds the value row and its bias before the advantage rows and theirs. They are joined
// into one layer of actions + 1 outputs with the value as output 0, so a single dense pass
// computes both parts.
Head read_dueling_head(WeightCursor& cursor, size_t actions, size_t hidden) {
  const auto value_w = cursor.take(hidden);
  const auto value_b = cursor.take(1);
  const auto adv_w = cursor.take((CheckedSize(actions) * hidden).get().value_or(SIZE_MAX));
  const auto adv_b = cursor.take(actions);
  std::vector<float> rows(value_w.begin(), value_w.end());
  rows.insert(rows.end(), adv_w.begin(), adv_w.end());
  std::vector<float> bias(value_b.begin(), value_b.end());
  bias.insert(bias.end(), adv_b.begin(), adv_b.end());
  return Head{pack_dense(rows, bias, actions + 1, hidden), actions, true};
}

// A dueling head needs room for actions + 1 floats in out and at least one action; only the first
// `actions` entries are final scores. With value 2 and advantages 1 and 3, the mean is 2 and the
// scores are 1 and 3.
void head_forward(const Head& head, const float* h, float* out) {
  dense_forward(head.linear, h, out);
  if (!head.dueling) return;
  const size_t n = head.actions;
  // Saved first, because the loop below overwrites slot 0.
  const float value = out[0];
  float sum = out[1];
  for (size_t a = 1; a < n; ++a) sum = sum + out[1 + a];
  const float mean = sum / float(n);
  // Shifts the scores down by one slot in place; going upward, each advantage is read before its
  // slot is overwritten.
  for (size_t a = 0; a < n; ++a) out[a] = (out[a + 1] + value) - mean;
}

Mlp read_mlp(WeightCursor& cursor, size_t obs_dim, size_t hidden, size_t layers, size_t actions, bool dueling) {
  Mlp net;
  // Only the first layer takes the observation width; later ones map hidden to hidden.
  for (size_t k = 0; k < layers; ++k) net.layers.push_back(read_hidden_layer(cursor, hidden, k == 0 ? obs_dim : hidden));
  net.head = dueling ? read_dueling_head(cursor, actions, hidden) : read_standard_head(cursor, actions, hidden);
  net.scratch = MlpScratch(hidden);
  return net;
}

// Counts the floats that read_mlp takes, or gives no value on overflow. The 3 covers bias, gamma
// and beta. Observation 4, hidden 2, two layers and 3 actions need 14 + 10 + 9 = 33 floats with a
// plain head, 36 with a dueling one. Needs layers >= 1, since layers - 1 is computed unsigned.
std::optional<size_t> mlp_float_count(size_t obs_dim, size_t hidden, size_t layers, size_t actions, bool dueling) {
  const CheckedSize h = hidden;
  const CheckedSize first = h * (CheckedSize(obs_dim) + 3);
  const CheckedSize rest = CheckedSize(layers - 1) * h * (h + 3);
  const CheckedSize head = dueling ? (CheckedSize(actions) + 1) * h + actions + 1 : CheckedSize(actions) * h + actions;
  return (first + rest + head).get();
}

// Layers alternate between two scratch buffers, so each reads the previous result while writing
// the other one. Calls running at the same time need separate scratch objects.
void mlp_forward(const MlpWeights& weights, MlpScratch& scratch, const float* x, float* out) {
  const float* in = x;
  for (size_t k = 0; k < weights.layers.size(); ++k) {
    float* to = scratch.work[k & 1].data();
    // The first layer gets no residual, as its input has the observation width, which may differ
    // from the hidden width.
    hidden_forward(weights.layers[k], in, to, weights.residual && k > 0);
    in = to;
  }
  head_forward(weights.head, in, out);
}

// Lists the allowed actions with their scores in ascending order and returns the best. The strict
// comparison keeps the lowest action on a tie: mask 0b1010 with equal scores returns 1. An empty
// mask returns 0 with an empty list, so a caller must not take 0 as proof of a legal action.
uint8_t masked_choice(const float* q, size_t actions, uint64_t mask, std::vector<ScoredAction>& scored) {
  scored.clear();
  uint8_t best = 0;
  float best_q = -std::numeric_limits<float>::infinity();
  // Each round clears the lowest set bit.
  for (; mask; mask &= mask - 1) {
    const unsigned a = unsigned(std::countr_zero(mask));
    // Bits come in ascending order, so every later one would be out of range as well.
    if (a >= actions) break;
    scored.push_back({uint8_t(a), q[a]});
    // A NaN score never passes this test, so it is listed but cannot be chosen over a number.
    if (q[a] > best_q) {
      best = uint8_t(a);
      best_q = q[a];
    }
  }
  return best;
}

}  // namespace brenik::nn
