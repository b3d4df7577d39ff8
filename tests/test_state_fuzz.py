"""Arbitrary state images through every core method: Python exceptions are fine, a crash
or a sanitizer report is not."""

import random

import pytest

from _brenik import Env

READOUTS = [
    "phase", "is_terminal", "current_player", "get_dealer", "get_trick_lead", "get_points", "get_tricks_won",
    "get_belote", "get_hands", "get_current_trick", "get_played_cards", "legal_actions", "legal_action_mask",
    "rewards", "deal_outcome", "get_contract", "get_observation", "get_state_bytes", "action_random", "__repr__",
    "legal_actions_reduced",
]
try:
    import numpy  # noqa: F401
except ImportError:  # a failed NumPy import costs milliseconds: leave out the two array methods
    READOUTS = [name for name in READOUTS if name not in ("legal_action_mask", "get_state_bytes")]

# Values at the edges of the ranges the rules index by.
EDGES = [0, 1, 2, 3, 4, 7, 8, 9, 25, 31, 32, 42, 43, 0x7F, 0x80, 0xFE, 0xFF]


def exercise(env, rng, internal_error):
    def call(f, *args):
        try:
            f(*args)
        except (Exception, internal_error):
            pass

    for name in READOUTS:
        call(getattr(env, name))
    call(env.step, rng.choice(EDGES + [rng.randrange(256)]))
    for _ in range(40):  # play on from the state as far as the rules allow
        try:
            legal = env.legal_actions()
        except internal_error:
            break
        if not legal:
            break
        call(env.step, rng.choice(legal))
        call(env.get_observation)
    call(env.rewards)
    call(env.deal_outcome)
    call(env.set_contract, rng.randrange(256), rng.randrange(65536), rng.randrange(256), rng.randrange(256))
    call(env.set_phase_playing)
    for name in ("legal_actions", "get_observation", "action_random", "rewards", "__repr__"):
        call(getattr(env, name))
    call(env.step, rng.randrange(256))


def random_image(rng):
    raw = [rng.randrange(256) for _ in range(84)]
    if rng.random() < 0.5:  # keep the checked fields in range so the rules run further
        raw[16:20] = [rng.choice([rng.randrange(32), 0xFF]) for _ in range(4)]
        raw[20], raw[21] = rng.randrange(4), rng.randrange(4)
        raw[22], raw[31], raw[35], raw[36] = rng.randrange(4), rng.randrange(4), rng.randrange(4), rng.randrange(3)
        raw[28], raw[29] = rng.randrange(5), rng.randrange(4)
    return raw


def test_random_images(internal_error):
    rng = random.Random(20240611)
    env = Env()
    for _ in range(3000):
        env.set_state_bytes(random_image(rng))
        exercise(env, rng, internal_error)
        if rng.random() < 0.1:
            env.reset()


def test_mutations_of_real_states(internal_error):
    pytest.importorskip("numpy")
    rng = random.Random(7)
    for _ in range(150):
        env = Env()
        env.reset()
        snapshots = []
        while not env.is_terminal():
            snapshots.append(env.get_state_bytes().tolist())
            env.step(env.action_random())
        snapshots.append(env.get_state_bytes().tolist())
        # The histories of the deal stay in the Env while the image changes under them.
        for raw in rng.sample(snapshots, 8):
            for _ in range(rng.randint(1, 3)):
                raw[rng.randrange(84)] = rng.choice(EDGES + [rng.randrange(256)])
            env.set_state_bytes(raw)
            exercise(env, rng, internal_error)
