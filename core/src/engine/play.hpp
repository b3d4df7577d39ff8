// Card play: the legal cards of the seat to act and the application of a card.
#pragma once

#include "engine/card.hpp"
#include "engine/state.hpp"

namespace brenik::engine {

// Legal cards of `current_player` (meant for phase Playing; the phase is not read).
CardSet legal_plays(const GameState& s);

// The rule behind legal_plays, from what the trick shows, for a hand that plays onto a
// trick of n >= 1 cards: `led` the suit led (4 or more: a lead that is no card),
// `beating_trumps()` the trumps above every trump on the trick (every trump when none
// lies there), `partner_wins()` whether the player's partner holds the trick so far.
// The two are asked only when the rule needs them (following suit needs neither), so
// that each caller derives them its own way: the engine from the state, the solver
// from the trick it carries.
template <class BeatingTrumps, class PartnerWins>
inline CardSet legal_on_trick(CardSet hand, unsigned led, unsigned n, unsigned trump, BeatingTrumps beating_trumps,
                              PartnerWins partner_wins) {
  trump &= 3;
  const CardSet follow = led < 4 ? hand & SUIT_MASK[led] : 0;
  if (led == trump) {
    if (!follow) return hand;
    const CardSet over = follow & beating_trumps();
    return over ? over : follow;
  }
  if (follow) return follow;
  // Unable to follow: ruff, over-ruffing when possible, unless the partner holds the
  // trick (then any card, but a hand of trumps alone must still over-ruff if it can).
  const CardSet trumps = hand & SUIT_MASK[trump];
  const CardSet over = trumps ? trumps & beating_trumps() : 0;
  if (n >= 2 && partner_wins()) return hand != trumps || !over ? hand : over;
  return over ? over : hand;
}

// What the winner of the last trick adds: 100 when its team took all eight tricks, else 10.
constexpr unsigned last_trick_bonus(unsigned winner_team_tricks) { return winner_team_tricks == 8 ? 100 : 10; }

// Start of card play: phase Playing, the seat after the dealer leads and is to play,
// no card on the trick. The end of an auction, the CFN reader and the four-suit solve
// start the play this way.
void start_play(GameState& s);
// The same, leaving the trick and its card count as they are (the analysis setter
// `set_phase_playing`, which may be called in the middle of a trick).
void start_play_keeping_trick(GameState& s);

// Plays `card` for `current_player`: trick, voids, belote, trick completion and the
// end of the deal. Checks neither the phase, nor ownership, nor legality.
void apply_play(GameState& s, Card card);

}  // namespace brenik::engine
