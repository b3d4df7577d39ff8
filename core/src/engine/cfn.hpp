// CFN ("Contrée FEN Notation"): a deal position as one line of three sections.
//
//   DEALER ":" N "/" E "/" S "/" W   " "   TRICKS   " "   CONTRACT
//
//   hand      "-", or four suit groups (spades.hearts.diamonds.clubs) of the rank
//             characters 7 8 9 J Q K T A, e.g. "J8.97.AQ.AT" (written from A down)
//   TRICKS    "-", or the cards played, tricks split by "/", each trick from its
//             leader, a card being rank + suit ("Js", "Th"); the last may be unfinished
//   CONTRACT  "0" (four passes) | VALUE SUIT TEAM ["x" | "xx"]: "90hNS", "250cEWxx"
//             | "bid:0/p" PASSES "/" PLAYER | "bid:" VALUE SUIT BIDDER "/p" PASSES "/c" LEVEL "/" PLAYER
//
// CfnPosition is what the reader gives back: the state, the played cards in text
// order and the set each seat played. Every card is played at most once, so the list
// never holds more than 32 cards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "engine/state.hpp"

namespace brenik::engine {

enum class CfnErrorKind : uint8_t {
  InvalidFormat,
  InvalidDealer,
  InvalidHand,
  InvalidCard,
  InvalidContract,
  InvalidTrick,
  OverlappingCards,
  WrongCardCount,  // part of the error type; the reader checks no card counts
};

struct CfnError {
  CfnErrorKind kind;
  std::string detail;  // the text after the kind's prefix; empty for OverlappingCards

  // "invalid contract: 95hNS", "overlapping cards between hands/tricks", ...
  std::string text() const;
};

// A value or the reader's error.
template <class T>
class CfnResult {
 public:
  CfnResult(T value) : v_(std::move(value)) {}
  CfnResult(CfnError error) : v_(std::move(error)) {}
  bool ok() const { return v_.index() == 0; }
  const T& value() const { return std::get<0>(v_); }
  const CfnError& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, CfnError> v_;
};

struct CfnPosition {
  GameState state;
  Card played[32];
  uint8_t played_count;
  CardSet played_by_seat[4];
};

// The CFN line of a state. Reads nothing outside the state whatever its bytes: at most
// eight completed tricks and four cards of the current trick are written, and a seat,
// suit or card out of range is written as '?', which the reader refuses.
std::string to_cfn(const GameState& s);

// Reads a CFN line, checking in a fixed order and returning the first failure.
// Card counts and the legality of the recorded plays are not checked.
CfnResult<CfnPosition> from_cfn(std::string_view text);

// Exactly the characters of CFN_RANK_CHARS, CFN_SUIT_CHARS and SEAT_LETTERS.
CfnResult<uint8_t> char_to_rank(char c);    // else InvalidCard("unknown rank 'c'")
CfnResult<uint8_t> char_to_suit(char c);    // else InvalidCard("unknown suit 'c'")
CfnResult<uint8_t> char_to_player(char c);  // else InvalidDealer("unknown player 'c'")

// Writes the contract ("0", a resolved contract) or the auction ("bid:...") into `s`:
// phase Done, Playing or Bidding respectively. Fails with InvalidContract(text).
std::optional<CfnError> parse_contract_section(std::string_view text, GameState& s);

// Restarts the card play from the dealer's left and plays `cards` in order with
// apply_play; the contract, the hands and the auction fields are kept. Each card
// must lie in the hand of the seat whose turn it is.
void replay_tricks(GameState& s, const Card* cards, size_t count);

}  // namespace brenik::engine
