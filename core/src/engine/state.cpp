/*
 * Builds a fresh deal, prints a state for debugging and checks the fields that the rules use as
 * indexes. The checks return the first fault in a fixed order, and the search check runs the
 * general one before its own test. Printing accepts raw bytes, so a faulty state can still be
 * shown.
 */
#include "engine/state.hpp"

#include <cstdio>

namespace brenik::engine {

GameState GameState::deal(uint8_t dealer, const CardSet hands[4]) {
  GameState s;
  // Clears the reserved and padding bytes too, so that equal deals give equal byte images.
  std::memset(&s, 0, sizeof s);
  for (int i = 0; i < 4; ++i) s.hands[i] = hands[i];
  // Zero is a real card, so an empty place needs the NO_CARD marker rather than the cleared value.
  std::memset(s.current_trick, NO_CARD, sizeof s.current_trick);
  s.current_player = next_seat(dealer);
  s.phase = Phase::Bidding;
  s.dealer = dealer;
  std::memset(s.trick_history, 0xFF, sizeof s.trick_history);
  return s;
}

const char* phase_name(Phase p) {
  switch (p) {
    case Phase::Bidding: return "Bidding";
    case Phase::Playing: return "Playing";
    case Phase::Done: return "Done";
  }
  return "Unknown";
}

std::string debug_text(const GameState& s) {
  char buf[96];
  std::string out = "GameState { phase=";
  // The phase may hold a byte outside the enum, which is then printed as its number.
  if (static_cast<uint8_t>(s.phase) <= 2) {
    out += phase_name(s.phase);
  } else {
    std::snprintf(buf, sizeof buf, "Unknown(%u)", unsigned{static_cast<uint8_t>(s.phase)});
    out += buf;
  }
  std::snprintf(buf, sizeof buf, ", player=%u, dealer=%u, ", unsigned{s.current_player}, unsigned{s.dealer});
  out += buf;
  if (s.phase != Phase::Bidding) {
    // The value is stored in tens: 9 prints as 90 and a capot, 25, as 250.
    std::snprintf(buf, sizeof buf, "contract={trump=%u, val=%u, team=%u, coinche=%u}, ", unsigned{s.contract.trump},
                  unsigned{s.contract.value} * 10u, unsigned{s.contract.team}, unsigned{s.contract.coinche});
    out += buf;
  }
  for (int i = 0; i < 4; ++i) {
    std::snprintf(buf, sizeof buf, "P%d: [", i);
    out += buf;
    out += cardset_str(s.hands[i]);
    out += "] ";
  }
  std::snprintf(buf, sizeof buf, "pts=[%u,%u] tricks=[%u,%u] }", unsigned{s.points[0]}, unsigned{s.points[1]},
                unsigned{s.tricks_won[0]}, unsigned{s.tricks_won[1]});
  out += buf;
  return out;
}

std::string StateFault::text() const {
  char buf[96];
  std::snprintf(buf, sizeof buf, "invalid state: %s = %u", field, value);
  return buf;
}

std::optional<StateFault> state_fault(const GameState& s) {
  if (s.current_player > 3) return StateFault{"current_player", s.current_player};
  if (s.contract.trump > 3) return StateFault{"contract.trump", s.contract.trump};
  for (int seat = 0; seat < 4; ++seat) {
    // The trick is checked in every phase, since a stale or foreign byte there would index card
    // tables.
    Card c = s.current_trick[seat];
    if (c >= 32 && c != NO_CARD) return StateFault{"current_trick card", c};
  }
  switch (s.phase) {
    case Phase::Bidding:
      if (s.highest_bid_trump > 3) return StateFault{"highest_bid_trump", s.highest_bid_trump};
      break;
    case Phase::Playing:
      // This must come before the led_card() test below, which indexes the trick by trick_lead.
      if (s.trick_lead > 3) return StateFault{"trick_lead", s.trick_lead};
      if (s.cards_in_trick > 3) return StateFault{"cards_in_trick", s.cards_in_trick};
      // An eighth completed trick would make the next one write past trick_history[7].
      if (s.completed_tricks() > 7) return StateFault{"completed tricks", s.completed_tricks()};
      if (s.cards_in_trick > 0 && s.led_card() == NO_CARD) return StateFault{"leader's card", NO_CARD};
      break;
    default:
      break;
  }
  return std::nullopt;
}

std::optional<StateFault> search_fault(const GameState& s) {
  if (auto fault = state_fault(s)) return fault;
  // With leader 3 and two cards down, seat (3 + 2) & 3 = 1 must act. The general check has already
  // bounded the leader and the count.
  if (s.phase == Phase::Playing && s.current_player != ((s.trick_lead + s.cards_in_trick) & 3))
    return StateFault{"current_player after the trick's cards", s.current_player};
  return std::nullopt;
}

}  // namespace brenik::engine
