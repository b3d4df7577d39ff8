"""The Env object: construction, reset/step, the random player, deal_with_hands, repr,
the argument conventions and the borrow flag."""

import pytest

from _brenik import Env

# Dealer 0: E speaks first; S bids 90 hearts and the others pass.
HANDS = ["8S JS 7H 9H QD AD 10C AC", "7S 9S QS KS 8H JH 7D 8D", "10S AS QH KH 10H 9D JD 7C", "AH KD 10D 8C 9C JC QC KC"]
BID_90_HEARTS = 6


def scripted_env(cards, dealer=0):
    return Env.deal_with_hands(dealer, [cards(h) for h in HANDS])


def play_out(env):
    """Plays random legal actions to the end; returns the list of step results."""
    results = []
    while not env.is_terminal():
        actor = env.current_player()
        results.append((actor, env.step(env.action_random())))
    return results


def test_new_env_is_a_fresh_random_deal():
    env = Env()
    assert (env.phase(), env.get_dealer(), env.current_player()) == (0, 0, 1)
    hands = env.get_hands()
    assert [len(h) for h in hands] == [8, 8, 8, 8]
    assert sorted(c for h in hands for c in h) == list(range(32))
    assert env.get_contract() == {}
    assert env.legal_actions() == list(range(41))
    # Each Env keys its own generator.
    assert len({str(Env().get_hands()) for _ in range(5)}) == 5


@pytest.mark.parametrize(
    "call, text",
    [
        (lambda: Env(1), "Env.__new__() takes 0 positional arguments but 1 was given"),
        (lambda: Env(x=1), "Env.__new__() got an unexpected keyword argument 'x'"),
        (lambda: Env().step(), "Env.step() missing 1 required positional argument: 'action'"),
        (lambda: Env().step("a"), "argument 'action': 'str' object cannot be interpreted as an integer"),
        (lambda: Env().step(1.0), "argument 'action': 'float' object cannot be interpreted as an integer"),
        (lambda: Env().step(0, 1), "Env.step() takes 1 positional arguments but 2 were given"),
        (lambda: Env().step(0, action=1), "Env.step() got multiple values for argument 'action'"),
        (lambda: Env().step(acton=1), "Env.step() got an unexpected keyword argument 'acton'"),
        (lambda: Env.deal_with_hands(0), "Env.deal_with_hands() missing 1 required positional argument: 'hands'"),
        (lambda: Env.deal_with_hands(), "Env.deal_with_hands() missing 2 required positional arguments: 'dealer' and 'hands'"),
        (lambda: Env.deal_with_hands(0, 5), "argument 'hands': 'int' object cannot be converted to 'Sequence'"),
        (lambda: Env.deal_with_hands(0, [[0], [None], [], []]), "argument 'hands': 'NoneType' object cannot be interpreted as an integer"),
        (lambda: Env.deal_with_hands("0", []), "argument 'dealer': 'str' object cannot be interpreted as an integer"),
    ],
)
def test_type_errors_use_the_host_wording(call, text):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == text


@pytest.mark.parametrize("hands", ["abcd", ["ab", [], [], []]])
def test_a_str_is_not_a_list_of_cards(hands):
    with pytest.raises(TypeError, match="^argument 'hands': "):
        Env.deal_with_hands(0, hands)


@pytest.mark.parametrize("value", [256, -1, 1000])
def test_out_of_range_integers_overflow(value):
    env = Env()
    with pytest.raises(OverflowError) as info:
        env.step(value)
    assert str(info.value) == "out of range integral type conversion attempted"
    with pytest.raises(OverflowError, match="^out of range integral type conversion attempted$"):
        Env.deal_with_hands(0, [[0], [value], [], []])
    assert env.legal_actions() == list(range(41))  # nothing was stepped


def test_no_argument_methods_refuse_arguments():
    with pytest.raises(TypeError):
        Env().reset(1)
    with pytest.raises(TypeError):
        Env().phase(x=1)


def test_reset_deals_with_a_drawn_dealer():
    env = Env()
    dealers = set()
    for _ in range(60):
        result = env.reset()
        assert isinstance(result, tuple) and len(result) == 2
        obs, legal = result
        assert len(obs) == 415 and all(type(x) is float for x in obs)
        assert legal == list(range(41))
        dealers.add(env.get_dealer())
        assert env.current_player() == (env.get_dealer() + 1) % 4
        assert sorted(c for h in env.get_hands() for c in h) == list(range(32))
    assert dealers == {0, 1, 2, 3}


def test_reset_clears_the_histories():
    env = Env()
    env.step(1)
    env.step(0)
    env.reset()
    obs = env.get_observation()
    assert obs[279:351] == [0.0] * 72
    assert obs[351:415] == [0.0] * 64
    assert env.get_played_cards() == []


def test_four_passes_end_the_deal_with_no_reward():
    env = Env()
    env.reset()
    dealer = env.get_dealer()
    for i in range(4):
        obs, reward, done, legal = env.step(0)
        assert reward == 0.0 and type(reward) is float
        assert done is (i == 3)
    assert legal == []
    assert env.current_player() == dealer
    assert env.rewards() == [0.0, 0.0]


def test_only_the_last_step_pays_the_actors_team():
    env = Env()
    for _ in range(30):
        env.reset()
        results = play_out(env)
        for actor, (obs, reward, done, legal) in results[:-1]:
            assert (reward, done) == (0.0, False)
            assert len(obs) == 415 and legal
        actor, (obs, reward, done, legal) = results[-1]
        assert done is True and legal == []
        assert reward == env.rewards()[actor % 2]
        if env.get_contract()["value"]:
            assert len(env.get_played_cards()) == 32
            assert sum(env.get_points()) in (162, 252)


def test_step_returns_what_the_readouts_say():
    env = Env()
    env.reset()
    while not env.is_terminal():
        obs, reward, done, legal = env.step(env.action_random())
        assert obs == env.get_observation()
        assert legal == env.legal_actions()
        assert done == env.is_terminal()


def test_scripted_deal(cards):
    env = scripted_env(cards)
    for action in [0, BID_90_HEARTS, 0, 0]:
        assert env.step(action)[2] is False
    obs, reward, done, legal = env.step(0)
    assert env.phase() == 1 and env.get_contract() == {"trump": 1, "value": 90, "team": 0, "coinche": 0}
    assert env.current_player() == 1 and legal == cards("7S 9S QS KS 8H JH 7D 8D")
    env.step(cards("KS")[0])  # E leads; S must follow spades
    assert env.legal_actions() == cards("10S AS")
    results = play_out(env)
    actor, (obs, reward, done, legal) = results[-1]
    assert reward == env.rewards()[actor % 2] and done


def test_step_on_a_finished_deal_is_an_internal_error(internal_error):
    env = Env()
    for _ in range(4):
        env.step(0)
    before = repr(env)
    with pytest.raises(internal_error, match="^Cannot step a terminal state$"):
        try:
            env.step(0)
        except Exception:  # must not catch it
            pytest.fail("the internal error is caught as an Exception")
    assert env.phase() == 2 and repr(env) == before
    assert env.reset()[1] == list(range(41))  # the borrow was released


def test_out_of_range_actions_are_refused_before_anything_changes(cards):
    env = scripted_env(cards)
    for value in (43, 100, 255):
        with pytest.raises(ValueError) as info:
            env.step(value)
        assert str(info.value) == f"Invalid action: {value}"
    assert env.get_observation()[279:351] == [0.0] * 72  # nothing appended
    for action in [0, BID_90_HEARTS, 0, 0, 0]:
        env.step(action)
    before = (repr(env), env.get_observation())
    for value in (32, 42, 255):
        with pytest.raises(ValueError) as info:
            env.step(value)
        assert str(info.value) == f"Invalid card index: {value}"
    assert (repr(env), env.get_observation()) == before
    assert env.get_played_cards() == []


def test_action_random_picks_legal_actions(cards):
    env = scripted_env(cards)
    seen = set()
    # The Env is keyed from OS entropy: 400 draws would miss one of the 41 bids in
    # about one run of 400, 4,000 draws practically never.
    for _ in range(4000):
        a = env.action_random()
        assert a in env.legal_actions()
        seen.add(a)
    assert len(seen) == 41  # every opening bid is drawn
    for action in [0, BID_90_HEARTS, 0, 0, 0, cards("KS")[0]]:
        env.step(action)
    drawn = {env.action_random() for _ in range(100)}
    assert drawn == set(cards("10S AS"))
    assert env.get_played_cards() == cards("KS")  # drawing changes nothing


def test_action_random_with_nothing_legal(internal_error, image):
    env = Env()
    for _ in range(4):
        env.step(0)
    with pytest.raises(internal_error, match="^cannot sample empty range$"):
        env.action_random()
    env.set_state_bytes(image(phase=1, current_player=2, trick_lead=2))  # S holds no card
    assert env.legal_actions() == []
    with pytest.raises(internal_error, match="^cannot sample empty range$"):
        env.action_random()


def test_deal_with_hands_takes_hands_as_given(cards):
    env = Env.deal_with_hands(0, [[0, 1], [2], [3], []])
    assert env.get_hands() == [[0, 1], [2], [3], []]
    assert env.phase() == 0 and env.get_contract() == {}
    # Any sequence of sequences; repeated cards merge; a card may be in two hands.
    env = Env.deal_with_hands(dealer=3, hands=(b"\x05\x01\x05", (1,), bytearray([31]), range(2)))
    assert env.get_hands() == [[1, 5], [1], [31], [0, 1]]
    assert env.current_player() == 0
    with pytest.raises(ValueError, match="^Need exactly 4 hands$"):
        Env.deal_with_hands(0, [[0]] * 3)
    with pytest.raises(ValueError, match="^Need exactly 4 hands$"):
        Env.deal_with_hands(0, [[0]] * 5)
    with pytest.raises(ValueError, match="^Invalid card index: 32$"):
        Env.deal_with_hands(0, [[0], [1, 32], [], []])


def test_deal_with_hands_keeps_a_dealer_above_3(cards):
    env = Env.deal_with_hands(7, [cards(h) for h in HANDS])
    assert env.get_dealer() == 7 and env.current_player() == 0
    assert repr(env).startswith("GameState { phase=Bidding, player=0, dealer=7, ")
    env.step(1)
    for _ in range(3):
        env.step(0)
    assert env.phase() == 1 and env.current_player() == 0 and env.get_trick_lead() == 0
    play_out(env)
    assert sum(env.get_points()) in (162, 252)


def test_repr_is_the_state_text():
    env = Env()
    text = repr(env)
    assert text.startswith("GameState { phase=Bidding, player=1, dealer=0, P0: [")
    assert text.endswith("pts=[0,0] tricks=[0,0] }")
    assert "contract=" not in text
    assert str(env) == text


def test_repr_of_a_deal_in_play(cards):
    env = scripted_env(cards)
    for action in [0, BID_90_HEARTS, 0, 0, 0]:
        env.step(action)
    assert repr(env) == (
        "GameState { phase=Playing, player=1, dealer=0, contract={trump=1, val=90, team=0, coinche=0}, "
        "P0: [8S JS 7H 9H QD AD 10C AC] P1: [7S 9S QS KS 8H JH 7D 8D] P2: [10S AS QH KH 10H 9D JD 7C] "
        "P3: [AH KD 10D 8C 9C JC QC KC] pts=[0,0] tricks=[0,0] }"
    )


HELP = {
    "reset": ("($self)", "Reset the environment with a new random deal."),
    "step": ("($self, action)", "Take an action. Returns (observation, reward, done, legal_actions)."),
    "action_random": ("($self)", "Get a random legal action."),
    "deal_with_hands": ("(dealer, hands)", "Create env with specific hands. hands: list of 4 lists of card indices."),
    "get_observation": ("($self)", "Get observation (415 floats) for current state."),
    "legal_action_mask": ("($self)", "Get legal actions as a binary mask."),
    "phase": ("($self)", "Get current phase: 0=Bidding, 1=Playing, 2=Done."),
    "is_terminal": ("($self)", "Is the game over?"),
    "current_player": ("($self)", "Get current player index (0-3)."),
    "get_dealer": ("($self)", "Get dealer seat (0-3)."),
    "get_trick_lead": ("($self)", "Get trick lead seat (0-3)."),
    "get_points": ("($self)", "Get points per team [NS, EW]."),
    "get_tricks_won": ("($self)", "Get tricks won per team [NS, EW]."),
    "get_belote": ("($self)", "Get belote state per team [NS, EW]. 0=none, 1=belote, 2=rebelote."),
    "get_hands": ("($self)", "Get all 4 hands as lists of card indices."),
    "get_current_trick": ("($self)", "Get current trick as 4 elements (-1 if seat hasn't played)."),
    "get_played_cards": ("($self)", "Get list of all played card indices."),
    "legal_actions": ("($self)", "Get legal actions as a list of action indices."),
    "rewards": ("($self)", "Get rewards for both teams [NS, EW]."),
    "deal_outcome": (
        "($self)",
        "Get binary deal outcome [NS_outcome, EW_outcome].\n1.0/0.0 for win/loss, 0.5/0.5 for void/tie.",
    ),
    "get_contract": ("($self)", "Get contract info as a dict. Empty if no contract yet."),
    "card_name": ("(card_idx)", 'Get card name from index (e.g. "7S", "JH", "AD").'),
    "action_name": ("(action, phase)", "Get action name. Phase 0=bidding, 1=playing."),
    "set_contract": (
        "($self, trump, value, team, coinche)",
        "Set contract manually (for analysis mode). trump: 0-3, value: e.g. 80/90/.../160/250, team: 0-1, coinche: 0-2.",
    ),
    "set_phase_playing": ("($self)", "Skip bidding phase and go directly to playing."),
    "get_state_bytes": ("($self)", "Get a copy of the internal state as bytes (for MCTS)."),
    "set_state_bytes": ("($self, bytes)", "Restore state from bytes (for MCTS)."),
}


@pytest.mark.parametrize("name", sorted(HELP))
def test_help_texts(name):
    signature, doc = HELP[name]
    method = getattr(Env, name)
    assert (method.__text_signature__, method.__doc__) == (signature, doc)


class CallsBack:
    """An integer whose conversion runs Python code on the Env being called."""

    def __init__(self, callback):
        self.callback = callback

    def __index__(self):
        self.callback()
        return 0


@pytest.mark.parametrize(
    "inner, text",
    [
        (lambda env: env.phase(), "Already mutably borrowed"),
        (lambda env: env.get_observation(), "Already mutably borrowed"),
        (lambda env: repr(env), "Already mutably borrowed"),
        (lambda env: env.reset(), "Already borrowed"),
        (lambda env: env.step(0), "Already borrowed"),
    ],
)
def test_a_call_inside_a_mutating_call_is_refused(inner, text):
    env = Env()
    before = repr(env)
    with pytest.raises(RuntimeError) as info:
        env.step(CallsBack(lambda: inner(env)))
    assert str(info.value) == text
    assert repr(env) == before  # the outer step never ran
    assert env.step(0)[2] is False  # both borrows were released


def test_static_methods_take_no_borrow():
    env = Env()
    assert Env.card_name(CallsBack(lambda: env.reset())) == "7S"
    assert env.step(CallsBack(lambda: Env.card_name(3)))[1] == 0.0


def test_the_internal_error_class(internal_error):
    assert issubclass(internal_error, BaseException)
    assert not issubclass(internal_error, Exception)
    assert internal_error.__bases__ == (BaseException,)
    assert "BaseException" in internal_error.__doc__
    import _brenik

    assert internal_error not in vars(_brenik).values()
    # One class for every Env and every failure.
    env = Env()
    for _ in range(4):
        env.step(0)
    with pytest.raises(BaseException) as info:
        env.action_random()
    assert type(info.value) is internal_error
    assert info.value.args == ("cannot sample empty range",)


@pytest.mark.parametrize(
    "contract, text",
    [((0, 80, 0, 7), "invalid coinche level: 7"), ((0, 80, 3, 0), "invalid contract team: 3")],
)
def test_scoring_an_impossible_contract_fails_at_the_last_step(cards, internal_error, contract, text):
    env = scripted_env(cards)
    env.set_contract(*contract)
    env.set_phase_playing()
    for _ in range(31):
        assert env.step(env.action_random())[2] is False
    with pytest.raises(internal_error) as info:
        env.step(env.action_random())
    assert str(info.value) == text
    assert env.phase() == 2  # the step itself happened
    for readout in (env.rewards, env.deal_outcome):
        with pytest.raises(internal_error, match=f"^{text}$"):
            readout()


def test_a_step_into_an_unreadable_state_stands_but_returns_nothing(image, internal_error):
    # E plays first to a trick that N leads: the trick has no led card for S to follow.
    env = Env()
    env.set_state_bytes(image(hands=(0, 1 << 5, 1 << 6, 0), phase=1, trick_lead=0, current_player=1))
    with pytest.raises(internal_error, match="^invalid state: leader's card = 255$"):
        env.step(5)
    assert env.get_current_trick() == [-1, 5, -1, -1] and env.current_player() == 2
    with pytest.raises(internal_error, match="^invalid state: leader's card = 255$"):
        env.legal_actions()
