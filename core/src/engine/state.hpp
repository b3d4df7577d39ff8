// The deal state: one 84-byte plain value, copied down every search tree.
//
// Its memory is the state-bytes image (little-endian, offsets fixed):
//    0..15  hands[4]            card set per seat
//   16..19  current_trick[4]    card each SEAT put on the trick, 0xFF = not yet
//   20      trick_lead          21  cards_in_trick (4 after the eighth trick)
//   22..25  contract            trump, value (tens; 25 = capot; 0 = none), team, coinche
//   26..27  points[NS, EW]      card points incl. last-trick 10 / capot 100, no belote
//   28..29  tricks_won[NS, EW]
//   30..34  auction             highest_bid, highest_bid_trump, highest_bidder,
//                               consecutive_passes, bid_coinche
//   35 current_player  36 phase  37 dealer  38 reserved (0)  39 padding
//   40..43  played_cards        every card played, current trick included
//   44..47  voids[4]            bit s: the seat failed to follow suit s
//   48..51  belote[2], belote_holder[2]   0 none, 1 belote, 2 rebelote; holder seat
//   52..83  trick_history[8]    byte k of word t = card of seat k in trick t; all 0xFF if unplayed
//
// The engine trusts the fields (seats and suits 0..3 and so on); `set_state_bytes`
// can store anything, so the Python boundary checks states before indexing by them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "engine/card.hpp"

namespace brenik::engine {

// A broken rule or limit inside the engine; the Python boundary reports its text.
struct EngineError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class Phase : uint8_t { Bidding = 0, Playing = 1, Done = 2 };

struct Contract {
  uint8_t trump;
  uint8_t value;
  uint8_t team;
  uint8_t coinche;
};

struct GameState {
  CardSet hands[4];
  Card current_trick[4];
  uint8_t trick_lead;
  uint8_t cards_in_trick;
  Contract contract;
  uint8_t points[2];
  uint8_t tricks_won[2];
  uint8_t highest_bid;
  uint8_t highest_bid_trump;
  uint8_t highest_bidder;
  uint8_t consecutive_passes;
  uint8_t bid_coinche;
  uint8_t current_player;
  Phase phase;
  uint8_t dealer;
  uint8_t reserved;
  uint8_t padding;
  CardSet played_cards;
  uint8_t voids[4];
  uint8_t belote[2];
  uint8_t belote_holder[2];
  uint32_t trick_history[8];

  static constexpr size_t IMAGE_SIZE = 84;

  // Fresh deal: the seat after the dealer speaks first.
  static GameState deal(uint8_t dealer, const CardSet hands[4]);

  // Applies an auction action or a card without checking legality.
  // Throws EngineError("Cannot step a terminal state") in phase Done, changing nothing.
  void step(uint8_t action);

  // [NS, EW] score of the deal in game points, whatever the phase.
  // Throws EngineError for a coinche level above 2 or a declaring team above 1.
  std::array<float, 2> rewards() const;

  unsigned completed_tricks() const { return unsigned{tricks_won[0]} + tricks_won[1]; }
  CardSet hand_to_play() const { return hands[current_player]; }
  Card led_card() const { return current_trick[trick_lead]; }

  void to_image(uint8_t out[IMAGE_SIZE]) const { std::memcpy(out, this, IMAGE_SIZE); }
  static GameState from_image(const uint8_t in[IMAGE_SIZE]) {
    GameState s;
    std::memcpy(&s, in, IMAGE_SIZE);
    return s;
  }
};

static_assert(sizeof(GameState) == GameState::IMAGE_SIZE);
static_assert(std::is_trivially_copyable_v<GameState>);
static_assert(std::endian::native == std::endian::little, "the state image is the little-endian memory");
static_assert(offsetof(GameState, current_trick) == 16);
static_assert(offsetof(GameState, trick_lead) == 20);
static_assert(offsetof(GameState, contract) == 22);
static_assert(offsetof(GameState, points) == 26);
static_assert(offsetof(GameState, tricks_won) == 28);
static_assert(offsetof(GameState, highest_bid) == 30);
static_assert(offsetof(GameState, bid_coinche) == 34);
static_assert(offsetof(GameState, current_player) == 35);
static_assert(offsetof(GameState, phase) == 36);
static_assert(offsetof(GameState, dealer) == 37);
static_assert(offsetof(GameState, reserved) == 38);
static_assert(offsetof(GameState, played_cards) == 40);
static_assert(offsetof(GameState, voids) == 44);
static_assert(offsetof(GameState, belote) == 48);
static_assert(offsetof(GameState, belote_holder) == 50);
static_assert(offsetof(GameState, trick_history) == 52);

const char* phase_name(Phase p);

// "GameState { phase=..., player=..., ... }": never fails, whatever the bytes.
std::string debug_text(const GameState& s);

// A field outside the range that the rules index by, found by a state check below.
struct StateFault {
  const char* field;
  unsigned value;
  std::string text() const;  // "invalid state: current_player = 7"
};

// The fields that the rules of the current phase and the observation index by:
// seats and trumps 0..3, cards of the current trick below 32 or 0xFF, and in play at
// most 3 cards on the trick, at most 7 completed tricks, the leader's card present.
std::optional<StateFault> state_fault(const GameState& s);

// What a search that plays on by itself needs besides: in play, the seat to act follows
// the cards on the trick (seat trick_lead + cards_in_trick), so that every card it
// applies leaves the leader's card in place.
std::optional<StateFault> search_fault(const GameState& s);

}  // namespace brenik::engine
