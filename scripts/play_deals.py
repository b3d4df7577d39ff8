"""Computer players play complete deals of Belote Contrée. For each deal: the hands, the
auction, the contract, the tricks with their winners, the points, the double-dummy value,
whether the contract was made and the score; at the end, a table of the whole run."""

import argparse
import os
import random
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

    belief_net = None

    def __init__(self, ms):
        self.ms, self.text = ms, f"isdd {ms} ms"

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


# Card players by name, for --ns and --ew. An entry makes the player from its budget in ms
# ("mcts:50" on the command line, else the default of BUDGETS; None for a player without
# one). A player has `text`, its name in the account, and `start(env)` and `follow(action)`,
# called when a deal starts and after each of its actions; called on the deal's Env, it
# gives its card and a note that the account prints after the card ("" for none).
# To add a player: one that reads the deal's Env is a plain_card_player; one that needs an
# Env of its own (a network, a search that sees every action) is a Follower, like DmcPlayer
# and IsDdPlayer. A file that a player reads gets an option of its own, like --ns-dmc or
# --belief-net: checked in parse_args, handed over in team_players.
CARD_PLAYERS = {
    "dd": lambda ms: plain_card_player("dd", Env.action_oracle_dd),  # the double-dummy solver
    # perfect-information MCTS, 700 iterations per ms
    "mcts": lambda ms: plain_card_player(f"mcts {ms} ms", lambda env: env.action_oracle_mcts(ms)),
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
    budget = positive_int(ms) if colon else BUDGETS[name]
    return f"{name}:{budget}"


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
    print(f"  Points: NS {points[0]}, EW {points[1]}{notes}")
    timing = f"   (four suits solved in {solved['elapsed_ms']:.0f} ms)" if verbose else ""
    print(f"  {double_dummy_text(solved['suits'][trump][0], points[0])}{timing}")
    made, text = outcome_text(env, contract)
    print(f"  {text}")
    score = env.rewards()
    tally.add(score, contract["team"], made)
    print(f"  Score: NS {score[0]:.0f}, EW {score[1]:.0f}.  Running score: NS {tally.points[0]}, EW {tally.points[1]}\n")


def positive_int(text):
    value = int(text)
    if value < 1:
        raise argparse.ArgumentTypeError(f"must be at least 1, not {value}")
    return value


def parse_args(argv):
    """The options, checked; a weight file that does not load is an error of its option."""
    parser = argparse.ArgumentParser(prog="scripts/play", description=__doc__)
    parser.add_argument("deals", nargs="?", type=positive_int, default=3, help="number of deals (default 3)")
    parser.add_argument("--seed", type=int, metavar="N",
                        help="shuffle with this seed: the same deals again (default: a random one)")
    parser.add_argument("--verbose", action="store_true", help="also show how long the players and the solver took")

    bidding = parser.add_argument_group("bidding (each team's style is named beside the auction)")
    for team in TEAMS:
        bidding.add_argument(f"--{team.lower()}-bid", choices=BIDDING_STYLES, metavar="STYLE",
                             help=f"bidding style of {team}: {', '.join(BIDDING_STYLES)} (default {DEFAULT_STYLE})")
    for team in TEAMS:
        bidding.add_argument(f"--{team.lower()}-bid-net", metavar="FILE",
                             help=f"{team} bid with this bid-network weight file (bid_a_dd)")

    play = parser.add_argument_group("card play (each team's player is named at the head of each deal)")
    names = ", ".join(f"{name}[:MS]" if name in BUDGETS else name for name in CARD_PLAYERS)
    for team in TEAMS:
        play.add_argument(f"--{team.lower()}", type=card_player_name, metavar="PLAYER",
                          help=f"card player of {team}: {names} (default {DEFAULT_CARD_PLAYER};"
                               f" budgets in ms, default {BUDGETS['mcts']})")
    for team in TEAMS:
        play.add_argument(f"--{team.lower()}-dmc", metavar="FILE",
                          help=f"{team} play their cards with this DMC Q-network weight file, each card"
                               " shown with its q-value")
    play.add_argument("--dmc-hidden", type=positive_int, metavar="H",
                      help="hidden width of the DMC networks (default 1024)")
    play.add_argument("--belief-net", metavar="FILE",
                      help="the isdd players weight their samples with this belief-network weight file")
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
    loads = [(f"--{t}-bid-net", path, lambda env, path: env.load_bid_model(path))
             for t, path in (("ns", args.ns_bid_net), ("ew", args.ew_bid_net)) if path]
    loads += [(f"--{t}-dmc", path, lambda env, path: env.load_dmc_model(path, args.dmc_hidden))
              for t, path in (("ns", args.ns_dmc), ("ew", args.ew_dmc)) if path]
    if args.belief_net:
        loads.append(("--belief-net", args.belief_net, lambda env, path: env.load_belief_net(path)))
    for option, path, load in loads:
        if Env is None:
            import _brenik  # noqa: F401  (fails with the reason the module is missing)
        try:
            load(Env(), path)
        except (OSError, OverflowError) as error:
            parser.error(f"{option} {path}: {error}")
    return args


def team_players(args):
    """(bidders, card players) of NS and EW, as parse_args gave them."""
    bidders, players = [], []
    for team in ("ns", "ew"):
        net, dmc = getattr(args, f"{team}_bid_net"), getattr(args, f"{team}_dmc")
        bidders.append(BidNetwork(net) if net else bidder(getattr(args, f"{team}_bid")))
        players.append(DmcPlayer(dmc, args.dmc_hidden) if dmc else card_player(getattr(args, team)))
        if isinstance(players[-1], IsDdPlayer):
            players[-1].belief_net = args.belief_net
    return bidders, players


def main(argv):
    args = parse_args(argv)
    if Env is None:
        import _brenik  # noqa: F401  (fails with the reason the module is missing)
    bidders, players = team_players(args)
    seed = args.seed if args.seed is not None else random.SystemRandom().randrange(1 << 32)
    print(f"Seed {seed} (scripts/play --seed {seed} plays these deals again)\n")
    rng, tally = random.Random(seed), Tally()
    for number in range(1, args.deals + 1):
        play_deal(new_deal(rng), number, tally, players, bidders, verbose=args.verbose)
    print(tally.table())


if __name__ == "__main__":
    main(sys.argv[1:])
