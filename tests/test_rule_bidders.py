"""The rule bidders petit_bide, moelleux, maxi and kelu, driven through Env."""

import random
import sys
from pathlib import Path

import pytest

from _brenik import Env
from test_bid import CARD, bid, position

S, H, D, C = range(4)
N_, E_, S_, W_ = range(4)
P, COINCHE = 0, 41
W = 3  # the dealer of most worked hands: North speaks first

# (label, dealer, seat, hand, auction, bid_petit_bide, bid_moelleux)
POINTS_BIDDERS = [
    ("opening 140 points", W, N_, "JH 9H AH 10H AS AD 7C 8C", [], bid(120, H), bid(120, H)),
    ("opening 130 without F", W, E_, "JH 9H AH 10H AS AD 7C 8C", [P], bid(120, H), bid(120, H)),
    ("best suit without J or 9", W, N_, "AS KS AH QH 7D 8D QD KD", [], P, bid(80, D)),
    ("two-Ace 80 needs no passes", W, S_, "AS KS AH QH 7D 8D QD KD", [P, P], P, P),
    ("opening after two passes", W, S_, "JS 9S 7S AH 7H AD 10D 8C", [P, P], bid(120, S), bid(120, S)),
    ("intervene, no pass since", W, E_, "JS 9S 7S AH 7H AD 10D 8C", [bid(80, H)], bid(120, S), bid(120, S)),
    ("first speaker partner's 80", W, S_, "JS 9S 7S AH 7H AD 10D 8C", [bid(80, H), P], bid(90, H), bid(120, S)),
    ("first speaker partner, dealer E", E_, N_, "JS 9S 7S AH 7H AD 10D 8C", [bid(80, H), P], bid(90, H),
     bid(120, S)),
    ("third speaker partner's 80", W, N_, "JS 9S 7S AH 7H AD 10D 8C", [P, P, bid(80, H), P], bid(90, H),
     bid(90, H)),
    ("second speaker partner's 80", W, W, "JS 9S 7S AH 7H AD 10D 8C", [P, bid(80, H), P], bid(90, H),
     bid(120, S)),
    ("own suit over partner's 90", W, S_, "JS 9S 8S AS 10D 7D KC QC", [bid(90, H), P], bid(110, S), bid(110, S)),
    ("coinche test 2 at 100", W, E_, "KH QH 8H 7H AS 7S 8D 7D", [bid(100, H)], COINCHE, COINCHE),
    ("coinche test 2 not at 110", W, E_, "KH QH 8H 7H AS 7S 8D 7D", [bid(110, H)], P, P),
    ("J and 9 coinche 120", W, E_, "JH 9H 8S 7S 8D 7D 8C 7C", [bid(120, H)], COINCHE, COINCHE),
    ("void with three Aces", W, E_, "AS 8S AD 8D 7D AC 8C 7C", [bid(90, H)], COINCHE, COINCHE),
    ("after a coinche", W, S_, "JS 9S 7S AH 7H AD 10D 8C", [bid(80, H), COINCHE], P, P),
    ("play: the declarer", W, N_, "JS 9S 7S AH 7H AD 10D 8D", [bid(80, H), P, P, P], P, P),
    ("play: a legal card", W, N_, "JS 9S 7S AH 7H AD 10D 8D", [P, bid(80, H), P, P, P], bid(120, S),
     bid(120, S)),
    ("play: not held", W, N_, "JS 9S 7S AH 7H AD 10D 8C", [P, bid(80, H), P, P, P], P, P),
    ("done", W, W, "JH 9H AH 10H AS AD 7C 8C", [P, P, P, P], P, P),
]


@pytest.mark.parametrize("label,dealer,seat,hand,auction,pb,mo", POINTS_BIDDERS, ids=[r[0] for r in POINTS_BIDDERS])
def test_points_bidders_worked_hands(label, dealer, seat, hand, auction, pb, mo):
    env = position(dealer, seat, hand, auction)
    assert (env.bid_petit_bide(), env.bid_moelleux()) == (pb, mo)

# (label, dealer, seat, hand, auction, bid_maxi)
MAXI = [
    ("opening, one loser", W, N_, "JH 9H AH 10H AS AD 7C 8C", [], bid(130, H)),
    ("opening, K+Q with the J", W, N_, "JS KS QS 7S AH 8H 7D 8C", [], bid(90, S)),
    ("opening, K+Q with the 9 alone", W, N_, "7S 8S 9S QS KS AH 7H 8C", [], bid(100, S)),
    ("opening, K+Q stops at 130", W, N_, "JS 9S KS QS AH AD 7C 8C", [], bid(130, S)),
    ("opening, equal levels: the greater strength", W, N_, "9S AS 8S 7S JH 10H 8H 7H", [], bid(100, H)),
    ("one level over 80", W, E_, "JS 9S 7S AH 7H AD 10D 8C", [bid(80, H)], bid(90, S)),
    ("one level over 120", W, E_, "JS 9S 7S AH 7H AD 10D 8C", [bid(120, H)], bid(130, S)),
    ("J and 9 of their trump", W, E_, "JH 9H 7S AH 7H AD 10D 8C", [bid(80, H)], COINCHE),
    ("J and 9 of their trump at 120", W, E_, "JH 9H 7S AH 7H AD 10D 8C", [bid(120, H)], COINCHE),
    ("four trumps and a side Ace at 120", W, E_, "KH QH 8H 7H AS 7S 8D 7D", [bid(120, H)], COINCHE),
    ("their trump may be the best suit", W, E_, "JH AH 10H 8H 7S 8S 7D 8D", [bid(80, H)], bid(90, H)),
    ("level equal to the contract", W, E_, "JS AS 10S 8S 7H 8H 7D 8D", [bid(100, H)], bid(110, S)),
    ("K+Q two levels up", W, E_, "JS AS KS QS 7H 8H 7D 8D", [bid(110, H)], bid(120, S)),
    ("nothing classifies", W, E_, "7H KS QS 8S 7S AD 7D 8C", [bid(90, H)], P),
    ("support 10 over 80", W, S_, "AH 7H 7S 8S 9S AD 8D 8C", [bid(80, H), P], bid(90, H)),
    ("support K+Q raised to 30", W, S_, "7H 8H QH KH AS 8D 7D 8C", [bid(80, H), P], bid(110, H)),
    ("support capped at 10 over 90", W, S_, "7H 8H 10H AH 7S 8D 7D 8C", [bid(90, H), P], bid(100, H)),
    ("support over 100, A+10 sides", W, S_, "JH 8H AS 10S AD 10D 7C 8C", [bid(100, H), P], bid(130, H)),
    ("support over 100, no J or 9", W, S_, "7H 8H AS 10S AD 10D 7C 8C", [bid(100, H), P], bid(120, H)),
    ("void over 90: own suit", W, S_, "JS 9S 7S AS 8D AD 10D 8C", [bid(90, H), P], bid(130, S)),
    ("void over 80 is -10: own suit", W, S_, "JS 9S 7S AS 8D AD 10D 8C", [bid(80, H), P], bid(130, S)),
    ("after a coinche", W, S_, "JS 9S 7S AS 8D AD 10D 8C", [bid(80, H), COINCHE], P),
    ("play: the declarer", W, N_, "JH 9H AH 10H AS AD 7C 8C", [bid(80, H), P, P, P], P),
    ("done", W, W, "JH 9H AH 10H AS AD 7C 8C", [P, P, P, P], P),
]

# (label, dealer, seat, hand, auction, bid_kelu)
KELU = [
    ("130 with a five-card side suit", W, N_, "JS 9S AH KH QH 8H 7H 7D", [], bid(130, S)),
    ("110 as first speaker, no long side suit", W, N_, "JS 9S AS 10S 8S AH AD 7C", [], bid(110, S)),
    ("120 with a void", W, N_, "JH 9H 8H 7H AS 10S 7S AD", [], bid(120, H)),
    ("110 as first speaker", W, N_, "JH 9H AH 10H AS AD 7C 8C", [], bid(110, H)),
    ("100 after a pass", W, E_, "JH 9H AH 10H AS AD 7C 8C", [P], bid(100, H)),
    ("90 with J and four cards", W, E_, "JS 7S 8S QS AH 7H 8D 7C", [P], bid(90, S)),
    ("J-9 doubleton after one pass", W, E_, "JS 9S AH 7H 8H 8D 7D 7C", [P], P),
    ("J-9 doubleton after two passes", W, S_, "JS 9S AH 7H 8H 8D 7D 7C", [P, P], bid(90, S)),
    ("three passes: S 11", W, W, "JS 8S 7S KH 8H 8D 7D 7C", [P, P, P], P),
    ("three passes: S 13", W, W, "JS 8S 7S KH 8H 7H 8D 7D", [P, P, P], bid(80, S)),
    ("three passes: 90 comes first", W, W, "JS KS 8S 7S 8H 8D 7D 7C", [P, P, P], bid(90, S)),
    ("jump over 80", W, E_, "JS 9S 7S AH 7H AD 10D 8C", [bid(80, H)], bid(100, S)),
    ("one level up with the J", W, E_, "JS 8S 7S KH 8H 8D 7D 7C", [bid(90, D)], bid(100, S)),
    ("one level up with the 9 and five", W, E_, "9S 8S 7S KS QS 8D 7D 7C", [bid(90, D)], bid(100, S)),
    ("coinche test 2 at 100", W, E_, "KH QH 8H 7H AS 7S 8D 7D", [bid(100, H)], COINCHE),
    ("coinche test 2 not at 110", W, E_, "KH QH 8H 7H AS 7S 8D 7D", [bid(110, H)], P),
    ("only the coinche tests over 130", W, E_, "JS 9S 7S AH 7H AD 10D 8C", [bid(130, H)], P),
    ("J and 9 coinche 130", W, E_, "JH 9H 7S AH 7H AD 10D 8C", [bid(130, H)], COINCHE),
    ("fourth-seat partner's 80", W, E_, "7H 8H QH AS 8D AD 7C 8C", [P, P, P, bid(80, H), P], bid(110, H)),
    ("first-seat partner's 80, no honour", W, S_, "7H 8H QH AS 8D AD 7C 8C", [bid(80, H), P], P),
    ("first-seat partner's 80, J 9 Q", W, S_, "JH 9H QH AS 8D AD 7C 8C", [bid(80, H), P], bid(110, H)),
    ("first-seat partner's 80, own suit", W, S_, "7H JS 9S 7S AS 8D AD 8C", [bid(80, H), P], bid(100, S)),
    ("partner's 90, support", W, S_, "JH 7H AS 7S 8D 7D 7C 8C", [bid(90, H), P], bid(110, H)),
    ("partner's 100, void with three Aces", W, S_, "AS KS 7S 8S AD 8D AC 8C", [bid(100, H), P], bid(120, H)),
    ("partner's 100, one Ace, a trump", W, S_, "7H KS 7S 8S AD 8D 9C 8C", [bid(100, H), P], bid(110, H)),
    ("partner's 100, one Ace, void", W, S_, "QS KS 7S 8S AD 8D 9C 8C", [bid(100, H), P], P),
    ("partner's 110 with a side Ace", W, S_, "7H 8H 7S 8S AD 8D 7C 8C", [bid(110, H), P], bid(120, H)),
    ("partner's 110, no Ace, J or 9", W, S_, "7H 8H 7S 8S KD 8D 7C 8C", [bid(110, H), P], P),
    ("partner's 120", W, S_, "JH 9H AH AS AD AC 7C 8C", [bid(120, H), P], P),
    ("after a coinche", W, S_, "JS 9S 7S AS 8D AD 10D 8C", [bid(80, H), COINCHE], P),
    ("play: the declarer", W, N_, "JH 9H AH 10H AS AD 7C 8C", [bid(80, H), P, P, P], P),
    ("done", W, W, "JH 9H AH 10H AS AD 7C 8C", [P, P, P, P], P),
]

ONE_METHOD = [("bid_maxi",) + r for r in MAXI] + [("bid_kelu",) + r for r in KELU]


@pytest.mark.parametrize("method,label,dealer,seat,hand,auction,expected", ONE_METHOD,
                         ids=[f"{r[0]}: {r[1]}" for r in ONE_METHOD])
def test_maxi_and_kelu_worked_hands(method, label, dealer, seat, hand, auction, expected):
    assert getattr(position(dealer, seat, hand, auction), method)() == expected


METHODS = ["bid_petit_bide", "bid_moelleux", "bid_maxi", "bid_kelu"]
DOCS = {
    "bid_petit_bide": "Get petit_bide_bid action for current state (only valid during bidding phase).",
    "bid_moelleux": "Get moelleux_bid action for current state (only valid during bidding phase).",
    "bid_maxi": "Get maxi_bid action for current state (only valid during bidding phase).",
    "bid_kelu": "Get kelu_bid action for current state (only valid during bidding phase).",
}
TOP = {"bid_petit_bide": bid(120, C), "bid_moelleux": bid(120, C), "bid_maxi": bid(130, C), "bid_kelu": bid(130, C)}


def answers(env):
    return [getattr(env, m)() for m in METHODS]


def test_help_texts_and_arguments():
    for m in METHODS:
        method = getattr(Env, m)
        assert method.__text_signature__ == "($self)"
        assert method.__doc__ == DOCS[m]
        with pytest.raises(TypeError):
            method(Env(), 0)


def test_a_fresh_deal_put_into_play_opens_over_the_cards():
    # set_contract and set_phase_playing leave the auction fields at 0: the opening rules
    # run, and 120 hearts (18) is the 9 of diamonds that North holds and may lead.
    env = position(W, N_, "JH 9H AH 10H AS AD 9D 7C")
    env.set_contract(S, 80, 1, 0)
    env.set_phase_playing()
    assert env.current_player() == N_
    assert answers(env) == [bid(120, H)] * 2 + [P, bid(110, H)]
    # moelleux: when its 90..120 is no legal card, the two-Ace 80 follows (80 hearts is
    # the 9 of spades); petit_bide passes.
    env = position(W, N_, "JH 9H 8H 7H 9S AD AC 7D")
    env.set_contract(S, 80, 1, 0)
    env.set_phase_playing()
    assert answers(env)[:2] == [P, bid(80, H)]


def test_random_auctions_in_every_phase():
    """Each answer is Pass or in the phase's mask, never above the bidder's top; Pass once
    coinched or done; the Env is left as it was."""
    pytest.importorskip("numpy")  # the state image comes as a NumPy array
    rng = random.Random(31)
    for _ in range(150):
        env = Env()
        env.reset()
        while True:
            before = (list(env.get_state_bytes()), repr(env), env.get_played_cards(), env.get_bid_history())
            legal = env.legal_actions()
            coinched = before[0][34] != 0
            for m, a in zip(METHODS, answers(env)):
                assert a == 0 or a in legal, (m, a, env)
                assert a <= TOP[m] or (a == COINCHE and env.phase() == 0), (m, a)
                if env.is_terminal() or coinched:
                    assert a == 0, (m, env)
            assert (list(env.get_state_bytes()), repr(env), env.get_played_cards(), env.get_bid_history()) == before
            if env.is_terminal():
                break
            env.step(rng.choice(legal) if rng.random() < 0.4 or env.phase() == 1 else 0)


def test_hand_made_states(image, internal_error):
    env = Env()
    env.set_state_bytes(image(hands=(0, 0, 0, 0), current_player=4))
    for m in METHODS:
        with pytest.raises(internal_error, match="current_player"):
            getattr(env, m)()
    # A phase byte above 2 counts as Done.
    south = sum(1 << CARD[n] for n in "JS 9S 7S AH 7H AD 10D 8C".split())
    env.set_state_bytes(image(hands=(0, 0, south, 0), current_player=2, phase=3))
    assert answers(env) == [0] * len(METHODS)
    # A highest bid below 80 (code 3) by West, South's opponent: the bids the rules
    # compute from it name no action below 80, and 41 is legal.
    env.set_state_bytes(image(hands=(0, 0, south, 0), highest_bid=3, highest_bid_trump=1, highest_bidder=7,
                              current_player=2, dealer=3))
    legal = env.legal_actions()
    assert all(a == 0 or a in legal for a in answers(env))
    # kelu supports only a partner's 80..110: a code of 7 by North gives Pass.
    env.set_state_bytes(image(hands=(0, 0, south, 0), highest_bid=7, highest_bid_trump=1, highest_bidder=0,
                              current_player=2, dealer=3))
    assert env.bid_kelu() == 0


def test_random_state_images(internal_error):
    rng = random.Random(32)
    env = Env()
    for _ in range(3000):
        env.set_state_bytes([rng.randrange(256) for _ in range(84)])
        for m in METHODS:
            try:
                assert isinstance(getattr(env, m)(), int)
            except internal_error:
                pass


def test_play_script_bids_in_each_teams_style(capsys):
    sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "scripts"))
    try:
        import play_deals
    finally:
        sys.path.pop(0)
    play_deals.main(["2", "--seed", "4", "--ns-bid", "maxi", "--ew-bid", "kelu", "--ns", "heuristic", "--ew", "heuristic"])
    out = capsys.readouterr().out
    assert out.count("Auction (NS maxi, EW kelu): ") == 2
    # The bids are each team's: the first deal's auction again by hand.
    env = play_deals.new_deal(random.Random(4))
    auction = []
    while env.phase() == 0:
        seat = env.current_player()
        action = env.bid_kelu() if seat % 2 else env.bid_maxi()
        auction.append(f"{'NESW'[seat]} {Env.action_name(action, 0)}")
        env.step(action)
    assert f"Auction (NS maxi, EW kelu): {', '.join(auction)}\n" in out
    with pytest.raises(SystemExit) as raised:
        play_deals.main(["--ns-bid", "random"])
    assert raised.value.code == 2
