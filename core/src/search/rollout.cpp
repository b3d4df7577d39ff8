/*
 * Plays a deal to its end with random legal actions on the caller's own state, then reads the
 * rewards from it. A separate check returns the first field that would keep a state from being
 * played out and scored; the playout does not run that check itself.
 */
#include "search/rollout.hpp"

#include <bit>

namespace brenik::search {

bool play_out_random(GameState& s, platform::ChaCha12Rng& rng) {
  for (;;) {
    if (s.phase == engine::Phase::Bidding) {
      const engine::BidMask bids = engine::legal_bids(s);
      // With bits 0, 3 and 5 set the draw is 0, 1 or 2, and index 2 picks bit 5.
      engine::apply_bid(s, uint8_t(engine::nth_set_bit(bids, rng.below(uint32_t(std::popcount(bids))))));
    } else if (s.phase == engine::Phase::Playing) {
      const CardSet legal = engine::legal_plays(s);
      if (!legal) return false;
      engine::apply_play(s, Card(engine::nth_set_bit(legal, rng.below(uint32_t(std::popcount(legal))))));
    } else {
      return true;
    }
  }
}

std::array<float, 2> rollout_random(GameState& s, platform::ChaCha12Rng& rng) {
  if (!play_out_random(s, rng)) throw engine::EngineError("cannot sample empty range");
  return s.rewards();
}

std::optional<engine::StateFault> playout_fault(const GameState& s) {
  const bool bidding = s.phase == engine::Phase::Bidding;
  // A finished state takes no further action, so only its contract is checked.
  if (!is_done(s))
    if (auto fault = engine::search_fault(s)) return fault;
  // A contract of value 0 scores nothing and reads no other field.
  if (s.contract.value != 0 && s.contract.team > 1) return engine::StateFault{"contract.team", s.contract.team};
  if (s.contract.value != 0 && s.contract.coinche > 2)
    return engine::StateFault{"contract.coinche", s.contract.coinche};
  if (!bidding) return std::nullopt;
  if (s.highest_bidder > 3) return engine::StateFault{"highest_bidder", s.highest_bidder};
  if (s.bid_coinche > 2) return engine::StateFault{"bid_coinche", s.bid_coinche};
  // Seven completed tricks still leave the eighth to play.
  if (s.completed_tricks() > 7) return engine::StateFault{"completed tricks", s.completed_tricks()};
  return std::nullopt;
}

}  // namespace brenik::search
