"""The 415-float observation, its bid-history slots, and the legal-action mask."""

import struct

import pytest

from _brenik import Env

HANDS = ["8S JS 7H 9H QD AD 10C AC", "7S 9S QS KS 8H JH 7D 8D", "10S AS QH KH 10H 9D JD 7C", "AH KD 10D 8C 9C JC QC KC"]
PASS, COINCHE, SURCOINCHE = 0, 41, 42
BID_90_HEARTS = 6


def f32(x):
    """The double nearest to the single-precision value of x."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def slot(kind, value=0.0, suit=None):
    flags = [1.0 if s == suit else 0.0 for s in range(4)]
    return [f32(kind), f32(value), *flags]


def bid_slots(obs):
    return [obs[279 + 6 * k : 285 + 6 * k] for k in range(12)]


def flags(block):
    return [i for i, x in enumerate(block) if x == 1.0]


def env_with(cards, dealer=0):
    return Env.deal_with_hands(dealer, [cards(h) for h in HANDS])


@pytest.mark.parametrize("dealer", range(4))
def test_start_of_deal(cards, dealer):
    env = env_with(cards, dealer)
    obs = env.get_observation()
    observer = (dealer + 1) % 4
    assert len(obs) == 415
    assert flags(obs[0:32]) == cards(HANDS[observer])
    assert obs[32:256] == [0.0] * 224
    assert obs[256:260] == [1.0, 0.0, 0.0, 0.0]
    assert obs[260:263] == [0.0, 1.0 if observer % 2 == 0 else 0.0, 0.0]
    assert obs[263:415] == [0.0] * 152


@pytest.mark.parametrize(
    "dealer, auction, expected",
    [
        # One pass: S observes, the first speaker E sits at r = (0 + 1 - 2) mod 4 = 3.
        (0, [PASS], {3: slot(0.2)}),
        # E bids 80 spades, S passes: W observes with r = 2.
        (0, [1, PASS], {2: slot(0.4, 0.32, 0), 3: slot(0.2)}),
        (0, [5, PASS, PASS], {1: slot(0.4, 0.36, 0), 2: slot(0.2), 3: slot(0.2)}),
        # W opens 160 clubs, S observes after two passes: r = (2 + 1 - 2) mod 4 = 1.
        (2, [36, PASS, PASS], {1: slot(0.4, 0.64, 3), 2: slot(0.2), 3: slot(0.2)}),
        # Capot diamonds, coinche, surcoinche: play starts, E (the first speaker) observes.
        (0, [39, COINCHE, SURCOINCHE], {0: slot(0.6, 1.0, 2), 1: slot(0.8), 2: slot(1.0)}),
        # Five entries from r = 3 (observer W, first speaker N) reach slot 7.
        (3, [PASS, 2, PASS, PASS, 3], {3: slot(0.2), 4: slot(0.4, 0.32, 1), 5: slot(0.2), 6: slot(0.2), 7: slot(0.4, 0.32, 2)}),
    ],
)
def test_bid_history_slots(cards, dealer, auction, expected):
    env = env_with(cards, dealer)
    for action in auction:
        obs = env.step(action)[0]
    assert obs == env.get_observation()
    assert bid_slots(obs) == [expected.get(k, [0.0] * 6) for k in range(12)]


def test_the_contract_block_after_a_surcoinched_capot(cards):
    env = env_with(cards)
    for action in (39, COINCHE, SURCOINCHE):
        obs = env.step(action)[0]
    assert env.current_player() == 1
    assert obs[256:263] == [0.0, 0.0, 1.0, 0.0, 1.0, 1.0, 1.0]  # diamonds, 250/250, own team, 2 x 0.5


def test_values_are_single_precision(cards):
    env = env_with(cards)
    obs = env.step(1)[0]
    obs = env.step(PASS)[0]
    assert obs[292] == f32(0.32) and obs[292] != 0.32
    for action in (PASS, PASS):
        obs = env.step(action)[0]
    assert env.current_player() == 1  # E bid and leads
    assert obs[260:262] == [f32(0.32), 1.0]


# A history of 13 entries: bids of rising value, each followed by two passes.
LONG_AUCTION = [1, PASS, PASS, 5, PASS, PASS, 9, PASS, PASS, 13, PASS, PASS, 17]


def encoded(action):
    if action == PASS:
        return slot(0.2)
    return slot(0.4, f32(80 + 10 * ((action - 1) // 4)) / f32(250), (action - 1) % 4)


@pytest.mark.parametrize("observer, dealer, shown_from", [(1, 0, 0), (3, 0, 2), (2, 0, 3), (0, 3, 0)])
def test_a_long_history_keeps_its_last_twelve_entries(cards, image, observer, dealer, shown_from):
    env = env_with(cards)
    for action in LONG_AUCTION:
        env.step(action)
    # Re-seat the observer: set_state_bytes keeps the histories.
    env.set_state_bytes(image(phase=0, current_player=observer, dealer=dealer, highest_bid=12))
    r = (dealer + 1 - observer) % 4
    assert r == shown_from
    window = LONG_AUCTION[1:]
    expected = [[0.0] * 6] * r + [encoded(a) for a in window[: 12 - r]]
    assert bid_slots(env.get_observation()) == expected


def test_cards_of_the_current_and_completed_tricks(cards):
    env = env_with(cards)
    for action in [PASS, BID_90_HEARTS, PASS, PASS, PASS]:
        env.step(action)
    ks, as_, ah, js = (cards(c)[0] for c in ("KS", "AS", "AH", "JS"))
    obs = env.step(ks)[0]  # E leads; S observes, E is S's previous seat
    assert flags(obs[128:160]) == [ks]
    assert obs[32:128] == [0.0] * 96 and obs[160:256] == [0.0] * 96
    assert (obs[351 + ks], obs[383 + ks]) == (0.125, 0.25)
    obs = env.step(as_)[0]  # W observes: S is previous, E partner
    assert flags(obs[96:128]) == [ks] and flags(obs[128:160]) == [as_]
    obs = env.step(ah)[0]  # W, void in spades, trumps; N observes
    assert flags(obs[96:128]) == [as_] and flags(obs[128:160]) == [ah] and flags(obs[64:96]) == [ks]
    assert obs[271:275] == [1.0, 0.0, 0.0, 0.0]  # previous (W) is void in spades
    obs = env.step(js)[0]  # trick to W, who leads next and observes
    assert env.current_player() == 3
    assert obs[32:160] == [0.0] * 128
    assert flags(obs[160:192]) == [js] and flags(obs[192:224]) == [ks] and flags(obs[224:256]) == [as_]
    assert [obs[383 + c] for c in (ks, as_, ah, js)] == [0.25, 0.5, 0.75, 1.0]
    assert [obs[351 + c] for c in (ks, as_, ah, js)] == [0.125] * 4
    ns, ew = env.get_points()
    assert (obs[275], obs[276]) == (f32(f32(ew) / f32(252)), f32(f32(ns) / f32(252)))
    assert (obs[277], obs[278]) == (0.125, 0.0)
    assert obs[263:275] == [0.0] * 12  # W's own void is not shown


def test_end_of_deal_keeps_the_last_trick_on_the_table(cards):
    env = env_with(cards)
    for action in [PASS, BID_90_HEARTS, PASS, PASS, PASS]:
        env.step(action)
    order = []
    while not env.is_terminal():
        card = env.action_random()
        order.append(card)
        obs = env.step(card)[0]
    last_trick = set(order[-4:])
    on_table = [c for block in range(4) for c in flags(obs[32 + 32 * block : 64 + 32 * block])]
    assert set(on_table) == last_trick and flags(obs[32:64]) == [order[-1]]  # the observer played last
    played_blocks = [c for block in range(3) for c in flags(obs[160 + 32 * block : 192 + 32 * block])]
    assert len(played_blocks) == 21 and not last_trick & set(played_blocks)
    for k, c in enumerate(order):
        assert (obs[351 + c], obs[383 + c]) == ((k // 4 + 1) * 0.125, (k % 4 + 1) * 0.25)


def test_observation_of_a_broken_state_is_an_internal_error(image, internal_error):
    env = Env()
    env.set_state_bytes(image(current_player=4))
    with pytest.raises(internal_error, match=r"^invalid state: current_player = 4$"):
        env.get_observation()
    env.set_state_bytes(image(phase=1, current_trick=(0xFF, 40, 0xFF, 0xFF), current_player=2, cards_in_trick=1, trick_lead=1))
    with pytest.raises(internal_error, match=r"^invalid state: current_trick card = 40$"):
        env.get_observation()
    env.set_state_bytes(image(phase=1, contract=(7, 8, 0, 0)))
    with pytest.raises(internal_error, match=r"^invalid state: contract.trump = 7$"):
        env.get_observation()


def test_legal_action_mask(cards, image, internal_error):
    np = pytest.importorskip("numpy")
    env = env_with(cards)
    mask = env.legal_action_mask()
    assert mask.dtype == np.float32 and mask.shape == (43,) and mask.flags.c_contiguous and mask.flags.owndata
    assert list(np.flatnonzero(mask)) == list(range(41))
    env.step(1)
    assert list(np.flatnonzero(env.legal_action_mask())) == [0, *range(5, 42)]
    for action in (PASS, PASS, PASS, cards("KS")[0]):
        env.step(action)
    mask = env.legal_action_mask()
    assert list(np.flatnonzero(mask)) == env.legal_actions() == cards("10S AS")
    assert set(mask.tolist()) == {0.0, 1.0}
    mask[:] = 1.0  # the caller owns it
    assert list(np.flatnonzero(env.legal_action_mask())) == cards("10S AS")
    while not env.is_terminal():
        env.step(env.action_random())
    assert not env.legal_action_mask().any() and env.legal_action_mask().shape == (43,)
    env.set_state_bytes(image(phase=1, current_player=9))
    with pytest.raises(internal_error, match=r"^invalid state: current_player = 9$"):
        env.legal_action_mask()
