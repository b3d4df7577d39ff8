// The rule bidders on the suit-strength score, and the scores of a seat's hand.
#include "bid/bid_eval/improved.hpp"
#include "bid/bid_eval/kelu.hpp"
#include "bid/bid_eval/maxi.hpp"
#include "bid/bid_eval/moelleux.hpp"
#include "bid/bid_eval/petit_bide.hpp"
#include "methods.hpp"

namespace brenik::py {

// Guards the bidders against a state they cannot read. On false a Python exception is pending, so
// a caller must return nullptr at once.
bool bidder_can_read(const engine::GameState& s) {
  if (s.phase == engine::Phase::Playing) return check_state(s);
  // Outside the play phase only the seat is checked: 3 passes, 4 raises an internal error that
  // names the field and its value.
  if (s.current_player > 3) {
    raise_internal(engine::StateFault{"current_player", s.current_player}.text());
    return false;
  }
  return true;
}

// Serves bid_improved and also bid_a_dd when no network is loaded, so a change of bidder here
// changes both.
PyObject* default_bid(const Env& env) {
  if (!bidder_can_read(env.state)) return nullptr;
  return PyLong_FromLong(bid::improved_v2_configurable_bid(env.state, bid::V2_DEF_L1));
}

namespace {

PyObject* bid_improved(const Env& env) { return default_bid(env); }

PyObject* bid_improved_v2(const Env& env) { return bid_improved(env); }

// Calls improved_bid itself instead of going through default_bid, so it keeps its answer when the
// default bidder changes.
PyObject* bid_improved_v1(const Env& env) {
  if (!bidder_can_read(env.state)) return nullptr;
  return PyLong_FromLong(bid::improved_bid(env.state));
}

// Common path of the four bidders below: check the state, call the given function, return its
// action as a Python int. A further bidder with this signature needs a wrapper and an entry in the
// table.
PyObject* rule_bid(const Env& env, uint8_t (*bidder)(const engine::GameState&)) {
  if (!bidder_can_read(env.state)) return nullptr;
  return PyLong_FromLong(bidder(env.state));
}

PyObject* bid_petit_bide(const Env& env) { return rule_bid(env, bid::petit_bide_bid); }
PyObject* bid_moelleux(const Env& env) { return rule_bid(env, bid::moelleux_bid); }
PyObject* bid_maxi(const Env& env) { return rule_bid(env, bid::maxi_bid); }
PyObject* bid_kelu(const Env& env) { return rule_bid(env, bid::kelu_bid); }

// Scores the hand of the seat asked for, whoever is to act, so it checks player and not
// current_player. During the play the hand holds just the cards still left.
PyObject* evaluate_hand(const Env& env, uint8_t player) {
  // The type is unsigned, so the upper bound is the whole test.
  if (player >= 4) return raise_value_error("player must be 0-3");
  const auto scores = bid::suit_strengths(env.state.hands[player]);
  const unsigned best = bid::best_suit(scores);
  // Each object is made only if the one before it succeeded. After a failure no further Python
  // object is created with an exception pending, and the single test of dict covers all four.
  Ref list(int_list(scores.data(), scores.size()));
  Ref best_suit(list ? PyLong_FromLong(long(best)) : nullptr);
  Ref best_score(best_suit ? PyLong_FromLong(scores[best]) : nullptr);
  Ref dict(best_score ? PyDict_New() : nullptr);
  if (!dict) return nullptr;
  // PyDict_SetItemString takes its own reference, so each Ref still drops its own on every way
  // out.
  if (PyDict_SetItemString(dict.get(), "scores", list.get()) < 0 ||
      PyDict_SetItemString(dict.get(), "best_suit", best_suit.get()) < 0 ||
      PyDict_SetItemString(dict.get(), "best_score", best_score.get()) < 0)
    return nullptr;
  return dict.release();
}

}  // namespace

// The functions above have internal linkage; this table is what makes them reachable from
// elsewhere.
std::vector<PyMethodDef> env_bid_methods() {
  return {
      BRENIK_METHOD(bid_improved, "($self)", "Get improved_v2_bid action (default bidding strategy)."),
      BRENIK_METHOD(bid_improved_v2, "($self)", "Alias for bid_improved (same as improved_v2)."),
      BRENIK_METHOD(bid_improved_v1, "($self)", "Get the OLD improved_bid action (legacy, pre-v2)."),
      BRENIK_METHOD(bid_petit_bide, "($self)",
                    "Get petit_bide_bid action for current state (only valid during bidding phase)."),
      BRENIK_METHOD(bid_moelleux, "($self)",
                    "Get moelleux_bid action for current state (only valid during bidding phase)."),
      BRENIK_METHOD(bid_maxi, "($self)", "Get maxi_bid action for current state (only valid during bidding phase)."),
      BRENIK_METHOD(bid_kelu, "($self)", "Get kelu_bid action for current state (only valid during bidding phase)."),
      BRENIK_METHOD(evaluate_hand, "($self, player)",
                    "Evaluate a player's hand for all 4 trump suits.\n"
                    "Returns dict: {scores: [s0,s1,s2,s3], best_suit, best_score}"),
  };
}

}  // namespace brenik::py
