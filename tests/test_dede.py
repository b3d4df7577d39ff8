"""IS-DD from Python: the belief network's loader, dede_init / dede_step, action_dede and
its statistics, get_belief_weights."""

import math
import os
import struct

import pytest

from _brenik import Env

PASS = 0
NOT_READY = "^Call dede_init\\(\\) first$"
HANDS = ["8S JS 7H 9H QD AD 10C AC", "7S 9S QS KS 8H JH 7D 8D", "10S AS QH KH 10H 9D JD 7C", "AH KD 10D 8C 9C JC QC KC"]
NO_FIT = "Failed to load belief net: cannot infer obs_dim: {} floats, hidden=512 (expected layout doesn't fit)"


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def float_count(obs_dim, classes):
    return 512 * obs_dim + 265216 + 16416 * classes


def zero_file(tmp_path, floats, name="net.bin"):
    path = tmp_path / name
    path.write_bytes(bytes(4 * floats))
    return str(path)


def env_with(cards, dealer=0):
    return Env.deal_with_hands(dealer, [cards(h) for h in HANDS])


def bid(value, suit):
    return 4 * (value // 10 - 8) + suit + 1


def in_play(cards, dealer=0):
    """The fixed deal after the first speaker's 80 in spades and three passes, via dede_step."""
    env = env_with(cards, dealer)
    env.dede_init()
    for action in (bid(80, 0), PASS, PASS, PASS):
        env.dede_step(action)
    return env


# ---- the loader ----------------------------------------------------------------------


@pytest.mark.parametrize("floats", [483424, 486528, 525440])
def test_sizes_that_load(tmp_path, floats):
    env = Env()
    assert not env.has_belief_net()
    assert env.load_belief_net(zero_file(tmp_path, floats)) is None
    assert env.has_belief_net()


@pytest.mark.parametrize("floats", [0, 96, 128, 314464, 483425])
def test_sizes_that_fit_no_layout(tmp_path, floats):
    env = Env()
    with pytest.raises(OSError) as e:
        env.load_belief_net(path=zero_file(tmp_path, floats))
    assert str(e.value) == NO_FIT.format(floats)
    assert not env.has_belief_net()


def test_unreadable_files_keep_the_stored_path(tmp_path):
    env = Env()
    odd = tmp_path / "odd.bin"
    odd.write_bytes(bytes(1933697))
    with pytest.raises(OSError, match="^Failed to load belief net: weight file size not a multiple of 4$"):
        env.load_belief_net(str(odd))
    env.load_belief_net(zero_file(tmp_path, 483424))
    with pytest.raises(OSError) as e:
        env.load_belief_net(str(tmp_path / "missing.bin"))
    assert str(e.value).startswith("Failed to load belief net: ") and str(e.value).endswith(" (os error 2)")
    assert env.has_belief_net()
    with pytest.raises(TypeError, match="^argument 'path': "):
        env.load_belief_net(3)


def test_a_stored_file_that_has_gone_leaves_the_searchers_on_their_beliefs(tmp_path, cards):
    env = env_with(cards)
    path = zero_file(tmp_path, 483424)
    env.load_belief_net(path)
    os.remove(path)
    env.dede_init()  # no error: the file is read by each searcher and fails silently
    assert env.has_belief_net()
    weights = env.get_belief_weights(1)
    assert weights["nn"] is None and weights["heuristic"] is not None
    env.dede_step(bid(80, 0))
    assert env.action_dede(10) in env.legal_actions()


def test_a_network_loaded_into_existing_searchers_waits_for_the_next_dede_init(tmp_path, cards):
    env = in_play(cards)
    env.load_belief_net(zero_file(tmp_path, 483424))
    # Loaded mid-deal: the searchers have the network but no record of the deal yet.
    assert env.get_belief_weights(1)["nn"] is None
    assert env.action_dede(5) in env.legal_actions()
    env.dede_init()
    assert env.get_belief_weights(1)["nn"] is not None


# ---- readiness, the order of the checks, dede_step -----------------------------------


def test_readiness_and_check_order(cards, image, internal_error):
    env = env_with(cards)
    with pytest.raises(TypeError, match="^argument 'time_ms': "):
        env.action_dede("x")  # conversion before readiness
    with pytest.raises(OverflowError):
        env.action_dede(-1)
    with pytest.raises(RuntimeError, match=NOT_READY):
        env.action_dede(100)  # even in the auction
    assert env.action_dede_with_stats(100) == {
        "best_action": env.bid_improved_v2(), "card_scores": [], "determinizations": 0, "elapsed_ms": 0.0}
    with pytest.raises(RuntimeError, match=NOT_READY):
        env.get_belief_weights(7)  # readiness before the observer's range
    env.dede_init()
    with pytest.raises(ValueError, match="^observer must be 0-3$"):
        env.get_belief_weights(7)
    assert env.action_dede(100) == env.bid_improved_v2()

    for action in (bid(80, 0), PASS, PASS, PASS):
        env.dede_step(action)
    env.reset()  # clears readiness, keeps the searchers
    with pytest.raises(RuntimeError, match=NOT_READY):
        env.action_dede(100)
    with pytest.raises(RuntimeError, match=NOT_READY):
        env.get_belief_weights(0)

    # A seat to act above 3 is refused by the search check, after readiness.
    crafted = Env()
    crafted.set_state_bytes(image(hands=(1, 2, 4, 8), phase=1, current_player=7))
    with pytest.raises(RuntimeError, match=NOT_READY):
        crafted.action_dede_with_stats(100)
    crafted.dede_init()
    for method in (crafted.action_dede, crafted.action_dede_with_stats):
        with pytest.raises(internal_error, match="current_player"):
            method(100)
    with pytest.raises(internal_error, match="current_player"):
        crafted.dede_step(0)  # step's own check, before anything is appended


def test_dede_step_returns_what_step_returns(cards):
    plain, dede = env_with(cards, 3), env_with(cards, 3)
    dede.dede_step(PASS)  # without dede_init: no searcher is fed
    plain.step(PASS)
    dede.dede_init()
    actions = [bid(90, 2), PASS, PASS, PASS]
    for action in actions:
        assert dede.dede_step(action) == plain.step(action)
    assert dede.get_bid_history() == plain.get_bid_history()
    while plain.phase() == 1:
        card = dede.action_dede(2)
        assert card in dede.legal_actions()
        assert dede.dede_step(card) == plain.step(card)
    assert dede.get_played_cards() == plain.get_played_cards()
    with pytest.raises(ValueError, match="^Invalid action: 43$"):
        Env().dede_step(43)


def test_done_phase(cards, internal_error):
    env = in_play(cards)
    while env.phase() == 1:
        env.dede_step(env.legal_actions()[0])
    assert env.action_dede(10) == 64
    stats = env.action_dede_with_stats(10)
    # Every card is known: the deduction solves the finished deal once.
    assert (stats["best_action"], stats["card_scores"], stats["determinizations"]) == (64, [], 1)
    with pytest.raises(internal_error, match="^Cannot step a terminal state$"):
        env.dede_step(0)
    assert len(env.get_played_cards()) == 32

    passed_out = env_with(cards)
    passed_out.dede_init()
    for _ in range(4):
        passed_out.dede_step(PASS)
    # A deal passed out still has its hands: there is no trick to solve from.
    stats = passed_out.action_dede_with_stats(1000)
    assert (stats["best_action"], stats["card_scores"], stats["determinizations"]) == (64, [], 0)
    assert stats["elapsed_ms"] < 50
    with pytest.raises(internal_error, match="^Cannot step a terminal state$"):
        passed_out.dede_step(0)
    assert passed_out.get_bid_history() == [(1, 0), (2, 0), (3, 0), (0, 0)]


# ---- the statistics and the card weights ---------------------------------------------


def test_stats_with_one_and_with_several_legal_cards(cards, image):
    env = in_play(cards)
    stats = env.action_dede_with_stats(40)
    assert list(stats) == ["best_action", "card_scores", "determinizations", "elapsed_ms"]
    assert [c for c, _ in stats["card_scores"]] == env.legal_actions()
    assert all(type(p) is tuple and len(p) == 2 for p in stats["card_scores"])
    assert stats["determinizations"] >= 1
    assert stats["elapsed_ms"] >= 40.0  # the full hand's budget
    # E leads: East-West take the lowest mean NS points, the lowest card among equals.
    assert env.current_player() == 1
    assert stats["best_action"] == min(stats["card_scores"], key=lambda p: (p[1], p[0]))[0]

    last = Env()
    one = cards("AS KS QS JS")
    last.set_state_bytes(image(hands=[1 << c for c in one], phase=1, tricks_won=(4, 3), current_player=2, trick_lead=2,
                               played_cards=(1 << 32) - 1 - sum(1 << c for c in one)))
    last.dede_init()
    stats = last.action_dede_with_stats(1000)
    assert stats["elapsed_ms"] < 50  # answered at once
    del stats["elapsed_ms"]
    assert stats == {"best_action": one[2], "card_scores": [(one[2], 81.0)], "determinizations": 0}


def test_heuristic_table_after_dede_init_and_bids_only_through_dede_step(cards):
    env = env_with(cards)
    env.dede_init()
    third = f32(1 / 3)
    for o in range(4):
        weights = env.get_belief_weights(o)
        assert weights["nn"] is None
        own = set(cards(HANDS[o]))
        for seat, row in enumerate(weights["heuristic"]):
            assert row == [(1.0 if seat == o else 0.0) if c in own else (0.0 if seat == o else third) for c in range(32)]
    before = env.get_belief_weights(0)["heuristic"]
    env.step(bid(80, 1))  # E bids, unseen by the searchers
    assert env.get_belief_weights(0)["heuristic"] == before
    env.dede_step(PASS)  # S passes, seen
    after = env.get_belief_weights(0)["heuristic"]
    assert after != before
    assert after[2][cards("JH")[0]] < third  # the passer's jack is now less likely


# ---- synthetic networks (NumPy) ------------------------------------------------------


def net_arrays(np, obs_dim, classes):
    """All tensors zero, in file order, for a network to be filled in by a test."""
    h = 512
    return {
        "W1": np.zeros((h, obs_dim), np.float32), "b1": np.zeros(h, np.float32),
        "g1": np.zeros(h, np.float32), "be1": np.zeros(h, np.float32),
        "W2": np.zeros((h, h), np.float32), "b2": np.zeros(h, np.float32),
        "g2": np.zeros(h, np.float32), "be2": np.zeros(h, np.float32),
        "Wo": np.zeros((32 * classes, h), np.float32), "bo": np.zeros(32 * classes, np.float32),
    }


def write_net(np, tmp_path, t, name="probe.bin"):
    path = tmp_path / name
    path.write_bytes(b"".join(np.ascontiguousarray(t[k], "<f4").tobytes() for k in
                              ("W1", "b1", "g1", "be1", "W2", "b2", "g2", "be2", "Wo", "bo")))
    return str(path)


def reference_logits(np, t, x):
    def layer(W, b, g, be, v):
        a = (b.astype(np.float64) + W.astype(np.float64) @ v)
        mean = a.mean()
        var = ((a - mean) ** 2).mean()
        out = (a - mean) * g / math.sqrt(var + 1e-5) + be
        return np.where(out < 0, 0.0, out)
    h1 = layer(t["W1"], t["b1"], t["g1"], t["be1"], np.asarray(x, np.float64))
    h2 = layer(t["W2"], t["b2"], t["g2"], t["be2"], h1)
    return t["bo"].astype(np.float64) + t["Wo"].astype(np.float64) @ h2


def reference_weights(logits, classes, observer, heuristic):
    """Softmax by card, seats around the observer, masked by the beliefs' zeros."""
    seats = [(observer + 1) % 4, observer ^ 2, (observer + 3) % 4]
    out = [[0.0] * 32 for _ in range(4)]
    for k in range(32):
        if all(heuristic[s][k] == 0 for s in range(4)):
            continue  # known to the observer
        z = logits[classes * k: classes * k + classes]
        e = [math.exp(v - max(z)) for v in z]
        share = e[-3:]
        total = sum(share)
        col = [0.0] * 4
        for seat, v in zip(seats, share):
            col[seat] = v / total if heuristic[seat][k] != 0 else 0.0
        s = sum(col)
        for seat in range(4):
            out[seat][k] = col[seat] / s if s > 0 else col[seat]
    return out


def close(a, b):
    return all(math.isclose(x, y, rel_tol=2e-5, abs_tol=1e-7) for ra, rb in zip(a, b) for x, y in zip(ra, rb))


def test_logits_of_a_zero_network_are_its_output_biases(tmp_path, cards):
    np = pytest.importorskip("numpy")
    t = net_arrays(np, 330, 3)
    t["bo"] = np.arange(96, dtype=np.float32) * np.float32(0.05) - np.float32(2.0)
    env = env_with(cards)
    env.load_belief_net(write_net(np, tmp_path, t))
    env.dede_init()
    for o in range(4):
        weights = env.get_belief_weights(o)
        assert close(weights["nn"], reference_weights(t["bo"].tolist(), 3, o, weights["heuristic"]))


@pytest.mark.parametrize("dealer", range(4))
def test_a_probe_network_reads_the_seat_after_the_dealer(tmp_path, cards, dealer):
    """Floats 320..323 mark (observer - dealer) mod 4; a probe shows one of them."""
    np = pytest.importorskip("numpy")
    t = net_arrays(np, 330, 4)
    probe = 321
    t["W1"][0, probe] = 1.0
    t["g1"][:] = 1.0
    t["W2"][0, 0] = 1.0
    t["g2"][:] = 1.0
    t["Wo"][4 * np.arange(32) + 1, 0] = 1.0  # the "next" class of every card
    env = env_with(cards, dealer)
    env.load_belief_net(write_net(np, tmp_path, t))
    env.dede_init()
    for o in range(4):
        x = [0.0] * 330
        x[probe] = 1.0 if (o - dealer) % 4 == 1 else 0.0
        weights = env.get_belief_weights(o)
        assert close(weights["nn"], reference_weights(reference_logits(np, t, x).tolist(), 4, o, weights["heuristic"]))


def test_a_probe_network_sees_bids_only_through_dede_step(tmp_path, cards):
    np = pytest.importorskip("numpy")
    t = net_arrays(np, 330, 3)
    probe = 224  # observer N, dealer 3: the first speaker's slot is 0
    t["W1"][0, probe] = 1.0
    t["g1"][:] = 1.0
    t["W2"][0, 0] = 1.0
    t["g2"][:] = 1.0
    t["Wo"][3 * np.arange(32), 0] = 1.0
    env = env_with(cards, 3)
    env.load_belief_net(write_net(np, tmp_path, t))
    env.dede_init()
    unseen = env.get_belief_weights(0)["nn"]
    env.step(bid(80, 1))
    assert env.get_belief_weights(0)["nn"] == unseen
    env.dede_init()
    env.dede_step(PASS)
    x = [0.0] * 330
    x[probe] = f32(0.2)
    weights = env.get_belief_weights(0)
    assert close(weights["nn"], reference_weights(reference_logits(np, t, x).tolist(), 3, 0, weights["heuristic"]))
    assert weights["nn"] != unseen


def test_nan_logits_show_as_nan_and_the_search_falls_back(tmp_path, cards):
    np = pytest.importorskip("numpy")
    t = net_arrays(np, 330, 3)
    t["bo"][:] = np.nan
    env = in_play(cards)
    env.load_belief_net(write_net(np, tmp_path, t))
    env.dede_init()
    weights = env.get_belief_weights(1)
    hidden = [k for k in range(32) if weights["heuristic"][2][k] != 0]
    assert hidden and all(math.isnan(weights["nn"][2][k]) for k in hidden)
    stats = env.action_dede_with_stats(20)
    assert stats["best_action"] in env.legal_actions() and stats["determinizations"] >= 1


def test_help_texts():
    assert Env.load_belief_net.__text_signature__ == "($self, path)"
    assert Env.dede_step.__text_signature__ == "($self, action)"
    assert Env.action_dede.__text_signature__ == "($self, time_ms)"
    assert Env.get_belief_weights.__text_signature__ == "($self, observer)"
    assert Env.load_belief_net.__doc__ == (
        "Load a BeliefNet model for NN-based beliefs in IS-DD.\nCall once, then dede_init() will use it for all searches.")
    assert Env.has_belief_net.__doc__ == "Check if a BeliefNet model is loaded."
    assert Env.dede_init.__doc__ == (
        "Initialize IS-DD (Raza) beliefs for a new deal.\nMust be called after reset() and before action_dede().")
    assert Env.dede_step.__doc__ == (
        "Record an action for IS-DD beliefs, then step the game.\n"
        "Returns (observation, reward, done, legal_actions) like step().")
    assert Env.action_dede.__doc__ == (
        "Get IS-DD (Raza) action for current state. time_ms is the search budget in ms.\n"
        "Must call dede_init() first and use dede_step() for all moves.")
    assert Env.action_dede_with_stats.__doc__ == (
        "Get IS-DD (Raza) action with search statistics.\n"
        "Returns dict: {best_action, card_scores: [[card, avg_score]...], determinizations, elapsed_ms}\n"
        "During bidding, returns bid_improved_v2() with minimal stats.")
    lines = Env.get_belief_weights.__doc__.split("\n")
    assert len(lines) == 3
    assert lines[0] == "Get belief weights from IS-DD for a given observer."
    assert lines[2] == "Each is weights[player][card] probability distribution."
