"""The bid observation, the bid network's loader and forward pass, and the bid methods."""

import math
import os
import random
import socket
import subprocess
import sys

import pytest

from _brenik import Env

from conftest import card_numbers
from float32_net import f32, reference_q, same, write_floats

PASS = 0
UNSUPPORTED = "Unsupported bid NN obs_dim={} (expected 108/110/113/117)"
NO_LAYOUT = "cannot infer architecture: {} floats, hidden={} (tried 2-4 layers, standard+dueling)"


def float_count(obs_dim, hidden, layers, dueling):
    head = 44 * hidden + 44 if dueling else 43 * hidden + 43
    return hidden * (obs_dim + 3) + (layers - 1) * hidden * (hidden + 3) + head


def bid_input(env, width):
    """The network input of the seat to speak, the tail at its neutral values."""
    x = env.get_bid_observation()
    if width >= 110:
        x += [0.0, 0.0]
    if width >= 113:
        x += [0.5, 1.0, 0.0]
    if width == 117:
        hand = set(env.get_hands()[env.current_player()])
        x += [1.0 if {8 * s + 4, 8 * s + 5} <= hand else 0.0 for s in range(4)]
    return x


def auction_env():
    """Dealer N; East (to speak first) holds K and Q of hearts and the K of spades only."""
    east = card_numbers("KH QH KS 7D 8D 9D JC AC")
    rest = [c for c in range(32) if c not in east]
    env = Env.deal_with_hands(0, [rest[:8], east, rest[8:16], rest[16:]])
    return env


NETWORKS = [  # (obs_dim, hidden, layers, dueling)
    (108, 8, 2, False),
    (110, 6, 3, True),
    (113, 5, 4, False),
    (117, 8, 2, True),
    (117, 4, 4, True),
    (108, 3, 3, False),
    (113, 40, 2, False),  # several blocks of output units
    (108, 64, 3, True),
]


@pytest.mark.parametrize("obs_dim,hidden,layers,dueling", NETWORKS)
def test_forward_pass_is_bit_exact(tmp_path, obs_dim, hidden, layers, dueling):
    rng = random.Random(obs_dim * 1000 + hidden * 10 + layers)
    weights = [f32(rng.uniform(-1, 1)) for _ in range(float_count(obs_dim, hidden, layers, dueling))]
    path = write_floats(tmp_path / "net.bin", weights)
    for actions in ([], [1], [1, PASS, 41]):  # after a coinche only Pass and Surcoinche are legal
        env = auction_env()
        env.load_bid_model(path, hidden)
        for a in actions:
            env.step(a)
        want = reference_q(weights, obs_dim, hidden, layers, dueling, bid_input(env, obs_dim))
        got = env.action_bid_nn()
        assert list(got) == ["best_action", "q_values"]
        legal = env.legal_actions()
        assert [a for a, _ in got["q_values"]] == legal
        for a, q in got["q_values"]:
            assert q == want[a], a
        best = max(legal, key=lambda a: (want[a], -a))
        assert got["best_action"] == best
        assert env.bid_a_dd() == best


def test_a_nan_beta_makes_every_q_nan_and_pass_wins(tmp_path):
    hidden = 4
    weights = [0.25] * float_count(108, hidden, 2, True)
    beta_of_layer_2 = hidden * (108 + 3) + hidden * hidden + 3 * hidden
    weights[beta_of_layer_2] = float("nan")
    env = auction_env()
    env.load_bid_model(write_floats(tmp_path / "nan.bin", weights), hidden)
    got = env.action_bid_nn()
    assert got["best_action"] == 0
    assert len(got["q_values"]) == 41 and all(math.isnan(q) for _, q in got["q_values"])


def test_a_tie_goes_to_the_lower_action(tmp_path):
    hidden = 4
    weights = [0.0] * float_count(108, hidden, 2, False)
    weights[-43 + 9] = weights[-43 + 5] = 2.0  # the head's biases: q = b_out
    env = auction_env()
    env.load_bid_model(write_floats(tmp_path / "tie.bin", weights), hidden)
    got = env.action_bid_nn()
    assert got["best_action"] == 5
    assert dict(got["q_values"])[9] == 2.0 and dict(got["q_values"])[0] == 0.0


def test_dueling_mean_counts_illegal_actions(tmp_path):
    hidden = 2
    weights = [0.0] * float_count(108, hidden, 2, True)
    head = len(weights) - (44 * hidden + 44)
    weights[head + hidden] = 1.5  # value_b
    weights[-1] = 43.0  # adv_b of Surcoinche, illegal at the start
    env = auction_env()
    env.load_bid_model(write_floats(tmp_path / "duel.bin", weights), hidden)
    q = dict(env.action_bid_nn()["q_values"])
    assert q[0] == (0.0 + 1.5) - 1.0 and 42 not in q


# ---- the loader ---------------------------------------------------------------------


def zeros(tmp_path, n, name="zeros.bin"):
    path = tmp_path / name
    path.write_bytes(bytes(4 * n))
    return str(path)


@pytest.mark.parametrize(
    "floats,hidden,usable",
    [
        (172_075, None, True),
        (105_771, None, True),
        (345_644, None, True),  # 256 fails, 512 fits
        (3_315_756, None, True),  # the third width
        (1_467, 8, True),  # 3 layers over 110 inputs
    ],
)
def test_sizes_that_load(tmp_path, floats, hidden, usable):
    env = Env()
    assert env.load_bid_model(zeros(tmp_path, floats), hidden) is None
    assert env.has_bid_model()
    assert env.action_bid_nn()["best_action"] == 0  # all q are 0: the first legal action


def test_a_width_the_observation_cannot_build_loads_and_fails_at_use(tmp_path, internal_error):
    env = Env()
    env.load_bid_model(zeros(tmp_path, 987), hidden=8)  # 4 layers over 39 inputs
    assert env.has_bid_model()
    for method in (env.action_bid_nn, env.bid_a_dd):
        with pytest.raises(internal_error, match=r"^Unsupported bid NN obs_dim=39 \(expected 108/110/113/117\)$"):
            method()
    assert env.phase() == 0 and env.get_bid_history() == []
    assert len(env.get_bid_observation()) == 108
    for a in (1, PASS, PASS, PASS):
        env.step(a)
    assert env.bid_a_dd() == 0  # outside the auction the network is not asked


@pytest.mark.parametrize(
    "size,hidden,text",
    [
        (10, None, "weight file size not a multiple of 4"),
        (0, None, NO_LAYOUT.format(0, 256)),
        (4 * 345_644, 1024, NO_LAYOUT.format(345_644, 1024)),
        (4 * 100, None, NO_LAYOUT.format(100, 256)),  # the extra attempt with 256
        (4 * 100, 0, NO_LAYOUT.format(100, 0)),
        (4 * 172_075, 2**64 - 1, NO_LAYOUT.format(172_075, 2**64 - 1)),
        (4 * 172_075, 2**63 + 1, NO_LAYOUT.format(172_075, 2**63 + 1)),
    ],
)
def test_load_failures(tmp_path, size, hidden, text):
    path = tmp_path / "bad.bin"
    path.write_bytes(bytes(size))
    with pytest.raises(IOError) as info:
        Env().load_bid_model(str(path), hidden)
    assert str(info.value) == "Failed to load bid model: " + text


def test_unreadable_paths(tmp_path):
    env = Env()
    with pytest.raises(OSError, match=r"^Failed to load bid model: No such file or directory \(os error 2\)$"):
        env.load_bid_model(str(tmp_path / "missing.bin"))
    real = zeros(tmp_path, 172_075)
    with pytest.raises(OSError, match=r"^Failed to load bid model: Invalid argument \(os error 22\)$"):
        env.load_bid_model(real + "\0.txt")
    with pytest.raises(OSError, match=r"\(os error 21\)$"):
        env.load_bid_model(str(tmp_path))
    assert not env.has_bid_model()



@pytest.mark.parametrize("load,prefix", [
    ("env.load_bid_model(path)", "Failed to load bid model: "),
    ("env.load_dmc_model(path)", "Failed to load DMC model: "),
    ("env.load_belief_net(path)", "Failed to load belief net: "),
], ids=["bid", "dmc", "belief"])
def test_paths_that_are_not_regular_files_are_refused_at_once(tmp_path, load, prefix):
    # In a child under a timeout: a FIFO without a writer would block its open for ever,
    # /dev/zero would be read until memory runs out.
    fifo, sock = tmp_path / "fifo", tmp_path / "sock"
    os.mkfifo(fifo)
    server = socket.socket(socket.AF_UNIX)
    server.bind(str(sock))
    code = f"""if 1:
        import sys
        from _brenik import Env
        env = Env()
        for path in sys.argv[1:]:
            try:
                {load}
                print("loaded")
            except OSError as e:
                print(e)
        print(env.has_bid_model() or env.has_dmc_model() or env.has_belief_net())
    """
    paths = [str(fifo), "/dev/zero", "/dev/null", str(sock), str(tmp_path)]
    try:
        result = subprocess.run([sys.executable, "-c", code, *paths], capture_output=True, text=True, timeout=60)
    finally:
        server.close()
    assert result.stdout.splitlines() == [prefix + "Invalid argument (os error 22)"] * 4 + [
        prefix + "Is a directory (os error 21)", "False"], result.stderr


def test_argument_errors(tmp_path):
    env = Env()
    with pytest.raises(TypeError, match=r"^argument 'path': 'int' object cannot be converted to 'str'$"):
        env.load_bid_model(3)
    with pytest.raises(TypeError, match=r"^argument 'path': 'bytes' object cannot be converted to 'str'$"):
        env.load_bid_model(b"x.bin")
    with pytest.raises(TypeError, match=r"^argument 'hidden': 'str' object cannot be interpreted as an integer$"):
        env.load_bid_model("x.bin", "8")
    for bad in (-1, 2**64):
        with pytest.raises(OverflowError):
            env.load_bid_model("x.bin", hidden=bad)
    with pytest.raises(TypeError, match=r"^Env.load_bid_model\(\) missing 1 required positional argument: 'path'$"):
        env.load_bid_model()
    with pytest.raises(TypeError, match=r"takes from 1 to 2 positional arguments but 3 were given$"):
        env.load_bid_model("x.bin", 8, 9)


def test_the_model_survives_a_failed_load_and_reset(tmp_path):
    hidden = 4
    weights = [0.0] * float_count(108, hidden, 2, False)
    weights[-43 + 3] = 1.0
    env = auction_env()
    env.load_bid_model(write_floats(tmp_path / "good.bin", weights), hidden)
    with pytest.raises(OSError):
        env.load_bid_model(zeros(tmp_path, 5))
    assert env.has_bid_model() and env.action_bid_nn()["best_action"] == 3
    env.reset()
    assert env.has_bid_model() and env.action_bid_nn()["best_action"] == 3
    assert not Env.deal_with_hands(0, [[], [], [], []]).has_bid_model()
    assert not Env.from_cfn(env.to_cfn()).has_bid_model()


# ---- the bid observation and the read-outs ------------------------------------------


def bid_obs_case(dealer, actions):
    env = Env.deal_with_hands(dealer, [list(range(8 * s, 8 * s + 8)) for s in range(4)])
    for a in actions:
        env.step(a)
    return env


@pytest.mark.parametrize(
    "dealer,actions,filled,place",
    [
        (0, [], {}, 105),
        # E bids 80 spades, S passes, W observes: slot offset (0 + 1 - 3) mod 4 = 2
        (0, [1, PASS], {44: [0.4, 0.32, 1.0], 50: [0.2]}, 107),
        (2, [PASS, PASS, PASS], {32 + 6 * 1: [0.2], 32 + 6 * 2: [0.2], 32 + 6 * 3: [0.2]}, 104),
        # a dealer above 3 counts modulo 4: dealer 5 is E, S speaks first, W observes
        (5, [40], {32 + 6 * 3: [0.6, 1.0, 0.0, 0.0, 0.0, 1.0]}, 106),
        # (during play, where the seat after the dealer leads)
        (7, [41, 42], {32: [0.8], 38: [1.0]}, 105),
    ],
)
def test_bid_observation(dealer, actions, filled, place):
    env = bid_obs_case(dealer, actions)
    obs = env.get_bid_observation()
    seat = env.current_player()
    want = [0.0] * 108
    for c in env.get_hands()[seat]:
        want[c] = 1.0
    for start, values in filled.items():
        want[start:start + len(values)] = [f32(v) for v in values]
    want[place] = 1.0
    assert obs == want
    assert f32(0.32) == 0.3199999928474426


def test_bid_mask_follows_the_phase(cards):
    env = auction_env()
    assert env.get_bid_mask() == [1.0] * 41 + [0.0, 0.0]
    env.step(1)
    for a in (PASS, PASS, PASS):
        env.step(a)
    for _ in range(32):
        legal = set(env.legal_actions())
        assert env.get_bid_mask() == [1.0 if a in legal else 0.0 for a in range(43)]
        assert env.bid_a_dd() == 0
        with pytest.raises(RuntimeError, match="^Bid NN only valid during bidding phase$"):
            env.action_bid_nn()
        env.step(min(legal))
    assert env.phase() == 2 and env.get_bid_mask() == [0.0] * 43 and env.bid_a_dd() == 0


def test_bid_history():
    env = Env.deal_with_hands(0, [[], [], [], []])
    env.step(PASS)
    env.step(6)
    assert env.get_bid_history() == [(1, 0), (2, 6)]
    env.reset()
    assert env.get_bid_history() == []


def test_a_current_player_above_3_is_an_internal_error(tmp_path, image, internal_error):
    env = Env()
    env.load_bid_model(zeros(tmp_path, 172_075))
    env.set_state_bytes(image(hands=(0xFF, 0xFF00, 0xFF0000, 0xFF000000), current_player=4, dealer=3))
    for method in (env.get_bid_observation, env.get_bid_mask, env.action_bid_nn, env.bid_a_dd):
        with pytest.raises(internal_error, match="current_player"):
            method()


def test_without_a_model():
    env = Env()
    with pytest.raises(RuntimeError, match=r"^Call load_bid_model\(\) first$"):
        env.action_bid_nn()
    rng = random.Random(4)
    for _ in range(300):
        env.reset()
        while env.phase() == 0:
            assert env.bid_a_dd() == env.bid_improved()
            env.step(rng.choice(env.legal_actions() + [env.bid_improved()] * 3))


def test_help_texts():
    assert Env.load_bid_model.__text_signature__ == "($self, path, hidden=None)"
    assert Env.action_bid_nn.__doc__ == (
        "Get NN bid action with Q-value statistics.\n"
        "Returns dict: {best_action, q_values: [(action, q)...]}\n"
        "Only valid during bidding phase. Requires load_bid_model() first."
    )
    doc = Env.bid_a_dd.__doc__
    assert doc.startswith('Get "Bid à DD" action: NN bidder if model loaded, else improved_v2 fallback.\n'
                          "Only valid during bidding phase.\n\nAuto-dispatches on the NN's obs_dim:\n  108 → ")
    assert doc.endswith("117 → score-aware v3 (v6 default, +4 belote bits), uses 0/0")


def test_the_play_script_bids_with_a_team_network(tmp_path, capsys):
    import os
    import struct
    import sys

    sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "scripts"))
    try:
        import play_deals
    finally:
        sys.path.pop(0)
    # 4 layers of 256 over 108 inputs, all zero but the bias of 100 spades (action 9): EW
    # bid it where it is legal and pass elsewhere (every q 0: the first legal action).
    floats = float_count(108, 256, 4, False)
    data = bytearray(4 * floats)
    struct.pack_into("<f", data, 4 * (floats - 43 + 9), 1.0)
    path = tmp_path / "net.bin"
    path.write_bytes(bytes(data))
    play_deals.main(["1", "--seed", "2", "--ew-bid-net", str(path), "--ns", "heuristic", "--ew", "heuristic"])
    out = capsys.readouterr().out
    env = play_deals.new_deal(random.Random(2))
    env.load_bid_model(str(path))
    auction, by_ew = [], []
    while env.phase() == 0:
        seat = env.current_player()
        action = env.bid_a_dd() if seat % 2 else env.bid_improved()
        auction.append(f"{'NESW'[seat]} {Env.action_name(action, 0)}")
        by_ew += [action] if seat % 2 else []
        env.step(action)
    assert f"  Auction (NS improved, EW bid network net.bin): {', '.join(auction)}\n" in out
    assert 9 in by_ew
