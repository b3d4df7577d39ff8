"""The DMC card player: its loader, its forward pass against a float32 reference, the
suit-canonical observation read through probe and structured nets, and its errors."""

import random
import re
import struct

import pytest

from _brenik import Env

from conftest import card_numbers
from float32_net import f32, reference_q, same, write_floats

PASS, COINCHE = 0, 41
NO_FIT = "cannot infer obs_dim: {} floats, hidden={} (neither standard nor dueling layout fits)"
UNSUPPORTED = "Unsupported DMC obs_dim={} (expected 411 or at most 415)"


def float_count(obs_dim, hidden, dueling):
    return hidden * (obs_dim + 2 * hidden + 41) + 32 + (hidden + 1 if dueling else 0)


def head_start(obs_dim, hidden):
    return hidden * obs_dim + 2 * hidden * hidden + 9 * hidden


def sparse_file(tmp_path, floats, values, name="net.bin"):
    """A file of `floats` zeros except {offset: value}."""
    data = bytearray(4 * floats)
    for offset, value in values.items():
        struct.pack_into("<f", data, 4 * offset, value)
    path = tmp_path / name
    path.write_bytes(bytes(data))
    return str(path)


# ---- the suit-canonical order and observation, rebuilt from the 415 floats ----------


def suit_perm(trump, held):
    """Trump first, then the other suits by 256 x count + rank mask, largest first."""
    def key(s):
        ranks = [c % 8 for c in held if c // 8 == s]
        return 256 * len(ranks) + sum(1 << r for r in ranks)
    return [trump] + sorted((s for s in range(4) if s != trump), key=lambda s: -key(s))


def canonical(perm, card):
    return 8 * perm.index(card // 8) + card % 8


def dmc_observation(obs, perm):
    """The 411 floats: the 415 without the trump flags, cards and suits renumbered."""
    x = [0.0] * 411
    for block in range(8):
        for c in range(32):
            x[32 * block + canonical(perm, c)] = obs[32 * block + c]
    x[256:259] = obs[260:263]
    for seat in range(3):
        for k in range(4):
            x[259 + 4 * seat + k] = obs[263 + 4 * seat + perm[k]]
    x[271:275] = obs[275:279]
    for slot in range(12):
        x[275 + 6 * slot:277 + 6 * slot] = obs[279 + 6 * slot:281 + 6 * slot]
        for s in range(4):
            x[277 + 6 * slot + perm.index(s)] = obs[281 + 6 * slot + s]
    for c in range(32):
        x[347 + canonical(perm, c)] = obs[351 + c]
        x[379 + canonical(perm, c)] = obs[383 + c]
    return x


class Deal:
    """An Env built from known hands, so that each seat's order can be worked out."""

    def __init__(self, hands, dealer):
        self.hands = hands
        self.env = Env.deal_with_hands(dealer, hands)

    def perm(self):
        e = self.env
        return suit_perm(e.get_contract()["trump"], self.hands[e.current_player()])

    def network_input(self, obs_dim):
        obs = self.env.get_observation()
        return dmc_observation(obs, self.perm()) if obs_dim == 411 else obs[:obs_dim]


def random_deal(rng):
    deck = list(range(32))
    rng.shuffle(deck)
    deal = Deal([deck[8 * s:8 * s + 8] for s in range(4)], rng.randrange(4))
    env = deal.env
    env.step(1 + 4 * rng.randrange(9) + rng.randrange(4))
    for action in (COINCHE, PASS, PASS, PASS) if rng.random() < 0.5 else (PASS, PASS, PASS):
        env.step(action)
    return deal


def play_positions(deal, rng, count):
    """Steps random cards and stops at `count` positions spread over the deal."""
    stops = sorted(rng.sample(range(32), count))
    for k in range(32):
        if k in stops:
            yield k
        deal.env.step(rng.choice(deal.env.legal_actions()))


# The example hand for N (dealer W): N bids 80 spades, E 90 hearts, S coinches; N leads.
EXAMPLE_HANDS = ["KS 9S AD 7D QC JC 8C JH", "7H 8H 9H QH 8D 9D 7C 9C", "7S 8S JS QS KH 10H JD QD",
                 "10S AS AH KD 10D KC 10C AC"]
EXAMPLE_PERM = [1, 3, 2, 0]  # hearts, clubs, diamonds, spades


def example_deal():
    deal = Deal([card_numbers(h) for h in EXAMPLE_HANDS], 3)
    for action in (1, 6, COINCHE, PASS, PASS, PASS):
        deal.env.step(action)
    return deal


def example_after_seven_cards():
    """N to play fourth to the second trick, after E ruffed N's king of spades."""
    deal = example_deal()
    for name in "KS 7H 7S AS 8D JD 10D".split():
        deal.env.step(card_numbers(name)[0])
    return deal


# ---- the forward pass ---------------------------------------------------------------


@pytest.mark.parametrize("dueling", [False, True])
@pytest.mark.parametrize("obs_dim", [372, 411, 415, 37])
@pytest.mark.parametrize("hidden", [2, 8, 16])
def test_forward_pass_is_bit_exact(tmp_path, hidden, obs_dim, dueling):
    rng = random.Random(hidden * 10_000 + obs_dim * 2 + dueling)
    weights = [f32(rng.uniform(-1, 1)) for _ in range(float_count(obs_dim, hidden, dueling))]
    path = write_floats(tmp_path / "net.bin", weights)
    deal = random_deal(rng)
    deal.env.load_dmc_model(path, hidden)
    for _ in play_positions(deal, rng, 3):
        want = reference_q(weights, obs_dim, hidden, 3, dueling, deal.network_input(obs_dim), 32, obs_dim == 411)
        got = deal.env.action_dmc_with_stats()
        assert list(got) == ["best_action", "q_values", "elapsed_ms"]
        legal = deal.env.legal_actions()
        perm = deal.perm() if obs_dim == 411 else [0, 1, 2, 3]
        number = {c: canonical(perm, c) for c in legal}
        assert [c for c, _ in got["q_values"]] == sorted(legal, key=number.get)
        for c, q in got["q_values"]:
            assert q == want[number[c]], c
        assert got["best_action"] == max(legal, key=lambda c: (want[number[c]], -number[c]))


def test_a_nan_beta_answers_the_first_legal_card(tmp_path):
    """Every q is NaN: no card wins, and the first card of the list is played, not card 0."""
    hidden, obs_dim = 4, 411
    floats = float_count(obs_dim, hidden, False)
    beta_of_layer_3 = head_start(obs_dim, hidden) - hidden
    deal = example_deal()
    deal.env.load_dmc_model(sparse_file(tmp_path, floats, {beta_of_layer_3: float("nan")}), hidden)
    got = deal.env.action_dmc_with_stats()
    assert all(q != q for _, q in got["q_values"]) and len(got["q_values"]) == 8
    assert got["best_action"] == got["q_values"][0][0] == card_numbers("JH")[0]


# ---- structured nets whose q-values can be worked out by hand -----------------------


def ladder(tmp_path, obs_dim, dueling=False, value=0.25):
    """Hidden 2, zeros but beta[0] = 1 in layer 3, so h3 = (1, 0) whatever the input; the
    head then gives card x the q-value x (dueling: advantage x, value `value`)."""
    hidden = 2
    s = head_start(obs_dim, hidden)
    values = {s - hidden: 1.0}
    if dueling:
        values[s] = value
        values.update({s + hidden + 1 + hidden * x: float(x) for x in range(32)})
    else:
        values.update({s + hidden * x: float(x) for x in range(32)})
    return sparse_file(tmp_path, float_count(obs_dim, hidden, dueling), values), hidden


def test_canonical_numbering_and_the_mapping_back(tmp_path):
    deal = example_deal()
    deal.env.load_dmc_model(*ladder(tmp_path, 411))
    assert deal.perm() == EXAMPLE_PERM
    got = deal.env.action_dmc_with_stats()
    names = "JH 8C JC QC 7D AD 9S KS".split()  # ascending canonical order
    assert got["q_values"] == [(card_numbers(n)[0], q) for n, q in zip(names, [3.0, 9.0, 11.0, 12.0, 16.0, 23.0, 26.0, 29.0])]
    assert got["best_action"] == card_numbers("KS")[0]


def test_the_same_net_on_the_plain_observation_numbers_real_cards(tmp_path):
    deal = example_deal()
    deal.env.load_dmc_model(*ladder(tmp_path, 372))
    got = deal.env.action_dmc_with_stats()
    legal = deal.env.legal_actions()
    assert got["q_values"] == [(c, float(c)) for c in legal]
    assert got["best_action"] == card_numbers("QC")[0]


def test_each_seat_keeps_its_order_through_the_deal(tmp_path):
    """Playing the highest canonical card, N empties its spades; every seat's q-values
    keep the numbering of the hand it was dealt, down to the single card of the last trick."""
    deal = example_deal()
    env = deal.env
    env.load_dmc_model(*ladder(tmp_path, 411))
    trump = env.get_contract()["trump"]
    perms = [suit_perm(trump, hand) for hand in deal.hands]
    spades_gone = False
    while not env.is_terminal():
        seat, hand = env.current_player(), env.get_hands()[env.current_player()]
        got = env.action_dmc_with_stats()
        assert got["q_values"] == sorted(((c, float(canonical(perms[seat], c))) for c in env.legal_actions()), key=lambda p: p[1])
        if seat == 0 and not any(c < 8 for c in hand):
            spades_gone = True
        if len(hand) == 1:
            assert got["q_values"] == [(hand[0], got["q_values"][0][1])] and got["best_action"] == hand[0]
        env.step(got["best_action"])
    assert spades_gone


def test_the_dueling_mean_runs_over_all_32_cards(tmp_path):
    deal = example_deal()
    deal.env.load_dmc_model(*ladder(tmp_path, 411, dueling=True, value=0.25))
    got = deal.env.action_dmc_with_stats()
    # q = (x + 0.25) - 15.5, the mean of 0..31; the eight legal cards average 16.125.
    assert [q for _, q in got["q_values"]] == [x + 0.25 - 15.5 for x in (3, 9, 11, 12, 16, 23, 26, 29)]


# ---- probe nets: one input weight of 1.0 reads one observation float ----------------


def probe(tmp_path, obs_dim, index):
    """Hidden 2: unit 0 of layer 1 reads input `index`; layers 2 and 3 pass unit 0 on (by
    the residual at 411, else by a weight of 1.0); every card's q is h3[0]."""
    hidden = 2
    weights = [0.0] * float_count(obs_dim, hidden, False)
    weights[index] = 1.0
    pos = hidden * obs_dim + hidden
    weights[pos:pos + hidden] = [1.0, 1.0]  # gamma of layer 1
    for layer in (0, 1):
        w = hidden * obs_dim + 3 * hidden + layer * (hidden * hidden + 3 * hidden)
        if obs_dim != 411:
            weights[w] = 1.0
            weights[w + hidden * hidden + hidden:w + hidden * hidden + 2 * hidden] = [1.0, 1.0]
    s = head_start(obs_dim, hidden)
    for x in range(32):
        weights[s + hidden * x] = 1.0
    return write_floats(tmp_path / f"probe{index}.bin", weights), weights


@pytest.mark.parametrize(
    "obs_dim, index, value",
    [
        (411, 26, 1.0),                # 9S held, at 24 + 2
        (411, 29, 0.0),                # KS played, no longer held
        (411, 64 + 17, 1.0),           # E's 8D on the trick
        (411, 224 + 31, 1.0),          # W's AS in a completed trick
        (411, 256, f32(f32(90) / f32(250))),
        (411, 257, 0.0),               # EW declare
        (411, 258, 0.5),               # coinched
        (411, 259 + 3, 1.0),           # E void in spades, the suit at slot 3
        (411, 275 + 2 + 3, 1.0),       # N's 80 spades: the last flag of slot 0
        (411, 281 + 2 + 0, 1.0),       # E's 90 hearts (the trump): the first flag of slot 1
        (411, 347 + 29, 0.125),        # KS in the first trick
        (411, 379 + 22, 0.75),         # 10D third to the second trick
        (372, 2, 1.0),                 # the plain prefix: real card numbers
        (372, 5, 0.0),
        (372, 224 + 7, 1.0),
        (372, 257, 1.0),               # hearts trump flag
        (372, 351 + 5, 0.125),
    ],
)
def test_probe_nets_read_single_floats(tmp_path, obs_dim, index, value):
    path, weights = probe(tmp_path, obs_dim, index)
    deal = example_after_seven_cards()
    deal.env.load_dmc_model(path, 2)
    got = deal.env.action_dmc_with_stats()
    x = [0.0] * obs_dim
    x[index] = value
    want = reference_q(weights, obs_dim, 2, 3, False, x, 32, obs_dim == 411)[0]
    assert {q for _, q in got["q_values"]} == {want}
    if value:
        assert want != reference_q(weights, obs_dim, 2, 3, False, [0.0] * obs_dim, 32, obs_dim == 411)[0]


# ---- loading ------------------------------------------------------------------------


@pytest.mark.parametrize(
    "floats, hidden, obs_dim, dueling",
    [
        (2_560_032, None, 411, False),
        (2_561_057, None, 411, True),
        (2_564_128, None, 415, False),
        (755_744, 512, 411, False),
        (492, 1, 415, True),  # at hidden 1 both heads fit: standard 417 is not preferred
    ],
)
def test_sizes_that_load(tmp_path, floats, hidden, obs_dim, dueling):
    """The head's biases are set at the offsets of the expected layout: q is the card's
    number (dueling: minus the mean 15.5), canonical at 411 and real otherwise."""
    h = hidden or 1024
    s = head_start(obs_dim, h)
    bias = s + 33 * h + 1 if dueling else s + 32 * h
    path = sparse_file(tmp_path, floats, {bias + x: float(x) for x in range(32)})
    deal = example_deal()
    assert deal.env.load_dmc_model(path, hidden) is None
    assert deal.env.has_dmc_model()
    perm = EXAMPLE_PERM if obs_dim == 411 else [0, 1, 2, 3]
    got = deal.env.action_dmc_with_stats()
    assert got["q_values"] == sorted(((c, canonical(perm, c) - (15.5 if dueling else 0.0)) for c in deal.env.legal_actions()),
                                     key=lambda p: p[1])


@pytest.mark.parametrize(
    "floats, hidden, text",
    [
        (755_744, None, NO_FIT.format(755_744, 1024)),
        (0, 8, NO_FIT.format(0, 8)),
        (32, 8, NO_FIT.format(32, 8)),
        (33, 8, NO_FIT.format(33, 8)),
        (488, 8, NO_FIT.format(488, 8)),  # N = B: a width of 0 does not fit
        (0, 0, NO_FIT.format(0, 0)),
        (2_560_032, 0, NO_FIT.format(2_560_032, 0)),
        (2_560_032, 2**64 - 1, NO_FIT.format(2_560_032, 2**64 - 1)),
    ],
)
def test_sizes_that_do_not_fit(tmp_path, floats, hidden, text):
    with pytest.raises(IOError) as info:
        Env().load_dmc_model(sparse_file(tmp_path, floats, {}), hidden)
    assert str(info.value) == "Failed to load DMC model: " + text


def test_unreadable_files(tmp_path):
    env = Env()
    (tmp_path / "ten.bin").write_bytes(bytes(10))
    with pytest.raises(OSError, match=r"^Failed to load DMC model: weight file size not a multiple of 4$"):
        env.load_dmc_model(str(tmp_path / "ten.bin"))
    with pytest.raises(OSError, match=r"^Failed to load DMC model: No such file or directory \(os error 2\)$"):
        env.load_dmc_model(str(tmp_path / "missing.bin"))
    with pytest.raises(OSError, match=r"^Failed to load DMC model: Invalid argument \(os error 22\)$"):
        env.load_dmc_model(str(tmp_path / "ten.bin") + "\0.txt")
    assert not env.has_dmc_model()


def test_the_model_survives_a_failed_load_and_reset(tmp_path):
    deal = example_deal()
    env = deal.env
    env.load_dmc_model(*ladder(tmp_path, 411))
    before = env.action_dmc_with_stats()["q_values"]
    with pytest.raises(OSError):
        env.load_dmc_model(str(tmp_path / "missing.bin"))
    assert env.has_dmc_model()
    assert env.action_dmc_with_stats()["q_values"] == before
    env.reset()
    assert env.has_dmc_model()
    assert not Env().has_dmc_model() and not Env.deal_with_hands(0, deal.hands).has_dmc_model()


# ---- the method's errors and what it leaves alone ----------------------------------


def test_phase_and_model_checks(tmp_path):
    env = example_deal().env
    with pytest.raises(RuntimeError, match=r"^Call load_dmc_model\(\) first$"):
        env.action_dmc_with_stats()
    fresh = Env()
    with pytest.raises(RuntimeError, match=r"^DMC only valid during play phase$"):
        fresh.action_dmc_with_stats()  # the phase is tested before the model
    fresh.load_dmc_model(*ladder(tmp_path, 411))
    with pytest.raises(RuntimeError, match=r"^DMC only valid during play phase$"):
        fresh.action_dmc_with_stats()
    env.load_dmc_model(*ladder(tmp_path, 411))
    while not env.is_terminal():
        env.step(env.action_random())
    with pytest.raises(RuntimeError, match=r"^DMC only valid during play phase$"):
        env.action_dmc_with_stats()


@pytest.mark.parametrize("obs_dim, hidden", [(444, 1), (600, 8), (416, 2)])
def test_a_width_no_observation_feeds_loads_and_fails_at_use(tmp_path, internal_error, obs_dim, hidden):
    env = example_deal().env
    env.load_dmc_model(sparse_file(tmp_path, float_count(obs_dim, hidden, False), {}), hidden)
    assert env.has_dmc_model()
    before = (repr(env), env.get_observation(), env.get_bid_history())
    with pytest.raises(internal_error, match="^" + re.escape(UNSUPPORTED.format(obs_dim)) + "$"):
        env.action_dmc_with_stats()
    assert (repr(env), env.get_observation(), env.get_bid_history()) == before


def test_broken_states_are_refused_before_the_width(tmp_path, image, internal_error):
    env = Env()
    env.load_dmc_model(sparse_file(tmp_path, float_count(444, 1, False), {}), 1)
    env.set_state_bytes(image(phase=1, current_player=5, hands=(0xFF, 0, 0, 0)))
    with pytest.raises(internal_error, match=r"^invalid state: current_player = 5$"):
        env.action_dmc_with_stats()
    env.set_state_bytes(image(phase=1, contract=(7, 8, 0, 0), hands=(0xFF, 0, 0, 0)))
    with pytest.raises(internal_error, match=r"^invalid state: contract.trump = 7$"):
        env.action_dmc_with_stats()
    for obs_dim in (411, 415):
        env.load_dmc_model(*ladder(tmp_path, obs_dim))
        env.set_state_bytes(image(phase=1, current_player=4, hands=(0xFF, 0, 0, 0)))
        with pytest.raises(internal_error, match=r"^invalid state: current_player = 4$"):
            env.action_dmc_with_stats()


def test_a_seat_out_of_turn_is_answered_as_the_observation_is(tmp_path, image):
    """The search check refuses a seat to act that does not follow the trick's cards; the
    observation, and so the DMC player, accept it."""
    env = Env()
    env.load_dmc_model(*ladder(tmp_path, 411))
    env.set_state_bytes(image(phase=1, current_player=2, trick_lead=0, contract=(0, 8, 0, 0), hands=(0, 0, 0xF0F0, 0)))
    env.get_observation()
    got = env.action_dmc_with_stats()
    assert got["best_action"] in env.legal_actions()


def test_the_state_is_unchanged(tmp_path):
    for obs_dim in (411, 415):
        deal = example_after_seven_cards()
        env = deal.env
        env.load_dmc_model(*ladder(tmp_path, obs_dim))
        before = (env.to_cfn(), env.get_observation(), env.get_bid_history(), env.get_played_cards(), repr(env))
        got = env.action_dmc_with_stats()
        assert (env.to_cfn(), env.get_observation(), env.get_bid_history(), env.get_played_cards(), repr(env)) == before
        assert isinstance(got["elapsed_ms"], float) and got["elapsed_ms"] >= 0.0
        assert got == {**env.action_dmc_with_stats(), "elapsed_ms": got["elapsed_ms"]}


def test_help_texts():
    assert Env.load_dmc_model.__text_signature__ == "($self, path, hidden=None)"
    assert Env.load_dmc_model.__doc__ == (
        "Load DMC Q-network weights from a raw binary file.\n"
        "Call once, then use action_dmc_with_stats() for inference."
    )
    assert Env.has_dmc_model.__text_signature__ == "($self)"
    assert Env.has_dmc_model.__doc__ == "Check if DMC model is loaded."
    assert Env.action_dmc_with_stats.__text_signature__ == "($self)"
    assert Env.action_dmc_with_stats.__doc__ == (
        "Get DMC Q-network action with Q-value statistics.\n"
        "Returns dict: {best_action, q_values: [(action, q)...], elapsed_ms}\n"
        "Only valid during play phase. Requires load_dmc_model() first."
    )
