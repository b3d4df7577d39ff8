"""The rule-based card players, random rollouts and oracle MCTS: action_heuristic_play,
action_maxi_play, rollout, action_oracle_mcts."""

import faulthandler
import math
import random
import struct

import pytest

from _brenik import Env

SEATS = "NESW"
HEARTS = 1
PASS = 0


def position(cards, hands, trump=HEARTS, lead="N", played="", value=80, team=0):
    """Hands N, E, S, W; the contract set by hand, play begun with `lead` on lead, then
    the `played` cards stepped in turn."""
    leader = SEATS.index(lead)
    env = Env.deal_with_hands((leader + 3) % 4, [cards(h) for h in hands])
    env.set_contract(trump, value, team, 0)
    env.set_phase_playing()
    for c in cards(played):
        env.step(c)
    return env


# (what the rule says, hands N E S W, leader, cards played, the heuristic's card); hearts
# are trumps and NS declare 80.
HEURISTIC_CASES = [
    ("a side suit: the lowest card above the table's best, the 10 over the K",
     ["7C", "KS 7D", "10S AS 7S", "8C"], "E", "KS", "10S"),
    ("a side suit, only lower cards: the lowest-point one",
     ["7C", "KS 7D", "QS JS", "8C"], "E", "KS", "JS"),
    ("a trump on the table: the lowest-point card of the suit, not the K over the Q",
     ["QS 7C", "7H 8D", "KS 8S 7D", "9C"], "N", "QS 7H", "8S"),
    ("the partner winning, the next seat cannot beat him: the highest-point card",
     ["AS", "8S 8D", "10S 7S", "9S 7D"], "N", "AS 8S", "10S"),
    ("the partner winning, the next seat can ruff: the lowest-point card",
     ["AS", "8S 8D", "10S 7S", "KD 7H"], "N", "AS 8S", "7S"),
    ("last to play, the partner winning: the highest-point card, whoever holds trumps",
     ["10S 9S 8H", "7S JH", "AS 8C", "8S 9D"], "E", "7S AS 8S", "10S"),
    ("last to play, cannot follow, the partner winning: the highest-point card, the J of trumps",
     ["JH AD 7C", "7S JD", "AS 8C", "8S 9D"], "E", "7S AS 8S", "JH"),
    ("cannot follow: the weakest trump by trump order, the A below the 9",
     ["AS 7C", "9H AH 7D", "8C", "9C"], "N", "AS", "AH"),
    ("cannot follow and no trump: the lowest-point card",
     ["AS 7C", "10D KC 8D", "8C", "9C"], "N", "AS", "8D"),
    ("trumps led: the weakest trump of the legal cards",
     ["7H 7C", "AH KH 8D", "8C", "9C"], "N", "7H", "KH"),
    ("cannot follow, the partner winning, the next seat can ruff: the lowest-point card",
     ["AS 7C", "8S 9D", "JH 10D 8C", "7H KD"], "N", "AS 8S", "8C"),
    ("cannot follow, the partner winning, the next seat cannot beat him: the highest-point card",
     ["AS 7C", "8S 9D", "JH 10D 8C", "7S KD"], "N", "AS 8S", "JH"),
    ("the partner's trump, the next seat holds a stronger one: the lowest-point card",
     ["9H 7C", "7H 8D", "10S 8C", "JH 9D"], "N", "9H 7H", "8C"),
    ("the partner's trump, the next seat holds only weaker ones: the highest-point card",
     ["9H 7C", "7H 8D", "10S 8C", "8H 9D"], "N", "9H 7H", "10S"),
    ("the declarer leads its strongest trump when no opponent can beat it",
     ["JH 7H AS 7D", "8H 8S", "9C", "KS 7C"], "N", "", "JH"),
    ("the strongest trump unsafe: a safe side-suit card, not the weakest trump",
     ["9H 7H AS 7D", "JH KS", "9C", "8S 7C"], "N", "", "AS"),
    ("a defender never leads trumps first: no safe card, the shortest side suit",
     ["KD KC 10C", "JH 7D 8C 9C", "AD AC", "7S"], "E", "", "7D"),
    ("no opponent holds a trump: no trump lead",
     ["JH 7H 8S", "AS", "7C", "9D"], "N", "", "8S"),
    ("only trumps and the strongest unsafe: the lowest-point card",
     ["7H 8H", "JH", "7C", "9D"], "N", "", "7H"),
    ("side suits of equal length: the first in suit order",
     ["7S 7D KC QC", "AS AD AC", "", ""], "N", "", "7S"),
    ("a lead the partner could beat is still safe",
     ["KS 7D", "7S", "AS", "8S"], "N", "", "KS"),
    ("an opponent void in the suit with a trump makes its lead unsafe",
     ["AS 7S 7D", "7H 9D", "8C", "9C"], "N", "", "7D"),
]


# (what the convention says, hands N E S W, leader, contract value, the maxi card); hearts
# are trumps and NS declare.
MAXI_CASES = [
    ("K and Q of trumps, four trumps: the K, though no opponent holds a trump",
     ["KH QH 7H 8H AS", "7S", "", ""], "N", 80, "KH"),
    ("K and Q of trumps, three trumps: the Q", ["KH QH 7H AS", "7S", "", "8H"], "N", 80, "QH"),
    ("110 or more: the strongest trump when safe", ["JH 9H 7H AS", "8H", "", ""], "N", 110, "JH"),
    ("110 or more, the strongest trump unsafe: the weakest", ["9H AH 7H AS", "JH", "", ""], "N", 110, "7H"),
    ("below 110: a lone J of trumps", ["JH AS 7D", "8H", "", ""], "N", 80, "JH"),
    ("below 110: the J with other trumps, the weakest trump", ["JH AH 9H AS", "8H", "", ""], "N", 80, "AH"),
    ("below 110, no J: the weakest of the 7, 8 and Q", ["9H QH 8H AS", "7H", "", ""], "N", 80, "8H"),
    ("below 110, no J nor small trump: the shortest side suit", ["9H AH AS 7D 8D", "JH", "", ""], "N", 80, "AS"),
    ("120 or more, no opponent trump: a safe highest side card", ["9H AH AS QS 7D 8D 9D", "KS", "", ""], "N", 120, "AS"),
    ("neutral lead: the Q of A-Q without the K", ["9H AH AS QS 7D 8D 9D", "KS", "", ""], "N", 80, "QS"),
    ("neutral lead: the lowest-point card of the longest side suit", ["9H 7S 8D 9D KD", "", "", ""], "N", 80, "8D"),
    ("neutral lead without trumps", ["AS QS 7D", "7H", "", ""], "N", 80, "QS"),
    ("defender with one trump: a side singleton below the 10", ["AS", "7H KS 7D 8D", "", ""], "E", 80, "KS"),
    ("defender with two trumps: never a singleton 10 or A by that rule",
     ["AS", "7H 8H 10S AD 7C 8C", "9H 7S 7C", ""], "E", 80, "8C"),
    ("defender with three trumps: the longest side suit, an Ace winning the tie",
     ["", "7H 8H 9H KS QS AD 7D", "", ""], "E", 80, "AD"),
    ("defender with three trumps: a strictly longer side suit", ["", "7H 8H 9H KS QS JS AD 7D", "", ""], "E", 80, "KS"),
    ("defender with only trumps: the lowest-point card", ["", "7H 8H 9H JH", "", ""], "E", 80, "7H"),
    ("defender, 100 or less, one trump and no side pair: the trump",
     ["KS 7D 7C", "JH AS 10D AC", "8S 8D 8C", ""], "E", 80, "JH"),
    ("defender, 110, one trump and no side pair: a safe highest side card",
     ["KS 7D 7C", "JH AS 10D AC", "8S 8D 8C", ""], "E", 110, "AS"),
]


PLAYER_CASES = [("action_heuristic_play", rule, hands, lead, played, 80, card)
                for rule, hands, lead, played, card in HEURISTIC_CASES]
PLAYER_CASES += [("action_maxi_play", rule, hands, lead, "", value, card) for rule, hands, lead, value, card in MAXI_CASES]
PLAYER_CASES += [("action_maxi_play", "following as the heuristic does", ["7C", "KS 7D", "10S AS 7S", "8C"], "E", "KS",
                  80, "10S")]


@pytest.mark.parametrize("player, rule, hands, lead, played, value, expected", PLAYER_CASES,
                         ids=[f"{c[0]}: {c[1]}" for c in PLAYER_CASES])
def test_player_rules(cards, player, rule, hands, lead, played, value, expected):
    env = position(cards, hands, lead=lead, played=played, value=value)
    before = repr(env)
    assert Env.card_name(getattr(env, player)()) == expected
    assert repr(env) == before


def test_contract_comes_from_the_contract_fields(cards):
    # The auction fields stay 0 after set_contract: EW declaring must make E a declarer.
    env = position(cards, ["KD KC 10C 7H", "JH 7D 8C 9C", "AD AC", "7S"], lead="E", team=1)
    assert env.get_contract()["team"] == 1
    assert Env.card_name(env.action_heuristic_play()) == "JH"


def test_one_or_no_legal_card(cards):
    assert Env.card_name(position(cards, ["AS", "", "", ""]).action_heuristic_play()) == "AS"
    assert Env.card_name(position(cards, ["AS", "", "", ""]).action_maxi_play()) == "AS"
    empty = position(cards, ["", "", "", ""])
    assert empty.action_heuristic_play() == empty.action_maxi_play() == 32
    assert empty.action_oracle_mcts(1) == 0


def test_help_texts():
    assert Env.action_heuristic_play.__text_signature__ == Env.action_maxi_play.__text_signature__ == "($self)"
    assert Env.rollout.__text_signature__ == "($self, n)"
    assert Env.action_oracle_mcts.__text_signature__ == "($self, time_ms)"
    assert Env.action_heuristic_play.__doc__ == (
        "Get heuristic play action (perfect-info deterministic heuristic).\nOnly valid during play phase.")
    assert Env.action_maxi_play.__doc__ == (
        "Get maxi play action (perfect-info convention-linked heuristic).\nOnly valid during play phase.")
    assert Env.rollout.__doc__ == "Run n random rollouts from current state and return average rewards."
    assert Env.action_oracle_mcts.__doc__ == (
        "Oracle MCTS: perfect-information MCTS with time budget.\n"
        "Sees all hands — strongest possible play but \"cheats\".")


@pytest.mark.parametrize("method, args, text", [
    ("action_heuristic_play", (), "Heuristic play only valid during play phase"),
    ("action_maxi_play", (), "Maxi play only valid during play phase"),
    ("action_oracle_mcts", (10,), "Oracle MCTS only valid during play phase"),
])
def test_players_refuse_outside_play(cards, method, args, text):
    env = Env.deal_with_hands(0, [cards("7S"), cards("8S"), cards("9S"), cards("JS")])
    for _ in range(4):
        with pytest.raises(RuntimeError, match=f"^{text}$"):
            getattr(env, method)(*args)
        env.step(PASS)
    assert env.phase() == 2
    with pytest.raises(RuntimeError, match=f"^{text}$"):
        getattr(env, method)(*args)


def test_bad_states_raise_the_internal_error(image, internal_error):
    # The seat to act does not follow the trick's cards; a coinche level no score knows.
    env = Env()
    env.set_state_bytes(image(hands=(1, 2, 4, 8), phase=1, current_player=2))
    for call in (env.action_heuristic_play, env.action_maxi_play, lambda: env.rollout(1),
                 lambda: env.action_oracle_mcts(1)):
        with pytest.raises(internal_error, match="current_player"):
            call()
    env.set_state_bytes(image(hands=(1, 2, 4, 8), phase=1, contract=(0, 8, 0, 3)))
    assert env.action_heuristic_play() == 0
    for call in (lambda: env.rollout(1), lambda: env.action_oracle_mcts(1)):
        with pytest.raises(internal_error, match="contract.coinche"):
            call()
    # From the auction, play would start on seven completed tricks and more.
    env.set_state_bytes(image(hands=(1, 2, 4, 8), tricks_won=(5, 3)))
    with pytest.raises(internal_error, match="completed tricks"):
        env.rollout(1)


def test_oracle_mcts_without_iterations_plays_the_lowest_legal_card(cards):
    env = position(cards, ["KS 7D 9D", "", "", "8D"], lead="W", played="8D")
    assert env.action_oracle_mcts(0) == cards("7D")[0]


def test_oracle_mcts_is_repeatable_and_plays_legal_cards():
    env = Env()
    env.reset()
    while env.phase() == 0:
        env.step(env.bid_improved())
    if env.phase() != 1:
        env.set_contract(0, 80, 0, 0)
        env.set_phase_playing()
    while env.phase() == 1:
        card = env.action_oracle_mcts(2)
        assert card in env.legal_actions()
        assert env.action_oracle_mcts(2) == card
        env.step(card)


def test_oracle_mcts_iteration_count_wraps(cards):
    # 700 x 6,135,668 wraps to 304 iterations in 32 bits: the call is quick.
    env = position(cards, [" ".join(r + s for r in ("7", "8", "9", "J", "Q", "K", "10", "A")) for s in "SHDC"])
    faulthandler.dump_traceback_later(60, exit=True)
    try:
        card = env.action_oracle_mcts(6135668)
    finally:
        faulthandler.cancel_dump_traceback_later()
    assert card in env.legal_actions()
    with pytest.raises(OverflowError):
        env.action_oracle_mcts(1 << 32)
    with pytest.raises(OverflowError):
        env.action_oracle_mcts(-1)


def test_rollout_edge_cases(cards):
    env = position(cards, ["AS KS", "7S 8S", "7D 8D", "7C 8C"])
    assert all(math.isnan(x) for x in env.rollout(0))
    done = Env.deal_with_hands(0, [[], [], [], []])
    for _ in range(4):
        done.step(PASS)
    assert done.rollout(5) == done.rewards() == [0.0, 0.0]
    with pytest.raises(OverflowError):
        env.rollout(-1)
    with pytest.raises(TypeError):
        env.rollout("3")


def last_tricks(image, cards, hands, trump=HEARTS, lead=0, tricks_won=(4, 3)):
    """The last tricks of a deal: NS declare 80, seat `lead` on lead."""
    env = Env()
    env.set_state_bytes(image(hands=[sum(1 << c for c in cards(h)) for h in hands], phase=1, tricks_won=tricks_won,
                              current_player=lead, trick_lead=lead, contract=(trump, 8, 0, 0)))
    return env


def test_rollout_of_a_finished_contract_gives_its_rewards(image, cards):
    env = last_tricks(image, cards, ["AS", "7S", "7D", "7C"])
    for c in cards("AS 7S 7D 7C"):
        env.step(c)
    assert env.phase() == 2
    assert env.rollout(3) == env.rewards()


def test_rollout_plays_the_auction_and_keeps_the_state():
    env = Env()
    env.reset()
    env.step(env.bid_improved())
    before = (repr(env), env.get_observation(), env.get_played_cards())
    ns, ew = env.rollout(200)
    assert (repr(env), env.get_observation(), env.get_played_cards()) == before
    # Random contracts mostly fail or score in the hundreds; two equal means would be odd.
    assert ns > 0 and ew > 0 and (ns, ew) != tuple(env.rollout(200))
    # Means of 3 are divided in single precision.
    assert all(struct.unpack("f", struct.pack("f", x))[0] == x for x in env.rollout(3))


def test_rollout_from_play_means_in_single_precision(image, cards):
    # North takes both tricks whatever is played: every rollout scores the same.
    env = last_tricks(image, cards, ["AS KS", "7S 8S", "7D 8D", "7C 8C"], trump=0, tricks_won=(3, 3))
    once = env.rollout(1)
    assert env.rollout(7) == once


def test_rollout_without_a_legal_card(cards, internal_error):
    env = position(cards, ["", "", "", ""])
    with pytest.raises(internal_error, match="^cannot sample empty range$"):
        env.rollout(1)
    assert env.rollout(0) != env.rollout(0)  # nan: nothing was played


def test_random_images_through_the_players(internal_error):
    rng = random.Random(12)
    env = Env()
    for _ in range(1500):
        raw = [rng.randrange(256) for _ in range(84)]
        if rng.random() < 0.7:  # mostly states that pass the checks, so the players run
            raw[16:20] = [rng.choice([rng.randrange(32), 0xFF]) for _ in range(4)]
            raw[20], raw[21] = rng.randrange(4), rng.randrange(4)
            raw[22], raw[31], raw[36] = rng.randrange(4), rng.randrange(4), rng.choice([0, 1, 1, 1, 2, 5])
            raw[24], raw[25] = rng.choice([0, 0, 1, 1, 2]), rng.choice([0, 0, 1, 2, 3])
            raw[32], raw[34] = rng.randrange(5), rng.randrange(4)
            raw[28], raw[29] = rng.randrange(5), rng.randrange(4)
            raw[35] = (raw[20] + raw[21]) % 4 if rng.random() < 0.9 else rng.randrange(256)
            if raw[16 + raw[20]] == 0xFF and raw[21]:
                raw[16 + raw[20]] = rng.randrange(32)
        env.set_state_bytes(raw)
        for call in (env.action_heuristic_play, env.action_maxi_play, lambda: env.rollout(2),
                     lambda: env.action_oracle_mcts(rng.randrange(3))):
            try:
                call()
            except (RuntimeError, internal_error):
                pass
