"""Read-outs, the contract and phase setters, card and action names, state bytes."""

import pytest

from _brenik import Env

HANDS = ["8S JS 7H 9H QD AD 10C AC", "7S 9S QS KS 8H JH 7D 8D", "10S AS QH KH 10H 9D JD 7C", "AH KD 10D 8C 9C JC QC KC"]
PASS = 0


def env_with(cards, dealer=0):
    return Env.deal_with_hands(dealer, [cards(h) for h in HANDS])


def readouts(env):
    return {
        name: getattr(env, name)()
        for name in (
            "phase", "is_terminal", "current_player", "get_dealer", "get_trick_lead", "get_points",
            "get_tricks_won", "get_belote", "get_hands", "get_current_trick", "get_played_cards",
            "rewards", "deal_outcome", "get_contract",
        )
    } | {"repr": repr(env)}


def test_a_new_env():
    r = readouts(Env())
    assert {k: v for k, v in r.items() if k not in ("get_hands", "repr")} == {
        "phase": 0, "is_terminal": False, "current_player": 1, "get_dealer": 0, "get_trick_lead": 0,
        "get_points": [0, 0], "get_tricks_won": [0, 0], "get_belote": [0, 0], "get_current_trick": [-1, -1, -1, -1],
        "get_played_cards": [], "rewards": [0.0, 0.0], "deal_outcome": [0.0, 0.0], "get_contract": {},
    }
    assert Env().legal_actions() == list(range(41))


def test_contract_through_the_auction(cards):
    env = env_with(cards)
    env.step(PASS)
    assert env.get_contract() == {}
    env.step(6)  # S: 90 hearts
    assert env.get_contract() == {"trump": 0, "value": 0, "team": 0, "coinche": 0}
    env.step(10)  # W: 100 hearts
    for _ in range(3):
        env.step(PASS)
    assert env.get_contract() == {"trump": 1, "value": 100, "team": 1, "coinche": 0}
    assert env.phase() == 1 and env.rewards() == [0.0, 0.0] and env.deal_outcome() == [0.0, 0.0]


def test_a_passed_out_deal():
    env = Env()
    for _ in range(4):
        env.step(PASS)
    assert (env.phase(), env.is_terminal()) == (2, True)
    assert env.rewards() == [0.0, 0.0] and env.deal_outcome() == [0.5, 0.5]
    assert env.get_contract() == {"trump": 0, "value": 0, "team": 0, "coinche": 0}
    assert env.legal_actions() == []


def test_analysis_setup(cards):
    env = env_with(cards, dealer=2)
    assert env.set_contract(1, 95, 0, 2) is None
    assert env.get_contract() == {}  # still in the auction, no bid made
    assert env.set_phase_playing() is None
    assert (env.current_player(), env.get_trick_lead(), env.phase()) == (3, 3, 1)
    assert env.get_contract() == {"trump": 1, "value": 90, "team": 0, "coinche": 2}
    assert env.legal_actions() == cards(HANDS[3])
    first = cards("AH")[0]
    env.step(first)
    assert env.get_current_trick() == [-1, -1, -1, first]
    assert env.get_played_cards() == [first]


@pytest.mark.parametrize(
    "args, stored",
    [((0, 2600, 0, 0), (0, 40, 0, 0)), ((5, 80, 3, 7), (5, 80, 3, 7)), ((3, 250, 1, 1), (3, 250, 1, 1)), ((0, 9, 0, 0), (0, 0, 0, 0))],
)
def test_set_contract_stores_as_given(args, stored):
    env = Env()
    env.set_contract(*args)
    env.set_phase_playing()
    assert tuple(env.get_contract()[k] for k in ("trump", "value", "team", "coinche")) == stored


def test_set_contract_ranges():
    env = Env()
    for args in [(0, 65536, 0, 0), (256, 80, 0, 0), (0, 80, 0, -1)]:
        with pytest.raises(OverflowError, match="^out of range integral type conversion attempted$"):
            env.set_contract(*args)
    with pytest.raises(TypeError, match="^argument 'team': "):
        env.set_contract(0, 80, "x", 0)
    with pytest.raises(TypeError, match=r"^Env.set_contract\(\) missing 1 required positional argument: 'coinche'$"):
        env.set_contract(0, 80, 0)


def test_scores_after_play(cards):
    env = env_with(cards)
    env.set_contract(1, 80, 0, 0)
    env.set_phase_playing()
    hands = env.get_hands()
    while not env.is_terminal():
        assert env.rewards() == [0.0, 0.0]
        env.step(env.action_random())
    assert env.get_hands() == [[], [], [], []]
    assert env.get_played_cards() == list(range(32)) and sorted(c for h in hands for c in h) == list(range(32))
    assert sum(env.get_tricks_won()) == 8 and sum(env.get_points()) in (162, 252)
    ns, ew = env.rewards()
    assert ns % 10 == 0 and ew % 10 == 0 and type(ns) is float
    expected = [0.5, 0.5] if ns == ew else [1.0, 0.0] if ns > ew else [0.0, 1.0]
    assert env.deal_outcome() == expected


@pytest.mark.parametrize(
    "contract, points, tricks, outcome",
    [
        ((0, 8, 0, 0), (120, 200), (4, 4), [0.5, 0.5]),  # equal scores, 200 each
        ((0, 8, 0, 0), (85, 77), (5, 3), [1.0, 0.0]),
        ((0, 8, 0, 0), (70, 92), (3, 5), [0.0, 1.0]),
        ((0, 0, 0, 0), (85, 77), (5, 3), [0.5, 0.5]),  # no contract
    ],
)
def test_deal_outcome(image, contract, points, tricks, outcome):
    env = Env()
    env.set_state_bytes(image(phase=2, contract=contract, points=points, tricks_won=tricks, cards_in_trick=4))
    assert env.deal_outcome() == outcome


def test_belote_readout(cards):
    # Trump hearts, N holds the queen and king and plays both.
    env = Env.deal_with_hands(3, [cards("QH KH"), cards("7H 8H"), cards("7S 8S"), cards("9S 10S")])
    env.set_contract(1, 80, 0, 0)
    env.set_phase_playing()
    for card in cards("QH 7H 7S 9S"):
        env.step(card)
    assert env.get_belote() == [1, 0]
    for card in cards("KH 8H 8S 10S"):
        env.step(card)
    assert env.get_belote() == [2, 0]
    assert env.get_tricks_won() == [2, 0] and env.get_points() == [3 + 4 + 10, 0]


@pytest.mark.parametrize("card, name", [(0, "7S"), (6, "10S"), (11, "JH"), (23, "AD"), (31, "AC"), (20, "QD")])
def test_card_name(card, name):
    assert Env.card_name(card) == name
    assert Env.card_name(card_idx=card) == name
    assert Env.action_name(card, 1) == Env.action_name(card, 2) == Env.action_name(card, 255) == name


@pytest.mark.parametrize(
    "action, name",
    [(0, "Pass"), (1, "80S"), (2, "80H"), (5, "90S"), (36, "160C"), (37, "CapotS"), (38, "CapotH"), (39, "CapotD"),
     (40, "CapotC"), (41, "Coinche"), (42, "Surcoinche"), (43, "?43"), (255, "?255")],
)
def test_action_name_in_the_auction(action, name):
    assert Env.action_name(action, 0) == name


def test_names_of_cards_above_31():
    for call, card in ((Env.card_name, 32), (Env.card_name, 255), (lambda c: Env.action_name(c, 1), 32)):
        with pytest.raises(ValueError) as info:
            call(card)
        assert str(info.value) == f"Invalid card index: {card}"
    with pytest.raises(OverflowError):
        Env.card_name(256)
    with pytest.raises(OverflowError):
        Env.action_name(0, 256)
    with pytest.raises(TypeError, match="^argument 'phase': "):
        Env.action_name(0, None)


def test_set_state_bytes_accepts_any_byte_sequence(image, cards):
    env = env_with(cards)
    env.step(1)
    raw = image(hands=(1, 2, 4, 8), phase=1, current_player=2, trick_lead=2, dealer=1, contract=(3, 9, 1, 0))
    for given in (raw, bytes(raw), bytearray(raw), tuple(raw)):
        env.set_state_bytes(given)
        assert env.get_hands() == [[0], [1], [2], [3]]
        assert (env.phase(), env.current_player(), env.get_dealer()) == (1, 2, 1)
        assert env.get_contract() == {"trump": 3, "value": 90, "team": 1, "coinche": 0}
    # The histories stay: E's opening bid still shows, now in slot (1 + 1 - 2) mod 4 = 0 for S.
    assert env.get_observation()[279:281] != [0.0, 0.0]


def test_set_state_bytes_refusals_change_nothing():
    env = Env()
    before = readouts(env)
    for bad in ([0] * 83, [0] * 85, [], b"\x00" * 100):
        with pytest.raises(ValueError, match="^Invalid state bytes length$"):
            env.set_state_bytes(bad)
    with pytest.raises(TypeError, match="^argument 'bytes': "):
        env.set_state_bytes("a" * 84)
    with pytest.raises(TypeError, match="^argument 'bytes': 'int' object cannot be converted to 'Sequence'$"):
        env.set_state_bytes(84)
    with pytest.raises(OverflowError, match="^out of range integral type conversion attempted$"):
        env.set_state_bytes([0] * 83 + [256])
    with pytest.raises(TypeError, match="^argument 'bytes': 'str' object cannot be interpreted as an integer$"):
        env.set_state_bytes([0] * 83 + ["x"])
    assert readouts(env) == before


def test_plain_readouts_never_fail(image):
    env = Env()
    env.set_state_bytes(image(hands=(0xFFFFFFFF,) * 4, current_trick=(200, 32, 0xFF, 7), trick_lead=9, cards_in_trick=77,
                              contract=(9, 255, 7, 9), points=(255, 255), tricks_won=(200, 200), current_player=200,
                              phase=7, dealer=99, played_cards=0xFFFFFFFF, belote=(9, 9)))
    r = readouts(env)
    assert r["phase"] == 7 and r["is_terminal"] is False and r["current_player"] == 200
    assert r["get_current_trick"] == [200, 32, -1, 7]
    assert r["get_contract"] == {"trump": 9, "value": 2550, "team": 7, "coinche": 9}
    assert r["rewards"] == [0.0, 0.0] and r["deal_outcome"] == [0.0, 0.0]  # not Done
    assert r["repr"].startswith("GameState { phase=Unknown(7), player=200, dealer=99, contract={trump=9, val=2550, ")
    assert r["get_played_cards"] == list(range(32)) and r["get_hands"] == [list(range(32))] * 4


@pytest.mark.parametrize(
    "fields, text",
    [
        ({"current_player": 4}, "current_player = 4"),
        ({"phase": 1, "trick_lead": 5}, "trick_lead = 5"),
        ({"phase": 1, "contract": (4, 8, 0, 0)}, "contract.trump = 4"),
        ({"highest_bid_trump": 6, "highest_bid": 8}, "highest_bid_trump = 6"),
        ({"current_trick": (0xFF, 0xFF, 0xFE, 0xFF)}, "current_trick card = 254"),
        ({"phase": 1, "cards_in_trick": 4}, "cards_in_trick = 4"),
        ({"phase": 1, "tricks_won": (8, 1)}, "completed tricks = 9"),
        ({"phase": 1, "tricks_won": (250, 6)}, "completed tricks = 256"),
        ({"phase": 1, "cards_in_trick": 2, "trick_lead": 1, "current_trick": (0xFF, 0xFF, 3, 0xFF)}, "leader's card = 255"),
    ],
)
def test_legal_actions_of_a_broken_state(image, internal_error, fields, text):
    env = Env()
    env.set_state_bytes(image(**fields))
    for method in (env.legal_actions, env.action_random, env.get_observation):
        with pytest.raises(internal_error) as info:
            method()
        assert str(info.value) == "invalid state: " + text
    with pytest.raises(internal_error, match="^invalid state: "):
        env.step(0)
    assert env.phase() == fields.get("phase", 0)  # the step did nothing


def test_state_bytes_round_trip(cards, image):
    np = pytest.importorskip("numpy")
    env = env_with(cards, dealer=2)
    raw = env.get_state_bytes()
    assert raw.dtype == np.uint8 and raw.shape == (84,)
    assert raw.tolist() == image(hands=tuple(sum(1 << c for c in cards(h)) for h in HANDS), current_player=3, dealer=2)
    for action in (1, PASS, PASS, PASS, cards("AH")[0]):
        env.step(action)
    raw = env.get_state_bytes()
    before = readouts(env)
    raw[0:84] = 0  # the copy is the caller's
    assert readouts(env) == before
    other = Env()
    other.set_state_bytes(env.get_state_bytes())
    assert readouts(other) == before
    assert other.legal_actions() == env.legal_actions()
    # The reserved byte is kept as given.
    raw = env.get_state_bytes()
    raw[38], raw[39] = 5, 6
    other.set_state_bytes(raw)
    assert other.get_state_bytes()[38] == 5
