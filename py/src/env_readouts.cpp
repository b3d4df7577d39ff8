// Read-outs, the contract and phase setters, card and action names, state bytes.
#include <string>

#include "methods.hpp"

namespace brenik::py {

using engine::GameState;
using engine::Phase;

namespace {

// Converts the Env's state to plain Python values and lets a caller overwrite parts of it. Most
// read-outs copy fields as they are, so they work in every phase; legal_actions first checks that
// the rules can read the state. The setters and set_state_bytes change only the GameState and
// leave the Env's tracking and searchers alone. Card and action names are worked out from the
// numbers alone, without an Env.
PyObject* pair(unsigned a, unsigned b) {
  const int v[2] = {int(a), int(b)};
  return int_list(v, 2);
}

// The square brackets make Py_BuildValue return a list, not a tuple.
PyObject* float_pair(float a, float b) { return Py_BuildValue("[dd]", double(a), double(b)); }

PyObject* phase(const Env& env) { return PyLong_FromLong(static_cast<uint8_t>(env.state.phase)); }
PyObject* is_terminal(const Env& env) { return PyBool_FromLong(env.state.phase == Phase::Done); }
PyObject* current_player(const Env& env) { return PyLong_FromLong(env.state.current_player); }
PyObject* get_dealer(const Env& env) { return PyLong_FromLong(env.state.dealer); }
PyObject* get_trick_lead(const Env& env) { return PyLong_FromLong(env.state.trick_lead); }
PyObject* get_points(const Env& env) { return pair(env.state.points[0], env.state.points[1]); }
PyObject* get_tricks_won(const Env& env) { return pair(env.state.tricks_won[0], env.state.tricks_won[1]); }
PyObject* get_belote(const Env& env) { return pair(env.state.belote[0], env.state.belote[1]); }
PyObject* get_played_cards(const Env& env) { return int_list_from_mask(env.state.played_cards); }

PyObject* get_hands(const Env& env) {
  Ref hands(PyList_New(4));
  if (!hands) return nullptr;
  for (int seat = 0; seat < 4; ++seat) {
    PyObject* hand = int_list_from_mask(env.state.hands[seat]);
    if (!hand) return nullptr;
    // The list takes over the hand's reference, so only the outer list has to be released on a
    // failure.
    PyList_SET_ITEM(hands.get(), seat, hand);
  }
  return hands.release();
}

PyObject* get_current_trick(const Env& env) {
  int cards[4];
  for (int seat = 0; seat < 4; ++seat) {
    const uint8_t c = env.state.current_trick[seat];
    // Entries are ordered by seat and not by order of play: if only seat 2 has played, with card
    // 5, the result is [-1, -1, 5, -1].
    cards[seat] = c == engine::NO_CARD ? -1 : c;
  }
  return int_list(cards, 4);
}

PyObject* legal_actions(const Env& env) {
  // A state that was loaded from bytes or changed by a setter may be one the rules cannot read, so
  // it is tested before the mask is computed.
  if (!check_state(env.state)) return nullptr;
  return legal_list(env);
}

PyObject* rewards(const Env& env) {
  // Rewards are computed only for a finished deal; until then both teams read 0.
  if (env.state.phase != Phase::Done) return float_pair(0.0f, 0.0f);
  const auto r = env.state.rewards();
  return float_pair(r[0], r[1]);
}

// Reduces the rewards to who got more: 0.3 against 0.7 becomes [0.0, 1.0]. An unfinished deal
// gives [0.0, 0.0], which keeps it distinct from the tie's [0.5, 0.5].
PyObject* deal_outcome(const Env& env) {
  if (env.state.phase != Phase::Done) return float_pair(0.0f, 0.0f);
  const auto r = env.state.rewards();
  if (r[0] > r[1]) return float_pair(1.0f, 0.0f);
  if (r[1] > r[0]) return float_pair(0.0f, 1.0f);
  return float_pair(0.5f, 0.5f);
}

PyObject* get_contract(const Env& env) {
  const GameState& s = env.state;
  // Both conditions are needed. Outside the auction the contract is reported even when highest_bid
  // is 0, as can happen when it was set by hand.
  if (s.highest_bid == 0 && s.phase == Phase::Bidding) return PyDict_New();
  // The state stores the value in tens, so a stored 8 is reported as 80.
  return Py_BuildValue("{sisisisi}", "trump", int(s.contract.trump), "value", int(s.contract.value) * 10, "team",
                       int(s.contract.team), "coinche", int(s.contract.coinche));
}

PyObject* text(const std::string& s) { return PyUnicode_FromStringAndSize(s.data(), Py_ssize_t(s.size())); }

// Tests the range before the engine is asked for the name, on behalf of card_name and of
// action_name outside the auction.
PyObject* checked_card_name(uint8_t card) {
  if (card >= 32) return raise_value_error("Invalid card index: " + std::to_string(card));
  return text(engine::card_name(card));
}

PyObject* card_name(uint8_t card_idx) { return checked_card_name(card_idx); }

PyObject* action_name(uint8_t action, uint8_t phase) {
  // The phase is the caller's argument. Any value other than 0 makes the action a card, so a
  // finished deal's phase 2 is read the same way as 1.
  if (phase != 0) return checked_card_name(action);
  if (action == engine::PASS) return text("Pass");
  // An empty result means the action is not a bid of value and suit, and the tests below take
  // over.
  if (const auto bid = engine::decode_bid(action)) {
    const char suit = engine::SUIT_LETTERS[bid->trump];
    if (bid->value == engine::CAPOT_VALUE) return text(std::string("Capot") + suit);
    // A bid holds its value in tens: 9 is written as 90, followed by the letter of the trump suit.
    return text(std::to_string(10 * unsigned{bid->value}) + suit);
  }
  if (action == engine::COINCHE) return text("Coinche");
  if (action == engine::SURCOINCHE) return text("Surcoinche");
  // An action that matches nothing is no error in the auction: its number is returned behind a
  // question mark, in the form "?200".
  std::string unknown = std::to_string(action);
  unknown.insert(unknown.begin(), '?');
  return text(unknown);
}

PyObject* set_contract(Env& env, uint8_t trump, uint16_t value, uint8_t team, uint8_t coinche) {
  // The division drops the last digit: 80 and 85 are both stored as 8, and get_contract reports 80
  // for either. The phase and highest_bid are left unchanged, so during an auction without a bid
  // get_contract still returns an empty dict.
  env.state.contract = engine::Contract{trump, uint8_t(value / 10), team, coinche};
  return none();
}

PyObject* set_phase_playing(Env& env) {
  // Acts on the state alone; the Env's tracking is not passed along.
  engine::start_play_keeping_trick(env.state);
  return none();
}

PyObject* get_state_bytes(const Env& env) {
  uint8_t image[GameState::IMAGE_SIZE];
  // The image holds the GameState and nothing else of the Env: no histories, generator, networks
  // or searchers.
  env.state.to_image(image);
  return new_uint8_array(image, GameState::IMAGE_SIZE);
}

PyObject* set_state_bytes(Env& env, const ByteList& bytes) {
  // from_image gets a bare pointer and cannot know the length, so the size must match exactly
  // before the call.
  if (bytes.size() != GameState::IMAGE_SIZE) return raise_value_error("Invalid state bytes length");
  // Replaces the whole state without judging its content. The methods that apply the rules, such
  // as step and legal_actions, run their own check later. The histories still describe the play
  // before the load, and the observations go on reading them.
  env.state = GameState::from_image(bytes.data());
  return none();
}

}  // namespace

std::vector<PyMethodDef> env_readout_methods() {
  return {
      BRENIK_METHOD(phase, "($self)", "Get current phase: 0=Bidding, 1=Playing, 2=Done."),
      BRENIK_METHOD(is_terminal, "($self)", "Is the game over?"),
      BRENIK_METHOD(current_player, "($self)", "Get current player index (0-3)."),
      BRENIK_METHOD(get_dealer, "($self)", "Get dealer seat (0-3)."),
      BRENIK_METHOD(get_trick_lead, "($self)", "Get trick lead seat (0-3)."),
      BRENIK_METHOD(get_points, "($self)", "Get points per team [NS, EW]."),
      BRENIK_METHOD(get_tricks_won, "($self)", "Get tricks won per team [NS, EW]."),
      BRENIK_METHOD(get_belote, "($self)", "Get belote state per team [NS, EW]. 0=none, 1=belote, 2=rebelote."),
      BRENIK_METHOD(get_hands, "($self)", "Get all 4 hands as lists of card indices."),
      BRENIK_METHOD(get_current_trick, "($self)", "Get current trick as 4 elements (-1 if seat hasn't played)."),
      BRENIK_METHOD(get_played_cards, "($self)", "Get list of all played card indices."),
      BRENIK_METHOD(legal_actions, "($self)", "Get legal actions as a list of action indices."),
      BRENIK_METHOD(rewards, "($self)", "Get rewards for both teams [NS, EW]."),
      BRENIK_METHOD(deal_outcome, "($self)",
                    "Get binary deal outcome [NS_outcome, EW_outcome].\n1.0/0.0 for win/loss, 0.5/0.5 for void/tie."),
      BRENIK_METHOD(get_contract, "($self)", "Get contract info as a dict. Empty if no contract yet."),
      BRENIK_METHOD(card_name, "(card_idx)", "Get card name from index (e.g. \"7S\", \"JH\", \"AD\")."),
      BRENIK_METHOD(action_name, "(action, phase)", "Get action name. Phase 0=bidding, 1=playing."),
      BRENIK_METHOD(set_contract, "($self, trump, value, team, coinche)",
                    "Set contract manually (for analysis mode). trump: 0-3, value: e.g. 80/90/.../160/250, team: 0-1, "
                    "coinche: 0-2."),
      BRENIK_METHOD(set_phase_playing, "($self)", "Skip bidding phase and go directly to playing."),
      BRENIK_METHOD(get_state_bytes, "($self)", "Get a copy of the internal state as bytes (for MCTS)."),
      BRENIK_METHOD(set_state_bytes, "($self, bytes)", "Restore state from bytes (for MCTS)."),
  };
}

}  // namespace brenik::py
