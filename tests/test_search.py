"""The double-dummy solver's methods: action_oracle_dd, solve_all_suits, legal_actions_reduced."""

import random

import pytest

from _brenik import Env

SPADES, HEARTS, DIAMONDS, CLUBS = (" ".join(r + s for r in ("7", "8", "9", "J", "Q", "K", "10", "A")) for s in "SHDC")
PASS = 0


def bid(value, suit):
    return 4 * (value // 10 - 8) + suit + 1


def in_play(cards, hands, dealer=0, contract=bid(80, 0)):
    """The deal, bid by the first seat to speak and passed round: play begins."""
    env = Env.deal_with_hands(dealer, [cards(h) for h in hands])
    for action in (contract, PASS, PASS, PASS):
        env.step(action)
    assert env.phase() == 1
    return env


def test_help_texts():
    assert [getattr(Env, m).__text_signature__ for m in ("action_oracle_dd", "solve_all_suits", "legal_actions_reduced")] == ["($self)"] * 3
    assert Env.action_oracle_dd.__doc__ == (
        "Oracle DD: exact double-dummy solver. Returns optimal card for current player.\n"
        "Only valid during play phase. No time budget needed (~7ms median)."
    )
    assert Env.solve_all_suits.__doc__.split("\n")[0] == "Solve all 4 trump suits with the DD solver."
    assert Env.legal_actions_reduced.__doc__ == (
        "Legal play actions with equivalent cards collapsed to one representative.\n"
        "Two cards are equivalent when adjacent in their suit ordering with no\n"
        "outstanding card between them and identical point value — playing either\n"
        "is indistinguishable for the rest of the deal. Only valid in play phase."
    )


def test_oracle_outside_play_is_refused(cards):
    env = Env.deal_with_hands(0, [cards(h) for h in (SPADES, HEARTS, DIAMONDS, CLUBS)])
    for _ in range(4):
        with pytest.raises(RuntimeError, match="^Oracle DD only valid during play phase$"):
            env.action_oracle_dd()
        env.step(PASS)
    assert env.phase() == 2
    with pytest.raises(RuntimeError, match="^Oracle DD only valid during play phase$"):
        env.action_oracle_dd()


def test_oracle_plays_a_whole_deal_to_its_double_dummy_value(cards):
    hands = ["8S JS 7H 9H QD AD 10C AC", "7S 9S QS KS 8H JH 7D 8D", "10S AS QH KH 10H 9D JD 7C", "AH KD 10D 8C 9C JC QC KC"]
    env = in_play(cards, hands, dealer=3)
    before = (repr(env), env.to_cfn())
    value = Env.deal_with_hands(3, [cards(h) for h in hands]).solve_all_suits()["suits"][0][0]
    first = env.action_oracle_dd()
    assert (repr(env), env.to_cfn()) == before  # the solver reads only
    env.step(first)
    while env.phase() == 1:
        card = env.action_oracle_dd()
        assert card in env.legal_actions()
        env.step(card)
    # Spades trump, NS declaring 80, North on lead: both the four-suit solve and the
    # oracle at every card play the same deal out.
    assert env.get_points()[0] == value


def test_oracle_with_one_or_no_legal_card(image, cards):
    last = Env()
    one = cards("AS KS QS JS")
    last.set_state_bytes(image(hands=[1 << c for c in one], phase=1, tricks_won=(4, 3), current_player=2, trick_lead=2))
    assert last.action_oracle_dd() == one[2]
    empty = Env()
    empty.set_state_bytes(image(phase=1))
    assert empty.action_oracle_dd() == 32
    assert empty.legal_actions_reduced() == []


def test_oracle_for_east_west_picks_the_lowest_value(image, cards):
    # Last two tricks, spades trump, East to lead. Leading the 7S (first in the root
    # order: trumps lead it) loses it to the 9S and then the AH to North's 7C: NS 35.
    # Leading the AH, North ruffs it and East's 7S takes the last trick: NS 25.
    hands = ["9S 7C", "7S AH", "7H 8H", "7D 8D"]
    env = Env()
    env.set_state_bytes(image(hands=[sum(1 << c for c in cards(h)) for h in hands], phase=1,
                              tricks_won=(3, 3), current_player=1, trick_lead=1))
    assert env.action_oracle_dd() == cards("AH")[0]
    env.step(cards("7S")[0])
    while env.phase() == 1:
        env.step(env.action_oracle_dd())
    assert env.get_points()[0] == 35


def test_four_suit_values(cards):
    # North holds every spade and South every heart; North leads after dealer West.
    env = Env.deal_with_hands(3, [cards(h) for h in (SPADES, DIAMONDS, HEARTS, CLUBS)])
    before = (repr(env), env.to_cfn())
    result = env.solve_all_suits()
    assert list(result) == ["suits", "elapsed_ms"]
    assert isinstance(result["elapsed_ms"], float) and result["elapsed_ms"] >= 0.0
    suits = result["suits"]
    assert suits[0] == suits[1] == [252, 0]  # no EW trump can stop the spades
    for ns, ew in suits:
        assert ew == (252 - ns if ns in (0, 252) else 162 - ns)
    assert (repr(env), env.to_cfn()) == before
    # East on lead with every spade: with spades trump EW take all eight tricks.
    east = Env.deal_with_hands(0, [cards(h) for h in (DIAMONDS, SPADES, CLUBS, HEARTS)])
    assert east.solve_all_suits()["suits"][0] == [0, 252]


def test_four_suit_solve_of_a_mixed_deal_splits_162(cards):
    hands = ["8S JS 7H 9H QD AD 10C AC", "7S 9S QS KS 8H JH 7D 8D", "10S AS QH KH 10H 9D JD 7C", "AH KD 10D 8C 9C JC QC KC"]
    suits = Env.deal_with_hands(0, [cards(h) for h in hands]).solve_all_suits()["suits"]
    assert all(0 < ns < 252 and ns + ew == 162 for ns, ew in suits)


def test_four_suit_solve_takes_any_state_image(image):
    env = Env()
    env.set_state_bytes(image(hands=(0xFF, 0xFF0000, 0, 0x7000000), current_trick=(40, 1, 2, 3), phase=1,
                              current_player=9, dealer=200, cards_in_trick=9))
    assert len(env.solve_all_suits()["suits"]) == 4


@pytest.mark.parametrize(
    "hands, message",
    [
        ((0x3, 0x2, 0, 0), "invalid state: a card in two hands"),
        ((0x1, 0x1, 0, 0), "invalid state: a card in two hands"),  # a single legal card: refused all the same
        ((0x1FF, 0, 0, 0), "invalid state: a hand of 9 cards"),
        ((0xFF00, 0x3FF0000, 0, 0xFF), "invalid state: a hand of 10 cards"),
    ],
)
def test_impossible_hands_are_refused(image, internal_error, hands, message):
    env = Env()
    env.set_state_bytes(image(hands=hands, phase=1, contract=(1, 8, 0, 0)))
    for method in (env.action_oracle_dd, env.solve_all_suits):
        with pytest.raises(internal_error, match=f"^{message}$"):
            method()
    assert set(env.legal_actions_reduced()) <= set(env.legal_actions())  # unchanged: a single ply


def test_all_ones_image_is_refused_at_once(internal_error):
    env = Env()
    env.set_state_bytes([0xFF] * 84)
    with pytest.raises(internal_error, match="^invalid state: a card in two hands$"):
        env.solve_all_suits()


@pytest.mark.parametrize(
    "label, hands, trick, expected",
    [
        # West leads the JC; North follows in clubs.
        ("plain 7 8 9 collapse to the 9", ["7C 8C 9C AS", "KC QS", "AC 7S", "JC 8S"], "JC", "9C"),
        ("an outstanding 8 separates 7 and 9", ["7C 9C AS KS", "8C QS", "AC 7S", "JC 8S"], "JC", "7C 9C"),
        ("an 8 in the partner's hand separates", ["7C 9C AS KS", "KC QS", "8C 7S", "JC 8S"], "JC", "7C 9C"),
        ("the 8 on the trick separates", ["7C 9C AS KS", "KC QS", "AC 7S", "8C 8S"], "8C", "7C 9C"),
        ("a played 8 does not separate", ["7C 9C AS KS", "KC QS", "AC 7S", "JC 8S"], "JC", "9C"),
        ("trump 7 and 8 collapse to the 8", ["7S 8S AH KH", "KC QS", "AC 9S", "JC 10S"], "JC", "8S"),
        ("unequal points never collapse", ["QC KC AS KS", "8C QS", "7C 7S", "JC 8S"], "JC", "QC KC"),
    ],
)
def test_legal_actions_reduced(image, cards, label, hands, trick, expected):
    masks = [sum(1 << c for c in cards(h)) for h in hands]
    played = cards(trick)[0]
    masks[3] &= ~(1 << played)
    played_cards = 1 << played
    if label == "a played 8 does not separate":
        played_cards |= 1 << cards("8C")[0]
    env = Env()
    env.set_state_bytes(image(hands=masks, current_trick=(0xFF, 0xFF, 0xFF, played), trick_lead=3, cards_in_trick=1,
                              current_player=0, phase=1, played_cards=played_cards, contract=(0, 8, 0, 0)))
    assert env.legal_actions_reduced() == sorted(cards(expected)), label


def test_legal_actions_reduced_outside_play(cards):
    env = Env.deal_with_hands(0, [cards(h) for h in (SPADES, HEARTS, DIAMONDS, CLUBS)])
    assert env.legal_actions_reduced() == env.legal_actions() == list(range(41))
    env.step(bid(100, 1))
    assert env.legal_actions_reduced() == env.legal_actions()
    for _ in range(3):
        env.step(PASS)
    while env.phase() == 1:
        env.step(env.action_random())
    assert env.legal_actions_reduced() == []


def test_card_play_methods_refuse_an_unreadable_state(image, internal_error):
    env = Env()
    env.set_state_bytes(image(hands=(1, 2, 4, 8), phase=1, current_player=7))
    for method in (env.action_oracle_dd, env.legal_actions_reduced):
        with pytest.raises(internal_error, match="current_player = 7"):
            method()


def test_solver_on_mutated_end_positions(internal_error):
    """Images from the last two tricks of real deals with a byte or two changed: the
    solver answers or raises, it never crashes (the sanitized run checks its reads)."""
    pytest.importorskip("numpy")
    rng = random.Random(5)
    edges = [0, 1, 3, 4, 7, 8, 31, 32, 0x7F, 0xFE, 0xFF]
    env = Env()
    for _ in range(60):
        env.reset()
        while env.phase() == 0:
            env.step(env.bid_improved())
        snapshots = []
        while env.phase() == 1:
            if sum(env.get_tricks_won()) >= 6:
                snapshots.append(env.get_state_bytes().tolist())
            env.step(env.action_random())
        for raw in snapshots[:: max(1, len(snapshots) // 3)]:
            for _ in range(rng.randint(1, 2)):
                raw[rng.randrange(84)] = rng.choice(edges + [rng.randrange(256)])
            env.set_state_bytes(raw)
            for method in (env.action_oracle_dd, env.legal_actions_reduced, env.solve_all_suits):
                try:
                    method()
                except (RuntimeError, internal_error):
                    pass


def test_oracle_refuses_a_turn_out_of_order(image, internal_error, cards):
    # North leads the trick, but West is to act: the search would play on from a trick
    # with no leader's card.
    env = Env()
    env.set_state_bytes(image(hands=[sum(1 << c for c in cards(h)) for h in ("AS KS", "QS JS", "9S 8S", "7S AH")],
                              phase=1, tricks_won=(3, 3), trick_lead=0, current_player=3))
    with pytest.raises(internal_error, match="^invalid state: current_player after the trick's cards = 3$"):
        env.action_oracle_dd()
    assert env.legal_actions_reduced() == cards("7S AH")  # a single ply needs no turn order


def test_oracle_self_play_reaches_the_value_at_the_first_card(cards):
    """Both sides playing the oracle end each deal at the four-suit solve's value of the
    dealt hands for the contract's trump (the value at the first card)."""
    rng = random.Random(17)
    for _ in range(8):
        deck = list(range(32))
        rng.shuffle(deck)
        hands = [sorted(deck[8 * i:8 * i + 8]) for i in range(4)]
        dealer, trump = rng.randrange(4), rng.randrange(4)
        env = Env.deal_with_hands(dealer, hands)
        value = env.solve_all_suits()["suits"][trump][0]
        for action in (bid(80, trump), PASS, PASS, PASS):
            env.step(action)
        while env.phase() == 1:
            env.step(env.action_oracle_dd())
        assert env.get_points()[0] == value


def test_oracle_east_to_lead_takes_the_true_minimum():
    # True values: KS 144, AS 121, KD 114, JC 121.
    env = Env.from_cfn("W:T.J..A7/AK..K.J/Q8..9.T/J7..A7. AhTh9hKh/8cQcKc9c/8h9s7hQh/8dJdTdQd 80hNS")
    assert env.current_player() == 1
    assert Env.card_name(env.action_oracle_dd()) == "KD"
