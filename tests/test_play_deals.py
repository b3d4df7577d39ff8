"""The account that the main job (scripts/play_deals.py) prints: its made/down line and
running score agree with the engine's rewards(), its double-dummy line with the solver, a
seed gives the same deals again, and each option reaches its player."""

import contextlib
import importlib.util
import io
import math
import os
import pathlib
import random
import re
import select
import signal
import struct
import subprocess
import sys
import time

import pytest

SCRIPT = pathlib.Path(__file__).resolve().parent.parent / "scripts" / "play_deals.py"
README = SCRIPT.parent.parent / "README.md"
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
DOUBLE_DUMMY = re.compile(
    r"^  Double-dummy value NS (\d+): the play made (?:it|(\d+), (\d+) (more|fewer) for NS)$", re.M)
TRICK = re.compile(r"^  Trick \d: (.*)  -> [NESW]$", re.M)
PLAYED = re.compile(r"([NESW]) +(\S+)(?: \(q (\d+\.\d{3})\))?")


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


def double_dummy(text, env):
    """(solved value, NS points of the play) as the double-dummy line gives them, checked
    against the deal's points and against each other."""
    (value, played, by, more), = DOUBLE_DUMMY.findall(text)
    value, played = int(value), int(played or value)
    assert played == env.get_points()[0]
    if by:
        assert played - value == (int(by) if more == "more" else -int(by)) != 0
    return value, played


def play_one(play, seed, card_players=("dd", "dd"), bidders=("improved", "improved")):
    """(account, Env) of the first deal of `seed`."""
    env = play.new_deal(random.Random(seed))
    with contextlib.redirect_stdout(io.StringIO()) as out:
        play.play_deal(env, 1, play.Tally(), card_players, bidders)
    return out.getvalue(), env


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
                assert not DOUBLE_DUMMY.search(text)
                continue
            verdicts.add(check_outcome(text, env))
            double_dummy(text, env)
            (score,) = SCORE.findall(text)
            assert [int(v) for v in score] == [int(reward[0]), int(reward[1])] + running
    assert verdicts == {"Made", "Down"}, "the seeds no longer cover both outcomes"


@pytest.mark.parametrize("seed,number", [(seed, number) for seed in SEEDS for number in range(1, DEALS + 1)])
def test_both_teams_on_the_solver_reach_its_value(accounts, seed, number):
    text, env = accounts[seed][number - 1]
    if env.get_contract()["value"] == 0:
        pytest.skip("passed out")
    value, played = double_dummy(text, env)
    assert played == value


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


def test_card_players_per_team(play, capsys):
    # The account names each team's player, and the cards are theirs: the deal played
    # again by hand, NS with the heuristic and EW with the maxi play, ends the same.
    seed = SEEDS[0]
    text, env = play_one(play, seed, ("heuristic", "maxi"))
    assert text.split("\n")[0].endswith("; cards played by NS heuristic, EW maxi")
    replay = play.new_deal(random.Random(seed))
    solved = replay.solve_all_suits()["suits"][env.get_contract()["trump"]][0]
    while replay.phase() == 0:
        replay.step(replay.bid_improved())
    while replay.phase() == 1:
        seat = replay.current_player()
        replay.step(replay.action_heuristic_play() if seat % 2 == 0 else replay.action_maxi_play())
    assert (env.get_points(), env.rewards()) == (replay.get_points(), replay.rewards())
    check_outcome(text, env)
    assert double_dummy(text, env)[0] == solved

    play.main(["--seed", "5", "--ns", "mcts:1", "--ew", "mcts:2", "1"])
    text = capsys.readouterr().out
    assert "; cards played by NS mcts:1 (700 iterations a card), EW mcts:2 (1,400 iterations a card)\n" in text
    assert re.search(r"^  (NS|EW) +\d+ +\d+ +\d+ +-?\d+$", text, re.M)


def ladder_network(tmp_path):
    """Hidden 2, input width 411: each card's q is its canonical number, whatever the input."""
    hidden, obs_dim = 2, 411
    head = hidden * obs_dim + 2 * hidden * hidden + 9 * hidden
    weights = [0.0] * (head + 32 * hidden + 32)
    weights[head - hidden] = 1.0  # beta of layer 3: h3 = (1, 0)
    for x in range(32):
        weights[head + hidden * x] = float(x)
    path = tmp_path / "ladder.bin"
    path.write_bytes(struct.pack(f"<{len(weights)}f", *weights))
    return str(path)


def test_a_team_with_a_dmc_network_shows_each_card_s_q_value(play, tmp_path):
    path = ladder_network(tmp_path)
    bidders, players = play.team_players(play.parse_args(["--ns-dmc", path, "--dmc-hidden", "2", "--ew", "heuristic"]))
    rng, tally, contracts = random.Random(SEEDS[0]), play.Tally(), 0
    for number in range(1, DEALS + 1):
        env = play.new_deal(rng)
        with contextlib.redirect_stdout(io.StringIO()) as out:
            play.play_deal(env, number, tally, players, bidders)
        text = out.getvalue()
        assert text.split("\n")[0].endswith("; cards played by NS dmc ladder.bin, EW heuristic")
        if env.get_contract()["value"] == 0:
            continue
        contracts += 1
        check_outcome(text, env)
        own = players[0].env  # the player's own Env followed the deal to its end
        assert (own.is_terminal(), own.get_played_cards(), own.get_points()) == (
            True, env.get_played_cards(), env.get_points())
        q_by_seat = {seat: [] for seat in "NESW"}
        for line in TRICK.findall(text):
            for seat, _, q in PLAYED.findall(line):
                q_by_seat[seat].append(q)
        for seat, qs in q_by_seat.items():
            assert len(qs) == 8
            if seat in "NS":  # eight different cards: eight different canonical numbers
                assert len({float(q) for q in qs}) == 8 and all(0 <= float(q) <= 31 for q in qs)
            else:
                assert qs == [""] * 8
    assert contracts


def test_information_set_players_show_each_card_s_share_of_the_visits(play):
    bidders, players = play.team_players(play.parse_args(["--ns", "smart:2", "--ew", "naive:1"]))
    text, env = play_one(play, SEEDS[1], players, bidders)
    assert text.split("\n")[0].endswith("; cards played by NS smart 2 ms, EW naive 1 ms")
    check_outcome(text, env)
    shares = [re.findall(r"[NESW] +\S+ +(\d+%| \(no sample\))", line) for line in TRICK.findall(text)]
    assert len(shares) == 8 and all(len(s) == 4 for s in shares)
    assert all(0 < int(s[:-1]) <= 100 for trick in shares for s in trick if s.endswith("%"))
    own = players[0].env  # smart's own Env saw the deal through smart_ismcts_step
    assert (own.is_terminal(), own.get_played_cards()) == (True, env.get_played_cards())
    assert own.action_smart_ismcts(0) == 0  # initialised for this deal
    assert play.parse_args(["--ew", "smart"]).ew == "smart:100"


def test_an_isdd_team_follows_the_deal_and_shows_the_deals_behind_each_card(play, tmp_path):
    net = tmp_path / "belief.bin"
    net.write_bytes(bytes(4 * 483424))  # an all-zero belief network of the 330-float observation
    for argv in (["--ns", "isdd:2"], ["--ns", "isdd:2", "--belief-net", str(net)]):
        bidders, players = play.team_players(play.parse_args(argv))
        env = play.new_deal(random.Random(SEEDS[0]))
        with contextlib.redirect_stdout(io.StringIO()) as out:
            play.play_deal(env, 1, play.Tally(), players, bidders)
        text = out.getvalue()
        name = "isdd 2 ms with belief net belief.bin" if "--belief-net" in argv else "isdd 2 ms"
        assert text.split("\n")[0].endswith(f"; cards played by NS {name}, EW dd")
        assert env.get_contract()["value"], "the seed's first deal is played out"
        check_outcome(text, env)
        own = players[0].env  # every bid and card went through its dede_step
        assert (own.get_bid_history(), own.get_played_cards(), own.get_points()) == (
            env.get_bid_history(), env.get_played_cards(), env.get_points())
        assert own.has_belief_net() == ("--belief-net" in argv)
        deals = {seat: [] for seat in "NESW"}
        for line in TRICK.findall(text):
            for seat, count in re.findall(r"([NESW]) +\S+(?: \((\d+) deals\))?", line):
                deals[seat].append(count)
        assert all(len(counts) == 8 and all(counts) for seat, counts in deals.items() if seat in "NS")
        assert all(counts == [""] * 8 for seat, counts in deals.items() if seat in "EW")
        assert sum(int(c) for seat in "NS" for c in deals[seat]) > 0


@pytest.mark.parametrize("argv", [
    ["0"], ["-5"], ["x"], ["2", "3"],
    ["--seed", "x"],
    ["--ns-bid", "random"], ["--ew-bid", "dd"],
    ["--ns", "nobody"], ["--ew", "dd:5"], ["--ns", "mcts:0"], ["--ns", "mcts:x"], ["--ns", "improved"],
    ["--dmc-hidden", "0"], ["--dmc-hidden", "8"],  # the second without a DMC file
    ["--ns", "isdd:0"], ["--seed", "-1"], ["--ns", "mcts:6135668"], ["--ew", "smart:4294967296"],
], ids=" ".join)
def test_bad_arguments_exit_with_code_2(play, capsys, argv):
    with pytest.raises(SystemExit) as raised:
        play.parse_args(argv)
    assert raised.value.code == 2
    assert capsys.readouterr().err.startswith("usage: scripts/play ")


@pytest.mark.parametrize("argv,error", [
    (["--ns-bid", "maxi", "--ns-bid-net", "{net}"], "--ns-bid and --ns-bid-net both choose how NS bid"),
    (["--ew", "maxi", "--ew-dmc", "{dmc}"], "--ew and --ew-dmc both choose EW's card player"),
    (["--ew-dmc", "{dmc}"], "--ew-dmc {dmc}: Failed to load DMC model: cannot infer obs_dim: "),  # hidden 1024
    (["--ns-dmc", "{missing}"], "--ns-dmc {missing}: Failed to load DMC model: No such file or directory"),
    (["--ew-bid-net", "{dmc}"], "--ew-bid-net {dmc}: Failed to load bid model: cannot infer architecture: "),
    (["--belief-net", "{missing}"], "--belief-net goes with an isdd player (--ns isdd or --ew isdd)"),
    (["--ew", "isdd", "--belief-net", "{dmc}"], "--belief-net {dmc}: Failed to load belief net: cannot infer obs_dim: "),
], ids=["bid twice", "card player twice", "dmc width", "missing dmc", "bid network file", "belief net alone",
        "belief net file"])
def test_options_that_do_not_go_together_or_files_that_do_not_load(play, tmp_path, capsys, argv, error):
    files = {"dmc": ladder_network(tmp_path), "net": ladder_network(tmp_path), "missing": str(tmp_path / "none.bin")}
    with pytest.raises(SystemExit) as raised:
        play.main([a.format(**files) for a in argv] + ["1"])
    assert raised.value.code == 2
    out, err = capsys.readouterr()
    assert out == ""
    assert err.startswith("usage: scripts/play ")
    assert f"scripts/play: error: {error.format(**files)}" in err


def test_defaults(play):
    args = play.parse_args([])
    assert (args.deals, args.ns, args.ew, args.ns_bid, args.ew_bid) == (3, "dd", "dd", "improved", "improved")
    args = play.parse_args(["--ns", "maxi", "--ew", "mcts"])
    assert (args.ns, args.ew) == ("maxi", "mcts:100")


@pytest.mark.parametrize("argv,error", [
    (["abc"], "argument deals: the number of deals must be a whole number, not 'abc'"),
    (["--ns", "mcts:abc"], "argument --ns: the budget of mcts must be a whole number, not 'abc'"),
    (["--ns", "mcts:6135668"], "argument --ns: the budget of mcts must be at most 6,135,667"
                               " (700 x N iterations are counted in 32 bits), not 6,135,668"),
    (["--seed", "-1"], "argument --seed: the seed must be at least 0, not -1"),
    (["--dmc-hidden", "x"], "argument --dmc-hidden: the hidden width must be a whole number, not 'x'"),
])
def test_argument_errors_are_in_the_user_s_terms(play, capsys, argv, error):
    with pytest.raises(SystemExit):
        play.parse_args(argv)
    assert capsys.readouterr().err.splitlines()[-1] == f"scripts/play: error: {error}"


def test_the_largest_mcts_budget_counts_its_iterations_without_wrapping(play):
    assert play.parse_args(["--ns", "mcts:6135667"]).ns == "mcts:6135667"
    assert 700 * 6_135_667 < 2**32 <= 700 * 6_135_668


def zero_file(tmp_path, name, floats):
    """A weight file of `floats` zeros (sparse: it costs no disk)."""
    path = tmp_path / name
    with open(path, "wb") as f:
        f.truncate(4 * floats)
    return str(path)


# (option arguments, file name, floats, what the error says, sizes listed after it)
UNUSABLE_FILES = [
    (["--ns-bid-net"], "bid200.bin", 256 * 203 + 2 * 256 * 259 + 43 * 257,
     "loads, but its player cannot use it: Unsupported bid NN obs_dim=200 (expected 108/110/113/117)",
     "     256  108    105,771    172,075    238,379"),
    (["--ew-bid-net"], "bid1000.bin", 1000,
     "Failed to load bid model: cannot infer architecture: 1000 floats, hidden=256 (tried 2-4 layers, standard+dueling)",
     "    1024  117  1,218,603  2,270,251  3,321,899"),
    (["--ns-dmc"], "dmc500.bin", 1024 * (500 + 2048 + 41) + 32,
     "loads, but its player cannot use it: Unsupported DMC obs_dim=500 (expected 411 or at most 415)",
     "    411  2,560,032  2,561,057"),
    # A 1024-wide file read as 64 wide: its size fits 39,831 inputs.
    (["--dmc-hidden", "64", "--ew-dmc"], "dmc1024.bin", 2_560_032,
     "loads, but its player cannot use it: Unsupported DMC obs_dim=39831 (expected 411 or at most 415)",
     "    411    37,152   37,217"),
    (["--ns", "isdd", "--belief-net"], "belief380.bin", 525_440,
     "loads, but its player cannot use it: IS-DD cannot feed a belief network of 380 inputs"
     " (expected 304 or at most 330): it would sample without it",
     "    330    483,424    499,840"),
]


@pytest.mark.parametrize("options,name,floats,error,sizes", UNUSABLE_FILES, ids=[c[1] for c in UNUSABLE_FILES])
def test_a_weight_file_its_player_cannot_use_stops_the_run_before_the_first_deal(
        play, tmp_path, capsys, options, name, floats, error, sizes):
    path = zero_file(tmp_path, name, floats)
    with pytest.raises(SystemExit) as raised:
        play.main(options + [path, "1"])
    assert raised.value.code == 2
    out, err = capsys.readouterr()
    assert out == ""  # no seed line, no deal
    lines = err.splitlines()
    assert f"scripts/play: error: {options[-1]} {path}: {error}" in lines
    assert "Sizes that would fit, in floats of 4 bytes:" in lines and sizes in lines


def test_a_weight_file_that_is_not_a_regular_file_is_named_so(play, capsys):
    with pytest.raises(SystemExit):
        play.parse_args(["--ns-bid-net", "/dev/zero"])
    assert capsys.readouterr().err.splitlines()[-1] == (
        "scripts/play: error: --ns-bid-net /dev/zero: Failed to load bid model: Invalid argument (os error 22);"
        " a weight file must be a regular file")


def test_the_help_and_the_readme_give_the_sizes_that_load(play, tmp_path, capsys):
    with pytest.raises(SystemExit):
        play.parse_args(["--help"])
    help_text, readme = capsys.readouterr().out, README.read_text()
    for block in (play.bid_net_sizes(), play.dmc_sizes(), play.belief_net_sizes()):
        assert "\n".join(block) in readme
        assert "\n".join(f"  {line}" for line in block) in help_text
    # Files of the sizes listed load, and their players can use them: every bid size for
    # the first width the loader tries, the corners of the others, every DMC and belief size.
    numbers = [int(n.replace(",", "")) for n in re.findall(r"(?<![\w.])\d{1,3}(?:,\d{3})+(?![\w,])", help_text)]
    cases = [(play.check_bid_net, play.bid_net_floats(256, layers, d, dueling))
             for d in play.BID_INPUTS for layers in (2, 3, 4) for dueling in (False, True)]
    cases += [(play.check_bid_net, play.bid_net_floats(h, layers, d, dueling))
              for h in (512, 1024) for layers, d in ((2, 108), (4, 117)) for dueling in (False, True)]
    cases += [(play.check_dmc, play.dmc_floats(1024, d, dueling)) for d in play.DMC_INPUTS for dueling in (False, True)]
    cases += [(play.check_belief_net, play.belief_net_floats(d, c)) for d in play.BELIEF_INPUTS for c in (3, 4)]
    for check, floats in cases:
        path = zero_file(tmp_path, "net.bin", floats)
        assert play.weight_file_error(path, check, []) is None, (check.__name__, floats)
    listed = {floats for check, floats in cases if check is not play.check_bid_net} | {
        play.bid_net_floats(h, layers, d) for h in play.BID_HIDDEN for d in play.BID_INPUTS for layers in (2, 3, 4)}
    assert listed <= set(numbers)


def test_a_team_that_takes_every_trick_is_told_where_its_252_comes_from(play):
    # Each seat holds a suit: whoever holds the trumps takes every trick (ruffing the first).
    env = play.Env.deal_with_hands(3, [list(range(8 * s, 8 * s + 8)) for s in range(4)])
    with contextlib.redirect_stdout(io.StringIO()) as out:
        play.play_deal(env, 1, play.Tally())
    team = env.get_contract()["team"]
    assert env.get_tricks_won()[team] == 8 and env.get_points()[team] == 252
    side = ("NS", "EW")[team]
    assert re.search(rf"^  Points: NS \d+, EW \d+(, .. rebelote)? \({side} took all eight tricks: 152 card points"
                     r" \+ 100 for them, in place of the 10 for the last trick\)$", out.getvalue(), re.M)


# ---- the command as a process -------------------------------------------------------


def start_play(*argv):
    """scripts/play_deals.py in a child writing to pipes, buffered as Python buffers a pipe
    (whatever PYTHONUNBUFFERED says here), with SIGINT at its default (a shell hands its
    background jobs SIGINT ignored)."""
    env = {k: v for k, v in os.environ.items() if k != "PYTHONUNBUFFERED"}
    return subprocess.Popen([sys.executable, str(SCRIPT), *argv], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            env=env, preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))


def read_until(child, done, timeout=120):
    """What the child wrote to stdout, read as it comes, up to the point where `done` holds."""
    text, deadline = "", time.monotonic() + timeout
    while not done(text):
        ready, _, _ = select.select([child.stdout], [], [], max(0.0, deadline - time.monotonic()))
        assert ready, f"nothing more within {timeout} s: {text!r}"
        chunk = os.read(child.stdout.fileno(), 1 << 16)
        assert chunk, f"the run ended: {text!r}"
        text += chunk.decode()
    return text


def deals_in(text):
    return text.count("Running score")


def test_ctrl_c_ends_with_a_line_and_the_table_of_the_deals_played():
    child = start_play("--seed", "1", "100000")
    read_until(child, lambda text: deals_in(text) >= 2)
    child.send_signal(signal.SIGINT)
    out, err = child.communicate(timeout=120)
    assert (child.returncode, err) == (130, b"")
    out = out.decode()
    (played, note), = re.findall(r"^interrupted after (\d+) deals?( \(.*\))?$", out, re.M)
    assert int(played) >= 2
    assert re.search(rf"^Over {played} deals?, \d+ passed out:\n  team  contracts  made  down  points\n"
                     r"  NS .*\n  EW .*\n\Z", out, re.M)


def test_the_ctrl_c_line_tells_a_noticeable_wait_for_the_search_under_way(play):
    env = play.scratch_play_env()
    start = time.monotonic()
    env.action_oracle_mcts(20)
    budget = math.ceil(20 * 1.5 / max(time.monotonic() - start, 1e-3))  # a call of about 1.5 s
    killer = subprocess.Popen([sys.executable, "-c", "import os, signal, sys, time; print(flush=True); time.sleep(0.2);"
                               f" print(time.time(), flush=True); os.kill({os.getpid()}, signal.SIGINT)"],
                              stdout=subprocess.PIPE, text=True)
    # Python leaves SIGINT ignored when it started so (a job run in the background of a
    # shell): the test installs the handler it means.
    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    try:
        with play.CtrlCClock() as clock:
            killer.stdout.readline()  # the killer is up
            with pytest.raises(KeyboardInterrupt):
                env.action_oracle_mcts(budget)  # holds the interpreter lock through the signal
                time.sleep(60)  # not reached, unless the signal came late
            wait, now = clock.seconds_since_ctrl_c(), time.time()
    finally:
        signal.signal(signal.SIGINT, previous)
    sent = float(killer.communicate(timeout=60)[0])
    assert abs(wait - (now - sent)) < 0.2
    assert wait > play.NOTICEABLE_WAIT
    assert play.interrupted_line(3, wait) == f"interrupted after 3 deals (Ctrl-C took effect {wait:.1f} s later," \
                                             " when the search under way returned)"
    assert play.interrupted_line(1, 0.01) == "interrupted after 1 deal"
    assert play.interrupted_line(2, None) == "interrupted after 2 deals"


def test_a_closed_pipe_ends_the_run_quietly():
    child = start_play("--seed", "1", "1000")
    read_until(child, lambda text: "Deal 1:" in text)
    child.stdout.close()  # as `| head` does
    err = child.stderr.read()
    child.wait(timeout=120)
    assert (child.returncode, err) == (-signal.SIGPIPE, b"")  # as cat or yes end


def test_each_deal_is_written_as_soon_as_it_is_played():
    # Through a pipe, where output is buffered by blocks of several deals: the first deal
    # arrives before the third is played (deals of a few tenths of a second).
    child = start_play("--seed", "1", "--ns", "mcts:5", "--ew", "mcts:5", "1000")
    try:
        text = read_until(child, lambda text: deals_in(text) >= 1)
    finally:
        child.kill()
        child.communicate()
    assert text.startswith("Seed 1 ") and "Deal 3:" not in text
