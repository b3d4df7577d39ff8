// The 4 x 32 table of card weights, [seat][card] with absolute seats: how likely each
// seat is to hold each card. The card beliefs and the belief network produce it, the
// weighted sampler draws hidden hands from it, and the compact observation reads which
// entries are exactly 0. A weight that is not > 0 (zero, negative, NaN) means the seat
// cannot hold the card.
#pragma once

#include <array>

namespace brenik::record {

using CardWeights = std::array<std::array<float, 32>, 4>;

}  // namespace brenik::record
