#include "belief/belief_obs.hpp"

#include <algorithm>
#include <stdexcept>

#include "engine/bidding.hpp"

namespace brenik::belief {

using namespace engine;

void encode_bid_history(float* values, size_t length, size_t base, std::span<const BidHistoryEntry> history,
                        unsigned observer, unsigned dealer, const SuitPositions& suit_position) {
  if (base > length || length - base < BID_SLOTS_SIZE) throw std::out_of_range("bid-history slots past the array");
  const size_t window = std::min<size_t>(history.size(), 12);
  size_t slot = (dealer + 1 + 4 - (observer & 3)) & 3;
  for (size_t i = history.size() - window; i < history.size() && slot < 12; ++i, ++slot) {
    float* v = values + base + 6 * slot;
    const uint8_t a = history[i].action;
    if (a == PASS) {
      v[0] = 0.2f;
    } else if (const auto bid = decode_bid(a)) {
      const bool capot = bid->value == CAPOT_VALUE;
      v[0] = capot ? 0.6f : 0.4f;
      v[1] = capot ? 1.0f : float(10 * unsigned{bid->value}) / 250.0f;
      v[2 + suit_position[bid->trump]] = 1.0f;
    } else if (a == COINCHE) {
      v[0] = 0.8f;
    } else if (a == SURCOINCHE) {
      v[0] = 1.0f;
    }
  }
}

}  // namespace brenik::belief
