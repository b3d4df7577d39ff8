"""CFN lines: Env.to_cfn writes the state, Env.from_cfn builds a new Env from a line."""

import random

import pytest

import _brenik

Env = _brenik.Env

FRESH = "N:J8.97.AQ.AT/KQ97.J8.87./AT.TKQ.J9.7/.A.TK.KQJ98 - bid:0/p0/E"
MID_PLAY = "N:J.97.AQ.AT/Q97.J8.87./T.TKQ.J9.7/..TK.QJ98 KsAsAh8s/Kc 90hEW"
RANKS, SUITS = "789JQKTA", "shdc"


def card(text):
    return SUITS.index(text[1]) * 8 + RANKS.index(text[0])


def readouts(env):
    """Everything a line keeps: hands, cards played, trick, score, contract, seat to act."""
    return {
        "phase": env.phase(),
        "dealer": env.get_dealer(),
        "player": env.current_player(),
        "lead": env.get_trick_lead(),
        "hands": env.get_hands(),
        "played": env.get_played_cards(),
        "trick": env.get_current_trick(),
        "points": env.get_points(),
        "tricks": env.get_tricks_won(),
        "belote": env.get_belote(),
        "contract": env.get_contract(),
    }


def test_method_help_texts():
    assert Env.to_cfn.__text_signature__ == "($self)"
    assert Env.to_cfn.__doc__ == "Convert game state to CFN (Contrée FEN Notation) string."
    assert Env.from_cfn.__text_signature__ == "(cfn)"
    assert Env.from_cfn.__doc__ == "Create an Env from a CFN string."


def test_fresh_deal_line_reads_back_and_is_written_again():
    env = Env.from_cfn(FRESH)
    assert env.phase() == 0 and env.get_dealer() == 0 and env.current_player() == 1
    assert env.get_contract() == {}
    assert env.get_hands()[0] == [1, 3, 8, 10, 20, 23, 30, 31]
    assert env.to_cfn() == FRESH
    env.step(4 * (9 - 8) + 1 + 1)  # E bids 90 hearts
    env.step(0)
    assert env.to_cfn() == FRESH.replace("bid:0/p0/E", "bid:90hE/p1/c0/W")


def test_mid_play_line_fills_the_play_lists():
    env = Env.from_cfn(MID_PLAY)
    assert env.to_cfn() == MID_PLAY
    assert env.phase() == 1
    assert env.get_contract() == {"trump": 1, "value": 90, "team": 1, "coinche": 0}
    assert env.get_tricks_won() == [0, 1] and env.get_points() == [0, 26]
    assert env.get_trick_lead() == 3 and env.current_player() == 0
    assert env.get_current_trick() == [-1, -1, -1, card("Kc")]
    assert env.get_played_cards() == sorted(card(c) for c in ("Ks", "As", "Ah", "8s", "Kc"))

    # The same position reached by stepping from the deal: the observation, built from
    # the cards played in order and by seat, is the same.
    hands = env.get_hands()
    for seat, played in ((1, "Ks"), (2, "As"), (3, "Ah"), (0, "8s"), (3, "Kc")):
        hands[seat].append(card(played))
    stepped = Env.deal_with_hands(0, hands)
    stepped.set_contract(1, 90, 1, 0)
    stepped.set_phase_playing()
    for played in ("Ks", "As", "Ah", "8s", "Kc"):
        stepped.step(card(played))
    assert readouts(stepped) == readouts(env)
    assert stepped.get_observation() == env.get_observation()


@pytest.mark.parametrize(
    "section, phase, contract",
    [
        ("250cEWxx", 1, {"trump": 3, "value": 250, "team": 1, "coinche": 2}),
        ("+080hNS", 1, {"trump": 1, "value": 80, "team": 0, "coinche": 0}),
        ("0", 2, {"trump": 0, "value": 0, "team": 0, "coinche": 0}),
        ("bid:90hE/p1/W", 0, {"trump": 0, "value": 0, "team": 0, "coinche": 0}),
        ("bid:90hE/p1/c5/W", 0, {"trump": 0, "value": 0, "team": 0, "coinche": 0}),
    ],
)
def test_contract_sections(section, phase, contract):
    env = Env.from_cfn("S:-/-/-/- - " + section)
    assert env.phase() == phase
    assert env.get_contract() == contract
    assert env.current_player() == 3  # W: to speak, or on the dealer's left
    assert env.to_cfn().endswith(" " + section.replace("+080", "80").replace("/p1/W", "/p1/c0/W"))


@pytest.mark.parametrize(
    "line, message",
    [
        ("N:-/-/-/-  - 0", "invalid CFN format: expected 3 space-separated sections, got 4"),
        ("N:-/-/-/- - 0\n", "invalid contract: 0\n"),
        ("NE:-/-/-/- - 0", "invalid dealer: NE"),
        ("X:-/-/-/- - 0", "invalid dealer: unknown player 'X'"),
        ("é:-/-/-/- - 0", "invalid dealer: é"),
        ("N:AKX.Q.J.7/-/-/- - 0", "invalid hand: unknown rank 'X' in 'AKX.Q.J.7'"),
        ("N:A€.../-/-/- - 0", "invalid hand: unknown rank '€' in 'A€...'"),
        ("N:AK.Q.J/-/-/- - 0", "invalid hand: expected 4 suit groups, got 3 in 'AK.Q.J'"),
        ("N:A.../-/-/- As 0", "overlapping cards between hands/tricks"),
        ("N:-/-/-/- Jsx 0", "invalid trick: odd-length trick group 'Jsx'"),
        ("N:-/-/-/- JsQsKsAs7s 0", "invalid trick: trick has 5 cards (max 4)"),
        ("N:-/-/-/- Jz 0", "invalid card: unknown suit 'z'"),
        ("N:-/-/-/- Jsé 0", "invalid card: incomplete card"),
        ("N:-/-/-/- Js bid:90hE/p1/c0/W", "invalid trick: tricks present but contract is bidding"),
        ("N:-/-/-/- - 95hNS", "invalid contract: 95hNS"),
        ("N:-/-/-/- - 65616hNS", "invalid contract: 65616hNS"),
        ("N:-/-/-/- - ", "invalid contract: "),
        ("N:-/-/-/- - 0\x00", "invalid contract: 0\x00"),
        ("N\x00:-/-/-/- - 0", "invalid dealer: N\x00"),
    ],
)
def test_malformed_lines_raise_value_error_with_the_reader_text(line, message):
    with pytest.raises(ValueError) as err:
        Env.from_cfn(line)
    assert str(err.value) == message


def test_argument_errors():
    with pytest.raises(TypeError, match=r"^argument 'cfn': 'int' object cannot be converted to"):
        Env.from_cfn(5)
    with pytest.raises(TypeError, match="^argument 'cfn': 'bytes' object"):
        Env.from_cfn(FRESH.encode())
    with pytest.raises(TypeError, match=r"^Env.from_cfn\(\) missing 1 required positional argument: 'cfn'"):
        Env.from_cfn()
    assert Env.from_cfn(cfn=FRESH).to_cfn() == FRESH
    with pytest.raises(TypeError):
        Env.from_cfn(FRESH).to_cfn(1)


def test_each_new_env_has_its_own_generator():
    a, b = Env.from_cfn(FRESH), Env.from_cfn(FRESH)
    a.reset()
    b.reset()
    assert a.get_hands() != b.get_hands() or a.get_dealer() != b.get_dealer()


def test_random_games_round_trip_in_every_phase():
    rng = random.Random(3)
    seen = set()
    for _ in range(60):
        env = Env()
        env.reset()
        while True:
            back = Env.from_cfn(env.to_cfn())
            expected = readouts(env)
            if expected["phase"] == 2 and not expected["played"]:
                expected["player"] = (expected["dealer"] + 1) % 4  # passed out: the dealer's left
            assert readouts(back) == expected
            assert back.to_cfn() == env.to_cfn()
            seen.add(env.phase())
            if env.is_terminal():
                break
            if env.phase() == 0 and rng.random() < 0.6:
                env.step(0)
            else:
                env.step(env.action_random())
    assert seen == {0, 1, 2}


def test_play_without_contract_is_written_as_zero():
    env = Env.from_cfn(FRESH)
    env.set_phase_playing()
    assert env.to_cfn().endswith(" - 0")
    for _ in range(5):
        env.step(env.action_random())
    back = Env.from_cfn(env.to_cfn())
    assert env.to_cfn().endswith(" 0")
    assert readouts(back) == readouts(env)


def test_any_state_image_is_written():
    rng = random.Random(5)
    env = Env()
    for i in range(3000):
        image = bytes(rng.randrange(256) if i % 2 else rng.randrange(4) for _ in range(84))
        env.set_state_bytes(image)
        text = env.to_cfn()
        assert text.isascii() and text.count(" ") == 2
        try:
            Env.from_cfn(text)
        except ValueError:
            pass


def test_mutated_lines_give_an_env_or_a_value_error():
    rng = random.Random(11)
    bases = [FRESH, MID_PLAY, "N:-/-/-/- 7hAh8h9h/Js 0", "S:.../-/A.K.Q.J - bid:250cS/p+002/c02/N"]
    alphabet = "NESW:/.- 0x+bidpc789JQKTAshdcé€\x00"
    built = 0
    for i in range(6000):
        text = list(bases[i % len(bases)])
        for _ in range(rng.randint(1, 3)):
            at = rng.randrange(len(text) + 1)
            kind = rng.randrange(5)
            if kind == 0 and at < len(text):
                text[at] = rng.choice(alphabet)
            elif kind == 1:
                text.insert(at, rng.choice(alphabet))
            elif kind == 2 and at < len(text):
                del text[at]
            elif kind == 3:
                del text[at:]
            elif at < len(text) and text[at] in " /.:":
                text.insert(at, text[at])
        line = "".join(text)
        try:
            env = Env.from_cfn(line)
        except ValueError as err:
            assert str(err)
            continue
        built += 1
        env.to_cfn()
        repr(env)
    assert built > 100
