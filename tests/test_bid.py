"""The improved bidders and evaluate_hand, driven through Env."""

import struct

import pytest

from _brenik import Env

CARD = {Env.card_name(c): c for c in range(32)}
S, H, D, C = range(4)
P, COINCHE = 0, 41


def bid(value, suit):
    return 4 * (value // 10 - 8) + suit + 1


def position(dealer, seat, hand, actions=()):
    """`hand` at `seat`, the rest dealt to the other seats; the actions leave `seat` to act."""
    cards = [CARD[n] for n in hand.split()]
    rest = [c for c in range(32) if c not in cards]
    hands = []
    for s in range(4):
        hands.append(cards if s == seat else rest[:8])
        if s != seat:
            rest = rest[8:]
    env = Env.deal_with_hands(dealer, hands)
    for a in actions:
        env.step(a)
    assert env.current_player() == seat
    return env


def image(hands, *, highest=(0, 0, 0, 0, 0), player=1, phase=0, dealer=0):
    """An 84-byte state image in the auction; `highest` = bid, trump, bidder, passes, coinche."""
    return list(
        struct.pack("<4I", *hands) + b"\xff" * 4 + bytes(10) + bytes(highest)
        + bytes([player, phase, dealer, 0, 0]) + bytes(12) + b"\xff" * 32
    )


def mask(names):
    return sum(1 << CARD[n] for n in names.split())


# (label, dealer, seat, hand, auction, bid_improved, bid_improved_v1)
WORKED = [
    ("strong hearts", 0, 1, "JH 9H AH 8H AS 7S KD 8C", [], bid(120, H), bid(120, H)),
    ("bonus for East", 0, 1, "9S QS 9H QH 9D 7C JC QC", [], bid(90, C), bid(80, C)),
    ("bonus for West", 0, 3, "9S QS 9H QH 9D 7C JC QC", [P, P], bid(90, C), bid(80, C)),
    ("no bonus for South", 0, 2, "9S QS 9H QH 9D 7C JC QC", [P], bid(80, C), bid(80, C)),
    ("fourth seat", 0, 0, "JS 9S 8S 7S AH 7H 8D 7C", [P, P, P], bid(110, S), bid(110, S)),
    ("fourth seat, no J or 9", 0, 0, "AS 10S KS QS AH 7H 8D 7C", [P, P, P], P, bid(100, S)),
    ("weak hand", 0, 1, "KS QS 8H 7H 8D 7D 8C 7C", [], P, P),
    ("J and 9 of their trump", 0, 2, "JH 9H 7S 8S 7D 8D 7C 8C", [bid(80, H)], COINCHE, COINCHE),
    ("four trumps and a side Ace", 0, 2, "KH QH 8H 7H AS 7S 8D 7D", [bid(120, H)], COINCHE, COINCHE),
    ("void with three Aces", 0, 2, "AS 8S 7S AD 8D 7D AC 7C", [bid(90, H)], COINCHE, P),
    ("overcall over 80", 0, 2, "JS 9S AS 10S 8S KH 8D 7C", [bid(80, H)], bid(120, S), bid(120, S)),
    ("overcall over 110", 0, 2, "JS 9S AS 10S 8S KH 8D 7C", [bid(110, H)], bid(120, S), bid(120, S)),
    ("no overcall over 120", 0, 2, "JS 9S AS 10S 8S KH 8D 7C", [bid(120, H)], P, P),
    ("raise", 0, 3, "JH 9H 8S AS 7D 8D 7C AC", [bid(80, H), P], bid(110, H), bid(110, H)),
    ("void in partner's trump", 0, 3, "AS 7S 8S AD KD QD AC KC", [bid(80, H), P], bid(100, D), bid(100, D)),
    ("partner bid 130", 0, 3, "JH 9H AH 10H KH QH AS AD", [bid(130, H), P], P, P),
    ("after a coinche", 0, 3, "JH 9H AH 10H KH QH AS AD", [bid(80, H), COINCHE], P, P),
    ("play: a legal card", 2, 3, "JH 9H AH 8H 9D AS KD 8C", [P, P, bid(80, H), P, P, P], 18, 18),
    ("play: not held", 2, 3, "JH 9H AH 8H 7D AS KD 8C", [P, P, bid(80, H), P, P, P], P, P),
    ("done", 0, 0, "JH 9H AH 10H KH QH AS AD", [P, P, P, P], P, P),
]


@pytest.mark.parametrize("label,dealer,seat,hand,auction,v2,v1", WORKED, ids=[w[0] for w in WORKED])
def test_worked_hands(label, dealer, seat, hand, auction, v2, v1):
    env = position(dealer, seat, hand, auction)
    assert env.bid_improved() == v2
    assert env.bid_improved_v2() == v2
    assert env.bid_improved_v1() == v1


def test_evaluate_hand():
    env = position(0, 1, "JH 9H AH 8H AS 7S KD 8C")
    assert env.evaluate_hand(1) == {"scores": [9, 27, 8, 7], "best_suit": 1, "best_score": 27}
    assert list(env.evaluate_hand(player=1)) == ["scores", "best_suit", "best_score"]
    # Ties go to the lower suit.
    env = position(0, 1, "KS QS AH 7H AD 7D AC 7C")
    assert env.evaluate_hand(1) == {"scores": [11, 10, 10, 10], "best_suit": 0, "best_score": 11}


def test_after_the_last_trick():
    env = Env()
    env.step(bid(80, S))
    for _ in range(3):
        env.step(P)
    while not env.is_terminal():
        env.step(env.action_random())
    for p in range(4):
        assert env.evaluate_hand(p) == {"scores": [9, 9, 9, 9], "best_suit": 0, "best_score": 9}
    assert (env.bid_improved(), env.bid_improved_v1()) == (0, 0)


def test_argument_errors():
    env = Env()
    with pytest.raises(ValueError, match="^player must be 0-3$"):
        env.evaluate_hand(4)
    with pytest.raises(OverflowError, match="out of range integral type conversion attempted"):
        env.evaluate_hand(256)
    with pytest.raises(TypeError, match="^argument 'player': 'str' object cannot be interpreted as an integer$"):
        env.evaluate_hand("0")
    with pytest.raises(TypeError, match=r"Env.evaluate_hand\(\) missing 1 required positional argument: 'player'"):
        env.evaluate_hand()
    with pytest.raises(TypeError):
        env.bid_improved(0)


def test_help_texts():
    assert Env.bid_improved.__text_signature__ == "($self)"
    assert Env.bid_improved.__doc__ == "Get improved_v2_bid action (default bidding strategy)."
    assert Env.bid_improved_v2.__doc__ == "Alias for bid_improved (same as improved_v2)."
    assert Env.bid_improved_v1.__doc__ == "Get the OLD improved_bid action (legacy, pre-v2)."
    assert Env.evaluate_hand.__text_signature__ == "($self, player)"
    assert Env.evaluate_hand.__doc__ == (
        "Evaluate a player's hand for all 4 trump suits.\n"
        "Returns dict: {scores: [s0,s1,s2,s3], best_suit, best_score}"
    )


def test_hand_made_states():
    south = mask("JH 9H 8S AS 7D 8D 7C AC")
    hands = [0, 0, south, 0]
    env = Env()
    # A current player above 3 has no hand: the internal-error exception, not a read.
    env.set_state_bytes(image(hands, player=6))
    with pytest.raises(BaseException) as info:
        env.bid_improved()
    assert not isinstance(info.value, Exception)
    assert "current_player" in str(info.value)
    with pytest.raises(BaseException, match="current_player"):
        env.bid_improved_v1()
    # During play the legal cards need a sound trick and contract.
    during_play = image(hands, player=2, phase=1)
    during_play[22] = 7
    env.set_state_bytes(during_play)
    with pytest.raises(BaseException, match="contract.trump"):
        env.bid_improved()
    # The scores read only the named seat's hand.
    assert env.evaluate_hand(2)["scores"] == [7, 20, 6, 7]
    # Highest bidder 4 + 3 is West, South's opponent; the bid trump 4 + 1 is hearts: South
    # holds the J and 9 of it and coinches.
    env.set_state_bytes(image(hands, highest=(8, 5, 7, 0, 0), player=2))
    assert env.bid_improved() == COINCHE
    # Highest bidder 4 is North, South's partner: South raises to 110 hearts.
    env.set_state_bytes(image(hands, highest=(8, 5, 4, 0, 0), player=2))
    assert env.bid_improved() == bid(110, H)
    # A dealer byte above 3 names its seat modulo 4: dealer 4 lets East speak first, and
    # the bonus lifts the 12 of "9S QS 9H QH 9D 7C JC QC" to 90 for East and West only.
    hand = "9S QS 9H QH 9D 7C JC QC"
    env.set_state_bytes(image([0, mask(hand), 0, 0], player=1, dealer=4))
    assert env.bid_improved() == bid(90, C)
    assert position(5, 2, hand).bid_improved() == bid(90, C)
    assert position(5, 3, hand, [P]).bid_improved() == bid(80, C)
