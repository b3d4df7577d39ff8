// The dense-layer kernels behind `dense_forward`, for tests that hold every path to the
// bits of the plain loop.
#pragma once

#include "nn/nn_core.hpp"

namespace brenik::nn::detail {

enum class DenseKernel { Portable, Sse2, Avx };

// Whether this build and this processor can run the kernel.
bool dense_kernel_available(DenseKernel kernel);

// dense_forward through the named kernel, which must be available.
void dense_forward_with(DenseKernel kernel, const DenseLayer& layer, const float* x, float* out);

}  // namespace brenik::nn::detail
