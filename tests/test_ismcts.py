"""Naive and smart information-set MCTS: smart_ismcts_init, smart_ismcts_step,
action_naive_ismcts, action_smart_ismcts and their _with_stats forms."""

import random

import pytest

from _brenik import Env

HEARTS = 1
PASS = 0
HEARTS_80 = 2  # the bid of 80 in hearts
# North leads; East holds one spade and a full hand, so it must follow with the KS.
HANDS = ["AS 7H 8H 9H 7D 8D 9D 7C", "KS 10H JH QH 10D JD QD 8C",
         "QS JS 10S 9S 8S 7S KH AH", "KD AD 9C JC QC KC 10C AC"]
# Inner MCTS iterations of one sample by the cards in the acting hand.
ITERATIONS = {8: 50, 5: 31, 3: 18, 1: 6}
NOT_READY = r"^Call smart_ismcts_init\(\) first$"
METHODS = ("action_naive_ismcts", "action_smart_ismcts", "action_naive_ismcts_with_stats",
           "action_smart_ismcts_with_stats")


def new_deal(cards, smart=True):
    """The deal of HANDS in the auction, North to speak; with `smart`, initialised."""
    env = Env.deal_with_hands(3, [cards(h) for h in HANDS])
    if smart:
        env.smart_ismcts_init()
    return env


def in_play(cards, played=0):
    """North has bid 80 in hearts, `played` cards chosen by the heuristic follow; every
    action went through smart_ismcts_step."""
    env = new_deal(cards)
    for action in (HEARTS_80, PASS, PASS, PASS):
        env.smart_ismcts_step(action)
    for _ in range(played):
        env.smart_ismcts_step(env.action_heuristic_play())
    return env


def search(env, variant, time_ms):
    return getattr(env, f"action_{variant}_ismcts_with_stats")(time_ms)


def test_help_texts():
    assert Env.smart_ismcts_init.__text_signature__ == "($self)"
    assert Env.smart_ismcts_step.__text_signature__ == "($self, action)"
    for name in METHODS:
        assert getattr(Env, name).__text_signature__ == "($self, time_ms)"
    assert Env.smart_ismcts_step.__doc__ == (
        "Record an action for Smart IS-MCTS beliefs, then step the game.\n"
        "Returns (observation, reward, done, legal_actions) like step().\n"
        "Must be used instead of step() when using Smart IS-MCTS."
    )
    assert Env.action_naive_ismcts_with_stats.__doc__ == (
        "Get Naive IS-MCTS action with search statistics.\n"
        "Returns dict: {best_action, visit_counts: [(action, visits)...], root_visits, elapsed_ms}\n"
        "During bidding, returns bid_improved_v2() with minimal stats."
    )


@pytest.mark.parametrize("variant", ["naive", "smart"])
@pytest.mark.parametrize("played, cards_in_hand", [(0, 8), (12, 5), (21, 3), (29, 1)])
def test_visits_over_every_legal_action(cards, variant, played, cards_in_hand):
    env = in_play(cards, played)
    assert len(env.get_hands()[env.current_player()]) == cards_in_hand
    legal = env.legal_actions()
    st = search(env, variant, 16)
    assert list(st) == ["best_action", "visit_counts", "root_visits", "elapsed_ms"]
    assert [a for a, _ in st["visit_counts"]] == legal
    visits = [v for _, v in st["visit_counts"]]
    assert st["root_visits"] == sum(visits) > 0
    assert st["root_visits"] % ITERATIONS[cards_in_hand] == 0
    assert visits[legal.index(st["best_action"])] == max(visits)
    assert st["elapsed_ms"] >= 16 * cards_in_hand // 8  # a lower bound only
    assert getattr(env, f"action_{variant}_ismcts")(0) in legal


@pytest.mark.parametrize("variant", ["naive", "smart"])
def test_a_single_legal_card_spends_the_whole_budget(cards, variant):
    env = in_play(cards, 1)
    assert env.legal_actions() == cards("KS")
    st = search(env, variant, 24)
    assert st["visit_counts"] == [(cards("KS")[0], st["root_visits"])]
    assert st["root_visits"] > 0 and st["root_visits"] % 50 == 0
    assert st["best_action"] == cards("KS")[0]
    assert st["elapsed_ms"] >= 24


@pytest.mark.parametrize("variant", ["naive", "smart"])
def test_no_possible_sample_answers_the_lowest_legal_card(cards, image, variant):
    """The other seats showed out of every suit: no deal agrees with that."""
    hands = [sum(1 << c for c in cards(h)) for h in HANDS]
    env = new_deal(cards, smart=False)
    env.set_state_bytes(image(hands=hands, contract=(HEARTS, 8, 0, 0), phase=1, dealer=3, voids=(0, 15, 15, 15)))
    env.smart_ismcts_init()
    st = search(env, variant, 4)
    assert st["visit_counts"] == [(c, 0) for c in sorted(cards(HANDS[0]))]
    assert (st["root_visits"], st["best_action"]) == (0, min(cards(HANDS[0])))
    assert st["elapsed_ms"] >= 4


@pytest.mark.parametrize("variant", ["naive", "smart"])
def test_after_the_last_trick(cards, variant):
    env = in_play(cards, 32)
    assert env.phase() == 2
    st = search(env, variant, 800)  # an empty hand searches 1 ms
    assert (st["best_action"], st["visit_counts"], st["root_visits"]) == (0, [], 0)
    assert 1.0 <= st["elapsed_ms"] < 400
    assert getattr(env, f"action_{variant}_ismcts")(800) == 0


def test_elapsed_ms_adds_the_whole_seconds_and_the_nanoseconds(cards):
    """Over a second, elapsed_ms is (seconds + nanoseconds / 1e9) x 1000 in float64. For a
    few durations this differs in the last bit from the whole difference in ns / 1e9."""
    env = in_play(cards, 29)  # one card: an eighth of the budget
    ms = search(env, "naive", 8000)["elapsed_ms"]
    ns = round(ms * 1e6)
    assert ms == (ns // 10**9 + ns % 10**9 / 1e9) * 1000.0


def test_the_auction_and_readiness(cards, internal_error):
    env = new_deal(cards, smart=False)
    bid = env.bid_improved()
    minimal = {"best_action": bid, "visit_counts": [], "root_visits": 0, "elapsed_ms": 0.0}
    assert env.action_naive_ismcts(50) == bid
    assert env.action_naive_ismcts_with_stats(50) == minimal
    assert env.action_smart_ismcts_with_stats(50) == minimal  # without the readiness check
    with pytest.raises(RuntimeError, match=NOT_READY):
        env.action_smart_ismcts(50)
    env.smart_ismcts_init()
    assert env.action_smart_ismcts(50) == bid

    env.reset()  # clears the readiness, in every phase; the searchers survive
    with pytest.raises(RuntimeError, match=NOT_READY):
        env.action_smart_ismcts(1)
    while env.phase() == 0:
        env.step(env.bid_improved())
    for name in ("action_smart_ismcts", "action_smart_ismcts_with_stats"):
        with pytest.raises(RuntimeError, match=NOT_READY):
            getattr(env, name)(1)
    env.smart_ismcts_init()
    assert env.action_smart_ismcts(1) in (env.legal_actions() or [0])

    # The argument is converted first, then readiness is checked, then the state.
    fresh = new_deal(cards, smart=False)
    with pytest.raises(OverflowError):
        fresh.action_smart_ismcts(-1)
    with pytest.raises(OverflowError):
        fresh.action_naive_ismcts_with_stats(1 << 32)
    with pytest.raises(TypeError):
        fresh.action_smart_ismcts_with_stats("10")


def test_checks_by_phase(cards, image, internal_error):
    hands = [sum(1 << c for c in cards(h)) for h in HANDS]
    # In the auction only the bidders' check applies: a trump byte out of range is no
    # reason to refuse the default bid.
    env = new_deal(cards)
    env.set_state_bytes(image(hands=hands, contract=(9, 0, 0, 0), current_player=0, dealer=3))
    for name in METHODS:
        answer = getattr(env, name)(5)
        assert (answer if isinstance(answer, int) else answer["best_action"]) == env.bid_improved()
    # A seat above 3 to act is refused before any per-seat data is read, in every phase.
    for phase in (0, 1, 2):
        env.set_state_bytes(image(hands=hands, contract=(HEARTS, 8, 0, 0), current_player=7, phase=phase, dealer=3))
        for name in METHODS:
            with pytest.raises(internal_error, match="current_player = 7"):
                getattr(env, name)(5)
    # Not initialised: readiness comes before the state check.
    fresh = Env.deal_with_hands(3, [cards(h) for h in HANDS])
    fresh.set_state_bytes(image(hands=hands, contract=(HEARTS, 8, 0, 0), current_player=7, phase=1, dealer=3))
    with pytest.raises(RuntimeError, match=NOT_READY):
        fresh.action_smart_ismcts(5)


def play_through(env, step):
    """The deal to its end with the default bidder and the heuristic, through `step`;
    every result returned."""
    results = []
    while env.phase() != 2:
        action = env.bid_improved() if env.phase() == 0 else env.action_heuristic_play()
        results.append(step(env)(action))
    return results


def test_smart_step_is_step_with_the_beliefs_fed(cards, internal_error):
    plain, smart, uninitialised = (new_deal(cards, smart=False) for _ in range(3))
    smart.smart_ismcts_init()
    expected = play_through(plain, lambda e: e.step)
    assert play_through(smart, lambda e: e.smart_ismcts_step) == expected
    assert play_through(uninitialised, lambda e: e.smart_ismcts_step) == expected
    for env in (smart, uninitialised):
        assert env.get_bid_history() == plain.get_bid_history()
        assert env.get_played_cards() == plain.get_played_cards()
        assert env.get_observation() == plain.get_observation()
        with pytest.raises(internal_error, match="^Cannot step a terminal state$"):
            env.smart_ismcts_step(0)
        assert env.get_played_cards() == plain.get_played_cards()


def test_smart_step_checks_before_it_records(cards, image, internal_error):
    env = new_deal(cards)
    with pytest.raises(ValueError, match="^Invalid action: 43$"):
        env.smart_ismcts_step(43)
    with pytest.raises(OverflowError):
        env.smart_ismcts_step(256)
    assert env.get_bid_history() == []
    env = in_play(cards, 2)
    before = env.get_observation()  # the play history shows in the observation
    with pytest.raises(ValueError, match="^Invalid card index: 32$"):
        env.smart_ismcts_step(32)
    assert env.get_observation() == before
    hands = [sum(1 << c for c in cards(h)) for h in HANDS]
    env.set_state_bytes(image(hands=hands, contract=(HEARTS, 8, 0, 0), current_player=9, phase=1, dealer=3))
    with pytest.raises(internal_error, match="current_player = 9"):
        env.smart_ismcts_step(7)


def test_random_images_never_crash(internal_error):
    rng = random.Random(1606)
    env = Env()
    env.smart_ismcts_init()
    for i in range(300):
        raw = [rng.randrange(256) for _ in range(84)]
        if rng.random() < 0.7:  # keep the checked fields in range so the searches run
            raw[16:20] = [rng.choice([rng.randrange(32), 0xFF]) for _ in range(4)]
            raw[20], raw[21], raw[22], raw[31] = rng.randrange(4), rng.randrange(4), rng.randrange(4), rng.randrange(4)
            raw[35], raw[36] = (raw[20] + raw[21]) % 4, rng.randrange(3)
            raw[28], raw[29] = rng.randrange(5), rng.randrange(4)
        env.set_state_bytes(raw)
        if i % 7 == 0:
            env.smart_ismcts_init()
        for name in METHODS:
            try:
                getattr(env, name)(0)
            except (Exception, internal_error):
                pass
        try:
            env.smart_ismcts_step(rng.randrange(256))
        except (Exception, internal_error):
            pass


def test_mutated_real_states_never_crash(internal_error):
    pytest.importorskip("numpy")
    rng = random.Random(16)
    searched = 0
    for _ in range(40):
        env = Env()
        env.smart_ismcts_init()
        while env.phase() == 0:
            env.smart_ismcts_step(env.bid_improved())
        for _ in range(rng.randrange(30)):
            if env.phase() != 1:
                break
            env.smart_ismcts_step(env.action_random())
        raw = list(env.get_state_bytes())
        for _ in range(rng.randrange(1, 4)):
            raw[rng.randrange(84)] = rng.choice([0, 3, 4, 7, 8, 31, 32, 0x7F, 0xFF, rng.randrange(256)])
        env.set_state_bytes(raw)
        for name in METHODS:
            try:
                answer = getattr(env, name)(0)
                searched += isinstance(answer, dict) and answer["root_visits"] > 0
            except (Exception, internal_error):
                pass
    assert searched > 0
