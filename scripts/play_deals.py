"""Computer players play complete deals of Belote Contrée. For each deal: the hands, the
auction, the contract, the tricks with their winners, the points, the double-dummy value,
whether the contract was made and the score; at the end, a table of the whole run."""

import argparse
import os
import random
import signal
import socket
import struct
import sys
import time

try:
    from _brenik import Env
except ImportError:  # the help text needs no module; main() raises the import's error
    Env = None

SEATS = "NESW"
TEAMS = ("NS", "EW")
SUIT_LETTERS = "SHDC"
SUIT_NAMES = ("spades", "hearts", "diamonds", "clubs")
# Display order of a suit's ranks, strongest first.
PLAIN_ORDER = ("A", "10", "K", "Q", "J", "9", "8", "7")
TRUMP_ORDER = ("J", "9", "A", "10", "K", "Q", "8", "7")
CAPOT = 250


class PlainPlayer:
    """A player on the Env the deal is played on (all four hands are in view there):
    `choose(env)` gives its bid, or its card and the note the account prints after it."""

    def __init__(self, text, choose):
        self.text, self.choose = text, choose

    def start(self, env):
        pass

    def follow(self, action):
        pass

    def __call__(self, env):
        return self.choose(env)


class Follower:
    """A player with an Env of its own that follows the deal, so that what it loads there (a
    network) or builds there (a search's beliefs) stays its own: the Env is made from the
    dealt hands when the deal starts, `prepare` readies it, and every action of the deal,
    bids and cards, goes through `step`. The player chooses on that Env (`self.env`)."""

    env = None

    def start(self, env):
        self.env = Env.deal_with_hands(env.get_dealer(), env.get_hands())
        self.prepare(self.env)

    def prepare(self, own):
        pass

    def follow(self, action):
        self.step(self.env, action)

    def step(self, own, action):
        own.step(action)


# Bidding styles by name, for --ns-bid and --ew-bid.
BIDDING_STYLES = {
    "improved": lambda env: env.bid_improved(),  # improved v2, the default bidder
    "petit_bide": lambda env: env.bid_petit_bide(),
    "moelleux": lambda env: env.bid_moelleux(),
    "maxi": lambda env: env.bid_maxi(),
    "kelu": lambda env: env.bid_kelu(),
}
DEFAULT_STYLE = "improved"


class BidNetwork(Follower):
    """Bids with `bid_a_dd` over a bid-network weight file."""

    def __init__(self, path):
        self.path, self.text = path, f"bid network {os.path.basename(path)}"

    def prepare(self, own):
        own.load_bid_model(self.path)

    def __call__(self, env):
        return self.env.bid_a_dd()


def bidder(style):
    """The bidder of a style of BIDDING_STYLES; a bidder object is returned as it is."""
    return PlainPlayer(style, BIDDING_STYLES[style]) if isinstance(style, str) else style


class DmcPlayer(Follower):
    """Plays with `action_dmc_with_stats` over a DMC Q-network weight file; the note is the
    chosen card's q-value."""

    def __init__(self, path, hidden=None):
        self.path, self.hidden, self.text = path, hidden, f"dmc {os.path.basename(path)}"

    def prepare(self, own):
        own.load_dmc_model(self.path, self.hidden)

    def __call__(self, env):
        result = self.env.action_dmc_with_stats()
        card = result["best_action"]
        return card, f" (q {dict(result['q_values'])[card]:.3f})"


def visit_share(stats):
    """An IS-MCTS search's card, noted with its share of the search's visits."""
    card, total = stats["best_action"], stats["root_visits"]
    return card, f" {100 * dict(stats['visit_counts']).get(card, 0) / total:3.0f}%" if total else " (no sample)"


class SmartIsMctsPlayer(Follower):
    """Smart IS-MCTS: its Env's card beliefs see every bid and card of the deal."""

    def __init__(self, ms):
        self.ms, self.text = ms, f"smart {ms} ms"

    def prepare(self, own):
        own.smart_ismcts_init()

    def step(self, own, action):
        own.smart_ismcts_step(action)

    def __call__(self, env):
        return visit_share(self.env.action_smart_ismcts_with_stats(self.ms))


class IsDdPlayer(Follower):
    """Plays with `action_dede_with_stats`, seeing only its own hand: IS-DD samples the
    hidden hands from the card beliefs that every dede_step feeds (weighted by a belief
    network when `belief_net` names its file) and solves each sample double-dummy. The
    note is the number of sampled deals solved behind the card (0 for a single legal card)."""

    def __init__(self, ms, belief_net=None):
        self.ms, self.belief_net = ms, belief_net
        self.text = f"isdd {ms} ms" + (f" with belief net {os.path.basename(belief_net)}" if belief_net else "")

    def prepare(self, own):
        if self.belief_net:
            own.load_belief_net(self.belief_net)
        own.dede_init()

    def step(self, own, action):
        own.dede_step(action)

    def __call__(self, env):
        stats = self.env.action_dede_with_stats(self.ms)
        return stats["best_action"], f" ({stats['determinizations']} deals)"


def plain_card_player(text, choose):
    """A card player on the deal's Env that notes nothing beside its cards."""
    return PlainPlayer(text, lambda env: (choose(env), ""))


# Card players by name, for --ns and --ew. An entry makes the player from its budget
# ("mcts:50" on the command line, else the default of BUDGETS; None for a player without
# one): mcts's is its argument time_ms, which it turns into 700 x time_ms iterations a card
# and no time limit; the information-set searches' is their time in ms for a full hand.
# A player has `text`, its name in the account, and `start(env)` and `follow(action)`,
# called when a deal starts and after each of its actions; called on the deal's Env, it
# gives its card and a note that the account prints after the card ("" for none).
# To add a player: one that reads the deal's Env is a plain_card_player; one that needs an
# Env of its own (a network, a search that sees every action) is a Follower, like DmcPlayer
# and IsDdPlayer. A file that a player reads gets an option of its own, like --ns-dmc or
# --belief-net: checked in parse_args, handed over in team_players.
CARD_PLAYERS = {
    "dd": lambda ms: plain_card_player("dd", Env.action_oracle_dd),  # the double-dummy solver
    # perfect-information MCTS, 700 x time_ms iterations a card
    "mcts": lambda ms: plain_card_player(f"mcts:{ms} ({MCTS_ITERATIONS * ms:,} iterations a card)",
                                         lambda env: env.action_oracle_mcts(ms)),
    "heuristic": lambda ms: plain_card_player("heuristic", Env.action_heuristic_play),  # rule-based play
    # the maxi conventions' leads, heuristic following
    "maxi": lambda ms: plain_card_player("maxi", Env.action_maxi_play),
    # information-set MCTS on greedy samples of the hidden hands, and on the card beliefs
    "naive": lambda ms: PlainPlayer(f"naive {ms} ms", lambda env: visit_share(env.action_naive_ismcts_with_stats(ms))),
    "smart": SmartIsMctsPlayer,
    # IS-DD: sampled hidden hands, each solved double-dummy; the budget is for a full hand
    "isdd": lambda ms: IsDdPlayer(ms),
}
BUDGETS = {"mcts": 100, "naive": 100, "smart": 100, "isdd": 100}
DEFAULT_CARD_PLAYER = "dd"
MCTS_ITERATIONS = 700  # a card, for each unit of mcts's budget
# The module takes budgets as unsigned 32-bit numbers, and counts mcts's iterations in 32
# bits, so a larger budget would wrap around (6,135,668 gives 304 iterations).
MAX_BUDGETS = {"mcts": (2**32 - 1) // MCTS_ITERATIONS, "naive": 2**32 - 1, "smart": 2**32 - 1, "isdd": 2**32 - 1}


def card_player_name(text):
    """A card player's name as the command line gives it: a name of CARD_PLAYERS, with
    ":MS" for one that takes a budget; returned with its budget ("mcts" -> "mcts:100")."""
    name, colon, ms = text.partition(":")
    if name not in CARD_PLAYERS:
        raise argparse.ArgumentTypeError(f"no card player {name!r} (players: {', '.join(CARD_PLAYERS)})")
    if name not in BUDGETS:
        if colon:
            raise argparse.ArgumentTypeError(f"the card player {name!r} takes no budget")
        return name
    if not colon:
        return f"{name}:{BUDGETS[name]}"
    why = f" ({MCTS_ITERATIONS} x N iterations are counted in 32 bits)" if name == "mcts" else ""
    return f"{name}:{whole_number(ms, 1, MAX_BUDGETS[name], f'the budget of {name}', why)}"


def card_player(name):
    """The player of a card player's name ("dd", "mcts:50"); a player object is returned
    as it is."""
    if not isinstance(name, str):
        return name
    base, colon, ms = card_player_name(name).partition(":")
    return CARD_PLAYERS[base](int(ms) if colon else None)


def new_deal(rng):
    """A deal shuffled with `rng` (a random.Random): the deck, then the dealer."""
    deck = list(range(32))
    rng.shuffle(deck)
    dealer = rng.randrange(4)
    return Env.deal_with_hands(dealer, [deck[8 * seat:8 * seat + 8] for seat in range(4)])


def hand_text(cards, trump=None):
    """'S: A 10 7  H*: J 9 K  D: -  C: Q': suits in order, ranks strongest first (the
    trump suit, starred, in trump order once it is known)."""
    ranks = [[] for _ in range(4)]
    for c in cards:
        ranks[c // 8].append(Env.card_name(c)[:-1])
    parts = []
    for suit, held in enumerate(ranks):
        order = TRUMP_ORDER if suit == trump else PLAIN_ORDER
        held.sort(key=order.index)
        parts.append(f"{SUIT_LETTERS[suit]}{'*' if suit == trump else ''}: {' '.join(held) or '-'}")
    return "  ".join(parts)


def contract_text(contract):
    value = "capot" if contract["value"] == CAPOT else str(contract["value"])
    coinche = ("", ", coinched", ", surcoinched")[contract["coinche"]]
    return f"{value} {SUIT_NAMES[contract['trump']]} by {TEAMS[contract['team']]}{coinche}"


def trick_winner(cards_by_seat, lead, trump):
    """The seat that wins a trick, by the engine's rule: the trick is played again as the
    first trick of a scratch deal whose dealer sits before the leader."""
    scratch = Env.deal_with_hands((lead + 3) % 4, [[c] for c in cards_by_seat])
    scratch.set_contract(trump, 80, 0, 0)
    scratch.set_phase_playing()
    for i in range(4):
        scratch.step(cards_by_seat[(lead + i) % 4])
    return scratch.get_trick_lead()


def outcome_text(env, contract):
    """(made, text): the engine's verdict (the declarers score nothing when the contract
    fails) and the declarers' count against the contract's value."""
    team = contract["team"]
    made = env.rewards()[team] > 0
    verdict = "Made" if made else "Down"
    if contract["value"] == CAPOT:
        tricks = env.get_tricks_won()[team]
        return made, f"{verdict}: {TEAMS[team]} took {tricks} of 8 tricks for the capot"
    points = env.get_points()[team]
    total = points + (20 if env.get_belote()[team] == 2 else 0)
    count = f"{points} + 20 rebelote = {total}" if total != points else str(points)
    margin = f"by {total - contract['value']}" if made else f"{contract['value'] - total} short"
    return made, f"{verdict}: {TEAMS[team]} {count} against {contract['value']}, {margin}"


def double_dummy_text(value, played):
    """The NS card points that the play made (belote aside, 0..252) against the dealt hands'
    double-dummy value with the contract's trump."""
    if played == value:
        return f"Double-dummy value NS {value}: the play made it"
    more = "more" if played > value else "fewer"
    return f"Double-dummy value NS {value}: the play made {played}, {abs(played - value)} {more} for NS"


class Tally:
    """The run so far: deals, contracts per declaring team, points per team."""

    def __init__(self):
        self.deals = self.passed_out = 0
        self.contracts = [0, 0]
        self.made = [0, 0]
        self.points = [0, 0]

    def add(self, score, team=None, made=None):
        self.deals += 1
        self.points = [self.points[t] + round(score[t]) for t in range(2)]
        if team is None:
            self.passed_out += 1
            return
        self.contracts[team] += 1
        self.made[team] += made

    def table(self):
        deals = f"{self.deals} deal{'s' if self.deals != 1 else ''}"
        lines = [f"Over {deals}, {self.passed_out} passed out:",
                 "  team  contracts  made  down  points"]
        for t in range(2):
            lines.append(f"  {TEAMS[t]:4}  {self.contracts[t]:9}  {self.made[t]:4}"
                         f"  {self.contracts[t] - self.made[t]:4}  {self.points[t]:6}")
        return "\n".join(lines)


DEFAULT_BIDDERS = (DEFAULT_STYLE, DEFAULT_STYLE)  # NS, EW
DEFAULT_CARD_PLAYERS = (DEFAULT_CARD_PLAYER, DEFAULT_CARD_PLAYER)


def play_deal(env, number, tally, card_players=DEFAULT_CARD_PLAYERS, bidders=DEFAULT_BIDDERS, verbose=False):
    """Plays the deal of `env`, from its start to its end, printing its account and adding
    it to `tally`. `card_players` and `bidders` are those of NS and EW: names (as
    card_player and bidder take them) or player objects."""
    players, bidders = [card_player(p) for p in card_players], [bidder(b) for b in bidders]
    dealer = env.get_dealer()
    cards_by = ", ".join(f"{TEAMS[t]} {players[t].text}" for t in range(2))
    print(f"Deal {number}: dealer {SEATS[dealer]}, {SEATS[(dealer + 1) % 4]} speaks first; cards played by {cards_by}")
    hands = env.get_hands()
    solved = env.solve_all_suits()  # the dealt hands' value with each suit as trump
    participants = {id(p): p for p in bidders + players}.values()  # one object may serve both teams
    for player in participants:
        player.start(env)

    def step(action):
        env.step(action)
        for player in participants:
            player.follow(action)

    auction = []
    while env.phase() == 0:
        seat = env.current_player()
        action = bidders[seat % 2](env)
        auction.append(f"{SEATS[seat]} {Env.action_name(action, 0)}")
        step(action)
    print(f"  Auction (NS {bidders[0].text}, EW {bidders[1].text}): " + ", ".join(auction))
    if env.phase() == 2:
        print("  Hands:")
        for seat, hand in enumerate(hands):
            print(f"    {SEATS[seat]}  {hand_text(hand)}")
        tally.add(env.rewards())
        print(f"  All pass: no contract.  Running score: NS {tally.points[0]}, EW {tally.points[1]}\n")
        return

    contract = env.get_contract()
    trump = contract["trump"]
    print(f"  Contract: {contract_text(contract)}")
    print(f"  Hands, {SUIT_NAMES[trump]} trump ({' '.join(TRUMP_ORDER)}):")
    for seat, hand in enumerate(hands):
        print(f"    {SEATS[seat]}  {hand_text(hand, trump)}")

    for trick_number in range(1, 9):
        lead, cards, notes, seconds = env.current_player(), [None] * 4, [""] * 4, 0.0
        for i in range(4):
            seat = (lead + i) % 4
            start = time.perf_counter()
            cards[seat], notes[seat] = players[seat % 2](env)
            seconds += time.perf_counter() - start
            step(cards[seat])
        played = "  ".join(f"{SEATS[seat]} {Env.card_name(cards[seat]):>3}{notes[seat]}"
                           for seat in ((lead + i) % 4 for i in range(4)))
        timing = f"   (cards chosen in {seconds * 1000:.1f} ms)" if verbose else ""
        print(f"  Trick {trick_number}: {played}  -> {SEATS[trick_winner(cards, lead, trump)]}{timing}")

    points, belote = env.get_points(), env.get_belote()
    notes = "".join(f", {TEAMS[t]} rebelote" for t in range(2) if belote[t] == 2)
    notes += "".join(f" ({TEAMS[t]} took all eight tricks: 152 card points + 100 for them,"
                     " in place of the 10 for the last trick)" for t in range(2) if env.get_tricks_won()[t] == 8)
    print(f"  Points: NS {points[0]}, EW {points[1]}{notes}")
    timing = f"   (four suits solved in {solved['elapsed_ms']:.0f} ms)" if verbose else ""
    print(f"  {double_dummy_text(solved['suits'][trump][0], points[0])}{timing}")
    made, text = outcome_text(env, contract)
    print(f"  {text}")
    score = env.rewards()
    tally.add(score, contract["team"], made)
    print(f"  Score: NS {score[0]:.0f}, EW {score[1]:.0f}.  Running score: NS {tally.points[0]}, EW {tally.points[1]}\n")


def whole_number(text, low, high, what, why=""):
    """`text` as a whole number from `low` to `high` (None: no bound); the errors name
    `what`, and `why` says where the upper bound comes from."""
    try:
        value = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"{what} must be a whole number, not {text!r}") from None
    if value < low:
        raise argparse.ArgumentTypeError(f"{what} must be at least {low}, not {value}")
    if high is not None and value > high:
        raise argparse.ArgumentTypeError(f"{what} must be at most {high:,}{why}, not {value:,}")
    return value


# ---- weight files -----------------------------------------------------------------------
# The loaders infer a network's layout from its file's size; these are the sizes that the
# players can use, for --help and for the error of a file that does not fit.

BID_HIDDEN = (256, 512, 1024)  # load_bid_model tries these hidden widths, in this order
BID_INPUTS = (108, 110, 113, 117)  # the widths of the bid observations
DMC_HIDDEN = 1024  # load_dmc_model's hidden width unless --dmc-hidden gives one
DMC_INPUTS = (372, 411, 415)  # 411: the suit-canonical observation; others: its first D floats
BELIEF_HIDDEN = 512
BELIEF_INPUTS = (108, 304, 330)  # 304: the compact observation; others: its first D floats


def bid_net_floats(hidden, layers, inputs, dueling=False):
    """Floats in a bid-network file: `layers` hidden layers (weights, biases, LayerNorm gains
    and offsets), then 43 outputs, or a value unit and 43 advantages for a dueling head."""
    body = hidden * (inputs + 3) + (layers - 1) * hidden * (hidden + 3)
    return body + 43 * (hidden + 1) + (hidden + 1 if dueling else 0)


def dmc_floats(hidden, inputs, dueling=False):
    """Floats in a DMC-network file: three hidden layers, then 32 outputs (or a dueling head)."""
    return hidden * (inputs + 2 * hidden + 41) + 32 + (hidden + 1 if dueling else 0)


def belief_net_floats(inputs, classes):
    """Floats in a belief-network file: two hidden layers of 512, then `classes` outputs a card."""
    return BELIEF_HIDDEN * (inputs + 3) + BELIEF_HIDDEN * (BELIEF_HIDDEN + 3) + 32 * classes * (BELIEF_HIDDEN + 1)


def table(header, rows):
    """Right-aligned columns, numbers with thousands separators, indented for the help."""
    cells = [header] + [[f"{v:,}" if isinstance(v, int) and v >= 10_000 else str(v) for v in row] for row in rows]
    widths = [max(len(row[i]) for row in cells) for i in range(len(header))]
    return ["    " + "  ".join(c.rjust(w) for c, w in zip(row, widths)) for row in cells]


def bid_net_sizes():
    lines = ["bid network (--ns-bid-net, --ew-bid-net): L = 2 to 4 hidden layers of H units (the",
             "loader tries H = 256, 512, 1024), D inputs (108, 110, 113 or 117, the bid observations):",
             "H(D + 3) + (L - 1)H(H + 3) + 43(H + 1) floats, H + 1 more with a dueling head:"]
    return lines + table(["H", "D", "2 layers", "3 layers", "4 layers"],
                         [[h, d] + [bid_net_floats(h, layers, d) for layers in (2, 3, 4)]
                          for h in BID_HIDDEN for d in BID_INPUTS])


def dmc_sizes(hidden=None):
    hidden = hidden or DMC_HIDDEN
    lines = ["DMC network (--ns-dmc, --ew-dmc): 3 hidden layers of H units (1024, or --dmc-hidden H),",
             "D inputs (411, the suit-canonical observation, or up to 415, that many floats of the",
             f"play observation): H(D + 2H + 41) + 32 floats, H + 1 more with a dueling head; H = {hidden}:"]
    return lines + table(["D", "standard", "dueling"], [[d, dmc_floats(hidden, d), dmc_floats(hidden, d, True)]
                                                          for d in DMC_INPUTS])


def belief_net_sizes():
    lines = ["belief network (--belief-net): 2 hidden layers of 512 units, D inputs (304, the compact",
             "observation, or up to 330, that many floats of the belief observation), C = 3 or 4",
             "classes a card: 512D + 265,216 + 16,416C floats:"]
    return lines + table(["D", "3 classes", "4 classes"], [[d, belief_net_floats(d, 3), belief_net_floats(d, 4)]
                                                           for d in BELIEF_INPUTS])


def weight_file_help():
    blocks = [bid_net_sizes(), dmc_sizes(), belief_net_sizes()]
    return "\n".join(["weight files:",
                      "  Raw little-endian float32 values without a header, 4 bytes a float. The loaders",
                      "  infer the layout from the size; the players can use files of these sizes:"]
                     + [f"  {line}" if line else "" for block in blocks for line in [""] + block])


class Unusable(Exception):
    """A weight file that loads but that its player cannot use."""


def scratch_play_env():
    """An Env at the first card of a deal (N holds the spades, E the hearts...)."""
    env = Env.deal_with_hands(3, [list(range(8 * seat, 8 * seat + 8)) for seat in range(4)])
    env.set_contract(0, 80, 0, 0)
    env.set_phase_playing()
    return env


# The checks: each loads a file as its player does and makes one choice with it, which
# fails where the network's input width is one that no observation fills.


def check_bid_net(path):
    env = Env()
    env.load_bid_model(path)
    env.action_bid_nn()  # builds the bid observation of the network's width


def check_dmc(path, hidden=None):
    env = scratch_play_env()
    env.load_dmc_model(path, hidden)
    env.action_dmc_with_stats()  # builds the observation of the network's width


def check_belief_net(path):
    env = scratch_play_env()
    env.load_belief_net(path)
    env.dede_init()
    if env.get_belief_weights(env.current_player())["nn"] is None:  # weights from the network
        raise Unusable(f"IS-DD cannot feed a belief network of {belief_net_inputs(path)} inputs"
                       " (expected 304 or at most 330): it would sample without it")


def belief_net_inputs(path):
    """The input width of a belief-network file that loaded, from its size."""
    floats = os.path.getsize(path) // 4
    for classes in (3, 4):
        rest = floats - belief_net_floats(0, classes)
        if rest > 0 and rest % BELIEF_HIDDEN == 0:
            return rest // BELIEF_HIDDEN
    return "?"


def weight_file_error(path, check, sizes):
    """None if `check` passes on the file at `path`, else the error text: the module's, with
    the sizes that would fit when the file's size is the trouble."""
    try:
        check(path)
        return None
    except (OSError, OverflowError) as error:  # the loader's texts
        text = str(error)
        if "(os error " in text:
            if os.path.exists(path) and not os.path.isfile(path) and not os.path.isdir(path):
                text += "; a weight file must be a regular file"
            return text
    except (KeyboardInterrupt, SystemExit):
        raise
    except BaseException as error:  # noqa: B036 - the module's InternalError is a BaseException only
        text = f"loads, but its player cannot use it: {error}"
    return "\n".join([text, "", "Sizes that would fit, in floats of 4 bytes:", *sizes])


class PlayHelpFormatter(argparse.RawDescriptionHelpFormatter):
    """Keeps the lines of the description and of the weight-file tables, and wraps the
    budgets' paragraph as the options' help is wrapped."""

    def _fill_text(self, text, width, indent):
        if text.startswith("Budgets"):
            return argparse.HelpFormatter._fill_text(self, text, width, indent)
        return super()._fill_text(text, width, indent)


def parse_args(argv):
    """The options, checked; a weight file that its player cannot use is an error of its
    option, found before the first deal."""
    parser = argparse.ArgumentParser(prog="scripts/play", description=__doc__, epilog=weight_file_help(),
                                     formatter_class=PlayHelpFormatter)
    parser.add_argument("deals", nargs="?", type=lambda t: whole_number(t, 1, None, "the number of deals"),
                        default=3, help="number of deals (default 3)")
    parser.add_argument("--seed", type=lambda t: whole_number(t, 0, None, "the seed"), metavar="N",
                        help="shuffle with this seed, 0 or more: the same deals again (default: a random one)")
    parser.add_argument("--verbose", action="store_true", help="also show how long the players and the solver took")

    bidding = parser.add_argument_group("bidding (each team's style is named beside the auction)")
    for team in TEAMS:
        bidding.add_argument(f"--{team.lower()}-bid", choices=BIDDING_STYLES, metavar="STYLE",
                             help=f"bidding style of {team}: {', '.join(BIDDING_STYLES)} (default {DEFAULT_STYLE})")
    for team in TEAMS:
        bidding.add_argument(f"--{team.lower()}-bid-net", metavar="FILE",
                             help=f"{team} bid with this bid-network weight file (bid_a_dd; sizes below)")

    play = parser.add_argument_group(
        "card play (each team's player is named at the head of each deal)",
        f"Budgets, 100 by default: mcts:N searches 700 x N iterations a card, with no time limit (N up to"
        f" {MAX_BUDGETS['mcts']:,}); naive:MS, smart:MS and isdd:MS search MS ms with a full hand of 8 cards,"
        " (n x MS) div 8 ms (at least 1) with n cards, and finish the sampled deal whose search has begun"
        " when that time is up.")
    names = ", ".join(f"{name}[:{'N' if name == 'mcts' else 'MS'}]" if name in BUDGETS else name
                      for name in CARD_PLAYERS)
    for team in TEAMS:
        play.add_argument(f"--{team.lower()}", type=card_player_name, metavar="PLAYER",
                          help=f"card player of {team}: {names} (default {DEFAULT_CARD_PLAYER})")
    for team in TEAMS:
        play.add_argument(f"--{team.lower()}-dmc", metavar="FILE",
                          help=f"{team} play their cards with this DMC Q-network weight file, each card"
                               " shown with its q-value (sizes below)")
    play.add_argument("--dmc-hidden", type=lambda t: whole_number(t, 1, None, "the hidden width"), metavar="H",
                      help="hidden width of the DMC networks (default 1024)")
    play.add_argument("--belief-net", metavar="FILE",
                      help="the isdd players weight their samples with this belief-network weight file (sizes below)")
    args = parser.parse_args(argv)

    for team in TEAMS:
        t = team.lower()
        if getattr(args, f"{t}_bid") and getattr(args, f"{t}_bid_net"):
            parser.error(f"--{t}-bid and --{t}-bid-net both choose how {team} bid")
        if getattr(args, t) and getattr(args, f"{t}_dmc"):
            parser.error(f"--{t} and --{t}-dmc both choose {team}'s card player")
        setattr(args, f"{t}_bid", getattr(args, f"{t}_bid") or DEFAULT_STYLE)
        setattr(args, t, getattr(args, t) or DEFAULT_CARD_PLAYER)
    if args.dmc_hidden and not (args.ns_dmc or args.ew_dmc):
        parser.error("--dmc-hidden goes with --ns-dmc or --ew-dmc")
    if args.belief_net and not any(getattr(args, t).startswith("isdd:") for t in ("ns", "ew")):
        parser.error("--belief-net goes with an isdd player (--ns isdd or --ew isdd)")
    files = [(f"--{t}-bid-net", getattr(args, f"{t}_bid_net"), check_bid_net, bid_net_sizes()) for t in ("ns", "ew")]
    files += [(f"--{t}-dmc", getattr(args, f"{t}_dmc"), lambda path: check_dmc(path, args.dmc_hidden),
               dmc_sizes(args.dmc_hidden)) for t in ("ns", "ew")]
    files.append(("--belief-net", args.belief_net, check_belief_net, belief_net_sizes()))
    for option, path, check, sizes in files:
        if not path:
            continue
        if Env is None:
            import _brenik  # noqa: F401  (fails with the reason the module is missing)
        error = weight_file_error(path, check, sizes)
        if error:
            parser.error(f"{option} {path}: {error}")
    return args


def team_players(args):
    """(bidders, card players) of NS and EW, as parse_args gave them."""
    bidders, players = [], []
    for team in ("ns", "ew"):
        net, dmc = getattr(args, f"{team}_bid_net"), getattr(args, f"{team}_dmc")
        bidders.append(BidNetwork(net) if net else bidder(getattr(args, f"{team}_bid")))
        name = getattr(args, team)
        if dmc:
            players.append(DmcPlayer(dmc, args.dmc_hidden))
        elif name.startswith("isdd:"):
            players.append(IsDdPlayer(int(name.partition(":")[2]), args.belief_net))
        else:
            players.append(card_player(name))
    return bidders, players


# Ctrl-C takes effect only between the module's calls: a search under way holds the
# interpreter lock and cannot be stopped. When the wait was longer than this, in seconds,
# the closing line says so.
NOTICEABLE_WAIT = 0.5
SO_TIMESTAMP = getattr(socket, "SO_TIMESTAMP", 29 if sys.platform == "linux" else None)


class CtrlCClock:
    """Tells how long ago Ctrl-C came. Python runs its handler only once the module's call
    under way returns, too late to read the time; but the signal's wake-up byte
    (signal.set_wakeup_fd) is written at once, into a datagram socket that the kernel
    stamps with the time of sending. Where that cannot be set up, the time is unknown."""

    def __enter__(self):
        self.sockets, self.previous = (), None
        if SO_TIMESTAMP is None:
            return self
        try:
            self.sockets = socket.socketpair(socket.AF_UNIX, socket.SOCK_DGRAM)
            reader, writer = self.sockets
            reader.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMP, 1)
            reader.setblocking(False)
            writer.setblocking(False)
            self.previous = signal.set_wakeup_fd(writer.fileno(), warn_on_full_buffer=False)
        except (OSError, ValueError):  # ValueError: not the main thread
            self.close()
        return self

    def seconds_since_ctrl_c(self):
        """Seconds since the first Ctrl-C that reached the socket, or None."""
        while self.previous is not None:
            try:
                data, ancillary, _, _ = self.sockets[0].recvmsg(1, socket.CMSG_SPACE(16))
            except BlockingIOError:
                return None
            if data != bytes([signal.SIGINT]):
                continue
            for level, kind, stamp in ancillary:
                if (level, kind) == (socket.SOL_SOCKET, SO_TIMESTAMP) and len(stamp) >= 16:
                    seconds, microseconds = struct.unpack("qq", stamp[:16])
                    return time.time() - (seconds + microseconds / 1e6)
            return None
        return None

    def close(self):
        if self.previous is not None:
            signal.set_wakeup_fd(self.previous)
            self.previous = None
        for s in self.sockets:
            s.close()
        self.sockets = ()

    def __exit__(self, *exc):
        self.close()


def interrupted_line(deals, wait):
    line = f"interrupted after {deals} deal{'s' if deals != 1 else ''}"
    if wait is not None and wait > NOTICEABLE_WAIT:
        line += f" (Ctrl-C took effect {wait:.1f} s later, when the search under way returned)"
    return line


def main(argv):
    args = parse_args(argv)
    if Env is None:
        import _brenik  # noqa: F401  (fails with the reason the module is missing)
    bidders, players = team_players(args)
    seed = args.seed if args.seed is not None else random.SystemRandom().randrange(1 << 32)
    print(f"Seed {seed} (scripts/play --seed {seed} plays these deals again)\n", flush=True)
    rng, tally, number = random.Random(seed), Tally(), 0
    with CtrlCClock() as clock:
        try:
            for number in range(1, args.deals + 1):
                play_deal(new_deal(rng), number, tally, players, bidders, verbose=args.verbose)
                sys.stdout.flush()  # each deal as soon as it is played, to a pipe too
        except KeyboardInterrupt:
            wait = clock.seconds_since_ctrl_c()
            if tally.deals < number:  # a deal's account was cut short
                print()
            print(interrupted_line(tally.deals, wait))
            print(tally.table(), flush=True)
            sys.exit(130)
    print(tally.table())


if __name__ == "__main__":
    # Quiet when the reader goes away (scripts/play | head), as other commands are.
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    try:
        main(sys.argv[1:])
    except KeyboardInterrupt:  # before the first deal
        sys.exit(130)
