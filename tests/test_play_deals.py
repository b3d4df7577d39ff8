"""The account that the main job (scripts/play_deals.py) prints: its made/down line and
running score agree with the engine's rewards(), and a seed gives the same deals again."""

import contextlib
import importlib.util
import io
import pathlib
import random
import re

import pytest

SCRIPT = pathlib.Path(__file__).resolve().parent.parent / "scripts" / "play_deals.py"
# Seeds whose first three deals hold made and failed contracts, and rebelote on both sides.
SEEDS = (1, 8)
DEALS = 3

SCORE = re.compile(r"^  Score: NS (\d+), EW (\d+)\.  Running score: NS (\d+), EW (\d+)$", re.M)
PASSED = re.compile(r"^  All pass: no contract\.  Running score: NS (\d+), EW (\d+)$", re.M)
OUTCOME = re.compile(
    r"^  (Made|Down): (NS|EW) (?:took (\d) of 8 tricks for the capot"
    r"|(\d+)(?: \+ 20 rebelote = (\d+))? against (\d+), (?:by (\d+)|(\d+) short))$",
    re.M,
)


@pytest.fixture(scope="module")
def play():
    spec = importlib.util.spec_from_file_location("play_deals", SCRIPT)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def check_outcome(text, env):
    """The made/down line of one played deal against the Env it was played on."""
    contract, reward = env.get_contract(), env.rewards()
    team = contract["team"]
    (verdict, side, tricks, points, total, value, over, short), = OUTCOME.findall(text)
    assert side == ("NS", "EW")[team]
    assert (verdict == "Made") == (reward[team] > 0)
    if contract["value"] == 250:
        assert int(tricks) == env.get_tricks_won()[team]
        return verdict
    assert int(points) == env.get_points()[team]
    assert int(value) == contract["value"]
    total = int(total or points)
    assert total == int(points) + (20 if env.get_belote()[team] == 2 else 0)
    assert (verdict == "Made") == (total >= int(value))
    assert (int(over) if over else -int(short)) == total - int(value)
    return verdict


@pytest.fixture(scope="module")
def accounts(play):
    """{seed: [(text, Env), ...]}: the first deals of each seed, each played on its own."""
    played = {}
    for seed in SEEDS:
        rng, tally, played[seed] = random.Random(seed), play.Tally(), []
        for number in range(1, DEALS + 1):
            env = play.new_deal(rng)
            with contextlib.redirect_stdout(io.StringIO()) as out:
                play.play_deal(env, number, tally)
            played[seed].append((out.getvalue(), env))
    return played


def test_made_or_down_and_running_score_agree_with_rewards(accounts):
    verdicts = set()
    for deals in accounts.values():
        running = [0, 0]
        for text, env in deals:
            assert env.is_terminal()
            reward = env.rewards()
            running = [running[t] + int(reward[t]) for t in range(2)]
            if env.get_contract()["value"] == 0:
                assert [int(v) for v in PASSED.search(text).groups()] == running
                continue
            verdicts.add(check_outcome(text, env))
            (score,) = SCORE.findall(text)
            assert [int(v) for v in score] == [int(reward[0]), int(reward[1])] + running
    assert verdicts == {"Made", "Down"}, "the seeds no longer cover both outcomes"


def test_seed_replays_the_deals_and_the_table_sums_them(play, accounts, capsys):
    seed = SEEDS[0]
    play.main(["--seed", str(seed), str(DEALS)])
    text = capsys.readouterr().out
    deals = "".join(account for account, _ in accounts[seed])
    header = f"Seed {seed} (scripts/play --seed {seed} plays these deals again)\n\n"
    assert text.startswith(header + deals)

    outcomes = OUTCOME.findall(deals)
    scores = [[int(v) for v in s] for s in SCORE.findall(deals)]
    table = text[len(header + deals):]
    passed = int(re.match(rf"Over {DEALS} deals, (\d+) passed out:$", table, re.M).group(1))
    rows = re.findall(r"^  (NS|EW) +(\d+) +(\d+) +(\d+) +(\d+)$", table, re.M)
    assert len(outcomes) + passed == DEALS
    assert [team for team, *_ in rows] == ["NS", "EW"]
    for t, (team, contracts, made, down, points) in enumerate(rows):
        assert int(made) == sum(1 for o in outcomes if o[:2] == ("Made", team))
        assert int(down) == sum(1 for o in outcomes if o[:2] == ("Down", team))
        assert int(contracts) == int(made) + int(down)
        assert int(points) == sum(s[t] for s in scores) == scores[-1][2 + t]


def test_arguments(play, capsys):
    for bad in (["0"], ["-5"], ["x"]):
        with pytest.raises(SystemExit) as raised:
            play.parse_args(bad)
        assert raised.value.code == 2
        assert capsys.readouterr().err.startswith("usage: scripts/play ")


def test_card_players_per_team(play, capsys):
    # The account names each team's player, and the cards are theirs: the deal played
    # again by hand, NS with the heuristic and EW with the maxi play, ends the same.
    rng = random.Random(SEEDS[0])
    env = play.new_deal(rng)
    replay = play.new_deal(random.Random(SEEDS[0]))
    with contextlib.redirect_stdout(io.StringIO()) as out:
        play.play_deal(env, 1, play.Tally(), ("heuristic", "maxi"))
    assert out.getvalue().split("\n")[0].endswith("; cards played by NS heuristic, EW maxi")
    while replay.phase() == 0:
        replay.step(replay.bid_improved())
    while replay.phase() == 1:
        seat = replay.current_player()
        replay.step(replay.action_heuristic_play() if seat % 2 == 0 else replay.action_maxi_play())
    assert (env.get_points(), env.rewards()) == (replay.get_points(), replay.rewards())

    play.main(["--seed", "5", "--ns", "mcts:1", "--ew", "mcts:2", "1"])
    text = capsys.readouterr().out
    assert "; cards played by NS mcts 1 ms, EW mcts 2 ms\n" in text
    assert re.search(r"^  (NS|EW) +\d+ +\d+ +\d+ +-?\d+$", text, re.M)


def test_card_player_arguments(play, capsys):
    args = play.parse_args(["--ns", "maxi", "--ew", "mcts:7"])
    assert (args.ns, args.ew) == ("maxi", "mcts:7")
    assert (play.parse_args([]).ns, play.parse_args(["--ew", "mcts"]).ew) == ("dd", "mcts:100")
    for bad in (["--ns", "nobody"], ["--ew", "dd:5"], ["--ns", "mcts:0"], ["--ns", "mcts:x"]):
        with pytest.raises(SystemExit) as raised:
            play.parse_args(bad)
        assert raised.value.code == 2
        assert capsys.readouterr().err.startswith("usage: scripts/play ")
